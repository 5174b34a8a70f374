#include "shared/widgets/normal_btn.h"

#include "shared/theme/app_fonts.h"
#include "shared/theme/app_style.h"
#include "shared/widgets/asset_image.h"
#include "shared/widgets/box_shadow.h"
#include "shared/widgets/key_actions.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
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

void NormalBtn::activate()
{
    emit tapped();
    if (m_onTap)
        m_onTap();
}

void NormalBtn::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal inset = m_hover ? 1.0 : 3.0; // grows slightly under the pointer
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    paintBoxShadows(p, box, m_radius, setBoxShadow(m_shadowDepth, QColor(0, 0, 0, 97), m_shadowLight));
    p.setPen(hasFocus() ? QPen(AppStyle::focusColor, AppStyle::focusBorderWidth) : Qt::NoPen);
    p.setBrush(m_color);
    p.drawRoundedRect(box, m_radius, m_radius);

    const QColor textColor = m_hover ? AppStyle::hoverLabelColor : (hasFocus() ? AppStyle::focusColor : Qt::white);
    QRectF content = box.adjusted(12, 0, -12, 0);
    const int iconSize = qMin(20, int(box.height()) - 12);
    if (!m_leading.isEmpty()) {
        const QPixmap pm = AssetImage::pixmap(m_leading, QSize(iconSize, iconSize), devicePixelRatioF(), textColor);
        p.drawPixmap(QPointF(content.left(), box.center().y() - iconSize / 2.0), pm);
        content.setLeft(content.left() + iconSize + 8);
    }
    if (!m_trailing.isEmpty()) {
        const QPixmap pm = AssetImage::pixmap(m_trailing, QSize(iconSize, iconSize), devicePixelRatioF(), textColor);
        p.drawPixmap(QPointF(content.right() - iconSize, box.center().y() - iconSize / 2.0), pm);
        content.setRight(content.right() - iconSize - 8);
    }
    p.setFont(m_font);
    p.setPen(textColor);
    QTextOption option(Qt::AlignCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    const QFontMetrics fm(m_font);
    QString text = m_label;
    if (fm.horizontalAdvance(text) > content.width() * 2)
        text = fm.elidedText(text, Qt::ElideRight, int(content.width() * 2) - 8);
    p.drawText(content, text, option);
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
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        event->accept();
        activate();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void NormalBtn::keyPressEvent(QKeyEvent *event)
{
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
    QWidget::focusInEvent(event);
}

void NormalBtn::focusOutEvent(QFocusEvent *event)
{
    update();
    QWidget::focusOutEvent(event);
}
