#include "platform/media/mpv_player.h"

#include "models/stream_headers.h"
#include "platform/media/video_view.h"

#include <QByteArray>
#include <QFileInfo>
#include <QMetaObject>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <mpv/client.h>

#include <cstring>
#include <vector>

namespace {

enum PropertyId : uint64_t {
    propTimePos = 1,
    propDuration,
    propPause,
    propPausedForCache,
    propEofReached,
    propTrackList,
    propWidth,
    propHeight,
    propVolume,
    propSpeed,
    propSubText,
    propCacheDuration,
};

// The longest an open waits for the render context of the view it will be drawn in.
constexpr int kPictureWaitMs = 2000;
// issueLoad(): the engine refused the command.
constexpr int64_t kLoadRefused = -2;

// Replies to the duration asked for when a stream loads carry this plus the stream's entry id.
constexpr uint64_t kDurationRequest = uint64_t(1) << 48;

// Disposed engines finish here: mpv_terminate_destroy() waits for the core thread, which can take
// a moment while a network open is being cancelled.
QThreadPool &terminationPool()
{
    static QThreadPool pool;
    static const bool configured = [] {
        pool.setMaxThreadCount(2);
        pool.setExpiryTimeout(2000);
        return true;
    }();
    Q_UNUSED(configured);
    return pool;
}

// libmpv hands FFmpeg's messages to the first engine still alive from when logging was set up;
// once that engine is gone it prints them to stderr. One idle engine held for the whole process
// keeps them inside libmpv, where nothing is printed.
void holdEngineLog()
{
    static mpv_handle *const keeper = [] {
        mpv_handle *h = mpv_create();
        if (!h)
            return h;
        mpv_set_option_string(h, "terminal", "no");
        mpv_set_option_string(h, "config", "no");
        mpv_set_option_string(h, "idle", "yes");
        mpv_set_option_string(h, "load-stats-overlay", "no");
        mpv_set_option_string(h, "load-osd-console", "no");
        mpv_set_option_string(h, "load-auto-profiles", "no");
        mpv_set_option_string(h, "vo", "null");
        mpv_set_option_string(h, "ao", "null");
        if (mpv_initialize(h) < 0) {
            mpv_terminate_destroy(h);
            return static_cast<mpv_handle *>(nullptr);
        }
        return h;
    }();
    Q_UNUSED(keeper);
}

// Schemes a stream address from a provider or a playlist may have.
const char *const kStreamSchemes = "http,https,rtmp,rtmps,rtsp,rtp,udp,mms,mmsh,srt";
// Protocols the engine may use for those streams and inside them (segments, keys, transports).
const char *const kNetworkProtocols = "udp,rtp,tcp,tls,data,http,https,crypto,rtmp,rtmps,rtsp,mmsh,mmst,srt";

// Owns the strings and child arrays of a node map built for one libmpv call.
class NodeMap
{
public:
    void add(const char *key, const QByteArray &value)
    {
        m_keys.emplace_back(key);
        m_values.push_back(value);
    }
    void addMap(const char *key, NodeMap *map)
    {
        m_keys.emplace_back(key);
        m_values.emplace_back();
        m_children.push_back({m_keys.size() - 1, map});
    }
    mpv_node *node()
    {
        const size_t n = m_keys.size();
        m_nodes.assign(n, mpv_node{});
        m_keyPtrs.assign(n, nullptr);
        for (size_t i = 0; i < n; ++i) {
            m_keyPtrs[i] = const_cast<char *>(m_keys[i].constData());
            m_nodes[i].format = MPV_FORMAT_STRING;
            m_nodes[i].u.string = const_cast<char *>(m_values[i].constData());
        }
        for (const auto &[index, child] : m_children)
            m_nodes[index] = *child->node();
        m_list.num = int(n);
        m_list.values = m_nodes.data();
        m_list.keys = m_keyPtrs.data();
        m_root.format = MPV_FORMAT_NODE_MAP;
        m_root.u.list = &m_list;
        return &m_root;
    }

private:
    std::vector<QByteArray> m_keys;
    std::vector<QByteArray> m_values;
    std::vector<std::pair<size_t, NodeMap *>> m_children;
    std::vector<mpv_node> m_nodes;
    std::vector<char *> m_keyPtrs;
    mpv_node_list m_list{};
    mpv_node m_root{};
};

QString nodeString(const mpv_node_list *map, const char *key)
{
    for (int i = 0; i < map->num; ++i) {
        if (std::strcmp(map->keys[i], key) == 0 && map->values[i].format == MPV_FORMAT_STRING)
            return QString::fromUtf8(map->values[i].u.string);
    }
    return {};
}

int64_t nodeInt(const mpv_node_list *map, const char *key, int64_t fallback)
{
    for (int i = 0; i < map->num; ++i) {
        if (std::strcmp(map->keys[i], key) == 0 && map->values[i].format == MPV_FORMAT_INT64)
            return map->values[i].u.int64;
    }
    return fallback;
}

bool nodeFlag(const mpv_node_list *map, const char *key)
{
    for (int i = 0; i < map->num; ++i) {
        if (std::strcmp(map->keys[i], key) == 0 && map->values[i].format == MPV_FORMAT_FLAG)
            return map->values[i].u.flag != 0;
    }
    return false;
}

MediaTrackList trackHead()
{
    return {MediaTrack{QStringLiteral("auto"), {}, {}, false}, MediaTrack{QStringLiteral("no"), {}, {}, false}};
}

} // namespace

qint64 MpvPlayer::bufferBytes(Buffer buffer)
{
    return buffer == Buffer::shared ? 67108864 : 33554432;
}

QString MpvPlayer::protocolWhitelist(bool withLocalFiles)
{
    QString list = QString::fromLatin1(kNetworkProtocols);
    if (withLocalFiles)
        list += QStringLiteral(",file");
    return list;
}

bool MpvPlayer::isAllowedStreamUrl(const QString &url)
{
    return !streamUrlToOpen(url).isEmpty();
}

QString MpvPlayer::streamUrlToOpen(const QString &url)
{
    // Only the scheme is judged: provider addresses hold spaces, "|" and other characters a
    // strict parser refuses, and the engine reads them as they are.
    qsizetype end = url.size();
    while (end > 0 && (url[end - 1].unicode() <= 0x20 || url[end - 1].unicode() == 0x7f))
        --end;
    QString cleaned = url.left(end).trimmed();
    cleaned.replace(QLatin1Char(' '), QLatin1String("%20"));
    const qsizetype colon = cleaned.indexOf(QLatin1Char(':'));
    // scheme "://" and something that is not a path: an address of its own, never a local file
    if (colon <= 0 || !cleaned.mid(colon + 1).startsWith(QLatin1String("//")) || cleaned.size() <= colon + 3
        || cleaned[colon + 3] == QLatin1Char('/'))
        return QString();
    const QString scheme = cleaned.left(colon).toLower();
    for (const QChar c : scheme) {
        if (!(c >= QLatin1Char('a') && c <= QLatin1Char('z')) && !c.isDigit() && c != QLatin1Char('+')
            && c != QLatin1Char('-') && c != QLatin1Char('.'))
            return QString();
    }
    static const QStringList allowed = QString::fromLatin1(kStreamSchemes).split(u',');
    if (!allowed.contains(scheme))
        return QString();
    return cleaned;
}

MpvPlayer::MpvPlayer(Buffer buffer, QObject *parent)
    : PlayerEngine(parent)
{
    holdEngineLog();
    mpv_handle *h = mpv_create();
    if (!h)
        return;
    const QByteArray bytes = QByteArray::number(bufferBytes(buffer));
    const QByteArray whitelist = "protocol_whitelist=[" + protocolWhitelist(false).toLatin1() + "]";
    const std::pair<const char *, QByteArray> options[] = {
        {"vo", "null"},
        {"terminal", "no"},
        {"config", "no"},
        {"msg-level", "all=error"},
        {"ytdl", "no"},
        {"load-scripts", "no"},
        // The built-in script helpers each start a Lua thread per engine and are never used here.
        {"load-stats-overlay", "no"},
        {"load-osd-console", "no"},
        {"load-auto-profiles", "no"},
        {"osc", "no"},
        {"input-default-bindings", "no"},
        {"input-vo-keyboard", "no"},
        {"force-window", "no"},
        {"idle", "yes"},
        {"keep-open", "yes"},
        {"volume-max", "200"},
        {"demuxer-max-bytes", bytes},
        {"demuxer-max-back-bytes", bytes},
        {"stream-lavf-o", whitelist},
        {"demuxer-lavf-o", whitelist},
        // The video view draws subtitles in the user's style; the engine only decodes them.
        {"sub-visibility", "no"},
        {"sub-auto", "no"},
        {"audio-file-auto", "no"},
        // Decoding is in software; probing hardware interop libraries only costs time.
        {"gpu-hwdec-interop", "no"},
#ifdef Q_OS_LINUX
        // The desktop sound servers, then the device itself; skips the slow generic fallbacks.
        {"ao", "pipewire,pulse,alsa"},
#endif
        // Without any sound device, play on silently in real time and keep the chosen audio
        // track, instead of dropping the track.
        {"audio-fallback-to-null", "yes"},
    };
    for (const auto &[name, value] : options)
        mpv_set_option_string(h, name, value.constData());
    if (mpv_initialize(h) < 0) {
        mpv_terminate_destroy(h);
        return;
    }
    m_mpv = h;
    mpv_request_log_messages(h, "error");
    mpv_observe_property(h, propTimePos, "time-pos", MPV_FORMAT_DOUBLE);
    mpv_observe_property(h, propDuration, "duration", MPV_FORMAT_DOUBLE);
    mpv_observe_property(h, propPause, "pause", MPV_FORMAT_FLAG);
    mpv_observe_property(h, propPausedForCache, "paused-for-cache", MPV_FORMAT_FLAG);
    mpv_observe_property(h, propEofReached, "eof-reached", MPV_FORMAT_FLAG);
    // Only the count is watched: building the full list at every change slows opening down; the
    // list itself is read when someone asks for it.
    mpv_observe_property(h, propTrackList, "track-list/count", MPV_FORMAT_INT64);
    mpv_observe_property(h, propWidth, "width", MPV_FORMAT_INT64);
    mpv_observe_property(h, propHeight, "height", MPV_FORMAT_INT64);
    mpv_observe_property(h, propVolume, "volume", MPV_FORMAT_DOUBLE);
    mpv_observe_property(h, propSpeed, "speed", MPV_FORMAT_DOUBLE);
    mpv_observe_property(h, propSubText, "sub-text", MPV_FORMAT_STRING);
    // Observed, not read: a read waits for the core, which a stalled network open holds.
    mpv_observe_property(h, propCacheDuration, "demuxer-cache-duration", MPV_FORMAT_DOUBLE);
    mpv_set_wakeup_callback(h, &MpvPlayer::onWakeup, this);
}

MpvPlayer::~MpvPlayer()
{
    dispose();
}

void MpvPlayer::dispose()
{
    if (!m_mpv)
        return;
    // The render context must go (with its GL context current) before the core does.
    if (VideoView *view = m_view.data()) {
        m_view.clear();
        view->releaseRenderContext(true);
    }
    m_pendingLoad.reset();
    mpv_handle *h = m_mpv;
    // Returns only once no wakeup is running, so none can reach this object afterwards.
    mpv_set_wakeup_callback(h, nullptr, nullptr);
    m_mpv = nullptr;
    const bool wasPlaying = playing();
    const bool wasBuffering = buffering();
    resetMediaState();
    m_url.clear();
    terminationPool().start([h] { mpv_terminate_destroy(h); });
    if (wasPlaying)
        emit playingChanged(false);
    if (wasBuffering)
        emit bufferingChanged(false);
    m_lastPlaying = false;
    m_lastBuffering = false;
}

bool MpvPlayer::waitForDisposals(int timeoutMs)
{
    return terminationPool().waitForDone(timeoutMs);
}

void MpvPlayer::onWakeup(void *ctx)
{
    // Runs on a libmpv thread: only post, never call libmpv.
    static_cast<MpvPlayer *>(ctx)->scheduleDrain();
}

void MpvPlayer::scheduleDrain()
{
    if (!m_drainQueued.exchange(true))
        QMetaObject::invokeMethod(this, &MpvPlayer::drainEvents, Qt::QueuedConnection);
}

void MpvPlayer::drainEvents()
{
    m_drainQueued.store(false);
    QPointer<MpvPlayer> guard(this);
    while (guard && m_mpv) {
        mpv_event *event = mpv_wait_event(m_mpv, 0);
        if (!event || event->event_id == MPV_EVENT_NONE)
            break;
        handleEvent(*event);
    }
}

void MpvPlayer::handleEvent(const mpv_event &event)
{
    switch (event.event_id) {
    case MPV_EVENT_PROPERTY_CHANGE:
        handlePropertyChange(event);
        break;
    case MPV_EVENT_START_FILE: {
        const auto *start = static_cast<const mpv_event_start_file *>(event.data);
        if (start && ownsEntry(start->playlist_entry_id)) {
            m_messages.clear();
            m_failure.clear();
            m_opening = true;
            m_started = true;
            updateActivity();
        }
        break;
    }
    case MPV_EVENT_FILE_LOADED:
        // Only after our entry started: a load of the previous stream may still be queued.
        if (m_entryFirst >= 0 && m_started) {
            m_loaded = true;
            QPointer<MpvPlayer> guard(this);
            // A duration that changed before this event was passed over as the previous stream's.
            // Asked for, not read: a read waits for the core, which waits for the first frame to
            // be drawn, which this thread does.
            m_durationRequest = kDurationRequest + quint64(m_entryFirst);
            mpv_get_property_async(m_mpv, m_durationRequest, "duration", MPV_FORMAT_DOUBLE);
            updateActivity();
            if (guard)
                emit mediaLoaded();
        }
        break;
    case MPV_EVENT_GET_PROPERTY_REPLY: {
        const auto *prop = static_cast<const mpv_event_property *>(event.data);
        if (event.reply_userdata != m_durationRequest || !m_loaded)
            break;
        m_durationRequest = 0;
        const double duration = event.error >= 0 && prop && prop->format == MPV_FORMAT_DOUBLE && prop->data
            ? *static_cast<double *>(prop->data)
            : 0.0;
        if (duration != m_duration) {
            m_duration = duration;
            emit durationChanged(duration);
        }
        break;
    }
    case MPV_EVENT_PLAYBACK_RESTART:
        if (m_loaded && m_opening) {
            m_opening = false;
            updateActivity();
            emit playbackStarted();
        } else {
            updateActivity();
        }
        break;
    case MPV_EVENT_END_FILE: {
        const auto *end = static_cast<const mpv_event_end_file *>(event.data);
        if (!end || !ownsEntry(end->playlist_entry_id))
            break;
        if (end->reason == MPV_END_FILE_REASON_REDIRECT) {
            // The address was a playlist: its entries take its place and play in turn.
            if (end->playlist_insert_num_entries > 0) {
                m_entryFirst = end->playlist_insert_id;
                m_entryLast = end->playlist_insert_id + end->playlist_insert_num_entries - 1;
                break;
            }
        } else if (end->playlist_entry_id < m_entryLast
                   && (end->reason == MPV_END_FILE_REASON_ERROR || end->reason == MPV_END_FILE_REASON_EOF)) {
            break; // the engine moves on to the next entry
        }
        m_entryFirst = m_entryLast = -1;
        const QString url = m_url;
        const bool failed = end->reason == MPV_END_FILE_REASON_ERROR;
        const bool reachedEnd = end->reason == MPV_END_FILE_REASON_EOF;
        resetMediaState();
        if (failed) {
            m_url.clear();
            m_failure = m_messages;
            if (end->error < 0)
                m_failure.append(QString::fromUtf8(mpv_error_string(end->error)));
        }
        QPointer<MpvPlayer> guard(this);
        updateActivity();
        if (!guard)
            return;
        if (reachedEnd && !m_eof) {
            m_eof = true;
            emit completedChanged(true);
        }
        if (failed && guard)
            emit openFailed(url);
        break;
    }
    case MPV_EVENT_LOG_MESSAGE: {
        const auto *msg = static_cast<const mpv_event_log_message *>(event.data);
        if (msg && msg->text) {
            m_lastError = QString::fromUtf8(msg->text).trimmed();
            // The last few lines of the stream now opening explain a failure.
            if (m_entryFirst >= 0 && !m_lastError.isEmpty()) {
                m_messages.append(m_lastError);
                if (m_messages.size() > kKeptMessages)
                    m_messages.removeFirst();
            }
        }
        break;
    }
    default:
        break;
    }
}

void MpvPlayer::handlePropertyChange(const mpv_event &event)
{
    const auto *prop = static_cast<const mpv_event_property *>(event.data);
    const bool has = prop && prop->format != MPV_FORMAT_NONE && prop->data;
    switch (event.reply_userdata) {
    case propTimePos: {
        // Between an open and its load, values still queued belong to the previous stream.
        if (awaitingLoad())
            break;
        const double value = has ? *static_cast<double *>(prop->data) : 0.0;
        if (value != m_position) {
            m_position = value;
            emit positionChanged(value);
        }
        break;
    }
    case propDuration: {
        if (awaitingLoad())
            break;
        const double value = has ? *static_cast<double *>(prop->data) : 0.0;
        if (value != m_duration) {
            m_duration = value;
            emit durationChanged(value);
        }
        break;
    }
    case propPause:
        m_paused = has && *static_cast<int *>(prop->data);
        updateActivity();
        break;
    case propPausedForCache:
        m_pausedForCache = has && *static_cast<int *>(prop->data);
        updateActivity();
        break;
    case propEofReached: {
        const bool eof = has && *static_cast<int *>(prop->data);
        if (eof != m_eof && m_entryFirst >= 0) {
            m_eof = eof;
            QPointer<MpvPlayer> guard(this);
            updateActivity();
            if (guard)
                emit completedChanged(eof);
        }
        break;
    }
    case propTrackList:
        emit tracksChanged();
        break;
    case propWidth:
    case propHeight: {
        const int value = has ? int(*static_cast<int64_t *>(prop->data)) : 0;
        int &target = event.reply_userdata == propWidth ? m_width : m_height;
        if (value != target) {
            target = value;
            emit videoSizeChanged(m_width, m_height);
        }
        break;
    }
    case propVolume:
        if (has) {
            const double value = *static_cast<double *>(prop->data);
            if (value != m_volume) {
                m_volume = value;
                emit volumeChanged(value);
            }
        }
        break;
    case propSpeed:
        if (has)
            m_rate = *static_cast<double *>(prop->data);
        break;
    case propCacheDuration:
        // Values still queued from the previous stream are not this one's.
        m_buffered = has && !awaitingLoad() ? *static_cast<double *>(prop->data) : 0.0;
        break;
    case propSubText: {
        const QString text = has ? QString::fromUtf8(*static_cast<char **>(prop->data)) : QString();
        if (text != m_subText) {
            m_subText = text;
            emit subtitleTextChanged(text);
        }
        break;
    }
    default:
        break;
    }
}

void MpvPlayer::readTracks() const
{
    MediaTrackList audio = trackHead();
    MediaTrackList subs = trackHead();
    mpv_node node{};
    if (m_mpv && mpv_get_property(m_mpv, "track-list", MPV_FORMAT_NODE, &node) >= 0) {
        if (node.format == MPV_FORMAT_NODE_ARRAY) {
            for (int i = 0; i < node.u.list->num; ++i) {
                const mpv_node &item = node.u.list->values[i];
                if (item.format != MPV_FORMAT_NODE_MAP)
                    continue;
                const QString type = nodeString(item.u.list, "type");
                MediaTrack track{QString::number(nodeInt(item.u.list, "id", 0)), nodeString(item.u.list, "title"),
                                 nodeString(item.u.list, "lang"), nodeFlag(item.u.list, "selected")};
                if (type == QLatin1String("audio"))
                    audio.append(track);
                else if (type == QLatin1String("sub"))
                    subs.append(track);
            }
        }
        mpv_free_node_contents(&node);
    }
    m_audioTracks = audio;
    m_subtitleTracks = subs;
}

MediaTrackList MpvPlayer::audioTracks() const
{
    readTracks();
    return m_audioTracks;
}

MediaTrackList MpvPlayer::subtitleTracks() const
{
    readTracks();
    return m_subtitleTracks;
}

double MpvPlayer::buffered() const
{
    return m_mpv && m_entryFirst >= 0 ? m_buffered : 0.0;
}

void MpvPlayer::resetMediaState()
{
    m_opening = false;
    m_started = false;
    m_loaded = false;
    m_pausedForCache = false;
    m_buffered = 0.0;
    m_durationRequest = 0;
}

bool MpvPlayer::buffering() const
{
    return m_mpv && m_entryFirst >= 0 && (m_opening || m_pausedForCache);
}

bool MpvPlayer::playing() const
{
    return m_mpv && m_loaded && !m_opening && !m_paused && !m_pausedForCache && !m_eof;
}

void MpvPlayer::updateActivity()
{
    const bool nowPlaying = playing();
    const bool nowBuffering = buffering();
    QPointer<MpvPlayer> guard(this);
    if (nowBuffering != m_lastBuffering) {
        m_lastBuffering = nowBuffering;
        emit bufferingChanged(nowBuffering);
    }
    if (guard && nowPlaying != m_lastPlaying) {
        m_lastPlaying = nowPlaying;
        emit playingChanged(nowPlaying);
    }
}

bool MpvPlayer::open(const QString &url, const QString &userAgent, const QString &httpHeaders)
{
    const QString target = streamUrlToOpen(url);
    if (target.isEmpty() || !load(target, userAgent, httpHeaders, false))
        return false;
    m_url = url; // callers know the stream by the address they gave
    return true;
}

bool MpvPlayer::openLocalFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    return load(path, QString(), QString(), true);
}

bool MpvPlayer::load(const QString &url, const QString &userAgent, const QString &httpHeaders, bool localFile)
{
    if (!m_mpv)
        return false;
    PendingLoad next;
    // An absolute path never reads as a protocol prefix to the engine.
    next.target = (localFile ? QFileInfo(url).absoluteFilePath() : url).toUtf8();
    next.whitelist = "protocol_whitelist=[" + protocolWhitelist(localFile).toLatin1() + "]";
    // The stream's own headers, for this file only: the engine has options of their own for
    // the user agent and the referrer, the rest go as extra fields (a list: "," is escaped).
    QString agent = userAgent;
    QString referrer;
    QStringList fields;
    for (const StreamHeaders::Header &h : StreamHeaders::split(httpHeaders)) {
        if (h.name.compare(QLatin1String("User-Agent"), Qt::CaseInsensitive) == 0)
            agent = h.value;
        else if (h.name.compare(QLatin1String("Referer"), Qt::CaseInsensitive) == 0)
            referrer = h.value;
        else
            fields.append(QString(h.name + QLatin1String(": ") + h.value).replace(u',', QLatin1String("\\,")));
    }
    next.agent = agent.toUtf8();
    next.referrer = referrer.toUtf8();
    next.fields = fields.join(u',').toUtf8();
    startsFresh();
    m_pendingLoad.reset();
    if (waitsForPicture()) {
        // The view that will draw this stream has no render context yet (its page is about to be
        // shown): the engine would start on the null output and rebuild its whole video chain
        // when the context comes. The load waits for the context instead; a view that is not
        // shown when the event loop comes round, or never gets one, does not hold it up.
        m_pendingLoad = std::move(next);
        m_entryFirst = m_entryLast = 0;
        QTimer::singleShot(0, this, [this] {
            if (!m_view || !m_view->isVisible())
                issuePendingLoad();
        });
        QTimer::singleShot(kPictureWaitMs, this, &MpvPlayer::issuePendingLoad);
    } else {
        const int64_t entryId = issueLoad(next);
        if (entryId == kLoadRefused)
            return false;
        m_entryFirst = m_entryLast = entryId;
    }

    const bool wasCompleted = m_eof;
    m_url = url;
    resetMediaState();
    m_opening = true;
    m_eof = false;
    m_position = 0.0;
    m_duration = 0.0;
    QPointer<MpvPlayer> guard(this);
    // Signals go out from the event loop, never from inside this call.
    QMetaObject::invokeMethod(this, [this, wasCompleted] {
        if (wasCompleted)
            emit completedChanged(false);
        emit positionChanged(0.0);
        emit durationChanged(0.0);
        updateActivity();
    }, Qt::QueuedConnection);
    return true;
}

int64_t MpvPlayer::issueLoad(const PendingLoad &load)
{
    NodeMap options;
    if (!load.agent.isEmpty())
        options.add("user-agent", load.agent);
    if (!load.referrer.isEmpty())
        options.add("referrer", load.referrer);
    if (!load.fields.isEmpty())
        options.add("http-header-fields", load.fields);
    options.add("stream-lavf-o", load.whitelist);
    options.add("demuxer-lavf-o", load.whitelist);
    NodeMap args;
    args.add("name", "loadfile");
    args.add("url", load.target);
    args.add("flags", "replace");
    args.addMap("options", &options);
    mpv_node result{};
    if (mpv_command_node(m_mpv, args.node(), &result) < 0)
        return kLoadRefused;
    int64_t entryId = -1;
    if (result.format == MPV_FORMAT_NODE_MAP)
        entryId = nodeInt(result.u.list, "playlist_entry_id", -1);
    mpv_free_node_contents(&result);
    return entryId;
}

bool MpvPlayer::waitsForPicture() const
{
    const VideoView *view = m_view.data();
    return view && !view->m_glReady;
}

void MpvPlayer::issuePendingLoad()
{
    if (!m_pendingLoad || !m_mpv)
        return;
    const PendingLoad load = std::move(*m_pendingLoad);
    m_pendingLoad.reset();
    const int64_t entryId = issueLoad(load);
    if (entryId != kLoadRefused) {
        m_entryFirst = m_entryLast = entryId;
        return;
    }
    const QString url = m_url;
    m_entryFirst = m_entryLast = -1;
    m_url.clear();
    resetMediaState();
    QPointer<MpvPlayer> guard(this);
    updateActivity();
    if (guard)
        emit openFailed(url);
}

void MpvPlayer::startsFresh()
{
    // The engine keeps these across loadfile: a pause by the user, the pause keep-open makes at
    // the end, and a track chosen for the previous stream. Every open plays on the engine's own
    // track choice; a host that wants it paused says so after opening. Queued, not waited for:
    // queued requests keep their order, so a pause asked for just before still lands first, and
    // a call that waits would hold this thread while the engine waits for a frame to be drawn here.
    setFlag("pause", false);
    m_paused = false;
    if (m_audioTrack != QLatin1String("auto"))
        setProperty("aid", QStringLiteral("auto"));
    if (m_subtitleTrack != QLatin1String("auto"))
        setProperty("sid", QStringLiteral("auto"));
    m_audioTrack = QStringLiteral("auto");
    m_subtitleTrack = QStringLiteral("auto");
}

void MpvPlayer::stop()
{
    if (!m_mpv)
        return;
    command({"stop"});
    m_pendingLoad.reset();
    m_entryFirst = m_entryLast = -1;
    m_url.clear();
    resetMediaState();
    m_eof = false;
    QMetaObject::invokeMethod(this, [this] { updateActivity(); }, Qt::QueuedConnection);
}

void MpvPlayer::play()
{
    if (!m_mpv)
        return;
    // At the end the engine keeps the last frame; playing again starts over.
    if (m_eof)
        seek(0.0);
    setFlag("pause", false);
    m_paused = false;
}

void MpvPlayer::pause()
{
    if (!m_mpv)
        return;
    setFlag("pause", true);
    m_paused = true;
}

void MpvPlayer::toggle()
{
    if (m_paused || m_eof)
        play();
    else
        pause();
}

void MpvPlayer::seek(double seconds)
{
    if (!m_mpv || m_entryFirst < 0)
        return;
    const QByteArray target = QByteArray::number(qMax(0.0, seconds), 'f', 3);
    command({"seek", target.constData(), "absolute"});
    m_position = qMax(0.0, seconds);
}

void MpvPlayer::setVolume(double volume)
{
    const double value = qBound(0.0, volume, 200.0);
    setDouble("volume", value);
    if (m_mpv)
        m_volume = value;
}

void MpvPlayer::setRate(double rate)
{
    if (rate <= 0.0)
        return;
    setDouble("speed", rate);
    if (m_mpv)
        m_rate = rate;
}

void MpvPlayer::setLoop(bool loop)
{
    if (!m_mpv)
        return;
    setProperty("loop-file", loop ? QStringLiteral("inf") : QStringLiteral("no"));
    m_loop = loop;
}

void MpvPlayer::setAudioTrack(const QString &id)
{
    if (!m_mpv || id.isEmpty())
        return;
    setProperty("aid", id);
    m_audioTrack = id;
}

void MpvPlayer::setSubtitleTrack(const QString &id)
{
    // Every open starts on the automatic choice; asking for it again would make the engine
    // reselect its tracks while the stream is still loading.
    if (!m_mpv || id.isEmpty() || id == m_subtitleTrack)
        return;
    setProperty("sid", id);
    m_subtitleTrack = id;
}

void MpvPlayer::setProperty(const char *name, const QString &value)
{
    if (!m_mpv)
        return;
    const QByteArray utf8 = value.toUtf8();
    const char *data = utf8.constData();
    mpv_set_property_async(m_mpv, 0, name, MPV_FORMAT_STRING, &data);
}

void MpvPlayer::setFlag(const char *name, bool value)
{
    if (!m_mpv)
        return;
    int flag = value ? 1 : 0;
    mpv_set_property_async(m_mpv, 0, name, MPV_FORMAT_FLAG, &flag);
}

void MpvPlayer::setDouble(const char *name, double value)
{
    if (!m_mpv)
        return;
    mpv_set_property_async(m_mpv, 0, name, MPV_FORMAT_DOUBLE, &value);
}

void MpvPlayer::command(std::initializer_list<const char *> args)
{
    if (!m_mpv)
        return;
    std::vector<const char *> argv(args);
    argv.push_back(nullptr);
    mpv_command_async(m_mpv, 0, argv.data());
}

void MpvPlayer::bindView(VideoView *view)
{
    if (m_view == view)
        return;
    if (VideoView *previous = m_view.data()) {
        m_view.clear();
        previous->releaseRenderContext();
    }
    m_view = view;
    if (!waitsForPicture())
        issuePendingLoad();
}

void MpvPlayer::unbindView(VideoView *view)
{
    if (m_view == view) {
        m_view.clear();
        issuePendingLoad();
    }
}

void MpvPlayer::pictureReady()
{
    issuePendingLoad();
}

void MpvPlayer::setVideoOutputEnabled(bool enabled)
{
    if (!m_mpv)
        return;
    // Synchronous: when this returns the old output is gone and no longer uses the render context.
    mpv_set_property_string(m_mpv, "vo", enabled ? "libmpv" : "null");
}
