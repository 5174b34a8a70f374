#pragma once

#include <QWidget>

#include <functional>

// An on/off switch operated by the pointer (keys move over the rows around it instead).
class ToggleSwitch : public QWidget
{
    Q_OBJECT
public:
    explicit ToggleSwitch(bool on = false, QWidget *parent = nullptr);
    bool isOn() const { return m_on; }
    void setOn(bool on);
    void setOnChange(std::function<void(bool)> action) { m_onChange = std::move(action); }
    QSize sizeHint() const override { return QSize(52, 30); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_on;
    std::function<void(bool)> m_onChange;
};

// A label on the left and a control on the right, on the faint ground of the check rows.
class SettingControlRow : public QWidget
{
    Q_OBJECT
public:
    SettingControlRow(const QString &iconAsset, const QString &label, QWidget *control, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
