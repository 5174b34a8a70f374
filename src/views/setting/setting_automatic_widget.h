#pragma once

#include "views/setting/setting_choice_widget.h"

// How often the content lists reload: every time ("0"), every day ("1", the default) or every
// two days ("2").
class SettingAutomaticWidget : public SettingChoiceWidget
{
    Q_OBJECT
public:
    explicit SettingAutomaticWidget(QWidget *parent = nullptr);

protected:
    bool isChosen(int row) const override;
    void choose(int row) override;
    bool save() override;

private:
    int m_value = 1;
};

// The clock format: "12-hour" (the default) or "24-hour".
class SettingTimeWidget : public SettingChoiceWidget
{
    Q_OBJECT
public:
    explicit SettingTimeWidget(QWidget *parent = nullptr);

protected:
    bool isChosen(int row) const override { return row == m_value; }
    void choose(int row) override { m_value = row; }
    bool save() override;

private:
    int m_value = 0;
};
