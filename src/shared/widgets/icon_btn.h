#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include "shared/widgets/text_fit.h"

#include <functional>

class QVariantAnimation;

// A tile with an icon and a label. Its owner decides the focused flag; the tile reserves its size
// plus growBy and is inset by growBy, except when focused, when it grows to the full size over
// 100 ms and carries the 2 px yellow border. It reports the pointer and clicks to its owner and
// announces gaining and losing the keyboard focus (the owner uses the tile as a focus handle).
class IconBtn : public QWidget, public TextFitReporter
{
    Q_OBJECT
public:
    IconBtn(const QString &label, const QString &assetName, QWidget *parent = nullptr);

    void setLabel(const QString &label);
    QString label() const { return m_label; }
    void setIconWidth(int width) { m_iconWidth = width; update(); }
    void setTextStyle(const QFont &font) { m_font = font; update(); }
    void setAxis(Qt::Orientation axis) { m_axis = axis; update(); }
    void setGrowBy(qreal growBy) { m_growBy = growBy; update(); }
    void setColor(const QColor &color) { m_color = color; update(); }
    void setCornerRadius(int radius) { m_radius = radius; update(); }
    void setMaxLines(int lines) { m_maxLines = lines; update(); }
    void setFocused(bool focused);
    bool isFocused() const { return m_focused; }
    void setOnHover(std::function<void(bool)> action) { m_onHover = std::move(action); }
    void setOnTap(std::function<void()> action) { m_onTap = std::move(action); }

    // The label as drawn (elided when it does not fit; the whole label shows on hover and focus).
    QList<ShownText> shownTexts() const override;

signals:
    void focusGained();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    struct LabelLayout {
        QFont font;
        QStringList lines; // vertical: up to maxLines; horizontal: one
        qreal textWidth = 0;
        QSizeF icon;
        int iconPixels = 0;
    };
    // Laid out in the tile at rest (inset by growBy), so the text does not change as it grows.
    LabelLayout labelLayout() const;
    void showFullLabel();

    QString m_label;
    QString m_asset;
    int m_iconWidth = 60;
    QFont m_font;
    Qt::Orientation m_axis = Qt::Vertical;
    qreal m_growBy = 8;
    QColor m_color = QColor(255, 255, 255, 36);
    int m_radius = 14;
    int m_maxLines = 2;
    bool m_focused = false;
    qreal m_growth = 0; // 0 = inset, 1 = full size
    QVariantAnimation *m_animation = nullptr;
    std::function<void(bool)> m_onHover;
    std::function<void()> m_onTap;
};

// An icon-only button: yellow when focused, on a filled round chip; white otherwise; hasNoti adds
// a red dot. The icon keeps its size; the button (chip and pointer target) may be larger.
class IconBtn1 : public QWidget
{
    Q_OBJECT
public:
    IconBtn1(const QString &assetName, int size, QWidget *parent = nullptr);

    void setFocused(bool focused);
    bool isFocused() const { return m_focused; }
    void setHasNoti(bool hasNoti);
    bool hasNoti() const { return m_hasNoti; }
    // The button's side (default: the icon plus 20).
    void setBoxSize(int side);
    void setOnHover(std::function<void(bool)> action) { m_onHover = std::move(action); }
    void setOnTap(std::function<void()> action) { m_onTap = std::move(action); }
    QSize sizeHint() const override;

signals:
    void focusGained();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    QString m_asset;
    int m_size;
    bool m_focused = false;
    bool m_hasNoti = false;
    std::function<void(bool)> m_onHover;
    std::function<void()> m_onTap;
};
