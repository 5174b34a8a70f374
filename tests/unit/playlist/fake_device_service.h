/*
 * Stands in for the device service and for a playlist provider on one local server. handle()
 * chooses the answer by the request path and takes its content from the public fields, which are
 * read anew on each request, so a test can change the behaviour between two calls. Payloads of the
 * device service travel as a string scrambled by DataEncodeRepository under "data", while the
 * player login and the M3U list go out plain. The server keeps the requests, and count(), paths()
 * and lastPayload() read them back.
 */
#pragma once

#include "fake_http_server.h"

#include "repositories/data_encode/data_encode_repository.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

// The device service and a provider on one fake server. The service answers under "/api/";
// "/list.m3u" is a plain M3U playlist; "player_api.php" answers with loginBody when set, else 404.
class FakeDeviceService
{
public:
    FakeDeviceService()
        : server([this](const FakeHttpServer::Request &request) { return handle(request); })
    {
    }

    QString base() const { return server.baseUrl(); }
    QString apiUrl() const { return server.baseUrl() + QStringLiteral("/api/"); }
    QString m3uUrl() const { return server.baseUrl() + QStringLiteral("/list.m3u"); }

    // Compares the end of the path without the query, so "update_pin" also counts a request to
    // "/api//update_pin".
    int count(const QString &pathSuffix) const
    {
        int n = 0;
        for (const auto &request : server.requests)
            n += request.path().endsWith(pathSuffix) ? 1 : 0;
        return n;
    }
    QStringList paths() const
    {
        QStringList out;
        for (const auto &request : server.requests)
            out.append(request.path());
        return out;
    }
    // The unscrambled payload of the last request to a path.
    QJsonObject lastPayload(const QString &pathSuffix) const
    {
        // Goes from the newest request backwards, so repeated calls to one path give the latest
        // payload. The result is an empty object both when no request matches and when the payload
        // cannot be decoded.
        for (auto it = server.requests.crbegin(); it != server.requests.crend(); ++it) {
            if (!it->path().endsWith(pathSuffix))
                continue;
            const QJsonObject envelope = QJsonDocument::fromJson(it->body).object();
            const auto decoded = DataEncodeRepository().customDecode(envelope.value(QLatin1String("data")).toString());
            return decoded ? decoded->toObject() : QJsonObject();
        }
        return QJsonObject();
    }

    static QByteArray m3uText()
    {
        // One live entry, one film and one series episode; the tests expect exactly one channel,
        // one movie and one series from it.
        return "#EXTM3U\n"
               "#EXTINF:-1 tvg-name=\"News HD\" tvg-logo=\"\" group-title=\"News\",News HD\n"
               "http://127.0.0.1:9/live/1.ts\n"
               "#EXTINF:-1 tvg-name=\"Film One\" group-title=\"Films\",Film One\n"
               "http://127.0.0.1:9/movie/film1.mp4\n"
               "#EXTINF:-1 tvg-name=\"Show S01 E01\" group-title=\"Shows\",Show S01E01\n"
               "http://127.0.0.1:9/series/show/1.mp4\n";
    }

    // A value other than 200 is sent with a plain text body and wins over nullData and record.
    int authStatus = 200;
    // Answers with status 200 but a null "data", a service that is reachable yet has no record to
    // give.
    bool nullData = false;
    QJsonObject record;
    bool deleteConfirms = true;
    int addStatus = 200;
    std::optional<FakeHttpServer::Reply> pinReply; // the PIN update's answer, when not the usual one
    // Unset means 404, which differs from an empty object, sent as a 200 answer with "{}".
    std::optional<QJsonObject> loginBody;
    // Declared after the fields that handle() reads, so it is built last and destroyed first.
    FakeHttpServer server;

private:
    // Wraps twice: the payload becomes compact JSON, that text is scrambled, and the result is a
    // string inside a second JSON object. lastPayload() undoes the same steps.
    static QByteArray envelope(const QJsonObject &payload)
    {
        const QString scrambled =
            DataEncodeRepository().customEncode(QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact)));
        return QJsonDocument(QJsonObject{{QStringLiteral("data"), scrambled}}).toJson(QJsonDocument::Compact);
    }

    FakeHttpServer::Reply handle(const FakeHttpServer::Request &request)
    {
        const QString path = request.path();
        if (path.endsWith(QLatin1String("/api/auth"))) {
            if (authStatus != 200)
                return {authStatus, "text/plain", "unavailable"};
            if (nullData)
                return {200, "application/json", "{\"data\":null}"};
            return {200, "application/json", envelope(record)};
        }
        if (path.endsWith(QLatin1String("add_contact_us")))
            return {200, "application/json", envelope(QJsonObject())};
        // Matched by its ending, so the doubled slash in "/api//update_pin" still arrives here.
        if (path.endsWith(QLatin1String("update_pin")))
            return pinReply ? *pinReply
                            : FakeHttpServer::Reply{200, "application/json",
                                                    envelope(QJsonObject{{QStringLiteral("status"), true}})};
        if (path.endsWith(QLatin1String("add_playlist"))) {
            if (addStatus != 200)
                return {addStatus, "text/plain", "error"};
            const QJsonObject envelopeIn = QJsonDocument::fromJson(request.body).object();
            // A payload that cannot be decoded turns into an empty object, and the answer then
            // carries the id "new-1".
            const QJsonObject in = DataEncodeRepository()
                                       .customDecode(envelopeIn.value(QLatin1String("data")).toString())
                                       .value_or(QJsonValue())
                                       .toObject();
            // An empty id asks for a new playlist and gets "new-1"; a given id is sent back
            // unchanged, so the caller can replace its own entry. The answer uses other keys than
            // the request: playlist_name comes back as name.
            QString id = in.value(QLatin1String("playlist_id")).toString();
            if (id.isEmpty())
                id = QStringLiteral("new-1");
            return {200, "application/json",
                    envelope(QJsonObject{{QStringLiteral("_id"), id},
                                         {QStringLiteral("name"), in.value(QLatin1String("playlist_name"))},
                                         {QStringLiteral("url"), in.value(QLatin1String("playlist_url"))}})};
        }
        if (path.endsWith(QLatin1String("delete_playlist")))
            return {200, "application/json", envelope(QJsonObject{{QStringLiteral("status"), deleteConfirms}})};
        // Also catches "/list.m3u/player_api.php", the login tried on a plain M3U address. Without
        // a loginBody it gets 404, and the client goes on to read the list as M3U.
        if (path.endsWith(QLatin1String("player_api.php"))) {
            if (!loginBody)
                return {404, "text/plain", "not found"};
            return {200, "application/json", QJsonDocument(*loginBody).toJson(QJsonDocument::Compact)};
        }
        // Compared as a whole, so another list such as "/other.m3u" ends in the 404 below.
        if (path == QLatin1String("/list.m3u"))
            return {200, "audio/x-mpegurl", m3uText()};
        return {404, "text/plain", "not found"};
    }
};

inline QJsonObject playlistJson(const QString &id, const QString &url, const QString &name = QStringLiteral("List"))
{
    return QJsonObject{{QStringLiteral("_id"), id}, {QStringLiteral("url"), url}, {QStringLiteral("name"), name}};
}
