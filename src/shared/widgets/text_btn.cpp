/*
 * Three hand-painted buttons: a wrapping text button, a check row and a back arrow. Each keeps its
 * own state flags, repaints when they change and reports a click through a callback that may be
 * empty. Clicks share one test, isClick(). The text button's painting, height, tooltip and fit
 * report all go through lines(), so what is measured is what is drawn.
 */
#include "shared/widgets/text_btn.h"

#include "shared/theme/app_fonts.h"
#include "shared/theme/app_style.h"
#include "shared/widgets/key_actions.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <QPainterPath>
#include <QTextOption>

namespace {
// Qt sends the release to the widget that got the press, even when the pointer has moved off it.
// The rectangle test lets the user cancel a click by dragging away before letting go.
bool isClick(QMouseEvent *event, QWidget *w)
{
    return event->button() == Qt::LeftButton && w->rect().contains(event->position().toPoint());
}
} // namespace

TextBtn::TextBtn(const QString &label, QWidget *parent)
    : QWidget(parent)
    , m_label(label)
    , m_font(AppFonts::textDarkTheme().titleMedium)
{
    setCursor(Qt::PointingHandCursor);
    // Tab and clicks do not give it keyboard focus. A page can mark it through setFocused()
    // instead, and paintEvent() treats both kinds of focus alike.
    setFocusPolicy(Qt::NoFocus);
}

void TextBtn::setLabel(const QString &label)
{
    m_label = label;
    updateGeometry();
    update();
}

QSize TextBtn::sizeHint() const
{
    const QFontMetrics fm(AppFonts::forText(m_font, m_label));
    // The 24 is the 12 pixel margin on each side that paintEvent() and lines() also use; change
    // them together.
    return QSize(fm.horizontalAdvance(m_label) + 24, fm.height() + 16);
}

QStringList TextBtn::lines(int width, int height) const
{
    const QFont font = AppFonts::forText(m_font, m_label);
    const int lineHeight = QFontMetrics(font).height();
    // As many lines as the height allows, but one at least and two at most. With 20-pixel lines, a
    // height of 36 gives 28 / 20 = 1 line and 48 gives 40 / 20 = 2. The inner qMax guards the
    // division against a zero line height.
    const int room = qBound(1, (height - 8) / qMax(1, lineHeight), 2);
    return TextFit::wrapLines(m_label, font, width - 24, room);
}

int TextBtn::heightForWidth(int width) const
{
    const int lineHeight = QFontMetrics(AppFonts::forText(m_font, m_label)).height();
    // Offering lines() exactly 2 * lineHeight + 8 makes its room come out as two, so the result
    // depends on the width alone. With 20-pixel lines a label needs 36 pixels on one line and 56
    // on two.
    return int(lines(width, 2 * lineHeight + 8).size()) * lineHeight + 16;
}

QList<ShownText> TextBtn::shownTexts() const
{
    if (m_label.isEmpty())
        return {};
    return {ShownText{m_label, lines(width(), height()), AppFonts::forText(m_font, m_label), qreal(width() - 24), true}};
}

bool TextBtn::event(QEvent *event)
{
    // The label appears as a tooltip only when part of it is elided. The event is consumed either
    // way, so QWidget does not handle it again.
    if (event->type() == QEvent::ToolTip) {
        if (TextFit::isElided(lines(width(), height()), m_label))
            QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), m_label, this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void TextBtn::focusInEvent(QFocusEvent *event)
{
    update();
    // Gives keyboard users the whole text that a mouse user gets by hovering, placed under the
    // middle of the button.
    if (TextFit::isElided(lines(width(), height()), m_label))
        QToolTip::showText(mapToGlobal(QPoint(width() / 2, height())), m_label, this);
    QWidget::focusInEvent(event);
}

void TextBtn::focusOutEvent(QFocusEvent *event)
{
    update();
    QWidget::focusOutEvent(event);
}

void TextBtn::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const bool focused = m_focused || hasFocus();
    // Focus wins over selection, which wins over the dimmed default.
    p.setPen(focused ? AppStyle::focusColor : m_selected ? QColor(Qt::white) : AppStyle::dimTextColor);
    const QFont font = AppFonts::forText(m_font, m_label);
    p.setFont(font);
    const QStringList shown = lines(width(), height());
    const int lineHeight = QFontMetrics(font).height();
    const QRect area = rect().adjusted(12, 0, -12, 0);
    // Centres the block of lines. At height 56 with two 20-pixel lines, the centre is 27 and the
    // first line starts at 7.
    int y = area.center().y() - int(shown.size()) * lineHeight / 2;
    for (const QString &line : shown) {
        p.drawText(QRect(area.left(), y, area.width(), lineHeight), int(m_alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter, line);
        y += lineHeight;
    }
}

void TextBtn::enterEvent(QEnterEvent *event)
{
    // The base handler still runs after the callback, so the callback must not delete the button.
    if (m_onEnter)
        m_onEnter();
    QWidget::enterEvent(event);
}

void TextBtn::mouseReleaseEvent(QMouseEvent *event)
{
    if (isClick(event, this) && m_onTap) {
        m_onTap();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void TextBtn::keyPressEvent(QKeyEvent *event)
{
    // Auto-repeat is filtered out so that holding the key fires the action once. Other keys go on
    // to the base class, which lets a parent handle them.
    if (keyActionOf(event) == KeyAction::Enter && !event->isAutoRepeat() && m_onTap) {
        m_onTap();
        return;
    }
    QWidget::keyPressEvent(event);
}

CheckItem::CheckItem(const QString &label, QWidget *parent)
    : QWidget(parent)
    , m_label(label)
{
    setCursor(Qt::PointingHandCursor);
}

void CheckItem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    const bool lit = m_focused || m_hover;
    p.setBrush(QColor(255, 255, 255, lit ? 56 : 20));
    // The focus outline replaces the checked border; a row with neither has no outline.
    p.setPen(m_focused ? QPen(AppStyle::focusColor, 2) : m_checked ? QPen(m_border, 1.5) : Qt::NoPen);
    p.drawRoundedRect(box, 10, 10);

    const qreal s = 20;
    // At the hinted 240 by 52 the check box starts at x 205, y 16. The label below runs from x 15
    // for 180 pixels, which leaves a 10 pixel gap before the box.
    const QRectF check(box.right() - s - 14, box.center().y() - s / 2, s, s);
    p.setBrush(m_checked ? QColor(Qt::white) : Qt::transparent);
    p.setPen(QPen(Qt::white, 1.6));
    p.drawRoundedRect(check, 4, 4);
    if (m_checked) {
        QPainterPath tick;
        tick.moveTo(check.left() + 4.5, check.center().y());
        tick.lineTo(check.left() + 8.5, check.bottom() - 5);
        tick.lineTo(check.right() - 4, check.top() + 5);
        p.setPen(QPen(QColor(20, 24, 32), 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
    }
    p.setPen(Qt::white);
    p.setFont(AppFonts::textDarkTheme().titleSmall);
    QTextOption option(Qt::AlignVCenter | Qt::AlignLeft);
    option.setWrapMode(QTextOption::WordWrap);
    p.drawText(QRectF(box.left() + 14, box.top() + 4, check.left() - box.left() - 24, box.height() - 8), m_label, option);
}

void CheckItem::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QWidget::enterEvent(event);
}

void CheckItem::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QWidget::leaveEvent(event);
}

void CheckItem::mouseReleaseEvent(QMouseEvent *event)
{
    // A click does not flip m_checked itself; the owner decides in the callback and calls
    // setChecked().
    if (isClick(event, this) && m_onTap) {
        m_onTap();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

BackBtn::BackBtn(std::function<void()> action, QWidget *parent)
    : QWidget(parent)
    , m_onTap(std::move(action))
{
    setCursor(Qt::PointingHandCursor);
    // The size is fixed because the arrow is drawn with constant offsets from the centre and does
    // not grow with the widget.
    setFixedSize(sizeHint());
}

void BackBtn::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_hover) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 31));
        p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
    }
    // An arrow pointing left, drawn rather than loaded so it stays crisp at any scale.
    const QPointF c = QRectF(rect()).center();
    QPainterPath arrow;
    arrow.moveTo(c.x() + 9, c.y());
    arrow.lineTo(c.x() - 9, c.y());
    // A new moveTo starts the head as a separate stroke from the shaft; both meet at the tip, 9
    // pixels left of centre.
    arrow.moveTo(c.x() - 1, c.y() - 8);
    arrow.lineTo(c.x() - 9, c.y());
    arrow.lineTo(c.x() - 1, c.y() + 8);
    p.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(arrow);
}

void BackBtn::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QWidget::enterEvent(event);
}

void BackBtn::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QWidget::leaveEvent(event);
}

void BackBtn::mouseReleaseEvent(QMouseEvent *event)
{
    if (isClick(event, this) && m_onTap) {
        m_onTap();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}
