/*
 * Keeps the current playlist's programme guide: it opens the cache file, downloads the guides anew
 * when needed and answers queries from the open store. prepare() starts run(), a coroutine that
 * streams each source through a ChunkQueue to a worker thread, where a GuideBuilder parses it, and
 * then swaps the new cache in. Every prepare() or reset() raises m_generation, and a run that
 * finds its own number outdated after a wait gives up without touching the newer state.
 * guideChanged tells views and waiting programsOf() calls that the store or the loading state
 * changed.
 */
#include "repositories/content/guide_repository.h"

#include "repositories/content/catchup_url.h"
#include "repositories/content/content_repository.h"
#include "repositories/storage/storage_repository.h"
#include "shared/config/app_values.h"
#include "shared/config/service_registry.h"
#include "shared/utils/pending_work.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QPointer>
#include <QUrl>
#include <QWaitCondition>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <deque>

namespace {

constexpr qint64 kDay = 24 * 3600;

HttpOptions guideOptions()
{
    HttpOptions options;
    options.connectTimeoutMs = 60 * 1000;
    options.sendTimeoutMs = 60 * 1000;
    options.receiveTimeoutMs = 180 * 1000;
    // The same limit as the reader's input, so the transfer does not fetch more than the reader
    // would take.
    options.maxBodyBytes = XmltvLimits().maxInputBytes;
    return options;
}

// Chunks on their way from the network (UI thread) to the reader (a worker), at most a few
// megabytes at a time.
class ChunkQueue : public HttpStreamSink
{
public:
    static constexpr qint64 capacity = 8 * 1024 * 1024;

    qint64 room() const override
    {
        QMutexLocker lock(&m_mutex);
        const qint64 room = capacity - m_queued;
        // Remembers that the sender was turned away, so that pop() knows it has to announce free
        // room.
        if (room <= 0)
            m_starved = true;
        return room;
    }
    // Takes the chunk whatever its size and does not wait, so the queue can exceed its capacity by
    // what the sender pushes after asking for room().
    void push(QByteArray chunk) override
    {
        QMutexLocker lock(&m_mutex);
        m_queued += chunk.size();
        m_chunks.push_back(std::move(chunk));
        m_wake.wakeOne();
    }
    bool wantsMore() const override { return !m_readerStopped.loadAcquire(); }

    // Worker side: the next chunk, or nothing once the transfer is over and all is read.
    std::optional<QByteArray> pop()
    {
        QMutexLocker lock(&m_mutex);
        // The loop covers wake-ups without a cause. Chunks still queued at close() are handed out
        // before the end is reported.
        while (m_chunks.empty() && !m_closed)
            m_wake.wait(&m_mutex);
        if (m_chunks.empty())
            return std::nullopt;
        QByteArray chunk = std::move(m_chunks.front());
        m_chunks.pop_front();
        m_queued -= chunk.size();
        // Announced once, when less than half of the capacity (4 MiB) is queued, rather than after
        // each chunk, so that the transfer resumes with real room to fill.
        const bool freed = m_starved && m_queued < capacity / 2;
        if (freed)
            m_starved = false;
        // Unlocked before the signal: a directly connected slot may call room(), which takes the
        // same non-recursive mutex.
        lock.unlock();
        if (freed)
            emit roomFreed();
        return chunk;
    }
    void stopReading() { m_readerStopped.storeRelease(1); }
    bool readerStopped() const { return m_readerStopped.loadAcquire(); }
    // May be called twice, by the cancel function and again when the transfer returns; the last
    // value counts.
    void close(bool complete)
    {
        QMutexLocker lock(&m_mutex);
        m_closed = true;
        m_complete = complete;
        m_wake.wakeAll();
    }
    bool complete() const
    {
        QMutexLocker lock(&m_mutex);
        return m_complete;
    }

private:
    mutable QMutex m_mutex;
    QWaitCondition m_wake;
    std::deque<QByteArray> m_chunks;
    qint64 m_queued = 0;
    mutable bool m_starved = false;
    bool m_closed = false;
    bool m_complete = false;
    QAtomicInt m_readerStopped = 0;
};

// Takes the running hash as its start, so calls can be chained over several pieces.
quint64 fnv(quint64 hash, QByteArrayView bytes)
{
    for (char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

QString base64(QByteArrayView utf8)
{
    return QString::fromLatin1(utf8.toByteArray().toBase64());
}

// Falls back to one day when the storage is absent or closed, or the value is not a number. Zero
// and negative values pass through, and isFresh() then treats no cache as fresh.
int periodDays()
{
    if (!ServiceRegistry::instance().isRegistered<StorageRepository>())
        return 1;
    StorageRepository &store = locator<StorageRepository>();
    if (!store.isCoreOpen())
        return 1;
    bool ok = false;
    const int days = store.getCoreData(QLatin1String(StorageKeys::contentUpdatePeriod), QStringLiteral("1")).toInt(&ok);
    return ok ? days : 1;
}

} // namespace

GuideRepository::GuideRepository() : m_client(guideOptions())
{
    // The reader waits on the network: it gets a thread of its own, not one of the shared pool's.
    m_pool.setMaxThreadCount(1);
}

GuideRepository::~GuideRepository()
{
    // The worker may be blocked in pop(), which returns only on a chunk or a close, so the queue
    // has to be closed before the wait.
    cancelTransfer();
    m_pool.waitForDone();
}

QString GuideRepository::cachePath(const QString &dataDir, const QString &playlistId)
{
    // Hashed: the id comes from the device service and must not steer the path.
    const QByteArray digest = QCryptographicHash::hash(playlistId.toUtf8(), QCryptographicHash::Sha1).toHex().left(24);
    // clearCaches() finds the files by this prefix and ending; change them together.
    return dataDir + QStringLiteral("/guide-") + QString::fromLatin1(digest) + QStringLiteral(".cache");
}

namespace {

bool isWebAddress(const QString &address)
{
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

} // namespace

// An address entered by the user replaces the playlist's guides altogether, even when none of its
// parts is a usable web address. Order is kept because guides merge in that order and the
// fingerprint depends on it.
QStringList GuideRepository::sources(const QString &entered, const QStringList &playlistGuides)
{
    const QStringList given = entered.trimmed().isEmpty() ? playlistGuides : QStringList{entered};
    QStringList out;
    for (const QString &item : given) {
        for (const QString &part : item.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QString address = part.trimmed();
            if (isWebAddress(address) && !out.contains(address))
                out.append(address);
        }
    }
    return out;
}

// Stricter than sources(): a single bad part refuses the whole text, where sources() just leaves
// it out. Blank text is accepted, so an entered address can be cleared.
bool GuideRepository::acceptsAddress(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    return std::all_of(parts.begin(), parts.end(), [](const QString &part) {
        return part.trimmed().isEmpty() || isWebAddress(part.trimmed());
    });
}

QString GuideRepository::enteredAddress()
{
    if (!ServiceRegistry::instance().isRegistered<StorageRepository>())
        return QString();
    const StorageRepository &store = locator<StorageRepository>();
    return store.isDataOpen() ? store.getStringData(QLatin1String(GuideKeys::guideUrl)) : QString();
}

void GuideRepository::setEnteredAddress(const QString &playlistId, const QString &address)
{
    StorageRepository &store = locator<StorageRepository>();
    const QString value = address.trimmed();
    if (!store.isDataOpen() || value == enteredAddress())
        return;
    store.saveStringData(QLatin1String(GuideKeys::guideUrl), value);
    // The cache was made from the other sources: it must not stand in for the new guide, not
    // even when the new one fails. A mapped file cannot be removed everywhere, so unmap first.
    const bool inUse = !m_playlistId.isEmpty() && m_playlistId == playlistId;
    if (inUse) {
        cancelTransfer();
        // Outdates a run still under way, which would otherwise install or write a guide from the
        // old address.
        ++m_generation;
        install(nullptr);
    }
    const QString path = cachePath(AppValues::localDataPath, playlistId);
    QFile::remove(path);
    QFile::remove(path + QStringLiteral(".new"));
    // The playlist's guides and channels are still held, as reset() was not used here, so the
    // download can start over with them.
    if (inUse)
        prepare(m_playlistId, value, m_playlistGuides, m_channels);
}

GuideWanted GuideRepository::wanted(const ChannelModelList &channels)
{
    GuideWanted wanted;
    for (const ChannelModelPtr &channel : channels) {
        if (!channel)
            continue;
        const QString id = channel->tvgId.toString();
        if (!id.isEmpty())
            wanted.ids.insert(GuideMatch::idKey(QStringView(id)));
        const QByteArray name = GuideMatch::nameKey(QStringView(channel->title.toString()));
        // A name made only of signs gives an empty key; storing it would match every guide name
        // that also folds to nothing.
        if (!name.isEmpty())
            wanted.names.insert(name);
    }
    return wanted;
}

// Identifies what a cache was made from: the sources and each channel's id and title, all in
// order. Any change, even another channel order, makes run() treat the cache as not matching.
quint64 GuideRepository::fingerprint(const QStringList &sources, const ChannelModelList &channels)
{
    quint64 hash = 14695981039346656037ull;
    for (const QString &source : sources)
        hash = fnv(fnv(hash, source.toUtf8()), "\x1e");
    for (const ChannelModelPtr &channel : channels) {
        if (!channel)
            continue;
        // The separators keep field borders apart: without them, id "ab" with title "c" would hash
        // like id "a" with title "bc".
        hash = fnv(fnv(hash, channel->tvgId.toString().toUtf8()), "\x1f");
        hash = fnv(fnv(hash, channel->title.toString().toUtf8()), "\x1e");
    }
    return hash;
}

bool GuideRepository::isFresh(qint64 savedAt, qint64 now, int periodDays)
{
    // A save time in the future, as after the clock was set back, counts as stale. With a period
    // of 1, a cache is fresh up to an age of 86399 seconds.
    return periodDays > 0 && now >= savedAt && now - savedAt < qint64(periodDays) * kDay;
}

ProgramGuide GuideRepository::programsFrom(const GuideStore &store, const ChannelModel &channel, qint64 now)
{
    ProgramGuide guide;
    const GuideStore::Match match = store.match(QStringView(channel.tvgId.toString()), QStringView(channel.title.toString()));
    if (match.channel < 0)
        return guide;
    guide.hasListings = true;
    const bool archive = CatchupUrl::offered(channel.catchupType.toString(), channel.catchupSource.toString());
    bool daysOk = false;
    const int days = channel.catchupDays.toString().toInt(&daysOk);
    // A missing, unreadable or non-positive number of catch-up days falls back to keepDays.
    const qint64 archiveFrom = now - (daysOk && days > 0 ? days : keepDays) * kDay;
    const int count = store.programmeCount(match.channel);
    guide.programs.reserve(count);
    for (int i = 0; i < count; ++i) {
        const GuideStore::Programme p = store.programme(match.channel, i);
        auto model = std::make_shared<ProgramModel>();
        // The start can serve as id within a channel, as the cache holds no overlapping programmes
        // and so no two with the same start.
        model->id = QString::number(p.start);
        model->title = base64(p.title);
        model->start = QString::number(p.start);
        model->end = QString::number(p.stop);
        // Sub-title and description share one field, with a line break between them only when both
        // are present.
        QByteArray description = p.subTitle.toByteArray();
        if (!p.desc.isEmpty()) {
            if (!description.isEmpty())
                description.append('\n');
            description.append(p.desc.data(), p.desc.size());
        }
        model->description = base64(description);
        model->hasArchive = archive && p.start < now && p.start >= archiveFrom;
        if (!guide.currentProgram && p.start < now && p.stop > now)
            guide.currentProgram = model;
        guide.programs.append(std::move(model));
    }
    return guide;
}

void GuideRepository::install(std::shared_ptr<const GuideStore> store)
{
    m_store = std::move(store);
}

void GuideRepository::prepare(const QString &playlistId, const QString &entered, const QStringList &playlistGuides,
    const ChannelModelList &channels, bool forceDownload)
{
    cancelTransfer();
    m_playlistId = playlistId;
    m_playlistGuides = playlistGuides;
    m_channels = channels;
    const quint64 generation = ++m_generation;
    // The mark from markStale() is cleared as it is read, so it does not force every later run
    // too.
    const bool force = forceDownload || std::exchange(m_stale, false);
    // The task is not awaited: the coroutine runs up to its first wait and goes on by itself. It
    // takes its arguments by value because the caller's may be gone by then.
    run(generation, cachePath(AppValues::localDataPath, playlistId), sources(entered, playlistGuides), channels, force);
}

void GuideRepository::cancelTransfer()
{
    if (m_cancel)
        std::exchange(m_cancel, nullptr)();
}

void GuideRepository::reset()
{
    cancelTransfer();
    ++m_generation;
    install(nullptr);
    m_playlistId.clear();
    m_playlistGuides.clear();
    m_channels.clear();
    // The outdated run leaves without clearing this flag, so it is cleared here; the signal then
    // releases programsOf() calls that are waiting.
    m_loading = false;
    emit guideChanged();
}

void GuideRepository::markStale()
{
    m_stale = true;
}

void GuideRepository::clearCaches()
{
    // First lets go of the store, since a file that is still mapped cannot be removed everywhere.
    reset();
    const QDir dir(AppValues::localDataPath);
    const QStringList files = dir.entryList({QStringLiteral("guide-*.cache"), QStringLiteral("guide-*.cache.new")}, QDir::Files);
    for (const QString &file : files)
        QFile::remove(dir.filePath(file));
}

QCoro::Task<ProgramGuide> GuideRepository::programsOf(ChannelModelPtr channel)
{
    QPointer<GuideRepository> self(this);
    // Waits only while there is nothing to show; an older guide that serves during a download
    // answers at once. The condition is tested again after each signal, as guideChanged is also
    // sent when loading starts.
    while (self && m_loading && !m_store) {
        auto changed = qCoro(this, &GuideRepository::guideChanged);
        co_await changed;
    }
    if (!self || !m_store || !channel)
        co_return ProgramGuide();
    co_return programsFrom(*m_store, *channel, QDateTime::currentSecsSinceEpoch());
}

ProgramGuide GuideRepository::programsNow(const ChannelModel &channel, qint64 now) const
{
    return m_store ? programsFrom(*m_store, channel, now) : ProgramGuide();
}

QCoro::Task<void> GuideRepository::run(quint64 generation, QString path, QStringList sources, ChannelModelList channels,
    bool forceDownload)
{
    // A run reads and writes the guide's files: ended before the program lets its services go.
    const PendingWork pending;
    QPointer<GuideRepository> self(this);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const quint64 print = fingerprint(sources, channels);
    std::shared_ptr<const GuideStore> existing = GuideStore::open(path);
    // A cache made from other sources or channels does not serve during the download.
    if (!existing || existing->fingerprint() != print)
        existing.reset();
    // Without sources there is no guide at all; otherwise a matching, fresh cache spares the
    // download.
    if (sources.isEmpty() || (existing && !forceDownload && isFresh(existing->savedAt(), now, periodDays()))) {
        install(sources.isEmpty() ? nullptr : existing);
        m_loading = false;
        emit guideChanged();
        co_return;
    }
    // A stale guide serves while the new one arrives.
    install(existing);
    // Drops this coroutine's own reference, which would keep the file mapped when the store is let
    // go further down for the swap.
    existing.reset();
    m_loading = true;
    emit guideChanged();

    auto builder = std::make_shared<GuideBuilder>(wanted(channels), now - keepDays * kDay, now + keepDays * kDay);
    bool allComplete = true;
    bool anyComplete = false;
    for (const QString &source : std::as_const(sources)) {
        auto queue = std::make_shared<ChunkQueue>();
        m_cancel = [queue] {
            queue->stopReading();
            queue->close(false);
        };
        // The job holds its own references to the builder and the queue, so both outlive this
        // coroutine if it ends first.
        auto job = QtConcurrent::run(&m_pool, [builder, queue, source] {
            builder->beginSource(source);
            // After the reader has stopped, chunks are still taken and dropped until the queue is
            // closed.
            while (auto chunk = queue->pop()) {
                if (!queue->readerStopped() && !builder->feed(*chunk))
                    queue->stopReading();
            }
            // A reader that stopped on a fault has read all it can: what it kept stands.
            return builder->endSource(queue->complete() || queue->readerStopped());
        });
        const HttpHeaders headers{{QByteArrayLiteral("User-Agent"), AppConstants::USER_AGENT.toUtf8()}};
        auto transfer = m_client.stream(QUrl(source), headers, *queue);
        const bool received = co_await transfer;
        // Has to come before waiting for the job: the worker leaves its loop only when the queue
        // is closed.
        queue->close(received);
        const GuideSourceReport report = co_await job;
        // The repository may have been destroyed during the wait, so this is tested before any
        // member is touched.
        if (!self)
            co_return;
        m_cancel = nullptr;
        if (generation != m_generation)
            co_return;
        allComplete = allComplete && report.complete;
        anyComplete = anyComplete || report.complete;
    }
    // A failed download leaves the last good cache in place.
    const bool replace = allComplete || (anyComplete && !QFile::exists(path));
    bool written = false;
    const QString temp = path + QStringLiteral(".new");
    if (replace) {
        auto writing = QtConcurrent::run(&m_pool, [builder, temp, now, print] { return builder->write(temp, now, print); });
        written = co_await writing;
        if (!self || generation != m_generation) {
            // A newer run or a reset took over during the writing, so the finished file is dropped
            // before it can replace anything.
            QFile::remove(temp);
            co_return;
        }
    }
    if (written) {
        // The mapping goes first: a mapped file cannot be replaced everywhere.
        const bool hadStore = m_store != nullptr;
        install(nullptr);
        // QFile::rename() does not overwrite, so the old file has to be out of the way.
        QFile::remove(path);
        if (QFile::rename(temp, path))
            install(GuideStore::open(path));
        else if (hadStore)
            install(GuideStore::open(path));
    } else {
        QFile::remove(temp);
        // With no store in use, whatever cache file is there gets opened, here without comparing
        // its fingerprint. That is why setEnteredAddress() deletes the file when the address
        // changes.
        if (!m_store)
            install(GuideStore::open(path));
    }
    // Cleared before the signal: programsOf() tests it on waking and would go back to waiting if
    // no store was installed.
    m_loading = false;
    emit guideChanged();
}
