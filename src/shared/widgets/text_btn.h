#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

#include "shared/widgets/text_fit.h"

#include <functional>

// A flat text button: yellow when focused, white when selected, dimmed white otherwise. A long
// label wraps to a second line (the layout gives it the height) and is elided after that.
class TextBtn : public QWidget, public TextFitReporter
{
    Q_OBJECT
public:
    explicit TextBtn(const QString &label, QWidget *parent = nullptr);

    void setLabel(const QString &label);
    void setFocused(bool focused) { m_focused = focused; update(); }
    void setSelected(bool selected) { m_selected = selected; update(); }
    void setTextStyle(const QFont &font) { m_font = font; updateGeometry(); update(); }
    void setAlignment(Qt::Alignment alignment) { m_alignment = alignment; update(); }
    void setOnTap(std::function<void()> action) { m_onTap = std::move(action); }
    void setOnEnter(std::function<void()> action) { m_onEnter = std::move(action); }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QList<ShownText> shownTexts() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QStringList lines(int width, int height) const;

    QString m_label;
    QFont m_font;
    Qt::Alignment m_alignment = Qt::AlignCenter;
    bool m_focused = false;
    bool m_selected = false;
    std::function<void()> m_onTap;
    std::function<void()> m_onEnter;
};

// A row with a label (at most two lines) and a check box; lighter while focused or hovered,
// bordered in the border colour when checked.
class CheckItem : public QWidget
{
    Q_OBJECT
public:
    explicit CheckItem(const QString &label, QWidget *parent = nullptr);

    void setLabel(const QString &label) { m_label = label; update(); }
    void setFocused(bool focused) { m_focused = focused; update(); }
    void setChecked(bool checked) { m_checked = checked; update(); }
    bool isChecked() const { return m_checked; }
    void setBorderColor(const QColor &color) { m_border = color; update(); }
    void setOnTap(std::function<void()> action) { m_onTap = std::move(action); }
    QSize sizeHint() const override { return QSize(240, 52); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_label;
    bool m_focused = false;
    bool m_checked = false;
    bool m_hover = false;
    QColor m_border = Qt::white;
    std::function<void()> m_onTap;
};

// A flat back-arrow button; a click runs the action.
class BackBtn : public QWidget
{
    Q_OBJECT
public:
    explicit BackBtn(std::function<void()> action = {}, QWidget *parent = nullptr);
    void setOnTap(std::function<void()> action) { m_onTap = std::move(action); }
    QSize sizeHint() const override { return QSize(44, 44); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_hover = false;
    std::function<void()> m_onTap;
};
