#pragma once

#include <QColor>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <optional>

// Built-in pictures under "assets/images/": vector when the name ends in ".svg" (any case),
// bitmap otherwise. Rendered at the screen's pixel ratio and cached by name, size and tint.
namespace AssetImage {

QString path(const QString &name);
bool isVector(const QString &name);
// Natural size in logical pixels (an SVG's view box, a bitmap's pixels).
QSize naturalSize(const QString &name);
// The picture fitted into the box keeping its aspect ratio; with a tint every opaque pixel
// takes that colour (icons are drawn white or yellow).
QPixmap pixmap(const QString &name, const QSize &box, qreal devicePixelRatio,
               std::optional<QColor> tint = std::nullopt);

} // namespace AssetImage
