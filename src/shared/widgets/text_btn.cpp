#include "shared/widgets/text_btn.h"

#include "shared/theme/app_fonts.h"
#include "shared/theme/app_style.h"
#include "shared/widgets/key_actions.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextOption>

namespace {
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
    const QFontMetrics fm(m_font);
    return QSize(fm.horizontalAdvance(m_label) + 24, fm.height() + 16);
}

void TextBtn::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const bool focused = m_focused || hasFocus();
    p.setPen(focused ? AppStyle::focusColor : m_selected ? QColor(Qt::white) : AppStyle::dimTextColor);
    p.setFont(m_font);
    const QFontMetrics fm(m_font);
    p.drawText(rect().adjusted(12, 0, -12, 0), int(m_alignment), fm.elidedText(m_label, Qt::ElideRight, width() - 24));
}

void TextBtn::enterEvent(QEnterEvent *event)
{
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
    p.setPen(m_focused ? QPen(AppStyle::focusColor, 2) : m_checked ? QPen(m_border, 1.5) : Qt::NoPen);
    p.drawRoundedRect(box, 10, 10);

    const qreal s = 20;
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
