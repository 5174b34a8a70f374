/*
 * Draws two kinds of tappable picture button, one with a label and one with a notification dot.
 * Their highlighted look comes from setFocused, called from outside, and is separate from Qt's
 * keyboard focus, which only raises focusGained. In the labelled button labelLayout is the one
 * source of font, icon size and lines, so painting, tooltips and the reported texts agree. Hover
 * and taps go to optional callbacks.
 */
#include "shared/widgets/icon_btn.h"

#include "shared/theme/app_fonts.h"
#include "shared/theme/app_style.h"
#include "shared/widgets/asset_image.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <QTextLayout>
#include <QVariantAnimation>


IconBtn::IconBtn(const QString &label, const QString &assetName, QWidget *parent)
    : QWidget(parent)
    , m_label(label)
    , m_asset(assetName)
    , m_font(AppFonts::textDarkTheme().titleLarge)
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(AppStyle::focusAnimationMs);
    // Each animation step stores the growth, 0 at rest and 1 when focused; paintEvent turns it
    // into an inset, so the widget's geometry never changes.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_growth = v.toReal();
        update();
    });
}

void IconBtn::setLabel(const QString &label)
{
    m_label = label;
    update();
}

void IconBtn::setFocused(bool focused)
{
    // Repeated calls with the same state must not restart the animation or bring the tooltip up
    // again.
    if (focused == m_focused)
        return;
    m_focused = focused;
    if (focused)
        showFullLabel();
    m_animation->stop();
    // Starts from the growth reached so far, so losing focus at 0.4 shrinks from 0.4 instead of
    // jumping to 1 first.
    m_animation->setStartValue(m_growth);
    m_animation->setEndValue(focused ? 1.0 : 0.0);
    m_animation->start();
    update();
}

IconBtn::LabelLayout IconBtn::labelLayout() const
{
    LabelLayout out;
    out.font = AppFonts::forText(m_font, m_label);
    // Measured against the box at rest, not the animated one, so the icon size and line breaks
    // stay put while the button grows.
    const QRectF rest = QRectF(rect()).adjusted(m_growBy, m_growBy, -m_growBy, -m_growBy);
    // The icon takes at most 60% of the shorter side: in a 200x100 box a width of 80 becomes 60,
    // while 48 stays. Very small widgets end at 0 rather than below.
    out.iconPixels = qMax(0, qMin<int>(m_iconWidth, int(qMin(rest.width(), rest.height()) * 0.6)));
    out.icon = QSizeF(out.iconPixels, out.iconPixels);
    if (m_label.isEmpty())
        return out;
    const QFontMetricsF fm(out.font);
    if (m_axis == Qt::Vertical) {
        out.textWidth = rest.width() - 24;
        // As many lines as the height leaves room for, up to maxLines.
        const int room = int((rest.height() - out.icon.height() - 16 - 8) / fm.height());
        // With a height of 160, a 60 px icon and 24 px lines, (160 - 60 - 24) / 24 leaves room for
        // 3 lines, which m_maxLines may lower. One line is kept even when there is no room.
        out.lines = TextFit::wrapLines(m_label, out.font, out.textWidth, qMax(1, qMin(m_maxLines, room)));
    } else {
        // Sets aside the 16 px gap beside the icon and 32 px of padding, and stops at 0 so that
        // eliding never gets a negative width.
        out.textWidth = qMax<qreal>(0, rest.width() - out.icon.width() - 16 - 32);
        out.lines << fm.elidedText(m_label, Qt::ElideRight, out.textWidth);
    }
    return out;
}

QList<ShownText> IconBtn::shownTexts() const
{
    if (m_label.isEmpty())
        return {};
    const LabelLayout l = labelLayout();
    return {ShownText{m_label, l.lines, l.font, l.textWidth, true}};
}

bool IconBtn::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const LabelLayout l = labelLayout();
        if (TextFit::isElided(l.lines, m_label))
            QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), m_label, this);
        else
            QToolTip::hideText();
        // Reported as handled in both cases, so a parent's tooltip does not appear in place of
        // this one.
        return true;
    }
    return QWidget::event(event);
}

void IconBtn::showFullLabel()
{
    // Needed only when the label is cut; it opens below the button because focus can arrive with
    // the pointer elsewhere.
    if (!isVisible() || m_label.isEmpty() || !TextFit::isElided(labelLayout().lines, m_label))
        return;
    QToolTip::showText(mapToGlobal(QPoint(width() / 2, height())), m_label, this);
}

void IconBtn::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // With m_growBy 6 and a growth of 0.5 the box is inset by 3 px. Half the border width is added
    // because the pen is centred on the outline and its outer half would fall outside the widget.
    const qreal inset = m_growBy * (1.0 - m_growth) + (m_focused ? AppStyle::focusBorderWidth / 2.0 : 0);
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    p.setBrush(m_focused ? QColor(255, 255, 255, 56) : m_color);
    p.setPen(m_focused ? QPen(AppStyle::focusColor, AppStyle::focusBorderWidth) : QPen(QColor(255, 255, 255, 40), 1));
    p.drawRoundedRect(box, m_radius, m_radius);

    const LabelLayout l = labelLayout();
    const QFontMetricsF fm(l.font);
    const QPixmap icon = AssetImage::pixmap(m_asset, QSize(l.iconPixels, l.iconPixels), devicePixelRatioF(), QColor(Qt::white));
    // The pixmap's size is in device pixels: 96 at ratio 2 takes 48 logical ones. A missing
    // picture takes no space.
    const QSizeF iconSize = icon.isNull() ? QSizeF(0, 0) : QSizeF(icon.size()) / icon.devicePixelRatio();
    p.setFont(l.font);
    p.setPen(Qt::white);
    if (m_axis == Qt::Vertical) {
        const qreal gap = l.lines.isEmpty() ? 0 : 16;
        const qreal total = iconSize.height() + gap + l.lines.size() * fm.height();
        // Icon, gap and lines are centred as one block: 60 + 16 + two lines of 24 make 124, so
        // drawing starts 62 above the centre.
        qreal y = box.center().y() - total / 2;
        p.drawPixmap(QPointF(box.center().x() - iconSize.width() / 2, y), icon);
        y += iconSize.height() + gap;
        for (const QString &line : l.lines) {
            p.drawText(QRectF(box.center().x() - l.textWidth / 2, y, l.textWidth, fm.height()), Qt::AlignCenter, line);
            y += fm.height();
        }
    } else {
        // Icon and label stay one group in the middle; mirrored, the icon leads on the right.
        const QString text = l.lines.value(0);
        const qreal gap = text.isEmpty() ? 0 : 16;
        const qreal textW = fm.horizontalAdvance(text);
        const qreal total = iconSize.width() + gap + textW;
        const qreal left = box.center().x() - total / 2;
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // With a 40 px icon, a 16 px gap and 100 px of text, the text starts at left + 56;
        // mirrored, it starts at left and the icon at left + 116.
        const qreal iconX = rtl ? left + textW + gap : left;
        const qreal textX = rtl ? left : left + iconSize.width() + gap;
        p.drawPixmap(QPointF(iconX, box.center().y() - iconSize.height() / 2), icon);
        p.drawText(QRectF(textX, box.top(), textW + 2, box.height()), Qt::AlignVCenter | Qt::AlignHCenter, text);
    }
}

void IconBtn::enterEvent(QEnterEvent *event)
{
    if (m_onHover)
        m_onHover(true);
    QWidget::enterEvent(event);
}

void IconBtn::leaveEvent(QEvent *event)
{
    if (m_onHover)
        m_onHover(false);
    QWidget::leaveEvent(event);
}

void IconBtn::mouseReleaseEvent(QMouseEvent *event)
{
    // Without a tap callback the release goes to the base class, which ignores it so that a parent
    // can handle it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) {
        event->accept();
        // Runs last, so no member is read after the callback, which may change the page around the
        // button.
        m_onTap();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void IconBtn::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // The NoFocus policy keeps Tab and clicks from giving focus, but an explicit setFocus() still
    // arrives here.
    emit focusGained();
}

IconBtn1::IconBtn1(const QString &assetName, int size, QWidget *parent)
    : QWidget(parent)
    , m_asset(assetName)
    , m_size(size)
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

QSize IconBtn1::sizeHint() const
{
    // Leaves 10 px around the icon on every side for the focus chip.
    return QSize(m_size + 20, m_size + 20);
}

void IconBtn1::setFocused(bool focused)
{
    if (focused == m_focused)
        return;
    m_focused = focused;
    update();
}

void IconBtn1::setBoxSize(int side)
{
    // The box never gets smaller than the icon, which would otherwise be clipped.
    setFixedSize(qMax(side, m_size), qMax(side, m_size));
    update();
}

void IconBtn1::setHasNoti(bool hasNoti)
{
    m_hasNoti = hasNoti;
    update();
}

void IconBtn1::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor tint = m_focused ? AppStyle::focusColor : QColor(Qt::white);
    const QPixmap icon = AssetImage::pixmap(m_asset, QSize(m_size, m_size), devicePixelRatioF(), tint);
    const QSizeF iconSize = icon.isNull() ? QSizeF(0, 0) : QSizeF(icon.size()) / icon.devicePixelRatio();
    const QPointF topLeft((width() - iconSize.width()) / 2, (height() - iconSize.height()) / 2);
    // Painted before the icon, which has to stay on top of the chip.
    if (m_focused) {
        p.setPen(Qt::NoPen);
        p.setBrush(AppStyle::focusChipColor);
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
    p.drawPixmap(topLeft, icon);
    if (m_hasNoti) {
        p.setPen(Qt::NoPen);
        p.setBrush(AppStyle::dangerColor);
        // A 48 px icon gets a radius of 8, and icons up to 24 px keep the minimum of 4. The centre
        // lies half a radius inside the icon's top right corner, so the dot overhangs it by the
        // same amount.
        const qreal r = qMax(4.0, m_size / 6.0);
        p.drawEllipse(QPointF(topLeft.x() + iconSize.width() - r / 2, topLeft.y() + r / 2), r, r);
    }
}

void IconBtn1::enterEvent(QEnterEvent *event)
{
    if (m_onHover)
        m_onHover(true);
    QWidget::enterEvent(event);
}

void IconBtn1::leaveEvent(QEvent *event)
{
    if (m_onHover)
        m_onHover(false);
    QWidget::leaveEvent(event);
}

void IconBtn1::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) {
        event->accept();
        m_onTap();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void IconBtn1::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    emit focusGained();
}
