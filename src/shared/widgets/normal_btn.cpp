/*
 * Draws a button by hand and turns a left click or Enter into one call of activate(). labelRect()
 * reserves room for the icons, labelLines() wraps the label into what is left, and painting,
 * tooltips and shownTexts() all use those same lines, so what is reported matches what is drawn.
 * Setters that affect the size call updateGeometry() so that layouts ask sizeHint() again.
 */
#include "shared/widgets/normal_btn.h"

#include "shared/theme/app_fonts.h"
#include "shared/theme/app_style.h"
#include "shared/widgets/asset_image.h"
#include "shared/widgets/box_shadow.h"
#include "shared/widgets/key_actions.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <QTextOption>

NormalBtn::NormalBtn(const QString &label, QWidget *parent)
    : QWidget(parent)
    , m_label(label)
    , m_font(AppFonts::textDarkTheme().titleSmall)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void NormalBtn::setLabel(const QString &label)
{
    m_label = label;
    updateGeometry();
    update();
}

void NormalBtn::setFixedButtonWidth(int width)
{
    m_width = width;
    if (width > 0)
        setFixedWidth(width);
    updateGeometry();
}

void NormalBtn::setButtonHeight(int height)
{
    m_height = height;
    setFixedHeight(height);
    updateGeometry();
}

// Each icon adds 28, its 20 pixels plus the gap of 8. A label 100 wide with one icon asks for 168;
// labelRect() then takes off 30 for margins and 28 for the icon, leaving 110 for the text.
QSize NormalBtn::sizeHint() const
{
    const QFontMetrics fm(m_font);
    int w = fm.horizontalAdvance(m_label) + 40;
    if (!m_leading.isEmpty())
        w += 28;
    if (!m_trailing.isEmpty())
        w += 28;
    return QSize(m_width > 0 ? m_width : w, m_height);
}

// Slots of tapped() run before the stored action, so the button must still exist when they return.
void NormalBtn::activate()
{
    emit tapped();
    if (m_onTap)
        m_onTap();
}

// Uses the resting inset of 3 even under the pointer, so hovering doesn't rewrap the label. At
// 200x40 with a leading icon, the content runs from 15 to 185, then from 43 to 185 once the icon
// and gap are taken off.
QRectF NormalBtn::labelRect() const
{
    const QRectF box = QRectF(rect()).adjusted(3, 3, -3, -3);
    QRectF content = box.adjusted(12, 0, -12, 0);
    const int iconSize = qMin(20, int(box.height()) - 12);
    if (!m_leading.isEmpty())
        content.setLeft(content.left() + iconSize + 8);
    if (!m_trailing.isEmpty())
        content.setRight(content.right() - iconSize - 8);
    return content;
}

QStringList NormalBtn::labelLines() const
{
    const QFont font = AppFonts::forText(m_font, m_label);
    const qreal lineHeight = QFontMetricsF(font).height();
    // One line at least, two at most. At height 40 there are 34 pixels to fill: a line height of
    // 16 gives two lines, 20 gives one.
    const int room = qMax(1, qMin(2, int((height() - 6) / lineHeight)));
    return TextFit::wrapLines(m_label, font, labelRect().width(), room);
}

QList<ShownText> NormalBtn::shownTexts() const
{
    if (m_label.isEmpty())
        return {};
    return {ShownText{m_label, labelLines(), AppFonts::forText(m_font, m_label), labelRect().width(), true}};
}

bool NormalBtn::event(QEvent *event)
{
    // The event is consumed either way, so a text set with setToolTip() doesn't appear; only a
    // shortened label brings up a tip.
    if (event->type() == QEvent::ToolTip) {
        if (TextFit::isElided(labelLines(), m_label))
            QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), m_label, this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void NormalBtn::setMarked(bool marked)
{
    if (m_marked == marked)
        return;
    m_marked = marked;
    update();
}

void NormalBtn::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal inset = m_hover ? 1.0 : 3.0; // grows slightly under the pointer
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    const bool focused = hasFocus() || m_marked;
    paintBoxShadows(p, box, m_radius, setBoxShadow(m_shadowDepth, QColor(0, 0, 0, 97), m_shadowLight));
    p.setPen(focused ? QPen(AppStyle::focusColor, AppStyle::focusBorderWidth) : Qt::NoPen);
    // Focus shows from across the room: a lighter ground as well as the yellow border.
    p.setBrush(focused ? AppStyle::focusedSurfaceColor : m_color);
    p.drawRoundedRect(box, m_radius, m_radius);

    // The pointer wins over focus for the label and icon colour, while border and ground follow
    // focus alone.
    const QColor textColor = m_hover ? AppStyle::hoverLabelColor : (focused ? AppStyle::focusColor : Qt::white);
    const QRectF content = labelRect();
    const int iconSize = qMin(20, int(box.height()) - 12);
    if (!m_leading.isEmpty()) {
        const QPixmap pm = AssetImage::pixmap(m_leading, QSize(iconSize, iconSize), devicePixelRatioF(), textColor);
        p.drawPixmap(QPointF(content.left() - iconSize - 8, box.center().y() - iconSize / 2.0), pm);
    }
    if (!m_trailing.isEmpty()) {
        const QPixmap pm = AssetImage::pixmap(m_trailing, QSize(iconSize, iconSize), devicePixelRatioF(), textColor);
        p.drawPixmap(QPointF(content.right() + 8, box.center().y() - iconSize / 2.0), pm);
    }
    const QFont font = AppFonts::forText(m_font, m_label);
    p.setFont(font);
    p.setPen(textColor);
    const QStringList lines = labelLines();
    const qreal lineHeight = QFontMetricsF(font).height();
    // Centres the lines as a block: two lines of 16 around a centre of 20 start at 4 and 20.
    qreal y = box.center().y() - lines.size() * lineHeight / 2;
    for (const QString &line : lines) {
        p.drawText(QRectF(content.left(), y, content.width(), lineHeight), Qt::AlignCenter, line);
        y += lineHeight;
    }
}

void NormalBtn::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QWidget::enterEvent(event);
}

void NormalBtn::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QWidget::leaveEvent(event);
}

void NormalBtn::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt sends the release to the widget that was pressed even when the pointer has left it, so
    // the position test lets the user cancel by dragging off.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        event->accept();
        activate();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void NormalBtn::keyPressEvent(QKeyEvent *event)
{
    // Holding Enter taps once; the repeats go to QWidget, which leaves them to the parent.
    if (keyActionOf(event) == KeyAction::Enter && !event->isAutoRepeat()) {
        event->accept();
        activate();
        return;
    }
    QWidget::keyPressEvent(event);
}

void NormalBtn::focusInEvent(QFocusEvent *event)
{
    update();
    // Keyboard users have no pointer to hover with, so a shortened label shows in full below the
    // button as soon as focus arrives.
    if (TextFit::isElided(labelLines(), m_label))
        QToolTip::showText(mapToGlobal(QPoint(width() / 2, height())), m_label, this);
    QWidget::focusInEvent(event);
}

void NormalBtn::focusOutEvent(QFocusEvent *event)
{
    update();
    QWidget::focusOutEvent(event);
}
