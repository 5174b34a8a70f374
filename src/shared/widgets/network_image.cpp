/*
 * Draws images scaled into a rectangle and provides a widget that shows one by its address. The
 * widget keeps no image itself: each paint asks the shared loader's cache, and on a miss requests
 * the address and draws the placeholder, if one is set. The loader's signals lead back to a
 * repaint, which then finds the image. The setters therefore only store a value and call update().
 */
#include "shared/widgets/network_image.h"

#include "shared/widgets/asset_image.h"
#include "shared/widgets/network_image_loader.h"

#include <QImage>
#include <QPixmap>
#include <QPainter>
#include <QPainterPath>

void paintImageFitted(QPainter &painter, const QImage &image, const QRectF &target, bool cover)
{
    if (image.isNull() || target.isEmpty())
        return;
    const QSizeF source = image.size();
    // Cover fills the target and lets the excess hang over, while the other mode fits inside. For
    // a 200x100 image in a 100x100 target, cover gives 200x100, centred with 50 px cut from each
    // side; fitting gives 100x50.
    const QSizeF scaled = source.scaled(target.size(), cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    QRectF dest(QPointF(0, 0), scaled);
    dest.moveCenter(target.center());
    painter.save();
    // Intersecting keeps a clip the caller has already set, such as the widget's rounded corners;
    // replacing it would square them off.
    painter.setClipRect(target, Qt::IntersectClip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(dest, image);
    painter.restore();
}

void paintImageFitted(QPainter &painter, const QPixmap &pixmap, const QRectF &target, bool cover)
{
    if (pixmap.isNull() || target.isEmpty())
        return;
    const QSizeF source = QSizeF(pixmap.size()) / pixmap.devicePixelRatio();
    const QSizeF scaled = source.scaled(target.size(), cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    QRectF dest(QPointF(0, 0), scaled);
    dest.moveCenter(target.center());
    painter.save();
    painter.setClipRect(target, Qt::IntersectClip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The source rectangle is in the pixmap's own device pixels, unlike the logical size used for
    // scaling above, so it must not be divided by the ratio.
    painter.drawPixmap(dest, pixmap, QRectF(QPointF(0, 0), QSizeF(pixmap.size())));
    painter.restore();
}

NetworkImage::NetworkImage(QWidget *parent)
    : QWidget(parent)
{
    auto &loader = NetworkImageLoader::instance();
    const auto refresh = [this](const QString &url) {
        // Compared with the address current at the time of the signal, so a late result for an
        // earlier address causes no repaint.
        if (url == m_url)
            update();
    };
    connect(&loader, &NetworkImageLoader::loaded, this, refresh);
    connect(&loader, &NetworkImageLoader::failed, this, refresh);
}

void NetworkImage::setUrl(const QString &url)
{
    if (url == m_url)
        return;
    m_url = url;
    update();
}

void NetworkImage::setPlaceholder(const QString &assetName)
{
    m_placeholder = assetName;
    update();
}

void NetworkImage::setFit(Fit fit)
{
    m_fit = fit;
    update();
}

void NetworkImage::setCornerRadius(int radius)
{
    m_radius = radius;
    update();
}

bool NetworkImage::hasImage() const
{
    // Looks in the cache only; it does not start a download.
    return !NetworkImageLoader::instance().cached(m_url).isNull();
}

void NetworkImage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_radius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), m_radius, m_radius);
        p.setClipPath(clip);
    }
    auto &loader = NetworkImageLoader::instance();
    QImage image = loader.cached(m_url);
    if (image.isNull()) {
        loader.request(m_url);
        if (!m_placeholder.isEmpty()) {
            QSize box = size();
            // For cover, the pixmap is requested at the overhanging size, so it need not be
            // enlarged afterwards: a 200x100 placeholder in a 100x100 widget is requested at
            // 200x100.
            if (m_fit == Fit::Cover)
                box = AssetImage::naturalSize(m_placeholder).scaled(box, Qt::KeepAspectRatioByExpanding);
            const QPixmap pm = AssetImage::pixmap(m_placeholder, box, devicePixelRatioF());
            if (!pm.isNull())
                paintImageFitted(p, pm, QRectF(rect()), m_fit == Fit::Cover);
        }
        return;
    }
    paintImageFitted(p, image, QRectF(rect()), m_fit == Fit::Cover);
}
