#pragma once

#include <QColor>
#include <QWidget>

class NormalBtn;
class QLabel;
class QSlider;
class ToggleSwitch;

// Subtitle style: on/off, size (20 to 100 in steps of 10), text and background colour (each
// picked on a colour wheel), and a preview box. OK writes the four values.
class SettingSubtitleWidget : public QWidget
{
    Q_OBJECT
public:
    explicit SettingSubtitleWidget(QWidget *parent = nullptr);

    ToggleSwitch *enableSwitch() const { return m_enabled; }
    QSlider *sizeSlider() const { return m_size; }
    QWidget *colorSwatch() const { return m_colorSwatch; }
    QWidget *backgroundSwatch() const { return m_backgroundSwatch; }
    QWidget *preview() const { return m_preview; }
    NormalBtn *okButton() const { return m_ok; }
    QColor textColor() const { return m_color; }
    QColor backgroundColor() const { return m_background; }
    void setTextColor(const QColor &color);
    void setBackgroundColor(const QColor &color);
    // Opens the colour picker for the text (false) or the background (true).
    void pickColor(bool background);
    void save();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void refresh();

    ToggleSwitch *m_enabled;
    QSlider *m_size;
    QLabel *m_sizeValue;
    QWidget *m_colorSwatch;
    QWidget *m_backgroundSwatch;
    QWidget *m_preview;
    NormalBtn *m_ok;
    NormalBtn *m_cancel;
    QColor m_color;
    QColor m_background;
    bool m_focusedOnce = false;
    bool m_sizeMoved = false;
};
