/*
 * Drives PlaylistRepository against the fake device service and provider: start-up, activation,
 * deletion, editing, PIN update and Xtream login, together with its static helpers for
 * notifications and addresses. A case puts service answers or stored values in place, awaits a
 * repository call and reads the outcome from the blocs, the core storage, AppValues and the
 * recorded user interface. Content loading and the move to home can finish after the awaited call,
 * so those are polled with waitUntil. Repositories, blocs and AppValues are global, which is why
 * the cases that touch them start from a new DeviceTestEnv.
 */
#include "device_test_env.h"
#include "scoped_time_zone.h"
#include "fake_device_service.h"

#include <QJsonArray>
#include <QTimeZone>

#include <QDir>
#include <gtest/gtest.h>

#include <ctime>

namespace {

// Keeps the order of the list, so the comparisons below check order as well as membership.
QStringList ids(const PlayListModelList &list)
{
    QStringList out;
    for (const auto &playlist : list)
        out.append(playlist->id);
    return out;
}

QStringList ids(const NotificationModelList &list)
{
    QStringList out;
    for (const auto &notification : list)
        out.append(notification->id);
    return out;
}

// An empty type list addresses every kind of device, as the selection test further down relies on.
NotificationModelPtr notification(const QString &id, const QStringList &types)
{
    auto n = std::make_shared<NotificationModel>();
    n->id = id;
    n->targetDeviceTypes = types;
    return n;
}

class PlaylistRepositoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The port differs from server to server, so the address has to be set again for each
        // case; DeviceTestEnv leaves it alone.
        AppValues::apiUrl = service.apiUrl();
        // The closing slash matters: the page address expected later must still have a single
        // slash before "playlists".
        AppSettings::webSiteUrl = QStringLiteral("https://tarvik.example/");
    }

    PlaylistRepository &repository() { return locator<PlaylistRepository>(); }
    const PlayListState &playlists() { return locator<PlayListBloc>().state(); }
    const ContentState &content() { return locator<ContentBloc>().state(); }

    // Built before the service and destroyed after it, so the registry is filled by the time
    // SetUp() runs.
    DeviceTestEnv env;
    FakeDeviceService service;
};

TEST_F(PlaylistRepositoryTest, FirstStartWithServiceUpActivatesRecentPlaylistAndGoesHomeAfterTwoSeconds)
{
    // p2 is the second playlist of the record, so falling back to the first one would give p1 and
    // be noticed.
    env.storage().saveCoreData(QStringLiteral("recent-playlist-id"), QStringLiteral("p2"));
    // n3 is in the record's notifications and "gone" is not, which lets the check below see that
    // just the latter is dropped.
    env.storage().saveCoreData(QStringLiteral("read-notifications"), QStringLiteral("n3,gone"));
    // Each part of the record serves a check below. parent_synced "0" makes the PIN go out, the
    // WhatsApp type is in mixed case, and the viber contact has an empty id. p1 points to a list
    // the fake service does not have, so the content can only come from p2.
    service.record = QJsonObject{
        {QStringLiteral("device_key"), QStringLiteral("KEY1")},
        {QStringLiteral("mac_address"), QStringLiteral("00:1A:2B:3C:4D:5E")},
        {QStringLiteral("current_app_version"), QStringLiteral("1.2.0")},
        {QStringLiteral("user_agent"), QStringLiteral("Agent/2")},
        {QStringLiteral("parent_synced"), QStringLiteral("0")},
        {QStringLiteral("contacts"),
         QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("WhatsApp")},
                                {QStringLiteral("contact_id"), QStringLiteral("+15550001")}},
                    QJsonObject{{QStringLiteral("type"), QStringLiteral("telegram")},
                                {QStringLiteral("contact_id"), QStringLiteral("@tarvik")}},
                    QJsonObject{{QStringLiteral("type"), QStringLiteral("viber")},
                                {QStringLiteral("contact_id"), QString()}}}},
        {QStringLiteral("playlists"),
         QJsonArray{playlistJson(QStringLiteral("p1"), service.base() + QStringLiteral("/other.m3u")),
                    playlistJson(QStringLiteral("p2"), service.m3uUrl())}},
        {QStringLiteral("themes"),
         QJsonArray{QJsonObject{{QStringLiteral("theme_id"), QStringLiteral("t1")},
                                {QStringLiteral("url"), QStringLiteral("https://img.example/t1.png")}}}},
        {QStringLiteral("notifications"),
         QJsonArray{QJsonObject{{QStringLiteral("_id"), QStringLiteral("n1")},
                                {QStringLiteral("device_types"), QJsonArray{QStringLiteral("Windows")}}},
                    QJsonObject{{QStringLiteral("_id"), QStringLiteral("n2")},
                                {QStringLiteral("device_types"), QJsonArray{QStringLiteral("Android")}}},
                    QJsonObject{{QStringLiteral("_id"), QStringLiteral("n3")}},
                    QJsonObject{{QStringLiteral("_id"), QStringLiteral("n4")}}}},
    };
    // DeviceTestEnv does not reset this global, so it is emptied here; otherwise a value from an
    // earlier test could remain and fail the check for an empty contact.
    AppValues::supportViber.clear();

    // Started before load(), so the measured time covers the whole start-up.
    env.ui.sinceStart.start();
    testsupport::await(repository().load());
    ASSERT_TRUE(waitUntil([&] { return env.ui.homeCount == 1; }));
    // Just a lower bound, because a slow machine may take longer but must not go home sooner.
    EXPECT_GE(env.ui.homeAfterMs, 2000);

    // identity, contacts and settings from the record
    EXPECT_EQ(AppValues::deviceKey, QStringLiteral("KEY1"));
    EXPECT_EQ(env.core("device-key"), QStringLiteral("KEY1"));
    EXPECT_EQ(AppValues::latestAppVersion, QStringLiteral("1.2.0"));
    // The value in use loses its leading "+" while the stored one keeps it; the telegram name
    // loses its "@" in the same way.
    EXPECT_EQ(AppValues::supportWhatsapp, QStringLiteral("15550001"));
    EXPECT_EQ(env.core("support-whatsapp"), QStringLiteral("+15550001"));
    EXPECT_EQ(AppValues::supportTelegram, QStringLiteral("tarvik"));
    EXPECT_TRUE(AppValues::supportViber.isEmpty());
    // The record's agent replaces the default set by DeviceTestEnv. It also becomes the current
    // one, since p2 has no agent of its own stored.
    EXPECT_EQ(AppConstants::USER_AGENT_DEFAULT, QStringLiteral("Agent/2"));
    EXPECT_EQ(AppConstants::USER_AGENT, QStringLiteral("Agent/2"));
    // Joins the website address with the address and key from the record; the colons stay as they
    // are.
    EXPECT_EQ(AppValues::playlistsPageUrl,
              QStringLiteral("https://tarvik.example/playlists?mac_address=00:1A:2B:3C:4D:5E&device_key=KEY1"));

    // the PIN went out once, under the doubled slash the path produces
    EXPECT_TRUE(service.paths().contains(QStringLiteral("/api/auth")));
    EXPECT_TRUE(service.paths().contains(QStringLiteral("/api//update_pin")));
    const QJsonObject pin = service.lastPayload(QStringLiteral("update_pin"));
    EXPECT_EQ(pin.value(QLatin1String("pin")).toString(), QStringLiteral("7391"));
    EXPECT_EQ(pin.value(QLatin1String("device_id")).toString(), QStringLiteral("MDA6MUE6MkI6M0M6NEQ6NUU="));

    // holders filled; notifications filtered and the read list pruned
    ASSERT_TRUE(playlists().playlists.has_value());
    EXPECT_EQ(ids(*playlists().playlists), (QStringList{QStringLiteral("p1"), QStringLiteral("p2")}));
    EXPECT_EQ(playlists().selectedPlaylistId, QStringLiteral("p2"));
    EXPECT_EQ(env.core("recent-playlist-id"), QStringLiteral("p2"));
    // Of the four announced, n2 is for Android and n3 has been read, which leaves n1 and n4.
    ASSERT_TRUE(locator<NotificationBloc>().state().notifications.has_value());
    EXPECT_EQ(ids(*locator<NotificationBloc>().state().notifications),
              (QStringList{QStringLiteral("n1"), QStringLiteral("n4")}));
    EXPECT_EQ(env.core("read-notifications"), QStringLiteral("n3"));
    // The theme holder may reach LOADED after home was requested, so its state is polled before
    // the id is read.
    ASSERT_TRUE(waitUntil([&] { return locator<ThemeBloc>().state().status == ThemeProcessStatus::LOADED; }));
    EXPECT_EQ(locator<ThemeBloc>().state().currentThemeId, QStringLiteral("t1"));
    EXPECT_FALSE(env.core("playlists").isEmpty());
    EXPECT_FALSE(env.core("theme-data").isEmpty());

    // the login at the plain address failed, so the playlist was read as M3U
    EXPECT_EQ(service.count(QStringLiteral("/list.m3u/player_api.php")), 1);
    EXPECT_TRUE(AppValues::m3uMode);
    ASSERT_TRUE(waitUntil([&] { return content().status == ContentProcessStatus::LOADED; }));
    EXPECT_EQ(content().channels.size(), 1);
    EXPECT_EQ(content().movies.size(), 1);
    EXPECT_EQ(content().series.size(), 1);
}

// A plain TEST, because each round of the loop needs an environment and a service of its own; the
// fixture would share one between both.
TEST(PlaylistRepositoryOffline, ServiceDownOrNullDataStartsOfflineFromStoredRecord)
{
    // Two ways to get no record, a 503 answer and a 200 answer with null data, must lead to the
    // same offline start.
    for (const bool nullData : {false, true}) {
        SCOPED_TRACE(nullData ? "null data" : "service down");
        DeviceTestEnv env;
        FakeDeviceService service;
        AppValues::apiUrl = service.apiUrl();
        service.authStatus = nullData ? 200 : 503;
        service.nullData = nullData;
        const QJsonArray lists{playlistJson(QStringLiteral("p1"), service.m3uUrl())};
        // The stored list is what permits the offline start. With nothing stored, as in the test
        // after this one, the same 503 leads to three attempts and the no-connection view.
        env.storage().saveCoreData(QStringLiteral("playlists"), QString::fromUtf8(QJsonDocument(lists).toJson()));
        env.storage().saveCoreData(QStringLiteral("device-key"), QStringLiteral("KEY-STORED"));
        env.storage().saveCoreData(QStringLiteral("support-whatsapp"), QStringLiteral("+15550001"));
        // Nothing is stored for telegram, so a load that overwrote the value with an empty one
        // would show up below.
        AppValues::supportTelegram = QStringLiteral("configured");

        testsupport::await(locator<PlaylistRepository>().load());
        ASSERT_TRUE(waitUntil([&] { return env.ui.homeCount == 1; }));

        // One request is enough here: the repository does not try again when it can start from
        // stored data.
        EXPECT_EQ(service.count(QStringLiteral("/api/auth")), 1);
        EXPECT_EQ(service.count(QStringLiteral("update_pin")), 0);
        EXPECT_EQ(AppValues::deviceKey, QStringLiteral("KEY-STORED"));
        EXPECT_EQ(AppValues::supportWhatsapp, QStringLiteral("+15550001")); // stored form, unstripped
        EXPECT_EQ(AppValues::supportTelegram, QStringLiteral("configured")); // never sent: configuration stays
        // The holder stays without a value, which is different from an empty list of
        // notifications.
        EXPECT_FALSE(locator<NotificationBloc>().state().notifications.has_value());
        // No recent id is stored in this case, so the first playlist of the list is taken.
        EXPECT_EQ(locator<PlayListBloc>().state().selectedPlaylistId, QStringLiteral("p1"));
        EXPECT_EQ(locator<PlaylistRepository>().retryCount(), 0);
        ASSERT_TRUE(waitUntil([&] { return locator<ContentBloc>().state().status == ContentProcessStatus::LOADED; }));
    }
}

// Nothing is stored here, so there is no offline start to fall back on. The first round makes
// three requests and then shows the view once.
TEST_F(PlaylistRepositoryTest, NeverConnectedTriesThreeTimesThenAsksForTheNoConnectionView)
{
    service.authStatus = 503;
    testsupport::await(repository().load());
    EXPECT_EQ(service.count(QStringLiteral("/api/auth")), 3);
    EXPECT_EQ(env.ui.noConnectionCount, 1);
    // Back at 0, so a retry from the view gets three attempts again: 3 requests after the first
    // round, 6 after the second.
    EXPECT_EQ(repository().retryCount(), 0);
    EXPECT_FALSE(playlists().playlists.has_value());

    ASSERT_TRUE(env.ui.lastRetry);
    // The callback returns nothing that could be awaited, so the end of the round is seen from the
    // second call of the view.
    env.ui.lastRetry();
    ASSERT_TRUE(waitUntil([&] { return env.ui.noConnectionCount == 2; }));
    EXPECT_EQ(service.count(QStringLiteral("/api/auth")), 6);

    // a later success from the dialog goes on normally
    service.authStatus = 200;
    // parent_synced "1" marks the PIN as already known to the service, so the count of update_pin
    // requests stays at 0 below.
    service.record = QJsonObject{{QStringLiteral("parent_synced"), QStringLiteral("1")},
                                 {QStringLiteral("playlists"), QJsonArray{playlistJson(QStringLiteral("p1"), service.m3uUrl())}}};
    env.ui.lastRetry();
    ASSERT_TRUE(waitUntil([&] { return env.ui.homeCount == 1; }));
    EXPECT_EQ(service.count(QStringLiteral("update_pin")), 0);
    // Still 2, so the successful round did not ask for the view again.
    EXPECT_EQ(env.ui.noConnectionCount, 2);
}

TEST_F(PlaylistRepositoryTest, MalformedRecordPartsStopTheDistributionSilently)
{
    // a theme without its required address: nothing after it is distributed
    const QJsonObject record{
        {QStringLiteral("themes"), QJsonArray{QJsonObject{{QStringLiteral("theme_id"), QStringLiteral("t1")}}}},
        {QStringLiteral("playlists"), QJsonArray{playlistJson(QStringLiteral("p1"), service.m3uUrl())}},
    };
    // The first argument is false for a record from the service and true for the offline start
    // further down. The playlist in this record is valid; it is missing afterwards because
    // distribution ended at the theme before it.
    testsupport::await(repository().loadData(false, record));
    EXPECT_FALSE(playlists().playlists.has_value());
    // The stored copy is untouched as well, so a broken record does not replace what an offline
    // start would use.
    EXPECT_TRUE(env.core("playlists").isEmpty());
    EXPECT_EQ(locator<ThemeBloc>().state().status, ThemeProcessStatus::INIT);

    // stored playlists that no longer parse leave the offline start with nothing to activate
    env.storage().saveCoreData(QStringLiteral("playlists"), QStringLiteral("[{\"_id\": 1"));
    // The stored text ends in the middle of an object and cannot be parsed. The call still
    // finishes normally, with no list in the holder and no move to home.
    testsupport::await(repository().loadData(true, QJsonObject()));
    EXPECT_FALSE(playlists().playlists.has_value());
    EXPECT_EQ(env.ui.homeCount, 0);
}

TEST(NotificationSelection, FiltersByDeviceTypeAndReadListAndPrunesTheReadList)
{
    // Chosen so that each rule decides one entry: a and e name no type and fit any device, b is
    // for Android alone, c names both types, and d would fit but is on the read list.
    const NotificationModelList announced{
        notification(QStringLiteral("a"), {}),
        notification(QStringLiteral("b"), {QStringLiteral("Android")}),
        notification(QStringLiteral("c"), {QStringLiteral("Android"), QStringLiteral("Windows")}),
        notification(QStringLiteral("d"), {QStringLiteral("Windows")}),
        notification(QStringLiteral("e"), {}),
    };
    // The read list has its own order, d before b, and the result keeps that order instead of the
    // one announced. "withdrawn" is no longer announced and falls out.
    const auto selection = PlaylistRepository::selectNotifications(
        announced, {QStringLiteral("d"), QStringLiteral("withdrawn"), QStringLiteral("b")}, QStringLiteral("Windows"));
    EXPECT_EQ(ids(selection.visible), (QStringList{QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("e")}));
    // ids still announced stay read, even when meant for another device
    EXPECT_EQ(selection.readIds, (QStringList{QStringLiteral("d"), QStringLiteral("b")}));
}

// A fresh process state per case: the previous case's activation must not run into the next.
struct DeleteFixture {
    // Fills the playlist holder directly instead of going through load(). The playlists share one
    // working M3U address, so whichever is selected after a deletion can load its content.
    DeleteFixture(const QStringList &list, const QString &selected)
    {
        AppValues::apiUrl = service.apiUrl();
        PlayListModelList models;
        for (const QString &id : list) {
            auto model = std::make_shared<PlayListModel>();
            model->id = id;
            model->url = service.m3uUrl();
            models.append(model);
        }
        // The list goes in before the selection, so the selected id refers to a playlist that the
        // holder already has.
        locator<PlayListBloc>().updatePlayLists(models);
        locator<PlayListBloc>().selectPlayList(selected, true);
    }
    const PlayListState &playlists() { return locator<PlayListBloc>().state(); }
    const ContentState &content() { return locator<ContentBloc>().state(); }
    PlaylistRepository &repository() { return locator<PlaylistRepository>(); }

    DeviceTestEnv env;
    FakeDeviceService service;
};

TEST(DeletePlaylist, DeletingTheSelectedPlaylistSelectsItsNeighbour)
{
    struct Case {
        QStringList list;
        QString deleted;
        QString expectedSelection;
    };
    const QList<Case> cases{
        {{"p1", "p2", "p3"}, "p1", "p2"}, // first: the second one
        {{"p1", "p2", "p3"}, "p3", "p2"}, // otherwise: the one before
        {{"p1", "p2", "p3"}, "p2", "p1"},
    };
    // A new fixture for each round means a new registry, a new store and a new server, so request
    // records and stored ids of one round cannot reach the next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.deleted.toStdString());
        DeleteFixture f(c.list, c.deleted);
        // Makes sure that the playlist about to go really is the active one; otherwise the round
        // would test nothing about neighbours.
        ASSERT_EQ(f.playlists().selectedPlaylistId, c.deleted);
        ASSERT_TRUE(testsupport::await(f.repository().deletePlaylist(c.deleted)));
        // The neighbour's activation may still be running when the delete has returned, so the
        // selection is polled.
        ASSERT_TRUE(waitUntil([&] { return f.playlists().selectedPlaylistId == c.expectedSelection; }));
        QStringList remaining = c.list;
        remaining.removeAll(c.deleted);
        EXPECT_EQ(ids(*f.playlists().playlists), remaining);
        // The stored id has to move too, or the next start would look for a playlist that is gone.
        EXPECT_EQ(f.env.core("recent-playlist-id"), c.expectedSelection);
        // Selecting the neighbour also loads its content, unlike the deletion of an inactive
        // playlist in the next test.
        ASSERT_TRUE(waitUntil([&] { return f.content().status == ContentProcessStatus::LOADED; }));
        EXPECT_EQ(f.service.lastPayload(QStringLiteral("delete_playlist")).value(QLatin1String("playlist_id")).toString(),
                  c.deleted);
    }
}

TEST(DeletePlaylist, DeletingAnotherPlaylistKeepsTheSelection)
{
    DeleteFixture f({QStringLiteral("p1"), QStringLiteral("p2")}, QStringLiteral("p1"));
    ASSERT_TRUE(testsupport::await(f.repository().deletePlaylist(QStringLiteral("p2"))));
    EXPECT_EQ(ids(*f.playlists().playlists), QStringList{QStringLiteral("p1")});
    EXPECT_EQ(f.playlists().selectedPlaylistId, QStringLiteral("p1"));
    // INIT shows that no content was loaded: removing a playlist that is not active must not start
    // an activation.
    EXPECT_EQ(f.content().status, ContentProcessStatus::INIT);
}

TEST(DeletePlaylist, DeletingTheOnlyPlaylistClearsTheContent)
{
    DeleteFixture f({QStringLiteral("p1")}, QStringLiteral("p1"));
    // loadContents() is called directly here, without the activation that would open the
    // playlist's box, so the test opens it first.
    f.env.openDataBox(QStringLiteral("p1"));
    testsupport::await(locator<ContentBloc>().loadContents(f.service.m3uUrl()));
    ASSERT_TRUE(waitUntil([&] { return f.content().status == ContentProcessStatus::LOADED; }));
    // There must be content beforehand, or the empty lists after the deletion would prove nothing.
    ASSERT_FALSE(f.content().channels.isEmpty());

    ASSERT_TRUE(testsupport::await(f.repository().deletePlaylist(QStringLiteral("p1"))));
    EXPECT_EQ(f.content().status, ContentProcessStatus::INIT);
    EXPECT_TRUE(f.content().channels.isEmpty());
    EXPECT_TRUE(f.content().movies.isEmpty());
    // The list is present but empty. The holder does not go back to having no list, the state
    // before any load.
    EXPECT_TRUE(f.playlists().playlists->isEmpty());
}

// Covers two kinds of refusal: the service answers 200 but does not confirm, and the request
// itself fails with 500. In both, the call gives false and the local list stays as it was.
TEST(DeletePlaylist, UnconfirmedOrFailedDeleteChangesNothing)
{
    DeleteFixture f({QStringLiteral("p1"), QStringLiteral("p2")}, QStringLiteral("p1"));
    f.service.deleteConfirms = false;
    EXPECT_FALSE(testsupport::await(f.repository().deletePlaylist(QStringLiteral("p1"))));
    EXPECT_EQ(ids(*f.playlists().playlists), (QStringList{QStringLiteral("p1"), QStringLiteral("p2")}));
    EXPECT_EQ(f.playlists().selectedPlaylistId, QStringLiteral("p1"));

    // Replaces the whole handler, so from here on every path answers 500 and the fields of the
    // fake service have no effect.
    f.service.server.setHandler([](const FakeHttpServer::Request &) { return FakeHttpServer::Reply{500, "text/plain", ""}; });
    EXPECT_FALSE(testsupport::await(f.repository().deletePlaylist(QStringLiteral("p1"))));
    EXPECT_EQ(f.playlists().playlists->size(), 2);
}

// Goes through the three outcomes of editPlaylist in one run: an empty id adds, a known id
// replaces, and a failed request changes nothing.
TEST_F(PlaylistRepositoryTest, EditPlaylistAddsReplacesAndActivatesTheFirstOne)
{
    // The fake service gives a playlist sent without an id the id "new-1", so the id in the holder
    // must have come from the answer.
    ASSERT_TRUE(testsupport::await(
        repository().editPlaylist(QString(), QStringLiteral("Mine"), service.m3uUrl(), QStringLiteral("general"))));
    ASSERT_TRUE(playlists().playlists.has_value());
    EXPECT_EQ(ids(*playlists().playlists), QStringList{QStringLiteral("new-1")});
    const QJsonObject sent = service.lastPayload(QStringLiteral("add_playlist"));
    EXPECT_EQ(sent.value(QLatin1String("playlist_type")).toString(), QStringLiteral("general"));
    EXPECT_EQ(sent.value(QLatin1String("playlist_id")).toString(), QString());
    // the only playlist becomes the active one, without going home
    ASSERT_TRUE(waitUntil([&] { return playlists().selectedPlaylistId == QStringLiteral("new-1"); }));
    EXPECT_EQ(env.core("recent-playlist-id"), QStringLiteral("new-1"));
    // The content is loaded as in any activation, but the user stays on the current page, as the
    // home count of 0 shows.
    ASSERT_TRUE(waitUntil([&] { return content().status == ContentProcessStatus::LOADED; }));
    EXPECT_EQ(env.ui.homeCount, 0);
    EXPECT_EQ(repository().getCurrentPlaylst()->id, QStringLiteral("new-1"));

    ASSERT_TRUE(testsupport::await(
        repository().editPlaylist(QStringLiteral("new-1"), QStringLiteral("Renamed"), service.m3uUrl(), QStringLiteral("xc"))));
    // Still one entry, because the answer carries the id already in the list. The new title comes
    // from the "name" in that answer.
    ASSERT_EQ(playlists().playlists->size(), 1);
    EXPECT_EQ(playlists().playlists->first()->title, QStringLiteral("Renamed"));

    service.addStatus = 500;
    // A copy taken before the failing call, so the list can be compared with its earlier state as
    // a whole.
    const auto before = *playlists().playlists;
    EXPECT_FALSE(testsupport::await(
        repository().editPlaylist(QString(), QStringLiteral("X"), service.m3uUrl(), QStringLiteral("general"))));
    EXPECT_EQ(*playlists().playlists, before);
}

TEST_F(PlaylistRepositoryTest, PinUpdateSucceedsOnAnySuccessStatusWhateverTheBody)
{
    // The body varies freely, from undecodable data over an empty text to HTML, and the result
    // follows the status: 200 and 201 succeed, 500 and 404 fail, even where the body is valid
    // JSON.
    const struct {
        FakeHttpServer::Reply reply;
        bool expected;
    } cases[] = {
        {{200, "application/json", R"({"data":"not scrambled"})"}, true},
        {{200, "text/plain", ""}, true},
        {{200, "text/html", "<html>ok</html>"}, true},
        {{201, "application/json", "[]"}, true},
        {{500, "application/json", R"({"data":null})"}, false},
        {{404, "text/plain", "missing"}, false},
    };
    for (const auto &c : cases) {
        // Takes the place of the usual confirmation until the next round sets another reply.
        service.pinReply = c.reply;
        EXPECT_EQ(testsupport::await(repository().updatePin(QStringLiteral("1234"))), c.expected)
            << c.reply.status << " " << c.reply.body.constData();
    }
}

TEST(XtreamAccount, AddressFormsGiveHostAndCredentials)
{
    struct Case {
        const char *url;
        const char *host;
        const char *user;
        const char *password;
        const char *apiUrl;
    };
    // Three forms of address appear: get.php with a query, a path of the form
    // /playlist/user/password/type, and any other address, which becomes the host in full with
    // empty credentials. Query names match in any case and the first one counts: USERNAME=x before
    // an empty username gives x, and password=p before password=q gives p.
    const Case cases[] = {
        {"http://tv.example:8080/get.php?username=a&password=b&type=m3u_plus", "http://tv.example:8080", "a", "b",
         "http://tv.example:8080/player_api.php?username=a&password=b"},
        {"https://tv.example/get.php?username=a&password=b&type=m3u_plus", "https://tv.example", "a", "b",
         "https://tv.example/player_api.php?username=a&password=b"},
        {"http://tv.example/get.php?USERNAME=x&username=&password=p&password=q", "http://tv.example", "x", "p",
         "http://tv.example/player_api.php?username=x&password=p"},
        {"http://tv.example/playlist/a/b/m3u_plus", "http://tv.example", "a", "b",
         "http://tv.example/player_api.php?username=a&password=b"},
        {"http://tv.example/list.m3u", "http://tv.example/list.m3u", "", "",
         "http://tv.example/list.m3u/player_api.php?username=&password="},
        // credentials cannot add parameters to the login request
        {"http://tv.example/get.php?username=a%26b&password=c%23d", "http://tv.example", "a&b", "c#d",
         "http://tv.example/player_api.php?username=a%26b&password=c%23d"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        const auto account = PlaylistRepository::deriveXtreamAccount(QString::fromLatin1(c.url));
        ASSERT_TRUE(account.has_value());
        EXPECT_EQ(account->host, QString::fromLatin1(c.host));
        EXPECT_EQ(account->username, QString::fromLatin1(c.user));
        EXPECT_EQ(account->password, QString::fromLatin1(c.password));
        // Built from the decoded credentials, which are encoded again: "a%26b" is read as "a&b"
        // and written back as "a%26b". A bare "&" would end the user name and begin another
        // parameter.
        EXPECT_EQ(PlaylistRepository::xtreamApiUrlFor(*account), QString::fromLatin1(c.apiUrl));
    }
    // A playlist path with one part lacks the password, and the next address has no host; both
    // give no account, in contrast to the plain list address, which gives one with empty
    // credentials.
    EXPECT_FALSE(PlaylistRepository::deriveXtreamAccount(QStringLiteral("http://tv.example/playlist/a")).has_value());
    EXPECT_FALSE(PlaylistRepository::deriveXtreamAccount(QStringLiteral("http:///get.php?username=a&password=b")).has_value());
}

TEST(XtreamAccount, AddressesTypedWithoutASchemeAreReadAsHttp)
{
    // The first row is the awkward one: "myserver.com:" has the form of a URL scheme, so the text
    // before the colon must not be taken for one. The second row has spaces around the address,
    // which must be gone from the host.
    const struct {
        const char *url;
        const char *host;
        const char *user;
    } cases[] = {
        {"myserver.com:8080/get.php?username=a&password=b", "http://myserver.com:8080", "a"},
        {"  tv.example/get.php?username=a&password=b&type=m3u_plus ", "http://tv.example", "a"},
        {"tv.example/playlist/a/b/m3u_plus", "http://tv.example", "a"},
        {"tv.example/list.m3u", "http://tv.example/list.m3u", ""},
    };
    for (const auto &c : cases) {
        const auto account = PlaylistRepository::deriveXtreamAccount(QString::fromLatin1(c.url));
        ASSERT_TRUE(account.has_value()) << c.url;
        EXPECT_EQ(account->host, QString::fromLatin1(c.host)) << c.url;
        EXPECT_EQ(account->username, QString::fromLatin1(c.user)) << c.url;
    }
}

TEST_F(PlaylistRepositoryTest, UnreadableAddressNeverKeepsThePreviousAccount)
{
    for (const char *url : {"http://tv.example/playlist/only-user", "http:///get.php?username=a&password=b"}) {
        // Set again for each address, so that finding the four values empty shows this call
        // cleared them.
        AppValues::xtreamHost = QStringLiteral("http://previous");
        AppValues::xtreamUsername = QStringLiteral("u");
        AppValues::xtreamPassword = QStringLiteral("p");
        AppValues::xtreamApiUrl = QStringLiteral("http://previous/player_api.php?username=u&password=p");
        // False is the answer for an unreadable address as well as for a failed login; the caller
        // then treats the playlist as M3U.
        EXPECT_FALSE(testsupport::await(repository().checkIsXtreme(QString::fromLatin1(url)))) << url;
        EXPECT_TRUE(AppValues::xtreamHost.isEmpty()) << url;
        EXPECT_TRUE(AppValues::xtreamUsername.isEmpty()) << url;
        EXPECT_TRUE(AppValues::xtreamPassword.isEmpty()) << url;
        EXPECT_TRUE(AppValues::xtreamApiUrl.isEmpty()) << url;
    }
    // Typed without a scheme, the address still reaches its own server.
    service.loginBody = QJsonObject{
        {QStringLiteral("user_info"), QJsonObject{{QStringLiteral("exp_date"), QString()}}},
        {QStringLiteral("server_info"), QJsonObject{{QStringLiteral("time_now"), QStringLiteral("2024-05-01 12:00:00")},
                                                    {QStringLiteral("timestamp_now"), 1714525200}}},
    };
    QString bare = service.base() + QStringLiteral("/get.php?username=u2&password=p2");
    bare.remove(QStringLiteral("http://"));
    // An old host is put in place once more, so the check below proves that it was replaced by the
    // new one.
    AppValues::xtreamHost = QStringLiteral("http://previous");
    EXPECT_TRUE(testsupport::await(repository().checkIsXtreme(bare)));
    EXPECT_EQ(AppValues::xtreamHost, service.base());
    EXPECT_EQ(AppValues::xtreamUsername, QStringLiteral("u2"));
}

// The service gives its clock twice, as a text without a time zone and as a stamp. The offset is
// the stamp minus the text read in the zone of this machine, which is why the test fixes the zone.
TEST_F(PlaylistRepositoryTest, LoginReadsTheServerClockAsLocalTimeAndPublishesTheExpiry)
{
    const ScopedTimeZone tz("JST-9"); // UTC+9, no daylight saving
    // 12:00 in UTC+9 is 03:00 UTC, 1714532400; the server's stamp lies two hours earlier
    service.loginBody = QJsonObject{
        {QStringLiteral("user_info"), QJsonObject{{QStringLiteral("exp_date"), QStringLiteral("1767225600")}}},
        {QStringLiteral("server_info"),
         QJsonObject{{QStringLiteral("time_now"), QStringLiteral("2024-05-01 12:00:00")},
                     {QStringLiteral("timestamp_now"), 1714525200}}},
    };
    const QString url = service.base() + QStringLiteral("/get.php?username=u&password=p&type=m3u_plus");
    EXPECT_TRUE(testsupport::await(repository().checkIsXtreme(url)));
    // 1714525200 - 1714532400 = -7200 seconds. In another zone the same answer would give another
    // number.
    EXPECT_EQ(AppValues::serverTimeOffset, -7200);
    // The type parameter of the playlist address is left out of the login address; user name and
    // password remain.
    EXPECT_EQ(AppValues::xtreamApiUrl, service.base() + QStringLiteral("/player_api.php?username=u&password=p"));
    // The expiry reaches the user holder separately from the login result, so its status is polled
    // before the value is read.
    ASSERT_TRUE(waitUntil([] { return locator<UserBloc>().state().status == UserProcessStatus::EXPIRE_UPDATED; }));
    EXPECT_EQ(locator<UserBloc>().state().expireAt, QStringLiteral("1767225600"));
}

TEST_F(PlaylistRepositoryTest, ServerClockInsideTheSummerTimeGapStillLogsIn)
{
    // Summer time from the last Sunday of March 02:00 (UTC+1 to UTC+2): 02:30 that day does not
    // exist here and reads as 03:30 summer time, 01:30 UTC.
    const ScopedTimeZone tz("XST-1XDT,M3.5.0,M10.5.0/3");
    // The answer below carries this moment less 600 seconds, so the offset must be -600. Had 02:30
    // been read without the shift to summer time, the result would not fit.
    const qint64 oneThirtyUtc = 1711848600; // 2024-03-31 01:30:00 UTC
    service.loginBody = QJsonObject{
        {QStringLiteral("user_info"), QJsonObject{{QStringLiteral("exp_date"), QString()}}},
        {QStringLiteral("server_info"),
         QJsonObject{{QStringLiteral("time_now"), QStringLiteral("2024-03-31 02:30:00")},
                     {QStringLiteral("timestamp_now"), QString::number(oneThirtyUtc - 600)}}},
    };
    // The stamp is sent as text in this case and as a number in the one before; the login accepts
    // both.
    const QString url = service.base() + QStringLiteral("/get.php?username=u&password=p");
    EXPECT_TRUE(testsupport::await(repository().checkIsXtreme(url)));
    EXPECT_EQ(AppValues::serverTimeOffset, -600);
}

TEST_F(PlaylistRepositoryTest, LoginFailsOnAnswersOfAnotherShape)
{
    const QJsonObject serverInfo{{QStringLiteral("time_now"), QStringLiteral("2024-05-01 12:00:00")},
                                 {QStringLiteral("timestamp_now"), QStringLiteral("1714525200")}};
    // Each body breaks one thing: server_info is missing, user_info is missing, the expiry is a
    // number instead of text, or the clock text cannot be read as a date.
    const QList<QJsonObject> bodies{
        QJsonObject{{QStringLiteral("user_info"), QJsonObject{{QStringLiteral("exp_date"), QString()}}}},
        QJsonObject{{QStringLiteral("server_info"), serverInfo}},
        QJsonObject{{QStringLiteral("user_info"), QJsonObject{{QStringLiteral("exp_date"), 1767225600}}},
                    {QStringLiteral("server_info"), serverInfo}},
        QJsonObject{{QStringLiteral("user_info"), QJsonObject{{QStringLiteral("exp_date"), QString()}}},
                    {QStringLiteral("server_info"),
                     QJsonObject{{QStringLiteral("time_now"), QStringLiteral("yesterday")},
                                 {QStringLiteral("timestamp_now"), 1}}}},
    };
    // login() is called directly here, without checkIsXtreme() to derive the address, so the test
    // has to set it.
    AppValues::xtreamApiUrl = service.base() + QStringLiteral("/player_api.php?username=u&password=p");
    for (const QJsonObject &body : bodies) {
        service.loginBody = body;
        EXPECT_FALSE(testsupport::await(repository().login())) << jsonBytes(body).constData();
    }
    service.loginBody.reset(); // 404
    EXPECT_FALSE(testsupport::await(repository().login()));

    // an empty expiry is a valid answer: no expiry
    service.loginBody = QJsonObject{{QStringLiteral("user_info"), QJsonObject{{QStringLiteral("exp_date"), QString()}}},
                                    {QStringLiteral("server_info"), serverInfo}};
    // Uses the same server_info as the second and third body above, so those were not turned down
    // because of it.
    EXPECT_TRUE(testsupport::await(repository().login()));
}

// Activation opens the playlist's own store before anything else can be loaded, and this case
// makes that step fail.
TEST_F(PlaylistRepositoryTest, ActivationStopsWhenThePlaylistStoreCannotBeOpened)
{
    auto playlist = std::make_shared<PlayListModel>();
    playlist->id = QStringLiteral("p1");
    playlist->url = service.m3uUrl();
    locator<PlayListBloc>().updatePlayLists({playlist});
    // A folder where the box file should be: the box cannot open.
    ASSERT_TRUE(QDir(AppValues::localDataPath).mkpath(QStringLiteral("qev-p1.hive")));
    // Kept for comparison: a failed activation must leave the content holder in the state it had.
    const ContentProcessStatus before = content().status;

    // No id is given and no recent one is stored, so p1, the one playlist in the list, is to be
    // activated. The second argument asks for the move to home, which still must not happen.
    testsupport::await(repository().select(QString(), true));
    EXPECT_FALSE(env.storage().isDataOpen());
    EXPECT_EQ(content().status, before);
    EXPECT_EQ(env.ui.homeCount, 0);
}

TEST_F(PlaylistRepositoryTest, ActivationFallsBackToTheFirstPlaylistAndUsesThePlaylistUserAgent)
{
    // This id is in no playlist of the list, so the lookup finds nothing and the first playlist is
    // used.
    env.storage().saveCoreData(QStringLiteral("recent-playlist-id"), QStringLiteral("deleted"));
    auto first = std::make_shared<PlayListModel>();
    first->id = QStringLiteral("p1");
    first->url = service.m3uUrl();
    // Copies the whole model and then changes just the id, so the two playlists share an address
    // but are separate objects.
    auto second = std::make_shared<PlayListModel>(*first);
    second->id = QStringLiteral("p2");
    locator<PlayListBloc>().updatePlayLists({first, second});
    // The agent belongs to the playlist, so p1's box has to be open before the value is written.
    // The activation below reads it from there.
    env.openDataBox(QStringLiteral("p1"));
    env.storage().saveStringData(QStringLiteral("user-agent"), QStringLiteral("Own/1"));

    testsupport::await(repository().select(QString(), false));
    // The id that no longer exists is replaced in the store, so the next start finds p1 directly.
    EXPECT_EQ(env.core("recent-playlist-id"), QStringLiteral("p1"));
    // The playlist's own agent wins over the general default.
    EXPECT_EQ(AppConstants::USER_AGENT, QStringLiteral("Own/1"));
    EXPECT_TRUE(AppValues::m3uMode);
    // without navigation the holder is not told and home is not requested
    EXPECT_FALSE(playlists().selectedPlaylistId.has_value());
    ASSERT_TRUE(waitUntil([&] { return content().status == ContentProcessStatus::LOADED; }));
    EXPECT_EQ(env.ui.homeCount, 0);
}

TEST_F(PlaylistRepositoryTest, PlaylistTypedWithoutASchemeLoadsAsM3u)
{
    auto playlist = std::make_shared<PlayListModel>();
    playlist->id = QStringLiteral("p1");
    playlist->url = service.m3uUrl().remove(QStringLiteral("http://"));
    locator<PlayListBloc>().updatePlayLists({playlist});
    testsupport::await(repository().select(QString(), false));
    EXPECT_TRUE(AppValues::m3uMode);
    ASSERT_TRUE(waitUntil([&] { return content().status == ContentProcessStatus::LOADED; }));
    // Channels in the holder show that the list itself was fetched: both the login attempt and the
    // download had to cope with the missing scheme.
    EXPECT_FALSE(content().channels.isEmpty());
}

TEST(PlaylistsPage, AddressIsEncodedAndLimitedToTheWeb)
{
    // In the key "k 1&x=2#f" the space becomes %20, "&" %26, "=" %3D and "#" %23, so it stays one
    // parameter value. The colon in the first value is allowed in a query and remains.
    EXPECT_EQ(PlaylistRepository::playlistsPageUrlFor(QStringLiteral("https://tarvik.example/"), QStringLiteral("AA:BB"),
                                                      QStringLiteral("k 1&x=2#f")),
              QStringLiteral("https://tarvik.example/playlists?mac_address=AA:BB&device_key=k%201%26x%3D2%23f"));
    // Without the closing slash the address comes out in the same form, with one slash before
    // "playlists".
    EXPECT_EQ(PlaylistRepository::playlistsPageUrlFor(QStringLiteral("https://tarvik.example"), QStringLiteral("m"),
                                                      QStringLiteral("k")),
              QStringLiteral("https://tarvik.example/playlists?mac_address=m&device_key=k"));
    // An empty result means there is no page to open; a scheme other than the web's gives it, and
    // so does a missing website address.
    EXPECT_TRUE(PlaylistRepository::playlistsPageUrlFor(QStringLiteral("file:///etc/"), QStringLiteral("m"),
                                                        QStringLiteral("k"))
                    .isEmpty());
    EXPECT_TRUE(PlaylistRepository::playlistsPageUrlFor(QString(), QStringLiteral("m"), QStringLiteral("k")).isEmpty());
}

} // namespace
