// A plain M3U playlist whose provider checks who asks: the real player, from the home screen,
// sends each channel's own request headers, in whatever form the list names them.

#include "home_window_test.h"

#include "blocs/content/content_bloc.h"
#include "demo_server.h"
#include "platform/media/mpv_player.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/net/http_client.h"
#include "shared/widgets/navigator.h"
#include "views/app/app_ui_delegate.h"
#include "views/channels/channel_player.h"
#include "views/channels/channels_screen.h"
#include "views/widgets/player_control_bar.h"
#include "views/contents_screen/contents_screen.h"
#include "views/home_screen/home_screen.h"

#include <QApplication>
#include <QCursor>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>
#include <gtest/gtest.h>

namespace {

class M3uEndToEnd : public HomeWindowTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.isRunning()) << m_server.errorText().toStdString();
        AppValues::m3uMode = true;
        env.openDataBox(QStringLiteral("p1"));

        showHome();
    }

    // Loads a playlist as the content state does when it is activated.
    bool load(const QString &url)
    {
        ContentBloc &bloc = locator<ContentBloc>();
        testsupport::await(bloc.loadContents(url));
        return waitUntil([&] { return bloc.state().status == ContentProcessStatus::LOADED; }, kLong);
    }

    // Live TV, the list's first group, and its first channel in the preview.
    ChannelsScreen *previewFirstChannel()
    {
        m_home->activate(HomeScreen::LiveTv);
        waitUntil([&] { return (m_shell = qobject_cast<ContentsScreen *>(m_nav->top())) != nullptr; }, kLong);
        if (!m_shell)
            return nullptr;
        auto *channels = qobject_cast<ChannelsScreen *>(m_shell->body());
        if (!channels)
            return nullptr;
        // Down twice: favourites, then the list's first group.
        press(Qt::Key_Down);
        press(Qt::Key_Down);
        press(Qt::Key_Right);
        return channels;
    }

    void TearDown() override
    {
        closeHome();
        MpvPlayer::waitForDisposals();
        AppValues::m3uMode = false;
    }

    DemoServer m_server;
    DeviceTestEnv env;
    ContentsScreen *m_shell = nullptr;
};

} // namespace

TEST_F(M3uEndToEnd, GuardedChannelsPlayWithTheHeadersTheirListNames)
{
    ASSERT_TRUE(load(m_server.m3uUrl(QStringLiteral("guarded.m3u"))));
    const ContentState &state = locator<ContentBloc>().state();
    ASSERT_EQ(state.channels.size(), 4);
    const QString guarded = state.channels[0]->m3uUrl.toString();
    ASSERT_TRUE(guarded.contains(QStringLiteral("/guarded/live/"))) << guarded.toStdString();

    // The stream refuses a request without the headers: playing below proves they arrived.
    HttpClient client;
    auto bareRequest = client.get(QUrl(guarded));
    const HttpResponse bare = testsupport::await(std::move(bareRequest));
    EXPECT_EQ(bare.status, 403);

    // The first channel (option lines and a JSON line) in the preview; the next ones come by
    // zapping (an address suffix; attributes and a stream property).
    ChannelsScreen *channels = previewFirstChannel();
    ASSERT_NE(channels, nullptr);
    ASSERT_EQ(channels->selectedCategory()->id, QStringLiteral("Guarded"));
    ASSERT_EQ(channels->channels().size(), 4);
    PlayerEngine *engine = m_shell->player();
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

TEST_F(M3uEndToEnd, AChannelOnUdpPlays)
{
    // A free port, then a sender that streams MPEG-TS to it, as an operator's multicast does.
    quint16 port = 0;
    {
        QUdpSocket probe;
        ASSERT_TRUE(probe.bind(QHostAddress::LocalHost, 0));
        port = probe.localPort();
    }
    QProcess sender;
    sender.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sender.start(QStringLiteral("ffmpeg"),
        {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-re"),
            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("testsrc=size=320x240:rate=25"), QStringLiteral("-t"), QStringLiteral("300"),
            QStringLiteral("-c:v"), QStringLiteral("mpeg2video"), QStringLiteral("-f"), QStringLiteral("mpegts"),
            QStringLiteral("udp://127.0.0.1:%1?pkt_size=1316").arg(port)});
    ASSERT_TRUE(sender.waitForStarted(10000));
    const QString address = QStringLiteral("udp://127.0.0.1:%1").arg(port);
    locator<StorageRepository>().saveStringData(QLatin1String(StorageKeys::savedM3uData),
        QStringLiteral("#EXTM3U\n#EXTINF:-1 group-title=\"Multicast\",Operator One\n") + address + u'\n');
    ASSERT_TRUE(load(QStringLiteral("http://127.0.0.1:1/never-asked.m3u")));

    ChannelsScreen *channels = previewFirstChannel();
    ASSERT_NE(channels, nullptr);
    ASSERT_EQ(channels->channels().size(), 1);
    EXPECT_EQ(channels->selectedChannel()->title.toString(), QStringLiteral("Operator One"));
    PlayerEngine *engine = m_shell->player();
    EXPECT_TRUE(waitUntil([&] { return engine->playing() && engine->currentUrl() == address; }, kLong))
        << engine->currentUrl().toStdString();
    sender.kill();
    sender.waitForFinished(10000);
}
