/*
 * Serves the player's API, two landing pages and a playlist web page from one JSON document,
 * m_state, which save() mirrors to disk. handle() picks the route. api() unpacks the envelope,
 * finds the device by its id and changes it or reports on it, while the web page and its form find
 * the device by MAC address and key. Both ways in share addPlaylist() and publicPlaylist(). Qt's
 * JSON objects are values, so an edit works on copies and has to be put back level by level,
 * playlists into device, device into devices, devices into m_state, before save() is called. A
 * device exists for the other endpoints and for the web page only after "auth" has registered it.
 */
#include "device_service.h"

#include "server_context.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrlQuery>

namespace {

// Stored playlist addresses on this server carry this prefix instead of the port, which changes
// from run to run; it is expanded on the way out.
const QString kServerPrefix = QStringLiteral("{SERVER}/");

// Returns UTF-8 bytes because the pages are built as QByteArray. Double quotes are escaped too,
// which matters since the values also go inside double-quoted attributes.
QByteArray htmlEscape(const QString &text)
{
    return text.toHtmlEscaped().toUtf8();
}

} // namespace

// An empty alphabet option selects the encoder's default one. The player must use the same
// alphabet, or its envelopes do not decode and api() answers 400.
DeviceService::DeviceService(ServerContext *context)
    : m_context(context), m_encoder(context->options.alphabet.isEmpty() ? DataEncodeRepository::defaultAlphabet()
                                                                         : context->options.alphabet),
      m_file(context->options.dataDir + QStringLiteral("/devices.json"))
{
    QFile f(m_file);
    // A missing file or one that is not valid JSON leaves m_state empty, which the next step turns
    // into a server without devices.
    if (f.open(QIODevice::ReadOnly))
        m_state = QJsonDocument::fromJson(f.readAll()).object();
    // From here on "devices" is an object, so the other methods can read it without a check of
    // their own. Other top-level keys in the file are kept and written back by save().
    if (!m_state.value(QStringLiteral("devices")).isObject())
        m_state.insert(QStringLiteral("devices"), QJsonObject());
}

// Writes the whole document each time, not just the change. If the file cannot be opened, the edit
// still holds in memory until the process ends.
void DeviceService::save() const
{
    // The data directory may not exist on a first run, and QSaveFile does not create it.
    QDir().mkpath(m_context->options.dataDir);
    // QSaveFile writes to a temporary file and replaces the real one only in commit(), so an
    // interrupted write leaves the previous devices.json whole. Without commit() the new content
    // is discarded.
    QSaveFile f(m_file);
    if (f.open(QIODevice::WriteOnly)) {
        f.write(QJsonDocument(m_state).toJson(QJsonDocument::Indented));
        f.commit();
    }
}

// Each draw is 0 to 15 and adds one hex digit, for example 11 adds "b". The 24 digits carry 96
// random bits, so no search for an existing equal id is made.
QString DeviceService::newId()
{
    QString id;
    for (int i = 0; i < 24; ++i)
        id += QString::number(QRandomGenerator::global()->bounded(16), 16);
    return id;
}

// Returns true when the path belongs to this service, and then a reply has been given, even if it
// is an error. False means reply was not called, so the caller can still offer the request to
// something else.
bool DeviceService::handle(const HttpRequest &request, const Reply &reply)
{
    const QString prefix = QString::fromLatin1(apiPath);
    if (request.path.startsWith(prefix)) {
        // The method is checked before the endpoint name, so a GET of an unknown endpoint also
        // gets 405 and not 404.
        if (request.method != "POST") {
            reply(HttpResponse::error(405));
            return true;
        }
        // Only the text after the prefix is passed on: "/api/auth" becomes "auth".
        api(request.path.mid(prefix.size()), request, reply);
        return true;
    }
    if (request.path == u"/" || request.path == u"/store") {
        // The web site's landing and store pages, which the player only opens in a browser.
        const QByteArray title = request.path == u"/" ? "Tarvik demo services" : "Tarvik Player in the store";
        reply(HttpResponse::text("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + title + "</title></head><body><h1>"
                                     + title + "</h1><p>Local stand-in services for development and tests.</p></body></html>\n",
                                 "text/html; charset=utf-8"));
        return true;
    }
    if (request.path == u"/playlists") {
        // Every method other than POST shows the page, so only a POST can change playlists here.
        if (request.method == "POST")
            playlistsForm(request, reply);
        else
            playlistsPage(request, reply);
        return true;
    }
    return false;
}

// Takes an object or an array. Any other kind of value would come out as an empty array, because
// toArray() returns one for it; api() therefore handles null before it gets here.
QJsonObject DeviceService::envelope(const QJsonValue &value) const
{
    const QByteArray json = value.isObject() ? QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact)
                                             : QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    return QJsonObject{{"data", m_encoder.customEncode(QString::fromUtf8(json))}};
}

// Checks run from the outside in: envelope, device id, known device, endpoint. A bad envelope or
// an empty id gives 400, an unregistered device or an unknown endpoint gives 404.
void DeviceService::api(const QString &endpoint, const HttpRequest &request, const Reply &reply)
{
    // A null value is sent as a plain {"data": null} without encoding; this is the form of every
    // error answer below. The lambda refers to reply by reference, so it must not outlive this
    // call.
    auto answer = [&](const QJsonValue &value, int status = 200) {
        const QJsonObject body = value.isNull() ? QJsonObject{{"data", QJsonValue()}} : envelope(value);
        reply(HttpResponse::json(QJsonDocument(body).toJson(QJsonDocument::Compact), status));
    };
    const QJsonValue data = QJsonDocument::fromJson(request.body).object().value(QStringLiteral("data"));
    const auto payload = m_encoder.customDecode(data.toString());
    // The order matters: payload is tested before it is dereferenced. A body that is not JSON also
    // ends here, since its "data" is then undefined and not a string.
    if (!data.isString() || !payload || !payload->isObject()) {
        answer(QJsonValue(), 400);
        return;
    }
    const QJsonObject p = payload->toObject();
    const QString deviceId = p.value(QStringLiteral("device_id")).toString();
    if (deviceId.isEmpty()) {
        answer(QJsonValue(), 400);
        return;
    }
    // A copy taken before any change. registerDevice() updates m_state and not this copy, which is
    // why the auth branch answers through deviceRecord(), where m_state is read afresh.
    QJsonObject devices = m_state.value(QStringLiteral("devices")).toObject();
    if (endpoint == u"auth") {
        // Registration happens once per id. A later auth leaves the record as it is, so a changed
        // version or device type in the payload is not stored and edited playlists are not
        // replaced by the seeded ones.
        if (!devices.contains(deviceId))
            registerDevice(deviceId, p);
        answer(deviceRecord(deviceId));
        return;
    }
    if (!devices.contains(deviceId)) {
        answer(QJsonValue(), 404);
        return;
    }
    QJsonObject device = devices.value(deviceId).toObject();
    // The PIN is stored as the text that came in, and an absent one as empty text. Setting
    // parent_synced to "1" is what later device records report back to the player.
    if (endpoint == u"update_pin") {
        device.insert(QStringLiteral("pin"), p.value(QStringLiteral("pin")).toString());
        device.insert(QStringLiteral("parent_synced"), QStringLiteral("1"));
        devices.insert(deviceId, device);
        m_state.insert(QStringLiteral("devices"), devices);
        save();
        answer(QJsonObject{{"status", true}});
    } else if (endpoint == u"add_playlist") {
        bool ok = false;
        const QJsonObject stored = addPlaylist(deviceId, p, ok);
        // addPlaylist() signals two failures through its result: an empty object means a missing
        // name or address (400), a non-empty one means that the playlist to edit does not exist
        // (404).
        if (ok)
            answer(publicPlaylist(stored));
        else
            answer(QJsonValue(), stored.isEmpty() ? 400 : 404);
    } else if (endpoint == u"delete_playlist") {
        const QString id = p.value(QStringLiteral("playlist_id")).toString();
        QJsonArray playlists = device.value(QStringLiteral("playlists")).toArray();
        bool removed = false;
        // Stops at the first match, which also avoids going on with an index that removeAt() has
        // shifted. An unknown id is not an HTTP error: the answer is 200 with "status" false.
        for (qsizetype i = 0; i < playlists.size(); ++i) {
            if (playlists.at(i).toObject().value(QStringLiteral("_id")).toString() == id) {
                playlists.removeAt(i);
                removed = true;
                break;
            }
        }
        device.insert(QStringLiteral("playlists"), playlists);
        devices.insert(deviceId, device);
        m_state.insert(QStringLiteral("devices"), devices);
        save();
        answer(QJsonObject{{"status", removed}});
    } else if (endpoint == u"add_contact_us") {
        QJsonArray messages = device.value(QStringLiteral("messages")).toArray();
        QJsonObject message;
        // Copies a fixed set of keys, so anything else in the payload is left out of the stored
        // message. A key that is absent or not a string is stored as empty text.
        for (const char *key : {"device_type", "name", "email", "phone", "subject", "message"})
            message.insert(QLatin1String(key), p.value(QLatin1String(key)).toString());
        // Comes from the server's clock in UTC, and a "received_at" in the payload has no effect.
        message.insert(QStringLiteral("received_at"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
        messages.append(message);
        device.insert(QStringLiteral("messages"), messages);
        devices.insert(deviceId, device);
        m_state.insert(QStringLiteral("devices"), devices);
        save();
        answer(QJsonObject{{"status", true}});
    } else {
        answer(QJsonValue(), 404);
    }
}

// Builds the first record of a device and saves it. MAC address and key follow from the device id
// alone, so the same id gets the same pair again even after devices.json has been deleted. An
// existing record under this id would be overwritten, so the caller checks first.
QJsonObject DeviceService::registerDevice(const QString &deviceId, const QJsonObject &payload)
{
    // SHA-1 serves here as a stable spread of bytes: 0 to 5 can form the MAC address and 10 to 12
    // form the key.
    const QByteArray digest = QCryptographicHash::hash(deviceId.toUtf8(), QCryptographicHash::Sha1);
    // The MAC address is the device id itself when it looks like one.
    QString mac = QString::fromUtf8(QByteArray::fromBase64(deviceId.toLatin1()));
    static const QRegularExpression macShape(QStringLiteral("^([0-9A-Fa-f]{2}[:-]){5}[0-9A-Fa-f]{2}$"));
    // Decoding Base64 skips characters it does not know, so any id yields some text and only the
    // shape tells whether it is an address. "aa-bb-cc-dd-ee-ff" passes and is stored as
    // "AA:BB:CC:DD:EE:FF"; otherwise six digest bytes are used, where 10 is padded from "a" to
    // "0A".
    if (!macShape.match(mac).hasMatch()) {
        QStringList groups;
        for (int i = 0; i < 6; ++i)
            groups << QString::number(quint8(digest.at(i)), 16).rightJustified(2, u'0').toUpper();
        groups[0] = QStringLiteral("02"); // locally administered
        mac = groups.join(u':');
    }
    // Joins three bytes into a 24-bit number and keeps its last six decimal digits. Bytes 1, 2 and
    // 3 give 65536 + 512 + 3 = 66051, stored as "066051"; the padding keeps the key at six
    // characters.
    const quint32 keyNumber = (quint32(quint8(digest.at(10))) << 16 | quint32(quint8(digest.at(11))) << 8 | quint8(digest.at(12))) % 1000000;
    QJsonObject device{
        {"device_key", QString::number(keyNumber).rightJustified(6, u'0')},
        {"mac_address", mac.toUpper().replace(u'-', u':')},
        {"device_type", payload.value(QStringLiteral("device_type")).toString()},
        {"version", payload.value(QStringLiteral("version")).toString()},
        {"parent_synced", QStringLiteral("0")},
        {"created_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
    };
    QJsonArray playlists;
    const ServerOptions &o = m_context->options;
    // seedM3uOnly wins over seedPlaylists: with it set, only the M3U entry is added, whatever
    // seedPlaylists says. With seedPlaylists alone both entries are added, and with neither the
    // list stays empty.
    if (o.seedPlaylists && !o.seedM3uOnly)
        playlists.append(QJsonObject{{"_id", QStringLiteral("64a000000000000000000001")},
                                     {"name", QStringLiteral("Demo Xtream")},
                                     {"url", kServerPrefix + QStringLiteral("get.php?username=%1&password=%2&type=m3u_plus&output=ts")
                                                                 .arg(o.xtreamUser, o.xtreamPassword)},
                                     {"type", QStringLiteral("xc")},
                                     {"is_protect", false},
                                     {"is_demo", true}});
    if (o.seedPlaylists || o.seedM3uOnly)
        playlists.append(QJsonObject{{"_id", QStringLiteral("64a000000000000000000002")},
                                     {"name", QStringLiteral("Demo M3U")},
                                     {"url", kServerPrefix + QStringLiteral("m3u/demo.m3u")},
                                     {"type", QStringLiteral("general")},
                                     {"is_protect", false},
                                     {"is_demo", true}});
    device.insert(QStringLiteral("playlists"), playlists);
    QJsonObject devices = m_state.value(QStringLiteral("devices")).toObject();
    devices.insert(deviceId, device);
    m_state.insert(QStringLiteral("devices"), devices);
    save();
    return device;
}

// Turns a stored entry into the one clients see. "{SERVER}/m3u/demo.m3u" becomes baseUrl followed
// by "m3u/demo.m3u"; the prefix takes its slash with it, so baseUrl has to end in one. Addresses
// without the prefix, such as those a user added, pass unchanged. The result must not be written
// back to m_state, or the port of this run would be stored.
QJsonObject DeviceService::publicPlaylist(const QJsonObject &stored) const
{
    QJsonObject out = stored;
    QString url = stored.value(QStringLiteral("url")).toString();
    if (url.startsWith(kServerPrefix))
        url = m_context->baseUrl + url.mid(kServerPrefix.size());
    out.insert(QStringLiteral("url"), url);
    return out;
}

// Builds the answer to "auth" from the stored record plus fixed demo content. The PIN and the
// contact messages stay out of it.
QJsonObject DeviceService::deviceRecord(const QString &deviceId) const
{
    const QJsonObject device = m_state.value(QStringLiteral("devices")).toObject().value(deviceId).toObject();
    const QString base = m_context->baseUrl;
    QJsonArray playlists;
    for (const QJsonValue &p : device.value(QStringLiteral("playlists")).toArray())
        playlists.append(publicPlaylist(p.toObject()));
    // The id doubles as the image's file name, so "aurora" leads to images/theme/aurora.jpg under
    // the base URL.
    auto theme = [&base](const char *id, const char *name, const char *colour) {
        return QJsonObject{{"theme_id", QLatin1String(id)},
                           {"name", QLatin1String(name)},
                           {"url", base + QStringLiteral("images/theme/") + QLatin1String(id) + QStringLiteral(".jpg")},
                           {"modal_color", QLatin1String(colour)}};
    };
    // The colours come in four notations, with and without "#" and with six or eight hex digits,
    // so a client has to cope with each of them.
    const QJsonArray themes{theme("aurora", "Aurora", "#548692"), theme("ember", "Ember", "8A3B2E"),
                            theme("midnight", "Midnight", "#FF1B2A4A"), theme("meadow", "Meadow", "FF3E6B3A")};
    auto note = [](const char *id, const char *title, const char *message, QJsonArray types, const char *created) {
        return QJsonObject{{"_id", QLatin1String(id)}, {"title", QLatin1String(title)}, {"message", QLatin1String(message)},
                           {"device_types", types}, {"created_at", QLatin1String(created)}, {"type", QStringLiteral("info")}};
    };
    // One notice names Windows, one Android, and the last has an empty device_types list. All
    // three are sent to every device, so any selection by platform is left to the client.
    const QJsonArray notifications{
        note("n-windows-1", "New on Windows", "Picture-in-picture now remembers its corner.", QJsonArray{"Windows"},
             "2026-11-02T10:00:00.000Z"),
        note("n-android-1", "New on Android TV", "Voice search is here.", QJsonArray{"Android"}, "2026-11-03T10:00:00.000Z"),
        note("n-all-1", "Scheduled maintenance", "The service will be briefly unavailable on Sunday at 03:00 UTC.",
             QJsonArray{}, "2026-11-04T10:00:00.000Z")};
    const QJsonArray contacts{
        QJsonObject{{"type", "WhatsApp"}, {"contact_id", "+15550100200"}},
        QJsonObject{{"type", "telegram"}, {"contact_id", "@tarvik_demo"}},
        QJsonObject{{"type", "email"}, {"contact_id", "support@demo.invalid"}},
        QJsonObject{{"type", "viber"}, {"contact_id", "+15550100300"}},
    };
    return QJsonObject{
        {"device_key", device.value(QStringLiteral("device_key"))},
        {"mac_address", device.value(QStringLiteral("mac_address"))},
        {"current_app_version", m_context->options.appVersion},
        {"contacts", contacts},
        {"logo_url", base + QStringLiteral("images/logo/brand.png")},
        {"user_agent", m_context->options.userAgent},
        {"parent_synced", device.value(QStringLiteral("parent_synced")).toString(QStringLiteral("0"))},
        {"playlists", playlists},
        {"themes", themes},
        {"notifications", notifications},
    };
}

// Adds a playlist when the payload has no playlist_id and otherwise replaces the one with that id.
// Returns the entry as stored, with the server prefix unexpanded, so a caller that sends it out
// has to pass it through publicPlaylist().
QJsonObject DeviceService::addPlaylist(const QString &deviceId, const QJsonObject &payload, bool &ok)
{
    // Set first, so that every early return counts as a failure.
    ok = false;
    const QString name = payload.value(QStringLiteral("playlist_name")).toString().trimmed();
    const QString url = payload.value(QStringLiteral("playlist_url")).toString().trimmed();
    const QString type = payload.value(QStringLiteral("playlist_type")).toString();
    const QString id = payload.value(QStringLiteral("playlist_id")).toString();
    if (name.isEmpty() || url.isEmpty())
        return {};
    QJsonObject devices = m_state.value(QStringLiteral("devices")).toObject();
    QJsonObject device = devices.value(deviceId).toObject();
    QJsonArray playlists = device.value(QStringLiteral("playlists")).toArray();
    // The entry is built from the payload alone and nothing is merged from an older one. Any type
    // other than exactly "xc" is stored as "general", and editing a seeded playlist clears its
    // is_demo mark.
    QJsonObject stored{{"name", name}, {"url", url}, {"type", type == u"xc" ? type : QStringLiteral("general")},
                       {"is_protect", false}, {"is_demo", false}};
    if (id.isEmpty()) {
        stored.insert(QStringLiteral("_id"), newId());
        playlists.append(stored);
    } else {
        qsizetype at = -1;
        for (qsizetype i = 0; i < playlists.size(); ++i) {
            if (playlists.at(i).toObject().value(QStringLiteral("_id")).toString() == id)
                at = i;
        }
        // The content of this object is only a marker. It has to be non-empty, because api() tells
        // 404 from 400 by that.
        if (at < 0)
            return QJsonObject{{"missing", true}};
        // Keeping the id and the position lets clients go on referring to the edited playlist by
        // the id they know.
        stored.insert(QStringLiteral("_id"), id);
        playlists.replace(at, stored);
    }
    device.insert(QStringLiteral("playlists"), playlists);
    devices.insert(deviceId, device);
    m_state.insert(QStringLiteral("devices"), devices);
    save();
    ok = true;
    return stored;
}

// Returns the device id, or an empty string if no record has both values. Case does not matter in
// the MAC address but separators do, since addresses are stored with colons.
QString DeviceService::findDevice(const QString &mac, const QString &key) const
{
    const QJsonObject devices = m_state.value(QStringLiteral("devices")).toObject();
    for (auto it = devices.begin(); it != devices.end(); ++it) {
        const QJsonObject d = it.value().toObject();
        // The test for an empty key is needed because a record without a device_key reads as empty
        // text and would otherwise match a request that leaves the key out.
        if (!key.isEmpty() && d.value(QStringLiteral("device_key")).toString() == key
            && d.value(QStringLiteral("mac_address")).toString().compare(mac, Qt::CaseInsensitive) == 0)
            return it.key();
    }
    return {};
}

// Renders the list for the device named by the query. There is no session, so each form repeats
// MAC address and key as hidden fields and the POST identifies the device again from them.
void DeviceService::playlistsPage(const HttpRequest &request, const Reply &reply)
{
    const QString mac = request.param(QStringLiteral("mac_address"));
    const QString key = request.param(QStringLiteral("device_key"));
    const QString deviceId = findDevice(mac, key);
    QByteArray html = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Tarvik playlists</title>"
                      "<style>body{font-family:sans-serif;background:#10161c;color:#eee;margin:2em}"
                      "table{border-collapse:collapse}td,th{border:1px solid #456;padding:.3em .6em}"
                      "input,select{margin:.2em 0;padding:.3em}</style></head><body>\n";
    if (deviceId.isEmpty()) {
        html += "<h1>Device not found</h1><p>Check the MAC address and device key shown in the player.</p></body></html>\n";
        reply(HttpResponse::text(html, "text/html; charset=utf-8", 404));
        return;
    }
    const QJsonObject device = m_state.value(QStringLiteral("devices")).toObject().value(deviceId).toObject();
    html += "<h1>Playlists of " + htmlEscape(mac) + "</h1>\n<table><tr><th>Name</th><th>Type</th><th>Address</th><th></th></tr>\n";
    for (const QJsonValue &v : device.value(QStringLiteral("playlists")).toArray()) {
        // Shows the expanded address, so a seeded entry appears with the server's current base
        // URL.
        const QJsonObject p = publicPlaylist(v.toObject());
        // Each row has a form of its own whose "delete" field holds the playlist id; a non-empty
        // "delete" is what makes playlistsForm() remove instead of add.
        html += "<tr><td>" + htmlEscape(p.value(QStringLiteral("name")).toString()) + "</td><td>"
            + htmlEscape(p.value(QStringLiteral("type")).toString()) + "</td><td>" + htmlEscape(p.value(QStringLiteral("url")).toString())
            + "</td><td><form method=\"post\" action=\"playlists\">"
              "<input type=\"hidden\" name=\"mac_address\" value=\"" + htmlEscape(mac) + "\">"
              "<input type=\"hidden\" name=\"device_key\" value=\"" + htmlEscape(key) + "\">"
              "<input type=\"hidden\" name=\"delete\" value=\"" + htmlEscape(p.value(QStringLiteral("_id")).toString()) + "\">"
              "<button type=\"submit\">Delete</button></form></td></tr>\n";
    }
    // Has no "delete" field, so its POST takes the adding branch.
    html += "</table>\n<h2>Add a playlist</h2>\n<form method=\"post\" action=\"playlists\">"
            "<input type=\"hidden\" name=\"mac_address\" value=\"" + htmlEscape(mac) + "\">"
            "<input type=\"hidden\" name=\"device_key\" value=\"" + htmlEscape(key) + "\">"
            "<label>Name<br><input name=\"name\" required></label><br>"
            "<label>Type<br><select name=\"type\"><option value=\"xc\">Xtream Codes</option>"
            "<option value=\"general\">M3U address</option></select></label><br>"
            "<label>Address<br><input name=\"url\" size=\"60\" required></label><br>"
            "<button type=\"submit\">Add</button></form>\n</body></html>\n";
    reply(HttpResponse::text(html, "text/html; charset=utf-8"));
}

// Handles both forms of the page and then redirects back to it, so the browser shows the list as
// it is after the change.
void DeviceService::playlistsForm(const HttpRequest &request, const Reply &reply)
{
    // HTML forms send a space as "+", which QUrlQuery leaves alone. The replacement has to come
    // before percent-decoding, because a real plus arrives as %2B: "My+List%2B1" becomes "My
    // List+1".
    QUrlQuery form(QString::fromUtf8(request.body).replace(u'+', u' '));
    auto field = [&form](const char *name) { return form.queryItemValue(QLatin1String(name), QUrl::FullyDecoded); };
    const QString mac = field("mac_address");
    const QString key = field("device_key");
    const QString deviceId = findDevice(mac, key);
    if (deviceId.isEmpty()) {
        reply(HttpResponse::text("Device not found\n", "text/plain; charset=utf-8", 404));
        return;
    }
    if (!field("delete").isEmpty()) {
        QJsonObject devices = m_state.value(QStringLiteral("devices")).toObject();
        QJsonObject device = devices.value(deviceId).toObject();
        QJsonArray playlists = device.value(QStringLiteral("playlists")).toArray();
        for (qsizetype i = 0; i < playlists.size(); ++i) {
            if (playlists.at(i).toObject().value(QStringLiteral("_id")).toString() == field("delete")) {
                playlists.removeAt(i);
                break;
            }
        }
        device.insert(QStringLiteral("playlists"), playlists);
        devices.insert(deviceId, device);
        m_state.insert(QStringLiteral("devices"), devices);
        save();
    } else {
        bool ok = false;
        // The form's names are mapped to those of the API. No playlist_id is passed, so this
        // always appends. With an empty name or address nothing is stored, and the redirect shows
        // the unchanged list.
        addPlaylist(deviceId, QJsonObject{{"playlist_name", field("name")}, {"playlist_url", field("url")},
                                          {"playlist_type", field("type")}},
                    ok);
    }
    QUrlQuery back;
    back.addQueryItem(QStringLiteral("mac_address"), mac);
    back.addQueryItem(QStringLiteral("device_key"), key);
    // 303 makes the browser fetch the target with GET, so reloading the page afterwards does not
    // send the form again.
    HttpResponse r = HttpResponse::text("See other\n", "text/plain; charset=utf-8", 303);
    r.addHeader("Location", "playlists?" + back.toString(QUrl::FullyEncoded).toUtf8());
    reply(std::move(r));
}
