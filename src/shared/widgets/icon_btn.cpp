#include "shared/widgets/icon_btn.h"

#include "shared/theme/app_fonts.h"
#include "shared/theme/app_style.h"
#include "shared/widgets/asset_image.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QVariantAnimation>

namespace {

// Lays the label out in at most maxLines lines, the last one elided.
QStringList wrapLines(const QString &text, const QFont &font, qreal width, int maxLines)
{
    QStringList lines;
    const QFontMetrics fm(font);
    QTextLayout layout(text, font);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (lines.size() == maxLines - 1) {
            lines << fm.elidedText(text.mid(line.textStart()), Qt::ElideRight, int(width));
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

} // namespace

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
    if (focused == m_focused)
        return;
    m_focused = focused;
    m_animation->stop();
    m_animation->setStartValue(m_growth);
    m_animation->setEndValue(focused ? 1.0 : 0.0);
    m_animation->start();
    update();
}

void IconBtn::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal inset = m_growBy * (1.0 - m_growth) + (m_focused ? AppStyle::focusBorderWidth / 2.0 : 0);
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    p.setBrush(m_focused ? QColor(255, 255, 255, 56) : m_color);
    p.setPen(m_focused ? QPen(AppStyle::focusColor, AppStyle::focusBorderWidth) : QPen(QColor(255, 255, 255, 40), 1));
    p.drawRoundedRect(box, m_radius, m_radius);

    const QFontMetrics fm(m_font);
    const int iconW = qMin<int>(m_iconWidth, int(qMin(box.width(), box.height()) * 0.6));
    const QPixmap icon = AssetImage::pixmap(m_asset, QSize(iconW, iconW), devicePixelRatioF(), QColor(Qt::white));
    const QSizeF iconSize = icon.isNull() ? QSizeF(0, 0) : QSizeF(icon.size()) / icon.devicePixelRatio();
    p.setFont(m_font);
    p.setPen(Qt::white);
    if (m_axis == Qt::Vertical) {
        const QStringList lines = m_label.isEmpty() ? QStringList() : wrapLines(m_label, m_font, box.width() - 24, m_maxLines);
        const qreal gap = lines.isEmpty() ? 0 : 16;
        const qreal total = iconSize.height() + gap + lines.size() * fm.height();
        qreal y = box.center().y() - total / 2;
        p.drawPixmap(QPointF(box.center().x() - iconSize.width() / 2, y), icon);
        y += iconSize.height() + gap;
        for (const QString &line : lines) {
            p.drawText(QRectF(box.left() + 12, y, box.width() - 24, fm.height()), Qt::AlignCenter, line);
            y += fm.height();
        }
    } else {
        const qreal gap = m_label.isEmpty() ? 0 : 16;
        const qreal textMax = box.width() - iconSize.width() - gap - 32;
        const QString text = fm.elidedText(m_label, Qt::ElideRight, int(qMax<qreal>(0, textMax)));
        const qreal total = iconSize.width() + gap + fm.horizontalAdvance(text);
        qreal x = box.center().x() - total / 2;
        p.drawPixmap(QPointF(x, box.center().y() - iconSize.height() / 2), icon);
        x += iconSize.width() + gap;
        p.drawText(QRectF(x, box.top(), box.right() - x, box.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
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
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) {
        event->accept();
        m_onTap();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void IconBtn::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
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
    return QSize(m_size + 20, m_size + 20);
}

void IconBtn1::setFocused(bool focused)
{
    if (focused == m_focused)
        return;
    m_focused = focused;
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
    p.drawPixmap(topLeft, icon);
    if (m_hasNoti) {
        p.setPen(Qt::NoPen);
        p.setBrush(AppStyle::dangerColor);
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
