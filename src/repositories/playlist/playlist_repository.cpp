/*
 * Talks to the playlist service and takes the app from start-up to a loaded playlist. load()
 * authenticates, keeps the identity and contacts and hands the record to loadData(), which fills
 * the theme, notification and playlist blocs and starts select(); without a usable answer, stored
 * playlists and themes take the same path. select() opens the playlist's store, tells an Xtream
 * account from a plain list and has the content loaded. Results land in AppValues and in located
 * services. load(), select() and login() hold a weak_ptr to m_alive across their waits and leave
 * once it has expired.
 */
#include "repositories/playlist/playlist_repository.h"

#include "blocs/content/content_bloc.h"
#include "blocs/notification/notification_bloc.h"
#include "blocs/playlist/play_list_bloc.h"
#include "blocs/theme/theme_bloc.h"
#include "blocs/user/user_bloc.h"
#include "models/json_fields.h"
#include "models/theme_model.h"
#include "repositories/data_encode/data_encode_repository.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/app_values.h"
#include "shared/config/service_registry.h"
#include "shared/net/http_client.h"
#include "shared/utils/local_time.h"
#include "shared/utils/pending_work.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QSet>
#include <QUrl>
#include <QUrlQuery>

namespace {

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

QString base64Text(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toBase64());
}

// Gives nothing for empty or malformed text. The root is wrapped in a QJsonValue so that
// loadData() can insert it into a record.
std::optional<QJsonValue> parseJson(const QString &text)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    if (doc.isArray())
        return QJsonValue(doc.array());
    if (doc.isObject())
        return QJsonValue(doc.object());
    return std::nullopt;
}

QString jsonText(const QJsonArray &array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// A missing key reads as undefined and an explicit null as null; both mean that the service sent
// nothing.
bool isAbsent(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull();
}

// Every record of an array, or nothing when one of them does not build.
template <typename Model>
std::optional<QList<std::shared_ptr<Model>>> buildList(const QJsonValue &value)
{
    // An empty array gives an empty list, which is real data to the callers; only the missing
    // result makes loadData() stop.
    if (!value.isArray())
        return std::nullopt;
    QList<std::shared_ptr<Model>> out;
    for (const QJsonValue &item : value.toArray()) {
        if (!item.isObject())
            return std::nullopt;
        auto record = Model::fromJson(item.toObject());
        if (!record)
            return std::nullopt;
        out.append(record);
    }
    return out;
}

HttpOptions serviceOptions()
{
    HttpOptions options;
    options.connectTimeoutMs = 60000;
    options.sendTimeoutMs = 60000;
    options.receiveTimeoutMs = 60000;
    return options;
}

} // namespace

PlaylistRepository::PlaylistRepository()
    : m_http(std::make_unique<HttpClient>(serviceOptions()))
{
}

PlaylistRepository::~PlaylistRepository() = default;

// Sends the payload as compact JSON, encoded by DataEncodeRepository, in a single "data" field.
// The reply is graded: completed means that the HTTP exchange succeeded, ok that the body was also
// a JSON object, and decoded holds what the decoder made of its "data". Callers must test the
// grade they need, since every failure comes back as an ordinary reply. Both parameters are taken
// by value so that they live in the coroutine across its wait.
QCoro::Task<PlaylistRepository::ServiceReply> PlaylistRepository::post(QString path, QJsonObject payload)
{
    ServiceReply reply;
    const QString scrambled = locator<DataEncodeRepository>().customEncode(
        QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact)));
    const QByteArray body =
        QJsonDocument(QJsonObject{{QStringLiteral("data"), scrambled}}).toJson(QJsonDocument::Compact);
    // The path is appended as it stands: some paths start with "/", some do not.
    const QUrl url(AppValues::apiUrl + path);
    if (!url.isValid() || url.scheme().isEmpty())
        co_return reply;
    const HttpResponse response = co_await m_http->postJson(url, body);
    if (!response.ok())
        co_return reply;
    reply.completed = true;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(response.body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        co_return reply;
    reply.ok = true;
    reply.data = doc.object().value(QLatin1String("data"));
    // Data that is not a string is left undecoded, which the callers that need a decoded object
    // treat as a failure.
    if (reply.data.isString())
        reply.decoded = locator<DataEncodeRepository>().customDecode(reply.data.toString());
    co_return reply;
}

QCoro::Task<void> PlaylistRepository::load()
{
    // The weak_ptr lives in the coroutine frame, so after a wait it can be tested without touching
    // members of a repository that may have been destroyed.
    std::weak_ptr<int> alive = m_alive;
    const QJsonObject payload{
        {QStringLiteral("device_id"), base64Text(AppValues::deviceId)},
        {QStringLiteral("device_type"), AppValues::deviceType},
        {QStringLiteral("version"), AppValues::appVersion},
    };
    m_connecting = true;
    const ServiceReply reply = co_await post(QStringLiteral("auth"), payload);
    if (alive.expired())
        co_return;
    m_connecting = false;
    // An HTTP failure, a body of the wrong form and undecodable data all end in the same fallback
    // to the stored playlists.
    if (!reply.ok || isAbsent(reply.data) || !reply.decoded || !reply.decoded->isObject()) {
        co_await loadLocalContents();
        co_return;
    }
    const QJsonObject record = reply.decoded->toObject();
    StorageRepository &storage = locator<StorageRepository>();

    // An empty key or MAC address goes to AppValues but not to the storage, so the last known
    // value is still there for restoreStoredIdentity().
    AppValues::deviceKey = JsonFields::textOr(record, QLatin1String("device_key"), QString());
    if (!AppValues::deviceKey.isEmpty())
        storage.saveCoreData(key(StorageKeys::deviceKey), AppValues::deviceKey);
    AppValues::macAddress = JsonFields::textOr(record, QLatin1String("mac_address"), QString());
    if (!AppValues::macAddress.isEmpty())
        storage.saveCoreData(key(StorageKeys::macAddress), AppValues::macAddress);
    const QJsonValue latest = record.value(QLatin1String("current_app_version"));
    if (!isAbsent(latest))
        AppValues::latestAppVersion = JsonFields::asText(latest);
    const QJsonValue contacts = record.value(QLatin1String("contacts"));
    // toArray() gives an empty array for a missing or wrongly typed value, so the contacts then
    // simply stay as they are.
    applyContacts(contacts.toArray());
    AppValues::logoUrl = JsonFields::textOr(record, QLatin1String("logo_url"), QString());
    AppConstants::USER_AGENT_DEFAULT = JsonFields::textOr(record, QLatin1String("user_agent"), QStringLiteral("Tarvik Player"));
    // Built only now because it reads the MAC address and the device key set above.
    AppValues::playlistsPageUrl =
        playlistsPageUrlFor(AppSettings::webSiteUrl, AppValues::macAddress, AppValues::deviceKey);

    // A missing flag reads as "0". With any text but "1" the lock code is sent before the
    // playlists load, so this request delays them until it ends.
    const QJsonValue synced = record.value(QLatin1String("parent_synced"));
    const QString syncedText = isAbsent(synced) ? QStringLiteral("0") : JsonFields::asText(synced);
    if (syncedText != QLatin1String("1")) {
        // Failure is ignored: the next start tries again.
        co_await updatePin(locator<UtilRepository>().getLockCode());
        if (alive.expired())
            co_return;
    }
    co_await loadData(false, record);
}

void PlaylistRepository::applyContacts(const QJsonArray &contacts)
{
    StorageRepository &storage = locator<StorageRepository>();
    // An entry that is not an object becomes an empty one and is dropped by the check below. Types
    // match in any letter case, unknown ones are ignored, and when a type appears twice the later
    // entry wins.
    for (const QJsonValue &value : contacts) {
        const QJsonObject entry = value.toObject();
        const QString type = JsonFields::textOr(entry, QLatin1String("type"), QString()).toLower();
        const QString contact = JsonFields::textOr(entry, QLatin1String("contact_id"), QString());
        if (type.isEmpty() || contact.isEmpty())
            continue;
        if (type == QLatin1String("whatsapp")) {
            AppValues::supportWhatsapp = QString(contact).remove(QLatin1Char('+'));
            storage.saveCoreData(key(StorageKeys::supportWhatsapp), contact);
        } else if (type == QLatin1String("telegram")) {
            AppValues::supportTelegram = QString(contact).remove(QLatin1Char('@'));
            storage.saveCoreData(key(StorageKeys::supportTelegram), contact);
        } else if (type == QLatin1String("email")) {
            AppValues::supportEmail = contact;
            storage.saveCoreData(key(StorageKeys::supportEmail), contact);
        } else if (type == QLatin1String("viber")) {
            AppValues::supportViber = QString(contact).remove(QLatin1Char('+'));
            storage.saveCoreData(key(StorageKeys::supportViber), contact);
        }
    }
}

void PlaylistRepository::restoreStoredIdentity()
{
    const StorageRepository &storage = locator<StorageRepository>();
    // These two are taken over even when nothing is stored, unlike the contacts below. The page
    // address is built last because it reads both.
    AppValues::deviceKey = storage.getCoreData(key(StorageKeys::deviceKey));
    AppValues::macAddress = storage.getCoreData(key(StorageKeys::macAddress));
    // A contact the service never sent keeps the configured one instead of going blank.
    const auto restore = [&storage](QString &value, const char *name) {
        const QString stored = storage.getCoreData(key(name));
        if (!stored.isEmpty())
            value = stored;
    };
    restore(AppValues::supportTelegram, StorageKeys::supportTelegram);
    restore(AppValues::supportWhatsapp, StorageKeys::supportWhatsapp);
    restore(AppValues::supportEmail, StorageKeys::supportEmail);
    restore(AppValues::supportViber, StorageKeys::supportViber);
    AppValues::playlistsPageUrl =
        playlistsPageUrlFor(AppSettings::webSiteUrl, AppValues::macAddress, AppValues::deviceKey);
}

QCoro::Task<void> PlaylistRepository::loadLocalContents()
{
    // An empty list is stored as "[]", which is not empty text, so it counts as stored playlists
    // and ends the connection attempts too.
    if (!locator<StorageRepository>().getCoreData(key(StorageKeys::playlists)).isEmpty()) {
        restoreStoredIdentity();
        co_await loadData(true, QJsonObject());
        co_return;
    }
    // load() and this method call each other until the attempts are used up. If
    // kConnectionAttempts were 3, the failures at counts 0 and 1 would call load() again and the
    // one at 2 would show the alert. The count goes back to 0 first, so that a retry from the
    // alert has the full number of attempts.
    if (m_retryCount == kConnectionAttempts - 1) {
        m_retryCount = 0;
        std::weak_ptr<int> alive = m_alive;
        // The alert can outlive this repository, so its callback tests the weak_ptr before it uses
        // the captured this.
        showNoConnectAlert([this, alive] {
            if (!alive.expired())
                load(); // runs on by itself
        });
        co_return;
    }
    ++m_retryCount;
    co_await load();
}

void PlaylistRepository::showNoConnectAlert(std::function<void()> retry)
{
    // Without a UI delegate nothing is shown and the retry is dropped.
    if (UiDelegate *ui = locator<UtilRepository>().ui())
        ui->showNoConnection(std::move(retry));
}

// Splits the announced notifications by what was read. An empty list of target types means every
// device. With "1" and "2" read and 2 and 3 announced to all devices, visible holds 3 and readIds
// holds only "2": ids no longer announced are dropped, so the stored list cannot grow without end.
PlaylistRepository::NotificationSelection PlaylistRepository::selectNotifications(
    const NotificationModelList &announced, const QStringList &readIds, const QString &deviceType)
{
    NotificationSelection out;
    QSet<QString> announcedIds;
    for (const auto &notification : announced) {
        if (!notification)
            continue;
        // Noted before the device test, so the read mark of a notification aimed at another device
        // type is kept as well.
        announcedIds.insert(notification->id);
        const bool forThisDevice =
            notification->targetDeviceTypes.isEmpty() || notification->targetDeviceTypes.contains(deviceType);
        if (forThisDevice && !readIds.contains(notification->id))
            out.visible.append(notification);
    }
    for (const QString &id : readIds) {
        if (!id.isEmpty() && announcedIds.contains(id))
            out.readIds.append(id);
    }
    return out;
}

QCoro::Task<void> PlaylistRepository::loadData(bool fromLocal, QJsonObject record)
{
    std::weak_ptr<int> alive = m_alive;
    StorageRepository &storage = locator<StorageRepository>();
    // Stored data is put into the same shape as the service's record, so both sources share the
    // code below. Only playlists and themes are rebuilt here; the notification block is therefore
    // skipped for a local load.
    if (fromLocal) {
        record = QJsonObject();
        const QString playlists = storage.getCoreData(key(StorageKeys::playlists));
        if (!playlists.isEmpty()) {
            const auto value = parseJson(playlists);
            // Unreadable text ends the load before any bloc has been changed.
            if (!value)
                co_return;
            record.insert(QStringLiteral("playlists"), *value);
        }
        const QString themes = storage.getCoreData(key(StorageKeys::themeData));
        if (!themes.isEmpty()) {
            const auto value = parseJson(themes);
            if (!value)
                co_return;
            record.insert(QStringLiteral("themes"), *value);
        }
    }

    const QJsonValue themesValue = record.value(QLatin1String("themes"));
    // In this and the next two blocks an absent value skips just the block, while a faulty one
    // ends the whole load. The order matters for that reason: a theme that does not build keeps
    // notifications and playlists from being reached, whereas faulty playlists leave the themes
    // and notifications applied.
    if (!isAbsent(themesValue)) {
        const auto themes = buildList<ThemeModel>(themesValue);
        if (!themes)
            co_return;
        locator<ThemeBloc>().loadThemes(*themes);
        // The array is stored as it arrived, not rebuilt from the models, so a later local load
        // can pass it through the same buildList().
        storage.saveCoreData(key(StorageKeys::themeData), jsonText(themesValue.toArray()));
    }

    const QJsonValue notificationsValue = record.value(QLatin1String("notifications"));
    if (!isAbsent(notificationsValue)) {
        const auto notifications = buildList<NotificationModel>(notificationsValue);
        if (!notifications)
            co_return;
        // Without SkipEmptyParts, empty stored text would split into one empty id.
        const QStringList read =
            storage.getCoreData(key(StorageKeys::readNotifications)).split(QLatin1Char(','), Qt::SkipEmptyParts);
        const NotificationSelection selection = selectNotifications(*notifications, read, AppValues::deviceType);
        storage.saveCoreData(key(StorageKeys::readNotifications), selection.readIds.join(QLatin1Char(',')));
        locator<NotificationBloc>().updateNotifications(selection.visible);
    }

    const QJsonValue playlistsValue = record.value(QLatin1String("playlists"));
    if (!isAbsent(playlistsValue)) {
        const auto playlists = buildList<PlayListModel>(playlistsValue);
        if (!playlists)
            co_return;
        storage.saveCoreData(key(StorageKeys::playlists), jsonText(playlistsValue.toArray()));
        locator<PlayListBloc>().updatePlayLists(*playlists);
        co_await waitMs(50);
        if (alive.expired())
            co_return;
        // The empty id makes select() look for the most recent playlist itself.
        select(QString(), true); // runs on without being awaited
    }
}

QCoro::Task<bool> PlaylistRepository::updatePin(const QString &pin)
{
    const QJsonObject payload{
        {QStringLiteral("device_id"), base64Text(AppValues::deviceId)},
        {QStringLiteral("pin"), pin},
    };
    // The payload already holds a copy of the pin, so the referenced string is not needed after
    // this wait.
    const ServiceReply reply = co_await post(QStringLiteral("/update_pin"), payload);
    co_return reply.completed; // the answer's body is not read
}

// Adds a playlist when playlistId is empty and edits one otherwise. The list changes only after
// the service has answered with a record that builds, and that record goes in rather than the
// arguments, so the entry carries the id the service gave it. playlistId is a reference that is
// read again after the wait: the caller must keep the string alive until the task ends.
QCoro::Task<bool> PlaylistRepository::editPlaylist(const QString &playlistId, const QString &name,
                                                   const QString &url, const QString &type)
{
    std::weak_ptr<int> alive = m_alive;
    const QJsonObject payload{
        {QStringLiteral("device_id"), base64Text(AppValues::deviceId)},
        {QStringLiteral("playlist_id"), playlistId},
        {QStringLiteral("playlist_name"), name},
        {QStringLiteral("playlist_url"), url},
        {QStringLiteral("playlist_type"), type},
    };
    const ServiceReply reply = co_await post(QStringLiteral("/add_playlist"), payload);
    if (alive.expired() || !reply.ok || !reply.decoded || !reply.decoded->isObject())
        co_return false;
    const PlayListModelPtr saved = PlayListModel::fromJson(reply.decoded->toObject());
    if (!saved)
        co_return false;

    PlayListBloc &bloc = locator<PlayListBloc>();
    // The list is read after the request, so changes made to it in the meantime are kept.
    PlayListModelList list = bloc.state().playlists.value_or(PlayListModelList());
    bool replaced = false;
    if (!playlistId.isEmpty()) {
        for (auto &entry : list) {
            if (entry && entry->id == playlistId) {
                entry = saved;
                replaced = true;
                break;
            }
        }
    }
    // An edited playlist this device no longer lists is kept rather than lost.
    if (!replaced)
        list.append(saved);
    bloc.updatePlayLists(list);
    // The size is 1 only if the list was empty before, so a first playlist becomes the selected
    // one at once. The list is published first so that the selected id can be found in it.
    if (playlistId.isEmpty() && list.size() == 1)
        bloc.selectPlayList(saved->id, false);
    co_return true;
}

// As in editPlaylist(), playlistId is read after the wait and must stay alive until the task ends.
// Nothing changes locally unless the service confirms.
QCoro::Task<bool> PlaylistRepository::deletePlaylist(const QString &playlistId)
{
    std::weak_ptr<int> alive = m_alive;
    const QJsonObject payload{
        {QStringLiteral("device_id"), base64Text(AppValues::deviceId)},
        {QStringLiteral("playlist_id"), playlistId},
    };
    const ServiceReply reply = co_await post(QStringLiteral("/delete_playlist"), payload);
    if (alive.expired() || !reply.ok || isAbsent(reply.data) || !reply.decoded || !reply.decoded->isObject())
        co_return false;
    // The comparison is strict: a status of 1 or "true" does not count as confirmation.
    if (reply.decoded->toObject().value(QLatin1String("status")) != QJsonValue(true))
        co_return false;

    PlayListBloc &bloc = locator<PlayListBloc>();
    PlayListModelList list = bloc.state().playlists.value_or(PlayListModelList());
    qsizetype index = -1;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list[i] && list[i]->id == playlistId) {
            index = i;
            break;
        }
    }
    // The selection moves before the entry is removed, because index refers to the full list. With
    // ids 10, 20 and 30, deleting 20 selects 10 and deleting 10 selects 20. Deleting the only
    // entry leaves nothing to select, so the content is cleared instead.
    if (bloc.state().selectedPlaylistId == playlistId) {
        if (list.size() < 2) {
            locator<ContentBloc>().clear();
        } else if (index >= 0) {
            const PlayListModelPtr neighbour = index == 0 ? list[1] : list[index - 1];
            bloc.selectPlayList(neighbour->id, false);
        }
    }
    if (index >= 0)
        list.removeAt(index);
    bloc.updatePlayLists(list);
    co_return true;
}

// Returns null while no playlists are loaded or none is selected, and also when the selected id is
// no longer in the list, so callers must test the result.
PlayListModelPtr PlaylistRepository::getCurrentPlaylst() const
{
    const PlayListState &state = locator<PlayListBloc>().state();
    if (!state.playlists || !state.selectedPlaylistId)
        return nullptr;
    for (const auto &playlist : *state.playlists) {
        if (playlist && playlist->id == *state.selectedPlaylistId)
            return playlist;
    }
    return nullptr;
}

QCoro::Task<void> PlaylistRepository::select(const QString &playlistId, bool navigate)
{
    std::weak_ptr<int> alive = m_alive;
    const PlayListModelList list = locator<PlayListBloc>().state().playlists.value_or(PlayListModelList());
    // The first entry is the last resort below, so it has to exist.
    if (list.isEmpty() || !list.first())
        co_return;
    StorageRepository &storage = locator<StorageRepository>();

    // Copied before the first wait because playlistId is a reference and loadData() passes a
    // temporary without awaiting the task. Code after a co_await must use the copy or the playlist
    // found with it.
    QString id = playlistId;
    if (id.isEmpty())
        id = storage.getCoreData(key(StorageKeys::recentPlaylistId));
    if (id.isEmpty())
        id = list.first()->id;
    // Stays the choice when the id matches nothing, for instance when the remembered playlist has
    // since been deleted.
    PlayListModelPtr playlist = list.first();
    for (const auto &candidate : list) {
        if (candidate && candidate->id == id) {
            playlist = candidate;
            break;
        }
    }

    storage.saveCoreData(key(StorageKeys::recentPlaylistId), playlist->id);
    co_await storage.initDataStroage(playlist->id);
    // Without its own store the playlist's lists and marks would have nowhere to go.
    if (alive.expired() || !storage.isDataOpen())
        co_return;
    if (navigate)
        locator<PlayListBloc>().selectPlayList(playlist->id, true);

    // A stored user agent wins over the default, which load() takes from the service's record.
    const QString userAgent = locator<StorageRepository>().getStringData(key(StorageKeys::userAgent));
    AppConstants::USER_AGENT = userAgent.isEmpty() ? AppConstants::USER_AGENT_DEFAULT : userAgent;

    // The login decides the mode, not the look of the address: an address with credentials whose
    // login fails is loaded as a plain list.
    const bool xtream = co_await checkIsXtreme(playlist->url);
    if (alive.expired())
        co_return;
    AppValues::m3uMode = !xtream;
    // A named value: GCC 12 destroys temporaries of a conditional inside co_await twice.
    const QString m3uUrl = xtream ? QString() : withScheme(playlist->url);
    co_await locator<ContentBloc>().loadContents(m3uUrl);

    if (navigate) {
        co_await waitMs(2000);
        if (alive.expired())
            co_return;
        if (UiDelegate *ui = locator<UtilRepository>().ui())
            ui->replaceWithHome();
    }
}

// Recognises two shapes of account address: a query with username= and password=, and a path such
// as /playlist/user1/pass1/m3u, where the text before /playlist/ is the host, user1 the username
// and pass1 the password. Nothing is returned when a shape matches but its host or password piece
// is missing. Any other address comes back whole as the host with empty credentials, and
// checkIsXtreme() still tries a login with it.
std::optional<PlaylistRepository::XtreamAccount> PlaylistRepository::deriveXtreamAccount(const QString &address)
{
    XtreamAccount account;
    const QString url = withScheme(address);
    if (url.contains(QLatin1String("username=")) && url.contains(QLatin1String("password="))) {
        const QUrl uri(url);
        if (!uri.isValid() || uri.scheme().isEmpty() || uri.host().isEmpty())
            return std::nullopt;
        account.host = uri.scheme() + QStringLiteral("://") + uri.host();
        // port() is -1 when the address names none; the host then stays without one.
        if (uri.port() != -1)
            account.host += QLatin1Char(':') + QString::number(uri.port());
        // Each name once, with its first value, in order of first appearance.
        QStringList seen;
        const auto items = QUrlQuery(uri).queryItems(QUrl::FullyDecoded);
        for (const auto &[name, value] : items) {
            if (seen.contains(name))
                continue;
            // Noted before the test for an empty value, so in "password=&password=x" the empty
            // first value counts and the password stays empty.
            seen.append(name);
            if (value.isEmpty())
                continue;
            const QString lowered = name.toLower();
            if (lowered == QLatin1String("username"))
                account.username = value;
            else if (lowered == QLatin1String("password"))
                account.password = value;
        }
        return account;
    }
    if (url.contains(QLatin1String("/playlist/"))) {
        const QStringList pieces = url.split(QStringLiteral("/playlist/"));
        if (pieces.size() < 2)
            return account;
        const QStringList credentials = pieces[1].split(QLatin1Char('/'));
        if (credentials.size() < 2)
            return std::nullopt;
        account.host = pieces[0];
        account.username = credentials[0];
        account.password = credentials[1];
        return account;
    }
    account.host = url;
    return account;
}

QString PlaylistRepository::withScheme(const QString &address)
{
    // Users copy addresses from the service's web site without "http://"; "host:port/..." would
    // otherwise read as a scheme named after the host.
    const QString trimmed = address.trimmed();
    return trimmed.contains(QLatin1String("://")) ? trimmed : QStringLiteral("http://") + trimmed;
}

// For the password a&b, for example, the request ends in password=a%26b.
QString PlaylistRepository::xtreamApiUrlFor(const XtreamAccount &account)
{
    // Credentials are encoded so that "&" or "#" in a password cannot change the request.
    return account.host + QStringLiteral("/player_api.php?username=")
        + QString::fromLatin1(QUrl::toPercentEncoding(account.username)) + QStringLiteral("&password=")
        + QString::fromLatin1(QUrl::toPercentEncoding(account.password));
}

QCoro::Task<bool> PlaylistRepository::checkIsXtreme(const QString &url)
{
    const auto account = deriveXtreamAccount(url);
    if (!account) {
        // Never keep another playlist's account: its content would be shown and cached here.
        AppValues::xtreamHost.clear();
        AppValues::xtreamUsername.clear();
        AppValues::xtreamPassword.clear();
        AppValues::xtreamApiUrl.clear();
        co_return false;
    }
    // login() reads its address from AppValues, so the account has to be written first. It stays
    // there when the login fails.
    AppValues::xtreamHost = account->host;
    AppValues::xtreamUsername = account->username;
    AppValues::xtreamPassword = account->password;
    AppValues::xtreamApiUrl = xtreamApiUrlFor(*account);
    co_return co_await login();
}

// Gives the seconds to add to a server clock text, parsed by LocalTime, to reach its epoch time.
// If time_now parses to 1007200 and timestamp_now is 1000000, the result is -7200. The stamp is
// read through its text form, so a number sent as a string works too; a missing or unreadable
// value gives nothing, and login() then fails.
std::optional<qint64> PlaylistRepository::serverTimeOffset(const QJsonObject &serverInfo)
{
    const QJsonValue timeNow = serverInfo.value(QLatin1String("time_now"));
    if (!timeNow.isString())
        return std::nullopt;
    const auto local = LocalTime::parseSecs(timeNow.toString());
    if (!local)
        return std::nullopt;
    bool ok = false;
    const qint64 stamp = JsonFields::asText(serverInfo.value(QLatin1String("timestamp_now"))).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return stamp - *local;
}

QCoro::Task<bool> PlaylistRepository::login()
{
    std::weak_ptr<int> alive = m_alive;
    const QUrl url(AppValues::xtreamApiUrl);
    // withScheme() keeps a scheme the address already has, so another one, such as ftp, can get
    // this far and is turned down before the request.
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        co_return false;
    const HttpResponse response = co_await m_http->get(url);
    if (alive.expired() || !response.ok())
        co_return false;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(response.body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        co_return false;
    const QJsonObject body = doc.object();
    const QJsonValue userInfo = body.value(QLatin1String("user_info"));
    const QJsonValue serverInfo = body.value(QLatin1String("server_info"));
    // Both objects are required: a JSON answer without them does not come from a usable account,
    // and the caller falls back to a plain list.
    if (isAbsent(userInfo) || isAbsent(serverInfo) || !userInfo.isObject() || !serverInfo.isObject())
        co_return false;
    const auto offset = serverTimeOffset(serverInfo.toObject());
    if (!offset)
        co_return false;
    AppValues::serverTimeOffset = *offset;
    const QJsonValue expiry = userInfo.toObject().value(QLatin1String("exp_date"));
    if (!expiry.isString())
        co_return false;
    locator<UserBloc>().updateExpired(expiry.toString());
    co_return true;
}

// Returns an empty string when the site address is malformed, has no host or is neither http nor
// https, so users of the result must expect that. The site may be given with or without a final
// slash. In the values a MAC address keeps its colons, while a character such as "&" is encoded
// and cannot start another parameter.
QString PlaylistRepository::playlistsPageUrlFor(const QString &webSiteUrl, const QString &macAddress,
                                                const QString &deviceKey)
{
    // StrictMode rejects a malformed address, where the default mode would try to correct it.
    const QUrl base(webSiteUrl, QUrl::StrictMode);
    if (!base.isValid() || (base.scheme() != QLatin1String("http") && base.scheme() != QLatin1String("https"))
        || base.host().isEmpty())
        return QString();
    QString prefix = webSiteUrl;
    if (!prefix.endsWith(QLatin1Char('/')))
        prefix += QLatin1Char('/');
    // ":" stays readable in the address shown beside the QR code; it is harmless in a query.
    const auto encode = [](const QString &value) { return QString::fromLatin1(QUrl::toPercentEncoding(value, ":")); };
    return prefix + QStringLiteral("playlists?mac_address=") + encode(macAddress) + QStringLiteral("&device_key=")
        + encode(deviceKey);
}
