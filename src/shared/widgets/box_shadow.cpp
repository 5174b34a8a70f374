/*
 * Builds the dark and light shadow pair of a raised look, and paints shadows as stacks of
 * translucent rounded rectangles, to be called before the shape itself is drawn.
 */
#include "shared/widgets/box_shadow.h"

#include <QPainter>
#include <QPainterPath>

QList<BoxShadow> setBoxShadow(qreal depth, const QColor &darkColor, const QColor &lightColor)
{
    if (depth <= 0)
        return {};
    return {
        BoxShadow{darkColor, QPointF(depth, depth), depth * 2 + 1},
        BoxShadow{lightColor, QPointF(-depth, -depth), depth * 2 + 1},
    };
}

void paintBoxShadows(QPainter &painter, const QRectF &rect, qreal radius, const QList<BoxShadow> &shadows)
{
    painter.save();
    painter.setPen(Qt::NoPen);
    for (const BoxShadow &s : shadows) {
        // A few widening, fading layers approximate the blur without an offscreen pass.
        const int steps = qMax(1, qRound(s.blur));
        // Goes from the widest layer inwards. Blur 9 gives nine layers growing by 4.5 down to 0.5
        // px, each with a ninth of the alpha, so the overlap is densest near the rectangle.
        for (int i = steps; i >= 1; --i) {
            QColor c = s.color;
            c.setAlphaF(s.color.alphaF() / steps);
            painter.setBrush(c);
            const qreal grow = i * 0.5;
            painter.drawRoundedRect(rect.translated(s.offset).adjusted(-grow, -grow, grow, grow), radius + grow,
                                    radius + grow);
        }
    }
    painter.restore();
}
