// A plain M3U playlist whose provider checks who asks: the real player, from the home screen,
// sends each channel's own request headers, in whatever form the list names them.

#include "../../unit/playlist/device_test_env.h"

#include "blocs/content/content_bloc.h"
#include "demo_server.h"
#include "platform/media/mpv_player.h"
#include "repositories/util/util_repository.h"
#include "shared/net/http_client.h"
#include "shared/widgets/navigator.h"
#include "views/app/app_ui_delegate.h"
#include "views/channels/channel_player.h"
#include "views/channels/channels_screen.h"
#include "views/contents_screen/contents_screen.h"
#include "views/home_screen/home_screen.h"

#include <QApplication>
#include <QCursor>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

constexpr int kLong = 60000; // media start-up on a busy machine

class M3uEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.isRunning()) << m_server.errorText().toStdString();
        AppValues::m3uMode = true;
        env.openDataBox(QStringLiteral("p1"));
        ContentBloc &bloc = locator<ContentBloc>();
        testsupport::await(bloc.loadContents(m_server.m3uUrl(QStringLiteral("guarded.m3u"))));
        ASSERT_TRUE(waitUntil([&] { return bloc.state().status == ContentProcessStatus::LOADED; }, kLong));

        m_window = std::make_unique<QWidget>();
        m_window->resize(1280, 720);
        m_nav = new Navigator(m_window.get());
        m_nav->resize(m_window->size());
        Navigator::setMain(m_nav);
        m_ui = std::make_unique<AppUiDelegate>(m_window.get());
        locator<UtilRepository>().setUiDelegate(m_ui.get());
        m_home = new HomeScreen();
        m_nav->replaceAll(m_home);
        QCursor::setPos(0, 0);
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        activate();
    }

    void TearDown() override
    {
        locator<UtilRepository>().setUiDelegate(nullptr);
        m_window.reset();
        m_ui.reset();
        Navigator::setMain(nullptr);
        MpvPlayer::waitForDisposals();
        AppValues::m3uMode = false;
    }

    void activate()
    {
        m_window->activateWindow();
        QApplication::setActiveWindow(m_window.get());
        waitUntil([&] { return QApplication::activeWindow() == m_window.get(); }, 5000);
    }

    void press(Qt::Key key)
    {
        activate();
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : m_nav->top(), key);
        testsupport::spin(150);
        waitUntil([] { return QApplication::focusWidget() != nullptr; }, 10000);
    }

    DemoServer m_server;
    DeviceTestEnv env;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<AppUiDelegate> m_ui;
    Navigator *m_nav = nullptr;
    HomeScreen *m_home = nullptr;
};

} // namespace

TEST_F(M3uEndToEnd, GuardedChannelsPlayWithTheHeadersTheirListNames)
{
    const ContentState &state = locator<ContentBloc>().state();
    ASSERT_EQ(state.channels.size(), 4);
    const QString guarded = state.channels[0]->m3uUrl.toString();
    ASSERT_TRUE(guarded.contains(QStringLiteral("/guarded/live/"))) << guarded.toStdString();

    // The stream refuses a request without the headers: playing below proves they arrived.
    HttpClient client;
    const HttpResponse bare = testsupport::await(client.get(QUrl(guarded)));
    EXPECT_EQ(bare.status, 403);

    m_home->activate(HomeScreen::LiveTv);
    ContentsScreen *shell = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (shell = qobject_cast<ContentsScreen *>(m_nav->top())) != nullptr; }, kLong));
    auto *channels = qobject_cast<ChannelsScreen *>(shell->body());
    ASSERT_NE(channels, nullptr);
    // Down twice: favourites, then the list's one group.
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    ASSERT_EQ(channels->selectedCategory()->id, QStringLiteral("Guarded"));
    ASSERT_EQ(channels->channels().size(), 4);

    // Right previews the first channel (option lines and a JSON line); the next ones come by
    // zapping (an address suffix; attributes and a stream property).
    press(Qt::Key_Right);
    PlayerEngine *engine = shell->player();
    QSignalSpy failures(engine, &PlayerEngine::openFailed);
    for (int i = 0; i < 3; ++i) {
        const ChannelModelPtr channel = channels->channels()[i];
        ASSERT_EQ(channels->selectedChannel(), channel);
        EXPECT_TRUE(waitUntil([&] { return engine->playing() && engine->currentUrl() == channel->m3uUrl.toString(); }, kLong))
            << i << " " << engine->currentUrl().toStdString();
        channels->channelPlayer()->skip(true);
    }
    EXPECT_TRUE(failures.isEmpty());

    // The last channel names no headers: the provider refuses it.
    ASSERT_EQ(channels->selectedChannel(), channels->channels()[3]);
    EXPECT_TRUE(waitUntil([&] { return !failures.isEmpty(); }, kLong));
    EXPECT_FALSE(engine->playing());

    int agentSeen = 0;
    for (const QString &line : m_server.requests()) {
        if (line.contains(QStringLiteral("/guarded/live/")) && line.endsWith(QStringLiteral("\tTarvikCheck/1.0 (guarded)")))
            ++agentSeen;
    }
    EXPECT_GE(agentSeen, 3);
}
