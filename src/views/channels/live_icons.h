#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// Small vector marks of the live and catch-up lists, drawn in place so rows need no pictures.
namespace LiveIcons {

void paintStar(QPainter &painter, const QRectF &rect, const QColor &color);
void paintClock(QPainter &painter, const QRectF &rect, const QColor &color);
// Filled (a favourite) or outlined.
void paintHeart(QPainter &painter, const QRectF &rect, const QColor &color, bool filled);
void paintArrow(QPainter &painter, const QRectF &rect, const QColor &color, bool pointsRight);
// The logo, shown while a channel's picture loads and when it fails.
void paintLogoPlaceholder(QPainter &painter, const QRectF &rect);

} // namespace LiveIcons
