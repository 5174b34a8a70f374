/*
 * Serves the provider side of the demo: login data, lists, playlists, guides and streams. handle
 * picks the route by path and returns false only when no route fits. Lists, playlists and XML
 * guides go through the shared ListCache with a builder that runs over the Catalogue, while
 * streams check the id there and then ask MediaStore for one of a few shared clips. Replies may
 * come after handle has returned, so the callbacks hold copies of what they need.
 */
#include "xtream_provider.h"

#include "json_text.h"
#include "server_context.h"
#include "stream_sources.h"

#include <QDateTime>
#include <QFile>
#include <QTimeZone>

#include <zlib.h>

using jsontext::Object;

namespace {

// Returns a function to be run later, so it copies the key but keeps a bare Catalogue pointer; the
// catalogue must outlive it. ServerContext declares catalogue before lists, so the cache is
// destroyed first. A key not listed here yields an empty array.
std::function<QByteArray()> builder(const Catalogue *c, const QString &key)
{
    return [c, key]() -> QByteArray {
        if (key == u"get_vod_categories")
            return c->categoriesJson(Catalogue::Kind::Movie);
        if (key == u"get_series_categories")
            return c->categoriesJson(Catalogue::Kind::Series);
        if (key == u"get_live_categories")
            return c->categoriesJson(Catalogue::Kind::Live);
        if (key == u"get_vod_streams")
            return c->moviesJson();
        if (key == u"get_series")
            return c->seriesJson();
        if (key == u"get_live_streams")
            return c->channelsJson();
        return "[]";
    };
}

// Anything but mkv counts as MP4, the same choice movieStream and episodeStream make for the clip;
// keep the three in step.
QByteArray videoType(const QString &ext)
{
    return ext == u"mkv" ? "video/x-matroska" : "video/mp4";
}

} // namespace

namespace {

QByteArray gzipped(const QByteArray &plain)
{
    z_stream zs{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
    // wrapper.
    deflateInit2(&zs, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the worst-case size for this stream's settings, so it is called after the
    // init. With that much room a single deflate call with Z_FINISH is enough.
    QByteArray out(qsizetype(deflateBound(&zs, uLong(plain.size()))), Qt::Uninitialized);
    // zlib's input pointer is not const, but deflate only reads from it.
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(plain.constData()));
    zs.avail_in = uInt(plain.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    // The buffer was sized for the worst case and never initialised, so it is cut to the bytes
    // really written.
    out.truncate(qsizetype(zs.total_out));
    deflateEnd(&zs);
    return out;
}

} // namespace

// Uses the same keys and builders as cachedList, so the lists prepared here are the ones playerApi
// asks for. The context's catalogue and lists must be set before this call.
void XtreamProvider::warmUp()
{
    for (const char *key : {"get_vod_streams", "get_series", "get_live_streams"})
        m_context->lists->warm(QString::fromLatin1(key), builder(m_context->catalogue.get(), QString::fromLatin1(key)));
}

bool XtreamProvider::authorised(const QString &user, const QString &password) const
{
    return user == m_context->options.xtreamUser && password == m_context->options.xtreamPassword;
}

// True means the request has been taken on, even if the reply comes later or is an error. False
// means no reply was made and the caller may try another handler.
bool XtreamProvider::handle(const HttpRequest &request, const Reply &reply)
{
    const QString &path = request.path;
    if (path == u"/player_api.php") {
        playerApi(request, reply);
        return true;
    }
    if (path == u"/get.php") {
        const QString user = request.param(QStringLiteral("username"));
        const QString password = request.param(QStringLiteral("password"));
        if (!authorised(user, password)) {
            reply(HttpResponse::error(403));
            return true;
        }
        const Catalogue *c = m_context->catalogue.get();
        const QString host = m_context->host();
        // The key can leave out the credentials because authorised accepts a single pair, so each
        // request that gets here has the same body. With more accounts the key would have to
        // include the user.
        m_context->lists->get(QStringLiteral("get.php"), [c, host, user, password] { return c->m3uPlus(host, user, password); },
                              [reply](const QByteArray &body) { reply(HttpResponse::text(body, "audio/x-mpegurl")); });
        return true;
    }
    if (path == u"/streaming/timeshift.php") {
        timeshift(request, reply);
        return true;
    }
    if (path.startsWith(u"/m3u/")) {
        const QString name = path.mid(5);
        const Catalogue *c = m_context->catalogue.get();
        const int count = m_context->options.m3uItems;
        std::function<QByteArray()> build;
        if (name == u"demo.m3u")
            build = [c, count] { return c->plainM3u(count, true, false); };
        else if (name == u"demo-crlf.m3u")
            build = [c, count] { return c->plainM3u(count, true, true); };
        else if (name == u"no-tvg.m3u")
            build = [c, count] { return c->plainM3u(count, false, false); };
        else if (name == u"guarded.m3u")
            build = [c] { return c->guardedM3u(); };
        // A name outside the four above leaves build empty and is refused before it can reach the
        // cache.
        if (!build) {
            reply(HttpResponse::error(404));
            return true;
        }
        // The prefix keeps playlist names apart from the action names and paths used as keys in
        // the same cache.
        m_context->lists->get(QStringLiteral("m3u:") + name, build,
                              [reply](const QByteArray &body) { reply(HttpResponse::text(body, "audio/x-mpegurl")); });
        return true;
    }

    if (path == u"/epg/demo.xml" || path == u"/epg/demo.xml.gz") {
        const Catalogue *c = m_context->catalogue.get();
        const int count = m_context->options.m3uItems;
        const qint64 now = m_context->now();
        const bool gz = path.endsWith(u".gz");
        // The path is the key, so the plain and the compressed guide are separate entries. The
        // time is captured when the request arrives, not when the guide is built.
        m_context->lists->get(path, [c, count, now, gz] {
            const QByteArray xml = c->xmltvGuide(count, now);
            return gz ? gzipped(xml) : xml;
        },
                              [reply, gz](const QByteArray &body) {
                                  reply(HttpResponse::text(body, gz ? "application/gzip" : "application/xml"));
                              });
        return true;
    }

    // Stream paths: /KIND/USER/PASSWORD/ID.EXT, and /plain/KIND/ID.EXT for the plain playlists.
    const QStringList parts = path.mid(1).split(u'/');
    QString kind, file;
    // Four parts mean a path with credentials: /movie/USER/PASSWORD/12.mkv leaves kind "movie" and
    // file "12.mkv". The three-part forms below carry none, which is why the count is tested along
    // with the first part.
    if (parts.size() == 4 && (parts[0] == u"live" || parts[0] == u"movie" || parts[0] == u"series")) {
        if (!authorised(parts[1], parts[2])) {
            reply(HttpResponse::error(403));
            return true;
        }
        kind = parts[0];
        file = parts[3];
    } else if (parts.size() == 3 && parts[0] == u"guarded" && parts[1] == u"live") {
        // A provider that checks who asks: the player must send what the playlist names.
        if (request.header("user-agent") != Catalogue::guardUserAgent
            || request.header("referer") != Catalogue::guardReferer
            || request.header(Catalogue::guardTokenHeader) != Catalogue::guardToken) {
            reply(HttpResponse::error(403));
            return true;
        }
        kind = parts[1];
        file = parts[2];
    } else if (parts.size() == 3 && parts[0] == u"plain") {
        kind = parts[1];
        file = parts[2];
    } else {
        return false;
    }
    // The name is cut at its first dot: "12.mkv" gives id "12" and ext "mkv". Without a dot, ext
    // is empty and films and episodes fall back to MP4.
    const QString id = file.section(u'.', 0, 0);
    const QString ext = file.section(u'.', 1);
    // Catch-up of the plain playlists: their own archive path, or the live path asked for a past
    // time (the "append" and "shift" kinds).
    const bool pastTime = !request.param(QStringLiteral("utc")).isEmpty();
    // Only /plain/ paths have this form of catch-up; elsewhere a "utc" parameter changes nothing
    // and the live stream is sent. The time itself is not used, so every past moment plays the
    // same archive clip.
    if ((kind == u"archive" || (kind == u"live" && pastTime)) && parts[0] == u"plain") {
        if (!m_context->catalogue->hasChannel(id))
            reply(HttpResponse::error(404));
        else
            serveClip(request, QStringLiteral("archive.ts"), "video/mp2t", reply);
    } else if (kind == u"live")
        liveStream(id, reply);
    else if (kind == u"movie")
        movieStream(request, id, ext, reply);
    else if (kind == u"series")
        episodeStream(request, id, ext, reply);
    else
        reply(HttpResponse::error(404));
    return true;
}

// Builds the reply to a login without an action. Several numbers, such as the expiry and the port,
// are sent as strings, while "auth" and "timestamp_now" are real numbers.
QByteArray XtreamProvider::loginJson() const
{
    const ServerOptions &o = m_context->options;
    const qint64 now = m_context->now();
    // Counting from startedAt keeps the expiry date fixed while the server runs. 365 days adds
    // 31,536,000 seconds; zero or fewer days gives an empty string.
    const QString expiry = o.expiryDays > 0 ? QString::number(m_context->startedAt + qint64(o.expiryDays) * 86400) : QString();
    Object user;
    user.str("username", o.xtreamUser).str("password", o.xtreamPassword);
    user.str("message", QStringLiteral("Welcome to the Tarvik demo provider")).num("auth", 1);
    user.str("status", QStringLiteral("Active")).str("exp_date", expiry).str("is_trial", QStringLiteral("0"));
    user.str("active_cons", QStringLiteral("0")).str("created_at", QStringLiteral("1700000000"));
    user.str("max_connections", QStringLiteral("4")).raw("allowed_output_formats", R"(["m3u8","ts"])");
    Object server;
    server.str("url", QStringLiteral("127.0.0.1")).str("port", m_context->baseUrl.section(u':', 2).chopped(1));
    server.str("https_port", QString()).str("server_protocol", QStringLiteral("http")).str("rtmp_port", QString());
    server.str("timezone", QString::fromUtf8(QTimeZone::systemTimeZoneId()));
    server.num("timestamp_now", now);
    // Only this text carries the clock offset; timestamp_now does not. With an offset of 3600 it
    // reads one hour ahead of the timestamp. It is written in the system's time zone, the one
    // reported above.
    server.str("time_now", QDateTime::fromSecsSinceEpoch(now + o.clockOffset).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    server.raw("process", "true");
    return Object().raw("user_info", user.done()).raw("server_info", server.done()).done();
}

void XtreamProvider::cachedList(const QString &key, const Reply &reply)
{
    m_context->lists->get(key, builder(m_context->catalogue.get(), key),
                          [reply](const QByteArray &body) { reply(HttpResponse::json(body)); });
}

void XtreamProvider::playerApi(const HttpRequest &request, const Reply &reply)
{
    // A failed login gets a JSON body with auth 0, where get.php and timeshift answer 403.
    if (!authorised(request.param(QStringLiteral("username")), request.param(QStringLiteral("password")))) {
        reply(HttpResponse::json(R"({"user_info":{"auth":0}})"));
        return;
    }
    const QString action = request.param(QStringLiteral("action"));
    const Catalogue *c = m_context->catalogue.get();
    // Checked in order: no action means login, the six list actions go through the cache, details
    // and guide data are built for each request, and an unknown action gets an empty array. A new
    // list action must be added both here and in builder, or builder returns "[]" for it.
    if (action.isEmpty()) {
        reply(HttpResponse::json(loginJson()));
    } else if (action == u"get_vod_categories" || action == u"get_series_categories" || action == u"get_live_categories"
               || action == u"get_vod_streams" || action == u"get_series" || action == u"get_live_streams") {
        cachedList(action, reply);
    } else if (action == u"get_vod_info") {
        reply(HttpResponse::json(c->vodInfoJson(request.param(QStringLiteral("vod_id")))));
    } else if (action == u"get_series_info") {
        reply(HttpResponse::json(c->seriesInfoJson(request.param(QStringLiteral("series_id")))));
    } else if (action == u"get_simple_data_table" || action == u"get_short_epg") {
        reply(HttpResponse::json(c->epgJson(request.param(QStringLiteral("stream_id")), m_context->now(),
                                            m_context->options.clockOffset)));
    } else {
        reply(HttpResponse::json("[]"));
    }
}

// Sends a finite clip, with range support from fileResponse. The first request for a clip may wait
// until ffmpeg has made it.
void XtreamProvider::serveClip(const HttpRequest &request, const QString &clip, const QByteArray &type, const Reply &reply)
{
    // The callback can run long after the caller's request is gone, so it needs its own copy to
    // read the range header from.
    HttpRequest copy = request;
    m_context->media->ensure(clip, [copy, type, reply](const QString &path) {
        // An empty path means the clip could not be made, hence 503 rather than 404.
        if (path.isEmpty())
            reply(HttpResponse::error(503));
        else
            reply(fileResponse(copy, path, type));
    });
}

// Every film plays the same clip; the id only decides between that and a 404. Testing it first
// means an unknown id never starts ffmpeg.
void XtreamProvider::movieStream(const HttpRequest &request, const QString &id, const QString &ext, const Reply &reply)
{
    if (!m_context->catalogue->hasMovie(id)) {
        reply(HttpResponse::error(404));
        return;
    }
    const QString clip = ext == u"mkv" ? QStringLiteral("movie.mkv") : QStringLiteral("movie.mp4");
    serveClip(request, clip, videoType(ext), reply);
}

// Works as movieStream does, but with the short episode clip and the episode ids.
void XtreamProvider::episodeStream(const HttpRequest &request, const QString &id, const QString &ext, const Reply &reply)
{
    if (!m_context->catalogue->hasEpisode(id)) {
        reply(HttpResponse::error(404));
        return;
    }
    const QString clip = ext == u"mkv" ? QStringLiteral("episode.mkv") : QStringLiteral("episode.mp4");
    serveClip(request, clip, videoType(ext), reply);
}

void XtreamProvider::liveStream(const QString &id, const Reply &reply)
{
    if (!m_context->catalogue->hasChannel(id)) {
        reply(HttpResponse::error(404));
        return;
    }
    // The variant must match one of the live names in MediaStore::clipNames; for another number
    // ensure gives an empty path and the viewer gets 503.
    const QString clip = QStringLiteral("live-%1.ts").arg(m_context->catalogue->channelVariant(id));
    // The callback uses this, so the provider must still exist when a pending clip is finished.
    m_context->media->ensure(clip, [this, clip, reply](const QString &path) {
        // The clip is read into memory once and shared by all viewers. If reading fails the entry
        // stays null, so the next request tries again.
        auto &bytes = m_liveClips[clip];
        if (!bytes && !path.isEmpty()) {
            QFile f(path);
            if (f.open(QIODevice::ReadOnly))
                bytes = std::make_shared<const QByteArray>(f.readAll());
        }
        if (!bytes || bytes->isEmpty()) {
            reply(HttpResponse::error(503));
            return;
        }
        HttpResponse r;
        r.contentType = "video/mp2t";
        // Each viewer gets a separate source with its own position and clock over the shared
        // bytes. The 20 seconds must equal the live duration in MediaStore::argumentsFor: a
        // 40-second clip would be sent at twice its real speed.
        r.source = std::make_shared<LiveSource>(bytes, 20.0);
        reply(std::move(r));
    });
}

// Catch-up for accounts. The start, which must have the form yyyy-MM-dd:HH-mm, and the duration in
// minutes are checked but do not select anything: every valid request gets the one-minute archive
// clip from its beginning.
void XtreamProvider::timeshift(const HttpRequest &request, const Reply &reply)
{
    if (!authorised(request.param(QStringLiteral("username")), request.param(QStringLiteral("password")))) {
        reply(HttpResponse::error(403));
        return;
    }
    const QDateTime start = QDateTime::fromString(request.param(QStringLiteral("start")), QStringLiteral("yyyy-MM-dd:HH-mm"));
    bool ok = false;
    const int minutes = request.param(QStringLiteral("duration")).toInt(&ok);
    // An unknown channel, an unreadable start and a missing, non-numeric or non-positive duration
    // all give the same 404.
    if (!m_context->catalogue->hasChannel(request.param(QStringLiteral("stream"))) || !start.isValid() || !ok || minutes <= 0) {
        reply(HttpResponse::error(404));
        return;
    }
    serveClip(request, QStringLiteral("archive.ts"), "video/mp2t", reply);
}
