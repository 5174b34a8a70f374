#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>

class HttpClient;

// Pictures from the network (posters, logos, theme backgrounds): memory cache, then a disk cache,
// then one download per address however many views ask at once. Decoding and disk work run on
// worker threads; results are announced on the UI thread with loaded(url).
// Threading: call from the UI thread only.
class NetworkImageLoader : public QObject
{
    Q_OBJECT
public:
    static NetworkImageLoader &instance();

    // The picture if it is in memory; null otherwise.
    QImage cached(const QString &url) const;
    // Starts loading unless the picture is in memory, pending, or failed before.
    void request(const QString &url);
    bool isPending(const QString &url) const { return m_pending.contains(url); }
    bool hasFailed(const QString &url) const { return m_failed.contains(url); }

    // Where downloaded pictures are kept (tests point it at a temporary folder).
    void setDiskCacheDir(const QString &dir);
    QString diskCacheDir() const { return m_diskDir; }
    // Forgets memory and failures (the disk cache stays).
    void clearMemory();

signals:
    void loaded(const QString &url);
    void failed(const QString &url);

private:
    NetworkImageLoader();
    ~NetworkImageLoader() override;
    void load(QString url);
    QString diskPath(const QString &url) const;
    void finish(const QString &url, const QImage &image);

    QCache<QString, QImage> m_memory;
    QSet<QString> m_pending;
    QSet<QString> m_failed;
    QString m_diskDir;
    std::unique_ptr<HttpClient> m_http;
};
