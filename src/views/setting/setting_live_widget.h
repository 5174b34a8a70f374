#pragma once

#include "views/setting/setting_choice_widget.h"

class ToggleSwitch;

// Live-channel options: stream format (rows 0-2), channel sort (rows 3-5), and two switches
// (automatic playback, archive icon) that only the pointer operates.
class SettingLiveWidget : public SettingChoiceWidget
{
    Q_OBJECT
public:
    explicit SettingLiveWidget(QWidget *parent = nullptr);

    ToggleSwitch *autoPlaySwitch() const { return m_autoPlay; }
    ToggleSwitch *archiveSwitch() const { return m_archive; }

protected:
    bool isChosen(int row) const override;
    void choose(int row) override;
    bool save() override;

private:
    QString m_format;
    QString m_sort;
    ToggleSwitch *m_autoPlay;
    ToggleSwitch *m_archive;
};
