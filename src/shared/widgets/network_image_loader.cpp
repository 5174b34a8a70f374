/*
 * Fetches pictures by address in three stages: the memory cache, a file on disk, then an HTTP
 * download. request() filters out addresses already settled or under way and starts the coroutine
 * runLoad(), which decodes on worker threads and resumes on the calling thread to hand its result
 * to finish(). finish() moves the address from m_pending to either m_memory or m_failed and only
 * then signals.
 */
#include "shared/widgets/network_image_loader.h"

#include "shared/net/http_client.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

namespace {

// Large theme pictures are scaled down once so memory stays bounded.
constexpr int kMaxEdge = 2560;
// Costs are counted in pixels at 4 bytes each, which gives 25,165,824. A 2560x1440 picture costs
// 3,686,400, so six fit and a seventh evicts the least recently used.
constexpr qint64 kMemoryBudgetPixels = 96ll * 1024 * 1024 / 4; // about 96 MB of ARGB

QImage decode(const QByteArray &data)
{
    QImage image = QImage::fromData(data);
    if (image.isNull())
        return image;
    // Keeps the proportions: 5120x2880 becomes 2560x1440.
    if (image.width() > kMaxEdge || image.height() > kMaxEdge)
        image = image.scaled(kMaxEdge, kMaxEdge, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                        : QImage::Format_RGB32);
}

// Parameters are taken by value because the coroutine frame must own them across suspensions. The
// loader may be destroyed during any co_await, so self is tested after each one before http or
// finish, which both depend on it, is used.
QCoro::Task<void> runLoad(QPointer<NetworkImageLoader> self, QString url, QString diskPath, HttpClient *http,
                          std::function<void(const QString &, const QImage &)> finish)
{
    // Disk first, read and decoded off the UI thread.
    // Named futures and tasks below: GCC 12 may destroy temporaries in co_await twice.
    QFuture<QImage> fromDisk = QtConcurrent::run([diskPath]() {
        QFile file(diskPath);
        if (diskPath.isEmpty() || !file.open(QIODevice::ReadOnly))
            return QImage();
        return decode(file.readAll());
    });
    QImage image = co_await fromDisk;
    if (!self)
        co_return;
    // A missing file and one that doesn't decode both end up here, and a good download then
    // replaces the file.
    if (image.isNull()) {
        const QUrl address(url);
        if (address.isValid() && (address.scheme() == QLatin1String("http") || address.scheme() == QLatin1String("https"))) {
            QCoro::Task<HttpResponse> request = http->get(address);
            const HttpResponse response = co_await std::move(request);
            if (!self)
                co_return;
            if (response.ok() && !response.body.isEmpty()) {
                const QByteArray body = response.body;
                QFuture<QImage> decoded = QtConcurrent::run([body, diskPath]() {
                    QImage decoded = decode(body);
                    if (!decoded.isNull() && !diskPath.isEmpty()) {
                        // Only bytes that decoded are stored, unscaled as received. QSaveFile
                        // renames into place on commit, so a reader doesn't meet a half-written
                        // file.
                        QSaveFile out(diskPath);
                        if (out.open(QIODevice::WriteOnly)) {
                            out.write(body);
                            out.commit();
                        }
                    }
                    return decoded;
                });
                image = co_await decoded;
                if (!self)
                    co_return;
            }
        }
    }
    finish(url, image);
}

} // namespace

NetworkImageLoader &NetworkImageLoader::instance()
{
    static auto *loader = new NetworkImageLoader();
    return *loader;
}

NetworkImageLoader::NetworkImageLoader()
    : m_memory(kMemoryBudgetPixels)
    , m_http(std::make_unique<HttpClient>())
{
    setDiskCacheDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/images"));
}

NetworkImageLoader::~NetworkImageLoader() = default;

void NetworkImageLoader::setDiskCacheDir(const QString &dir)
{
    m_diskDir = dir;
    if (!dir.isEmpty())
        QDir().mkpath(dir);
}

// Loads under way stay in m_pending and still deliver their picture afterwards.
void NetworkImageLoader::clearMemory()
{
    m_memory.clear();
    m_failed.clear();
}

QImage NetworkImageLoader::cached(const QString &url) const
{
    if (const QImage *image = m_memory.object(url))
        return *image;
    return QImage();
}

void NetworkImageLoader::request(const QString &url)
{
    if (url.isEmpty() || m_memory.contains(url) || m_pending.contains(url) || m_failed.contains(url))
        return;
    m_pending.insert(url);
    load(url);
}

// The SHA-1 hex name turns any address into 40 characters valid in a file name. An empty result
// turns off both reading and writing on disk.
QString NetworkImageLoader::diskPath(const QString &url) const
{
    if (m_diskDir.isEmpty())
        return QString();
    const QByteArray hash = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha1).toHex();
    return m_diskDir + QLatin1Char('/') + QString::fromLatin1(hash);
}

void NetworkImageLoader::load(QString url)
{
    runLoad(QPointer<NetworkImageLoader>(this), url, diskPath(url), m_http.get(),
            [this](const QString &u, const QImage &image) { finish(u, image); });
}

void NetworkImageLoader::finish(const QString &url, const QImage &image)
{
    m_pending.remove(url);
    if (image.isNull()) {
        m_failed.insert(url);
        emit failed(url);
        return;
    }
    // The cache takes ownership of the copy. Insert before the signal, so that a slot calling
    // cached() finds the picture.
    m_memory.insert(url, new QImage(image), qMax<qint64>(1, qint64(image.width()) * image.height()));
    emit loaded(url);
}
