/*
 * Runs the start sequence twice against a local server and checks what it leaves in the blocs and
 * in AppValues. The server and the environment come first, then the addresses are pointed at that
 * server, and only then does load() run. Progress is followed by polling the home counter and the
 * bloc states. The second start keeps the same server, environment and blocs, so it builds on what
 * the first one stored.
 */
#include "demo_server.h"
#include "device_test_env.h"

#include <gtest/gtest.h>

namespace {

// Start-up against the local stand-in service and provider, as the splash runs it.
TEST(StandInStart, FirstStartActivatesTheFirstPlaylistThenTheRecentOneOnTheNextStart)
{
    DemoServer server({QStringLiteral("--seed-playlists"), QStringLiteral("--movies"), QStringLiteral("40"),
                       QStringLiteral("--series"), QStringLiteral("10"), QStringLiteral("--channels"),
                       QStringLiteral("30")});
    ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();

    DeviceTestEnv env;
    AppValues::apiUrl = server.apiUrl();
    AppSettings::webSiteUrl = server.baseUrl();
    env.ui.sinceStart.start();
    testsupport::await(locator<PlaylistRepository>().load());
    ASSERT_TRUE(waitUntil([&] { return env.ui.homeCount == 1; }, 60000));
    // A lower bound only: however fast the local server answers, home must not open before 2000
    // ms.
    EXPECT_GE(env.ui.homeAfterMs, 2000);

    const PlayListState &playlists = locator<PlayListBloc>().state();
    ASSERT_TRUE(playlists.playlists.has_value());
    ASSERT_EQ(playlists.playlists->size(), 2);
    // Both ids are kept as strings because the second start needs the M3U one after the state has
    // changed.
    const QString xtreamId = playlists.playlists->at(0)->id;
    const QString m3uId = playlists.playlists->at(1)->id;
    EXPECT_EQ(playlists.selectedPlaylistId, xtreamId);
    EXPECT_FALSE(AppValues::m3uMode);
    EXPECT_EQ(AppValues::xtreamHost, server.xtreamHost());
    EXPECT_FALSE(AppValues::deviceKey.isEmpty());
    EXPECT_TRUE(AppValues::playlistsPageUrl.startsWith(server.baseUrl() + QStringLiteral("playlists?mac_address=")));
    ASSERT_TRUE(waitUntil([] { return locator<UserBloc>().state().status == UserProcessStatus::EXPIRE_UPDATED; }));
    ASSERT_TRUE(waitUntil([] { return locator<ContentBloc>().state().status == ContentProcessStatus::LOADED; }, 60000));
    const ContentState &content = locator<ContentBloc>().state();
    EXPECT_EQ(content.movies.size(), 40);
    EXPECT_EQ(content.channels.size(), 30);
    EXPECT_FALSE(content.movieCategories.isEmpty());
    ASSERT_TRUE(locator<NotificationBloc>().state().notifications.has_value());
    // An empty device list means the notification is for every device, so it passes without naming
    // Windows.
    for (const auto &n : *locator<NotificationBloc>().state().notifications)
        EXPECT_TRUE(n->targetDeviceTypes.isEmpty() || n->targetDeviceTypes.contains(QStringLiteral("Windows")));
    EXPECT_TRUE(server.requests().join('\n').contains(QStringLiteral("update_pin")));

    // the next start: the PIN is known to the service and the recent playlist is the M3U one
    env.storage().saveCoreData(QStringLiteral("recent-playlist-id"), m3uId);
    // Otherwise the update_pin request of the first start would still be listed and the check for
    // its absence would fail.
    server.clearRequests();
    // Left at 1, the counter would satisfy the next wait at once.
    env.ui.homeCount = 0;
    testsupport::await(locator<PlaylistRepository>().load());
    ASSERT_TRUE(waitUntil([&] { return env.ui.homeCount == 1; }, 60000));
    EXPECT_EQ(locator<PlayListBloc>().state().selectedPlaylistId, m3uId);
    EXPECT_TRUE(AppValues::m3uMode);
    EXPECT_FALSE(server.requests().join('\n').contains(QStringLiteral("update_pin")));
    ASSERT_TRUE(waitUntil([] { return locator<ContentBloc>().state().status == ContentProcessStatus::LOADED; }, 60000));
    EXPECT_FALSE(locator<ContentBloc>().state().channels.isEmpty());
}

} // namespace
