/*
 * Paints the parts of cards and detail pages: pictures, placeholders, badges, stars, title bands
 * and veiled backgrounds. Pictures go through poster(), which looks in a cache of scaled copies,
 * then among the loader's images, and otherwise returns null at once, so painting doesn't wait for
 * a download and a later repaint tries again. The functions that borrow a painter save and restore
 * its state around their changes, while backdrop() opens its own. The cache is a single static
 * object holding pixmaps and has no lock, so keep these calls on the GUI thread.
 */
#include "views/contents/vod_paint.h"

#include "blocs/content/detail_rules.h"
#include "shared/theme/app_style.h"
#include "shared/widgets/asset_image.h"
#include "shared/widgets/network_image.h"
#include "shared/widgets/network_image_loader.h"

#include <QCache>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QWidget>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace VodPaint {

namespace {

// Scaled copies: a full 1080p screen of posters plus what is preloaded around it.
QCache<QString, QPixmap> &scaledCache()
{
    // The limit is 400 MiB, and the least recently used copies are dropped beyond it. A 200x300
    // copy costs 200 * 300 * 4 / 1024 = 234, so about 1750 of them fit.
    static QCache<QString, QPixmap> cache(400 * 1024); // cost in KiB
    return cache;
}

// Ten points 36 degrees apart alternate between the outer radius and 0.45 of it. The first is at
// -90 degrees, which is straight up because y grows downwards.
QPainterPath starPath(const QPointF &c, qreal r)
{
    QPainterPath path;
    for (int i = 0; i < 10; ++i) {
        const qreal radius = i % 2 ? r * 0.45 : r;
        const qreal angle = -M_PI / 2 + i * M_PI / 5;
        const QPointF pt(c.x() + radius * std::cos(angle), c.y() + radius * std::sin(angle));
        i ? path.lineTo(pt) : path.moveTo(pt);
    }
    path.closeSubpath();
    return path;
}

// Two mirrored curves run from the bottom tip up to the notch at 28% of the height and back. Some
// control points lie a tenth outside the box, but the curves stay inside it.
QPainterPath heartPath(const QRectF &r)
{
    QPainterPath path;
    const qreal w = r.width(), h = r.height();
    path.moveTo(r.left() + w / 2, r.top() + h * 0.95);
    path.cubicTo(r.left() - w * 0.1, r.top() + h * 0.45, r.left() + w * 0.2, r.top() - h * 0.1,
                 r.left() + w / 2, r.top() + h * 0.28);
    path.cubicTo(r.left() + w * 0.8, r.top() - h * 0.1, r.left() + w * 1.1, r.top() + h * 0.45,
                 r.left() + w / 2, r.top() + h * 0.95);
    return path;
}

} // namespace

QPixmap poster(const QString &url, const QSize &size, qreal dpr, bool request, bool fit)
{
    if (url.isEmpty() || size.isEmpty())
        return QPixmap();
    // Scaling is done in device pixels to stay sharp: 100x150 at a ratio of 1.5 becomes 150x225.
    // That size and the fit mode are part of the key, so each variant gets its own entry.
    const QSize device = (QSizeF(size) * dpr).toSize();
    const QString key = url + QLatin1Char('@') + QString::number(device.width()) + QLatin1Char('x')
        + QString::number(device.height()) + (fit ? QStringLiteral("f") : QString());
    // The cache owns the object behind this pointer and may delete it on a later insert, so a copy
    // is returned; QPixmap shares its data, which makes that cheap.
    if (QPixmap *hit = scaledCache().object(key))
        return *hit;
    auto &loader = NetworkImageLoader::instance();
    const QImage image = loader.cached(url);
    // A missing picture isn't stored in the cache, so the next call asks the loader again. With
    // request false the call only looks.
    if (image.isNull()) {
        if (request)
            loader.request(url);
        return QPixmap();
    }
    if (fit) {
        // The copy can be smaller than the box on one side: a square picture in 200x300 becomes
        // 200x200.
        QPixmap pm = QPixmap::fromImage(image.scaled(device, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        pm.setDevicePixelRatio(dpr);
        // The cache takes ownership of its own copy and may discard it at once if it costs too
        // much, which is why pm is returned instead. The minimum of 1 keeps tiny copies, whose
        // cost would round down to 0, counted.
        scaledCache().insert(key, new QPixmap(pm), std::max(1, device.width() * device.height() * 4 / 1024));
        return pm;
    }
    // Scales until both sides cover the box, then cuts the middle out: a square picture for
    // 200x300 becomes 300x300 and loses 50 pixels left and right.
    QImage scaled = image.scaled(device, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const QRect crop((scaled.width() - device.width()) / 2, (scaled.height() - device.height()) / 2, device.width(),
                     device.height());
    QPixmap pm = QPixmap::fromImage(scaled.copy(crop));
    pm.setDevicePixelRatio(dpr);
    scaledCache().insert(key, new QPixmap(pm), std::max(1, device.width() * device.height() * 4 / 1024));
    return pm;
}

void placeholder(QPainter &p, const QRectF &box, const QString &assetName, qreal radius)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppStyle::placeholderColor);
    p.drawRoundedRect(box, radius, radius);
    // The margin is 18% of the width but at least 8, so a box 200 wide leaves 128 for the picture.
    // A box 16 wide leaves nothing, and only the grey shape is drawn.
    const qreal pad = std::max<qreal>(8, box.width() * 0.18);
    const QSize inner = box.adjusted(pad, pad, -pad, -pad).size().toSize();
    if (!inner.isEmpty()) {
        const QPixmap pm = AssetImage::pixmap(assetName.isEmpty() ? QStringLiteral("logo.png") : assetName, inner,
                                              p.device() ? p.device()->devicePixelRatioF() : 1.0);
        // A pixmap's size is in device pixels; dividing by its ratio gives the logical size needed
        // for centring.
        const QSizeF s = QSizeF(pm.size()) / pm.devicePixelRatio();
        p.drawPixmap(QPointF(box.center().x() - s.width() / 2, box.center().y() - s.height() / 2), pm);
    }
    p.restore();
}

void posterOrPlaceholder(QPainter &p, const QRectF &box, const QString &url, qreal dpr, qreal radius,
                         const QString &placeholderAsset, bool fit)
{
    const QPixmap pm = poster(url, box.size().toSize(), dpr, true, fit);
    if (pm.isNull()) {
        placeholder(p, box, placeholderAsset, radius);
        return;
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The clip follows the box, not the picture, so with fit a picture that doesn't reach the
    // corners keeps its square ones.
    QPainterPath clip;
    clip.addRoundedRect(box, radius, radius);
    p.setClipPath(clip);
    const QSizeF shown = QSizeF(pm.size()) / pm.devicePixelRatio();
    p.drawPixmap(QPointF(box.center().x() - shown.width() / 2, box.center().y() - shown.height() / 2), pm);
    p.restore();
}

void badges(QPainter &p, const QRectF &box, bool liked, const QString &ratingText, bool showRating, bool rightToLeft)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal inset = 6;
    // Badges take 9% of the card's height within 20 to 30: a card 300 high gets 27, and text of 14
    // pixels.
    const qreal h = std::clamp(box.height() * 0.09, 20.0, 30.0);
    QFont font = p.font();
    font.setPixelSize(int(h * 0.55));
    font.setBold(true);
    p.setFont(font);
    // Start and end are edges to measure from. In right-to-left layouts the start is the right
    // edge, so the rating box extends to the left of it.
    const qreal startX = rightToLeft ? box.right() - inset : box.left() + inset;
    const qreal endX = rightToLeft ? box.left() + inset : box.right() - inset;
    if (showRating) {
        const qreal w = QFontMetricsF(font).horizontalAdvance(ratingText) + h * 0.6;
        const QRectF r(rightToLeft ? startX - w : startX, box.top() + inset, w, h);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 170));
        p.drawRoundedRect(r, h / 2, h / 2);
        p.setPen(AppStyle::focusColor);
        p.drawText(r, Qt::AlignCenter, ratingText);
    }
    if (liked) {
        // with the rating the heart goes to the other end; alone it sits at the end too
        const QRectF r(rightToLeft ? endX : endX - h, box.top() + inset, h, h);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 230));
        p.drawEllipse(r);
        p.setBrush(AppStyle::dangerColor);
        p.drawPath(heartPath(r.adjusted(h * 0.22, h * 0.25, -h * 0.22, -h * 0.18)));
    }
    p.restore();
}

void stars(QPainter &p, const QRectF &box, double value)
{
    const auto s = DetailRules::stars(value);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal size = box.height();
    for (int i = 0; i < 5; ++i) {
        // Each star is a square cell as wide as the box is high, counted from the left edge; the
        // box's width isn't used.
        const QPainterPath path = starPath(QPointF(box.left() + size * (i + 0.5), box.center().y()), size / 2);
        p.setPen(QPen(AppStyle::focusColor, 1.2));
        p.setBrush(Qt::NoBrush);
        // With full = 3 and half set, stars 0 to 2 are filled, star 3 is half filled and star 4 is
        // only an outline.
        if (i < s.full) {
            p.setBrush(AppStyle::focusColor);
        } else if (i == s.full && s.half) {
            // The clip limits the fill to the left half of the cell. It must be undone before the
            // outline is drawn, or the right half would lose its edge.
            p.save();
            p.setClipRect(QRectF(box.left() + size * i, box.top(), size / 2, box.height()));
            p.fillPath(path, AppStyle::focusColor);
            p.restore();
        }
        p.drawPath(path);
    }
    p.restore();
}

void titleBand(QPainter &p, const QRectF &box, const QString &title, qreal bandHeight, const QColor &band,
               const QColor &text, bool bold)
{
    p.save();
    const QRectF r(box.left(), box.bottom() - bandHeight, box.width(), bandHeight);
    p.fillRect(r, band);
    QFont font = p.font();
    font.setPixelSize(int(std::clamp(bandHeight * 0.3, 11.0, 18.0)));
    font.setBold(bold);
    p.setFont(font);
    p.setPen(text);
    const QFontMetricsF fm(font);
    const QRectF textBox = r.adjusted(6, 2, -6, -2);
    // two lines, the second elided
    QTextLayout layout(title, font);
    layout.beginLayout();
    QStringList lines;
    int consumed = 0;
    for (int i = 0; i < 2; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(textBox.width());
        // The second line takes all the remaining title rather than just what the layout fits, so
        // that elidedText() has an overflow to mark. On the first line it shortens a single word
        // wider than the band.
        const int end = i == 1 ? int(title.size()) : line.textStart() + line.textLength();
        lines << fm.elidedText(title.mid(line.textStart(), end - line.textStart()).trimmed(), Qt::ElideRight,
                               textBox.width());
        consumed = end;
    }
    layout.endLayout();
    Q_UNUSED(consumed);
    const qreal lineH = fm.height();
    // Centres the block as a whole: one line starts half a line height above the middle, two lines
    // start a full one above.
    qreal y = textBox.center().y() - lineH * lines.size() / 2;
    for (const QString &line : lines) {
        p.drawText(QRectF(textBox.left(), y, textBox.width(), lineH), Qt::AlignCenter, line);
        y += lineH;
    }
    p.restore();
}

QString clampLines(const QString &text, const QFont &font, int width, int lines)
{
    const QFontMetrics fm(font);
    // Provider descriptions can be huge: nothing beyond what the lines could hold is measured.
    QString rest = text.left(qsizetype(std::max(lines, 0)) * 1024).simplified();
    QString out;
    for (int i = 0; i < lines && !rest.isEmpty(); ++i) {
        if (i == lines - 1) {
            out += fm.elidedText(rest, Qt::ElideRight, width);
            break;
        }
        // The longest start that fits, then back to the last space inside it.
        qsizetype low = 1;
        // Binary search for the longest prefix that fits. mid rounds up so that low always
        // advances; with 10 characters of which 6 fit, it tries 6, 8 and 7 and ends at 6. Starting
        // at 1 guarantees progress even when not one character fits.
        qsizetype high = rest.size();
        while (low < high) {
            const qsizetype mid = (low + high + 1) / 2;
            if (fm.horizontalAdvance(rest.left(mid)) <= width)
                low = mid;
            else
                high = mid - 1;
        }
        qsizetype cut = low;
        if (cut < rest.size()) {
            // The search includes position cut itself, so a word ending exactly at the limit stays
            // whole: "one two three" with 7 fitting breaks after "two". Without a space the word
            // is split at cut.
            const qsizetype space = rest.lastIndexOf(QLatin1Char(' '), cut);
            if (space > 0)
                cut = space;
        }
        out += rest.left(cut).trimmed() + QLatin1Char('\n');
        rest = rest.mid(cut).trimmed();
    }
    return out.trimmed();
}

void backdrop(QWidget *widget, const QString &url)
{
    QPainter p(widget);
    // The opaque base goes first, so the widget is fully covered even without a picture.
    p.fillRect(widget->rect(), QColor(12, 14, 20));
    if (!url.isEmpty()) {
        // The copy is made for the widget's exact size, so each new size while resizing adds an
        // entry; 1920x1080 at ratio 1 costs 8100 KiB.
        const QPixmap pm = poster(url, widget->size(), widget->devicePixelRatioF());
        if (!pm.isNull())
            p.drawPixmap(0, 0, pm);
    }
    // The veil must come last to darken the picture too; alpha 175 of 255 lets about 31% of it
    // through.
    p.fillRect(widget->rect(), QColor(0, 0, 0, 175)); // the veil
}

} // namespace VodPaint
