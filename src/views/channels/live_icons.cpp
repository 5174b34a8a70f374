/*
 * Paints small marks into a rectangle of the caller's painter. The vector shapes take their
 * geometry from the rectangle, and each brackets its work with save() and restore() so that its
 * pen, brush and antialiasing don't leak into what the caller draws next. The logo is a pixmap and
 * leaves the painter's state alone.
 */
#include "views/channels/live_icons.h"

#include "shared/widgets/asset_image.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace LiveIcons {

void paintStar(QPainter &painter, const QRectF &rect, const QColor &color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF c = rect.center();
    const qreal outer = std::min(rect.width(), rect.height()) / 2.0;
    const qreal inner = outer * 0.45;
    QPainterPath path;
    // Ten points alternate between the outer and inner radius, 36 degrees apart, starting straight
    // up because y grows downwards. In a 22 by 22 rectangle the tips lie 11 from the centre and
    // the notches 4.95.
    for (int i = 0; i < 10; ++i) {
        const qreal r = i % 2 ? inner : outer;
        const qreal a = -M_PI / 2 + i * M_PI / 5;
        const QPointF p(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
        i ? path.lineTo(p) : path.moveTo(p);
    }
    path.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(path);
    painter.restore();
}

void paintClock(QPainter &painter, const QRectF &rect, const QColor &color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal d = std::min(rect.width(), rect.height());
    const QRectF face(rect.center().x() - d / 2 + 1, rect.center().y() - d / 2 + 1, d - 2, d - 2);
    painter.setPen(QPen(color, std::max<qreal>(1.5, d / 12)));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(face);
    const QPointF c = face.center();
    painter.drawLine(c, QPointF(c.x(), face.top() + d * 0.22));
    painter.drawLine(c, QPointF(c.x() + d * 0.22, c.y()));
    painter.restore();
}

void paintHeart(QPainter &painter, const QRectF &rect, const QColor &color, bool filled)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal w = rect.width(), h = rect.height();
    const qreal x = rect.left(), y = rect.top();
    QPainterPath path;
    // From the bottom tip up the left side to the notch at 28% of the height, then back down by
    // the mirrored curve. Some control points lie outside the rectangle, but the curve stays
    // inside.
    path.moveTo(x + w / 2, y + h * 0.92);
    path.cubicTo(x - w * 0.1, y + h * 0.45, x + w * 0.15, y - h * 0.05, x + w / 2, y + h * 0.28);
    path.cubicTo(x + w * 0.85, y - h * 0.05, x + w * 1.1, y + h * 0.45, x + w / 2, y + h * 0.92);
    if (filled) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
    } else {
        painter.setPen(QPen(color, 1.8));
        painter.setBrush(Qt::NoBrush);
    }
    painter.drawPath(path);
    painter.restore();
}

void paintArrow(QPainter &painter, const QRectF &rect, const QColor &color, bool pointsRight)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF c = rect.center();
    const qreal s = std::min(rect.width(), rect.height()) * 0.25;
    // Mirrors the x offsets: in a 20 by 20 rectangle s is 5, so the tip sits 2.5 to the right or
    // left of the centre.
    const qreal dir = pointsRight ? 1 : -1;
    painter.drawLine(QPointF(c.x() - dir * s / 2, c.y() - s), QPointF(c.x() + dir * s / 2, c.y()));
    painter.drawLine(QPointF(c.x() + dir * s / 2, c.y()), QPointF(c.x() - dir * s / 2, c.y() + s));
    painter.restore();
}

void paintLogoPlaceholder(QPainter &painter, const QRectF &rect)
{
    const QPixmap logo = AssetImage::pixmap(QStringLiteral("logo.png"), rect.size().toSize(), painter.device()->devicePixelRatioF());
    if (logo.isNull())
        return;
    // Logical units, as the painter uses, not pixels: 88 pixels at a ratio of 2 are centred as 44.
    const QSizeF size = logo.deviceIndependentSize();
    painter.drawPixmap(QPointF(rect.center().x() - size.width() / 2, rect.center().y() - size.height() / 2), logo);
}

} // namespace LiveIcons
