#pragma once

#include "views/setting/setting_choice_widget.h"

#include <functional>

// The interface language, 24 rows. OK with a chosen row applies it through the language state,
// closes and runs the action (the settings menu redraws itself); with none chosen OK does nothing.
class SettingLanguageWidget : public SettingChoiceWidget
{
    Q_OBJECT
public:
    explicit SettingLanguageWidget(std::function<void()> onApplied, QWidget *parent = nullptr);
    int chosenRow() const { return m_chosen; }

protected:
    bool isChosen(int row) const override { return row == m_chosen; }
    void choose(int row) override { m_chosen = row; }
    bool save() override;
    void afterClose() override;
    void showEvent(QShowEvent *event) override;

private:
    std::function<void()> m_onApplied;
    int m_chosen = -1;
    bool m_scrolled = false;
};
