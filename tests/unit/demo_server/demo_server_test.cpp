/*
 * Runs a DemoServer and talks to it over HTTP, checking the device service, file ranges, injected
 * faults, the clock offset and the fault rotation. The tests go through fetch, which blocks until
 * the reply has finished, or through call, which wraps a payload in the scrambled envelope and
 * opens the answer. A test first asserts that its server is running, because the addresses used
 * afterwards come from that server. Fault rules live in the server, so the order of requests
 * inside a test matters: a rule ending in @1 is spent by the first request it matches.
 */
#include "demo_server.h"

#include "repositories/data_encode/data_encode_repository.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Plain copy of the reply's values, so they outlive the reply and its manager. The status stays 0
// when no HTTP status line arrived, because an invalid attribute converts to 0.
struct Fetched {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray body;
    QByteArray contentRange;
    QByteArray contentType;
};

// Sends a GET when postBody is null and a POST otherwise, then spins a local event loop until the
// reply finishes, so tests can read as straight-line code.
Fetched fetch(const QString &url, const QByteArray &postBody = {}, const QByteArray &range = {})
{
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray("DemoServerTest/1"));
    if (!range.isEmpty())
        request.setRawHeader("Range", range);
    QNetworkReply *reply = nullptr;
    // The test is for null, not empty: the default argument is null and means GET, while "" is
    // empty but not null and gives a POST without a body, as the rotate calls below send it.
    if (postBody.isNull()) {
        reply = manager.get(request);
    } else {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        reply = manager.post(request, postBody);
    }
    // Qt delivers the reply's signals from the event loop, so connecting after the request was
    // started but before exec() cannot miss finished.
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    Fetched f;
    // Everything is copied out here because the reply belongs to the manager, which is destroyed
    // when this function returns.
    f.error = reply->error();
    f.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    f.body = reply->readAll();
    f.contentRange = reply->rawHeader("Content-Range");
    f.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    reply->deleteLater();
    return f;
}

// The device id travels as the base64 of the MAC text; the first test expects the record to show
// the plain text again.
const QString kDeviceId = QString::fromLatin1(QByteArray("00:1A:2B:3C:4D:5E").toBase64());

// POSTs a payload through the envelope and opens the answer, as the player does.
std::optional<QJsonObject> call(const DemoServer &server, const QString &path, QJsonObject payload, int *status = nullptr)
{
    // The payload becomes compact JSON, is scrambled, and is then put as a string under "data" in
    // an outer object. The answer is unwrapped in the reverse order.
    const DataEncodeRepository scrambler(DataEncodeRepository::defaultAlphabet());
    payload.insert("device_id", kDeviceId);
    const QByteArray body = QJsonDocument(QJsonObject{
        {"data", scrambler.customEncode(QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact)))}}).toJson();
    const Fetched f = fetch(server.apiUrl() + path, body);
    // Stored before the answer is examined, so the caller gets the HTTP status even when the
    // result is nullopt.
    if (status)
        *status = f.status;
    // A null or absent "data" ends up as nullopt, and so does text that does not decode to a JSON
    // object.
    const QJsonValue data = QJsonDocument::fromJson(f.body).object().value("data");
    if (!data.isString())
        return std::nullopt;
    const auto decoded = scrambler.customDecode(data.toString());
    if (!decoded || !decoded->isObject())
        return std::nullopt;
    return decoded->toObject();
}

QJsonObject auth(const DemoServer &server)
{
    // A failed call turns into an empty object, so callers test isEmpty() instead of handling an
    // optional.
    return call(server, "auth", {{"device_type", "Windows"}, {"version", "1.0.0"}}).value_or(QJsonObject());
}

} // namespace

TEST(DemoServer, DeviceServiceSpeaksTheScrambledEnvelopeAndKeepsEdits)
{
    // Declared before both servers, so the directory is removed after they are gone.
    QTemporaryDir state;
    const QStringList args = {"--seed-playlists", "--data-dir", state.path()};
    // Lives outside the inner block because the id is looked for again after the restart.
    QString addedId;
    {
        // The inner block ends this server's life before the second one starts on the same
        // directory.
        DemoServer server(args);
        ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();

        const QJsonObject record = auth(server);
        ASSERT_FALSE(record.isEmpty());
        EXPECT_EQ(record.value("mac_address").toString(), "00:1A:2B:3C:4D:5E");
        EXPECT_EQ(record.value("device_key").toString().size(), 6);
        // Goes from "0" to "1" through the update_pin call below; the second server must report
        // "1".
        EXPECT_EQ(record.value("parent_synced").toString(), "0");
        // Lower-cased and sorted, so neither the order nor the letter case of the contacts
        // matters.
        QStringList types;
        for (const QJsonValue &c : record.value("contacts").toArray())
            types << c.toObject().value("type").toString().toLower();
        types.sort();
        EXPECT_EQ(types, QStringList({"email", "telegram", "viber", "whatsapp"}));
        const QJsonArray playlists = record.value("playlists").toArray();
        // An ASSERT, because elements 0 and 1 are read by index further down.
        ASSERT_EQ(playlists.size(), 2);
        for (const QJsonValue &p : playlists)
            EXPECT_TRUE(p.toObject().value("url").toString().startsWith(server.baseUrl()));
        EXPECT_EQ(record.value("notifications").toArray().size(), 3);
        EXPECT_FALSE(record.value("themes").toArray().isEmpty());

        // The seeded account logs in on this same server.
        const QString xtream = playlists.at(0).toObject().value("url").toString();
        // Swapping the script name keeps the query with the account's credentials, so the playlist
        // address becomes a login request for the same account.
        const QString login = QString(xtream).replace("get.php", "player_api.php");
        EXPECT_TRUE(QJsonDocument::fromJson(fetch(login).body).object().value("server_info").isObject());

        // An empty playlist_id asks for a new entry, and the answer carries the id the server gave
        // it.
        const auto added = call(server, "/add_playlist",
                                {{"playlist_id", ""}, {"playlist_name", "Mine"}, {"playlist_url", "http://example.invalid/x.m3u"},
                                 {"playlist_type", "general"}});
        ASSERT_TRUE(added.has_value());
        addedId = added->value("_id").toString();
        EXPECT_FALSE(addedId.isEmpty());
        EXPECT_EQ(added->value("url").toString(), "http://example.invalid/x.m3u");

        // Removes the second seeded playlist. With two seeded, one added and one deleted, two must
        // remain after the restart.
        EXPECT_EQ(call(server, "/delete_playlist", {{"playlist_id", playlists.at(1).toObject().value("_id")}})->value("status"),
                  QJsonValue(true));
        EXPECT_EQ(call(server, "/delete_playlist", {{"playlist_id", "no-such-id"}})->value("status"), QJsonValue(false));
        // API_URL ends in "/", so this path has a doubled slash; it must still reach the endpoint.
        EXPECT_TRUE(call(server, "/update_pin", {{"pin", "1234"}}).has_value());
        // Log fields are separated by tabs, so the tab on either side makes the filter match the
        // whole path, doubled slash included.
        EXPECT_TRUE(server.requests().filter("\t/api//update_pin\t").size() == 1);
        EXPECT_TRUE(call(server, "add_contact_us", {{"name", "A"}, {"email", "a@b.c"}, {"message", "hi"}}).has_value());

        // Garbage in the envelope is refused with a null "data".
        const Fetched bad = fetch(server.apiUrl() + "auth", R"({"data":"not scrambled"})");
        EXPECT_EQ(bad.status, 400);
        EXPECT_TRUE(QJsonDocument::fromJson(bad.body).object().value("data").isNull());
    }
    // A new process on the same data directory remembers the edits.
    DemoServer again(args);
    ASSERT_TRUE(again.isRunning()) << again.errorText().toStdString();
    // The arguments still contain --seed-playlists, yet the deleted playlist must not return: the
    // count below stays at 2 and includes the added id.
    const QJsonObject record = auth(again);
    EXPECT_EQ(record.value("parent_synced").toString(), "1");
    QStringList ids;
    for (const QJsonValue &p : record.value("playlists").toArray())
        ids << p.toObject().value("_id").toString();
    EXPECT_EQ(ids.size(), 2);
    EXPECT_TRUE(ids.contains(addedId));
    // The seeded account's address follows the new port.
    EXPECT_TRUE(record.value("playlists").toArray().at(0).toObject().value("url").toString().startsWith(again.baseUrl()));
}

TEST(DemoServer, EpisodeFilesHonourRangeRequests)
{
    DemoServer server;
    ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
    const QString url = server.xtreamHost() + "/series/demo/demo/1101.mp4";
    // The undivided file is the reference that the partial answers are cut from and compared with.
    const Fetched whole = fetch(url);
    ASSERT_EQ(whole.status, 200);
    // Keeps the fixed offsets in the cases, such as 5000, well inside the file.
    ASSERT_GT(whole.body.size(), 10000);
    const QByteArray size = QByteArray::number(whole.body.size());

    // Both offsets are inclusive, as in Content-Range, so a part is to - from + 1 bytes long: 100
    // to 199 is 100 bytes.
    struct Case {
        QByteArray range;
        qint64 from, to;
    };
    // A closed range, an open end, a suffix and an end past the file. For a file of 12000 bytes
    // "bytes=-300" means 11700 to 11999, and an end of 13000 is cut back to 11999.
    const Case cases[] = {{"bytes=100-199", 100, 199},
                          {"bytes=5000-", 5000, whole.body.size() - 1},
                          {"bytes=-300", whole.body.size() - 300, whole.body.size() - 1},
                          {"bytes=0-" + QByteArray::number(whole.body.size() + 1000), 0, whole.body.size() - 1}};
    for (const Case &c : cases) {
        const Fetched part = fetch(url, QByteArray(), c.range);
        EXPECT_EQ(part.status, 206) << c.range.constData();
        EXPECT_EQ(part.contentRange, "bytes " + QByteArray::number(c.from) + '-' + QByteArray::number(c.to) + '/' + size);
        EXPECT_EQ(part.body, whole.body.mid(c.from, c.to - c.from + 1)) << c.range.constData();
    }
    // The last valid offset is size - 1, so a range starting at size has nothing to deliver and is
    // answered with 416 and the bare size.
    const Fetched beyond = fetch(url, QByteArray(), "bytes=" + size + "-");
    EXPECT_EQ(beyond.status, 416);
    EXPECT_EQ(beyond.contentRange, "bytes */" + size);
    EXPECT_EQ(fetch(server.xtreamHost() + "/series/demo/wrong/1101.mp4").status, 403);
    EXPECT_EQ(fetch(server.xtreamHost() + "/series/demo/demo/999999.mp4").status, 404);
}

TEST(DemoServer, FaultSwitchesShapeResponsesAndRequestsAreLogged)
{
    // A rule reads target=fault, with @N limiting how many requests it hits. Here the first
    // get_live_categories answers 429 and the second is normal again.
    DemoServer server({"--movies", "50", "--fault", "get_live_categories=status:429@1"});
    ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
    const QString api = server.xtreamHost() + "/player_api.php?username=demo&password=demo&action=";
    EXPECT_EQ(fetch(api + "get_live_categories").status, 429);
    EXPECT_EQ(fetch(api + "get_live_categories").status, 200); // used up

    ASSERT_TRUE(server.setFault("get_vod_streams=truncate"));
    // The status stays 200; the cut shows up as JSON that no longer parses.
    const Fetched cut = fetch(api + "get_vod_streams");
    EXPECT_EQ(cut.status, 200);
    QJsonParseError error;
    QJsonDocument::fromJson(cut.body, &error);
    EXPECT_NE(error.error, QJsonParseError::NoError);

    ASSERT_TRUE(server.setFault("get_series_categories=texttype"));
    EXPECT_TRUE(fetch(api + "get_series_categories").contentType.startsWith("text/plain"));
    ASSERT_TRUE(server.setFault("get_series=html"));
    EXPECT_TRUE(fetch(api + "get_series").body.startsWith("<!DOCTYPE html>"));
    EXPECT_FALSE(server.setFault("nonsense"));
    ASSERT_TRUE(server.setFault("api/auth=nulldata@1"));
    EXPECT_EQ(fetch(server.apiUrl() + "auth", "{}").body, R"({"data":null})");

    // Mid-body faults on a file: a drop ends the body early, a timed stall only slows it down.
    const QString episode = server.xtreamHost() + "/series/demo/demo/1101.mp4";
    ASSERT_TRUE(server.setFault("/series/=drop:5000@1"));
    // (Qt's client may even call the short body a success: only its length tells.)
    const Fetched dropped = fetch(episode);
    EXPECT_LE(dropped.body.size(), 5000);
    ASSERT_TRUE(server.setFault("/series/=stall:5000,200@1"));
    const Fetched stalled = fetch(episode);
    EXPECT_EQ(stalled.error, QNetworkReply::NoError);
    // Fetched after the @1 stall rule is spent, so this is the undisturbed file. Its size check
    // proves that byte 5000 lies inside the body.
    const QByteArray whole = fetch(episode).body;
    EXPECT_GT(whole.size(), 5000);
    EXPECT_EQ(stalled.body, whole);
    // The truncate, texttype and html rules were set without a count and still stand until here;
    // afterwards get_vod_streams parses again.
    ASSERT_TRUE(server.clearFaults());
    EXPECT_TRUE(QJsonDocument::fromJson(fetch(api + "get_vod_streams").body).isArray());

    const QStringList log = server.requests();
    ASSERT_FALSE(log.isEmpty());
    // A log line is the method, the path with its query, and the user agent that fetch sets,
    // joined by tabs.
    EXPECT_EQ(log.first(), "GET\t/player_api.php?username=demo&password=demo&action=get_live_categories\tDemoServerTest/1");
    for (const QString &line : log)
        EXPECT_FALSE(line.contains("/_control/"));
}

TEST(DemoServer, ClockOffsetMovesTheProvidersLocalTime)
{
    DemoServer server({"--clock-offset", "-3600", "--channels", "20"});
    ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
    const QString login = server.xtreamHost() + "/player_api.php?username=demo&password=demo";
    // time_now carries no zone and is read as local time, so its distance from the true
    // timestamp_now is the offset: at -3600 the text is one hour early. Going through QVariant
    // accepts the timestamp as a number or as text.
    auto offsetSeen = [&] {
        const QJsonObject info = QJsonDocument::fromJson(fetch(login).body).object().value("server_info").toObject();
        const QDateTime local = QDateTime::fromString(info.value("time_now").toString(), "yyyy-MM-dd HH:mm:ss");
        return local.toSecsSinceEpoch() - info.value("timestamp_now").toVariant().toLongLong();
    };
    EXPECT_EQ(offsetSeen(), -3600);
    ASSERT_TRUE(server.setClockOffset(7200));
    EXPECT_EQ(offsetSeen(), 7200);
}

// items:N answers a list far larger than the catalogue: N items, none with the same id.
TEST(DemoServer, ItemsFaultGrowsAListWithFreshIds)
{
    // Both catalogues are far smaller than 1000, so a list of 1000 can come from nothing but the
    // fault.
    DemoServer server({"--movies", "40", "--channels", "30"});
    ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
    const QString api = server.xtreamHost() + "/player_api.php?username=demo&password=demo&action=";
    const struct {
        const char *action;
        const char *idField;
    } lists[] = {{"get_vod_streams", "stream_id"}, {"get_live_streams", "stream_id"}};
    for (const auto &list : lists) {
        SCOPED_TRACE(list.action);
        ASSERT_TRUE(server.setFault(QString::fromLatin1(list.action) + "=items:1000@1"));
        const QJsonArray grown = QJsonDocument::fromJson(fetch(api + list.action).body).array();
        ASSERT_EQ(grown.size(), 1000);
        // A set drops repeats, so 1000 entries in it prove that the 1000 ids all differ.
        QSet<qint64> ids;
        for (const QJsonValue &item : grown)
            ids.insert(item.toObject().value(QLatin1String(list.idField)).toVariant().toLongLong());
        EXPECT_EQ(ids.size(), 1000);
        EXPECT_LT(QJsonDocument::fromJson(fetch(api + list.action).body).array().size(), 1000); // used up
    }
    // An answer that is not a list stays as it is.
    ASSERT_TRUE(server.setFault("get_vod_info=items:1000"));
    EXPECT_TRUE(QJsonDocument::fromJson(fetch(api + "get_vod_info&vod_id=100001").body).isObject());
}

// The rotation replaces the rules on its timer and goes through every set of its cycle.
TEST(DemoServer, FaultRotationCyclesThroughItsSetsAndStops)
{
    DemoServer server;
    ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
    const QString control = server.baseUrl() + "_control/";
    EXPECT_EQ(fetch(control + "rotate?seconds=-1", "").status, 400);
    // The sets change every second and are polled every 200 ms, so each should be seen several
    // times. Eight sets take about eight seconds; the 60-second deadline leaves room for a slow
    // machine.
    ASSERT_EQ(fetch(control + "rotate?seconds=1", "").status, 200);
    QSet<QString> seen;
    const QString auth = server.apiUrl() + "auth";
    bool serviceAway = false;
    QDeadlineTimer deadline(60000);
    while (seen.size() < 8 && !deadline.hasExpired()) {
        const QJsonArray rules = QJsonDocument::fromJson(fetch(control + "faults").body).object().value("faults").toArray();
        QStringList text;
        for (const QJsonValue &rule : rules)
            text << rule.toString();
        // Joining the rules turns a whole set into one key; the set without rules becomes the
        // empty string expected below.
        seen.insert(text.join(QLatin1Char('|')));
        // The rotation may move on between reading the rules and this request, so one empty answer
        // over the whole run is enough.
        if (text == QStringList{"api/=drop:0"})
            serviceAway = serviceAway || fetch(auth, "{}").body.isEmpty();
        QTest::qWait(200);
    }
    EXPECT_EQ(seen.size(), 8);
    EXPECT_TRUE(seen.contains(QString()));
    EXPECT_TRUE(seen.contains("_streams=items:100000|action=get_series=items:100000"));
    EXPECT_TRUE(serviceAway);
    // Zero seconds stops the rotation and also clears the rules it had set, whereas -1 was refused
    // above.
    ASSERT_EQ(fetch(control + "rotate?seconds=0", "").status, 200);
    EXPECT_TRUE(QJsonDocument::fromJson(fetch(control + "faults").body).object().value("faults").toArray().isEmpty());
    EXPECT_TRUE(fetch(auth, "{}").body.contains("data")) << "the service is back once the rotation stops";
}
