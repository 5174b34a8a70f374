#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

#include <functional>

// A hue and saturation wheel (angle and distance from the centre) with a brightness bar below;
// the colour's opacity is kept. Arrow keys move the hue (Left/Right) and the saturation (Up/Down).
class ColorWheel : public QWidget
{
    Q_OBJECT
public:
    explicit ColorWheel(const QColor &start, QWidget *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    void setOnChange(std::function<void(const QColor &)> action) { m_onChange = std::move(action); }
    QSize sizeHint() const override { return QSize(240, 280); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QRectF wheelRect() const;
    QRectF barRect() const;
    void pick(const QPointF &pos, bool fromBar);
    void changed();

    QColor m_color;
    QImage m_wheel;
    bool m_dragBar = false;
    std::function<void(const QColor &)> m_onChange;
};

// The picker dialog's content: the wheel, then confirm and cancel. Every change is reported at
// once; leaving any way but confirm reports the starting colour again.
class ColorPickerWidget : public QWidget
{
    Q_OBJECT
public:
    ColorPickerWidget(const QColor &start, std::function<void(const QColor &)> onChange, QWidget *parent = nullptr);
    ~ColorPickerWidget() override;
    ColorWheel *wheel() const { return m_wheel; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    ColorWheel *m_wheel;
    QWidget *m_ok;
    QWidget *m_cancel;
    QColor m_start;
    std::function<void(const QColor &)> m_onChange;
    bool m_confirmed = false;
};
