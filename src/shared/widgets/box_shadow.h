#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>

class QPainter;

struct BoxShadow {
    QColor color;
    QPointF offset;
    qreal blur = 4;
};

// The two shadows of a raised look: the dark one down and right by the depth, the light one up
// and left by it. Depth 0 gives none.
QList<BoxShadow> setBoxShadow(qreal depth, const QColor &darkColor = QColor(0, 0, 0, 97),
                              const QColor &lightColor = QColor(255, 255, 255, 31));

// Soft shadows painted behind a rounded rectangle.
void paintBoxShadows(QPainter &painter, const QRectF &rect, qreal radius, const QList<BoxShadow> &shadows);
