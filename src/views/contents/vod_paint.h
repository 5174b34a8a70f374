#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QRectF>
#include <QString>

class QPainter;
class QWidget;

// Painting shared by the poster grid, the card rows and the detail pages.
namespace VodPaint {

// The picture at `url` scaled to `size` (cropped to fill, or whole inside it with `fit`), from a
// small cache of scaled copies; null while the picture is not loaded. Asks the image loader for it
// when asked to.
QPixmap poster(const QString &url, const QSize &size, qreal dpr, bool request = true, bool fit = false);
// Grey box with a built-in picture: the stand-in while a picture loads or when it fails.
void placeholder(QPainter &p, const QRectF &box, const QString &assetName = QString(), qreal radius = 8);
// Poster or placeholder, clipped to a rounded box (with `fit` the whole picture, centred).
void posterOrPlaceholder(QPainter &p, const QRectF &box, const QString &url, qreal dpr, qreal radius,
                         const QString &placeholderAsset = QString(), bool fit = false);
// Rating badge and heart across the top of a card: rating at the start, heart at the end.
void badges(QPainter &p, const QRectF &box, bool liked, const QString &ratingText, bool showRating,
            bool rightToLeft);
// Five stars with half steps at `value` (0..5), full and half stars in the highlight yellow.
void stars(QPainter &p, const QRectF &box, double value);
// The title band at the bottom of a card (at most two lines, elided).
void titleBand(QPainter &p, const QRectF &box, const QString &title, qreal bandHeight, const QColor &band,
               const QColor &text, bool bold);

// At most `lines` lines of the text broken at spaces to fit `width`, the last one elided; the
// text's own line breaks and runs of blanks count as single spaces.
QString clampLines(const QString &text, const QFont &font, int width, int lines);

// A detail page's ground: the backdrop picture filling `widget` (dark while it loads or when
// there is none) under a dark veil. Call from the widget's paint event.
void backdrop(QWidget *widget, const QString &url);

} // namespace VodPaint
