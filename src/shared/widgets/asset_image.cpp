/*
 * Turns image names into resource paths, natural sizes and pixmaps scaled to a box, rendering SVG
 * files and decoding the rest. Each lookup builds its path through path(), which registers the
 * resources first. Sizes and pixmaps are kept in function-local caches without a lock, so calls
 * belong on the GUI thread, where QPixmap is used anyway.
 */
#include "shared/widgets/asset_image.h"

#include <QCache>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

// The pictures live in the ui library's resources; a static library needs them registered
// explicitly before the first lookup.
static void registerAssets()
{
    static const bool registered = [] {
        // Q_INIT_RESOURCE does not work inside a namespace, so this function has to stay outside
        // AssetImage.
        Q_INIT_RESOURCE(assets);
        return true;
    }();
    Q_UNUSED(registered);
}

namespace AssetImage {

QString path(const QString &name)
{
    registerAssets();
    return QStringLiteral(":/assets/images/") + name;
}

bool isVector(const QString &name)
{
    return name.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive);
}

QSize naturalSize(const QString &name)
{
    static QHash<QString, QSize> sizes;
    auto it = sizes.constFind(name);
    if (it != sizes.constEnd())
        return *it;
    QSize size;
    if (isVector(name)) {
        QSvgRenderer renderer(path(name));
        size = renderer.defaultSize();
    } else {
        QImageReader reader(path(name));
        size = reader.size();
    }
    sizes.insert(name, size);
    return size;
}

QPixmap pixmap(const QString &name, const QSize &box, qreal devicePixelRatio, std::optional<QColor> tint)
{
    if (name.isEmpty() || box.isEmpty())
        return QPixmap();
    static QCache<QString, QPixmap> cache(256);
    const QString key = QStringLiteral("%1|%2x%3|%4|%5")
                            .arg(name)
                            .arg(box.width())
                            .arg(box.height())
                            .arg(devicePixelRatio)
                            .arg(tint ? tint->rgba() : 0u);
    if (QPixmap *hit = cache.object(key))
        return *hit;

    QImage image;
    if (isVector(name)) {
        QSvgRenderer renderer(path(name));
        if (!renderer.isValid())
            return QPixmap();
        QSize size = renderer.defaultSize().scaled(box, Qt::KeepAspectRatio);
        if (size.isEmpty())
            size = box;
        // Device pixels: a 24 x 12 drawing in a 48 x 48 box scales to 48 x 24 and, at ratio 2, is
        // rendered at 96 x 48.
        image = QImage(size * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p);
    } else {
        QImage source(path(name));
        if (source.isNull())
            return QPixmap();
        const QSize size = source.size().scaled(box, Qt::KeepAspectRatio);
        image = source.scaled(size * devicePixelRatio, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                    .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    if (tint) {
        QPainter p(&image);
        // SourceIn keeps the picture's alpha and replaces its colours with the tint.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), *tint);
    }
    // Set last, so the painters above work in plain image pixels.
    image.setDevicePixelRatio(devicePixelRatio);
    auto *result = new QPixmap(QPixmap::fromImage(image));
    // The cache owns the pixmap and may evict it later, so callers get a copy.
    cache.insert(key, result, 1);
    return *result;
}

} // namespace AssetImage
