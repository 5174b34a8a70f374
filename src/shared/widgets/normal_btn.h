#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include "shared/widgets/text_fit.h"

#include <functional>

// A rounded, raised button: optional leading icon, the label (centred, at most two lines) and an
// optional trailing icon. Under the pointer it grows slightly and its label turns amber; with the
// keyboard focus it carries the yellow border.
class NormalBtn : public QWidget, public TextFitReporter
{
    Q_OBJECT
public:
    explicit NormalBtn(const QString &label = QString(), QWidget *parent = nullptr);

    void setLabel(const QString &label);
    QString label() const { return m_label; }
    void setLeadingIcon(const QString &assetName) { m_leading = assetName; update(); }
    void setTrailingIcon(const QString &assetName) { m_trailing = assetName; update(); }
    void setFixedButtonWidth(int width);
    void setButtonHeight(int height);
    void setCornerRadius(int radius) { m_radius = radius; update(); }
    void setColor(const QColor &color) { m_color = color; update(); }
    void setShadowDepth(qreal depth) { m_shadowDepth = depth; update(); }
    void setShadowLightColor(const QColor &color) { m_shadowLight = color; update(); }
    void setTextStyle(const QFont &font) { m_font = font; updateGeometry(); update(); }
    void setOnTap(std::function<void()> action) { m_onTap = std::move(action); }
    bool isHovered() const { return m_hover; }
    // Drawn as focused while the page's own key table points at it (the page keeps the focus).
    void setMarked(bool marked);
    bool isMarked() const { return m_marked; }
    // Runs the tap action (Enter while focused does the same).
    void activate();

    QSize sizeHint() const override;
    // The label as drawn: up to two lines, the last elided (the whole label shows on hover/focus).
    QList<ShownText> shownTexts() const override;

signals:
    void tapped();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QRectF labelRect() const;
    QStringList labelLines() const;

    QString m_label;
    bool m_marked = false;
    QString m_leading;
    QString m_trailing;
    int m_width = -1;
    int m_height = 40;
    int m_radius = 10;
    QColor m_color = QColor(255, 255, 255, 31);
    QColor m_shadowLight = QColor(255, 255, 255, 31);
    qreal m_shadowDepth = 1.5;
    QFont m_font;
    bool m_hover = false;
    std::function<void()> m_onTap;
};
