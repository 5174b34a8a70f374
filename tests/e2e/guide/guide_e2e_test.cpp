// An M3U playlist with an XMLTV guide, against the stand-in services: the guide is read once and
// cached, Live TV shows what is on, and catch-up plays a past programme through the playlist's
// address template. Waits on events only.

#include "home_window_test.h"

#include "blocs/content/content_bloc.h"
#include "demo_server.h"
#include "platform/media/mpv_player.h"
#include "repositories/content/content_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/widgets/app_dialogs.h"
#include "shared/widgets/navigator.h"
#include "shared/widgets/normal_btn.h"
#include "views/app/app_ui_delegate.h"
#include "views/channels/catch_up_screen.h"
#include "views/channels/channel_player.h"
#include "views/channels/channels_screen.h"
#include "views/contents_screen/contents_screen.h"
#include "views/home_screen/home_screen.h"
#include "views/reply/reply_screen.h"
#include "views/widgets/player_control_bar.h"

#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The guide's titles and descriptions are held as Base64 of UTF-8 text, so they are decoded before
// being compared.
QString decoded(const QString &base64)
{
    return QString::fromUtf8(QByteArray::fromBase64(base64.toLatin1()));
}

// Matches part of the request line, so "/epg/demo.xml.gz" is counted as well as the plain name.
int guideRequests(const DemoServer &server)
{
    int n = 0;
    for (const QString &line : server.requests())
        n += line.contains(QStringLiteral("/epg/demo.xml")) ? 1 : 0;
    return n;
}

// Gives each test a running server, an open data box and a playlist whose guide has already been
// loaded once.
class GuideEndToEnd : public HomeWindowTest
{
protected:
    // The mode and the data box must be in place before load(). A failed assertion here skips the
    // test body, but TearDown() still runs.
    void SetUp() override
    {
        ASSERT_TRUE(m_server.isRunning()) << m_server.errorText().toStdString();
        AppValues::m3uMode = true;
        env.openDataBox(QStringLiteral("p1"));
        ASSERT_TRUE(load());
    }

    // The window closes first, then the players it used are waited for, while the server member
    // still exists. The mode is a global value, so it is reset for the tests that follow.
    void TearDown() override
    {
        closeHome();
        MpvPlayer::waitForDisposals();
        AppValues::m3uMode = false;
    }

    // Loads the playlist and waits for its guide.
    bool load()
    {
        // Returns false instead of asserting, because the fatal assertions need a void function;
        // callers wrap it in ASSERT_TRUE.
        ContentBloc &bloc = locator<ContentBloc>();
        testsupport::await(bloc.loadContents(m_server.m3uUrl()));
        if (!waitUntil([&] { return bloc.state().status == ContentProcessStatus::LOADED; }, kLong))
            return false;
        GuideRepository &guide = locator<ContentRepository>().guide();
        // The guide is awaited separately from the channels: it must have stopped loading and have
        // a store. An empty channel list fails at once, without that wait.
        return !bloc.state().channels.isEmpty() && waitUntil([&] { return !guide.loading() && guide.store(); }, kLong);
    }

    DemoServer m_server;
    DeviceTestEnv env;
};

} // namespace

TEST_F(GuideEndToEnd, TheGuideIsReadOnceThenTakenFromTheCacheAndSurvivesAFailedDownload)
{
    // SetUp() has already loaded once, which accounts for this one request.
    EXPECT_EQ(guideRequests(m_server), 1);
    EXPECT_TRUE(m_server.requests().join(u'\n').contains(QStringLiteral("/epg/demo.xml.gz")));
    const ChannelModelPtr first = locator<ContentBloc>().state().channels.first();
    // One moment serves both lookups, so a programme change during the test cannot alter the
    // comparison.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const ProgramGuide before = locator<ContentRepository>().guide().programsNow(*first, now);
    ASSERT_FALSE(before.programs.isEmpty());

    // A second start within the refresh period reads the cache and asks nothing.
    ASSERT_TRUE(load());
    EXPECT_EQ(guideRequests(m_server), 1);

    // A refresh asks again; when that fails the last good guide stays.
    ASSERT_TRUE(m_server.setFault(QStringLiteral("/epg/=status:500")));
    // Without this the next load would use the cache, as the step above did, and the fault would
    // not be met.
    locator<ContentRepository>().clearLocalContentsData();
    ASSERT_TRUE(load());
    // One good download plus one failed attempt; a retry within the same load would make it 3.
    EXPECT_EQ(guideRequests(m_server), 2);
    const ProgramGuide after = locator<ContentRepository>().guide().programsNow(*first, now);
    EXPECT_EQ(after.programs.size(), before.programs.size());
}

TEST_F(GuideEndToEnd, LiveTvShowsWhatIsOnFromThePlaylistsGuide)
{
    showHome();
    m_home->activate(HomeScreen::LiveTv);
    auto *shell = waitTop<ContentsScreen>();
    ASSERT_NE(shell, nullptr);
    auto *channels = qobject_cast<ChannelsScreen *>(shell->body());
    ASSERT_NE(channels, nullptr);
    ASSERT_TRUE(waitUntil([&] { return channels->programsLoaded(); }, kLong));
    ASSERT_FALSE(channels->programs().isEmpty());
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const ProgramModelPtr current = channels->programs().first();
    // The start is inclusive and the end exclusive: a programme from 1000 to 1600 is on air at
    // 1000 but not at 1600.
    EXPECT_LE(current->start.toLongLong(), now);
    EXPECT_GT(current->end.toLongLong(), now);
    const ChannelModelPtr channel = channels->selectedChannel();
    // The description names its channel, so this shows that the guide entry was matched to the
    // selected channel and not to another.
    EXPECT_EQ(decoded(current->description).endsWith(QStringLiteral(" on %1.").arg(channel->title.toString())), true)
        << decoded(current->description).toStdString();
    EXPECT_FALSE(decoded(current->title).isEmpty());
    // The full-window bar reads the same list from the channel.
    EXPECT_EQ(channel->programs.first(), current);
    // Must be fatal, since the next line reads the second entry.
    ASSERT_GE(channels->programs().size(), 2);
    // The next programme starts exactly when the current one ends, with no gap or overlap.
    EXPECT_EQ(channels->programs()[1]->start, current->end);
}

// Walks from category to channel to day to programme with the keyboard, then checks the address in
// the player and the requests at the server.
TEST_F(GuideEndToEnd, CatchUpPlaysAPastProgrammeThroughTheAddressTemplate)
{
    showHome();
    m_home->activate(HomeScreen::CatchUp);
    auto *reply = waitTop<ReplyScreen>();
    ASSERT_NE(reply, nullptr);
    ASSERT_FALSE(reply->categories().isEmpty());
    press(Qt::Key_Right);
    press(Qt::Key_Return);
    auto *channelsPage = waitTop<ReplyChannelScreen>();
    ASSERT_NE(channelsPage, nullptr);
    ASSERT_FALSE(channelsPage->channels().isEmpty());
    const ChannelModelPtr channel = channelsPage->channels().first();
    // The catch-up list should offer channels that have an archive.
    EXPECT_TRUE(channel->tvArchive);
    press(Qt::Key_Right);
    press(Qt::Key_Return);
    auto *catchUp = waitTop<CatchUpScreen>();
    ASSERT_NE(catchUp, nullptr);
    ASSERT_TRUE(waitUntil([&] { return catchUp->programsLoaded(); }, kLong));

    // Yesterday holds archived programmes: choose it, then its first programme.
    press(Qt::Key_Up);
    ASSERT_FALSE(catchUp->dayPrograms().isEmpty());
    const ProgramModelPtr programme = catchUp->dayPrograms().first();
    ASSERT_TRUE(programme->hasArchive);
    press(Qt::Key_Right);
    ASSERT_EQ(catchUp->selectedProgram(), 0);
    press(Qt::Key_Return);

    ChannelPlayer *player = nullptr;
    // The page on top must have changed before it is searched. The condition also stores the
    // player it finds, for use after the wait.
    ASSERT_TRUE(waitUntil([&] {
        return m_nav->top() != catchUp && (player = m_nav->top()->findChild<ChannelPlayer *>()) != nullptr;
    }, kLong));
    // The engine may not exist yet when the page appears, so it is tested before its state is
    // read.
    EXPECT_TRUE(waitUntil([&] { return player->engine() && player->engine()->playing(); }, kLong));
    const QString url = player->engine()->currentUrl();
    // The address must differ from the live one and carry the programme's start time, which shows
    // that the template was filled in.
    EXPECT_NE(url, channel->m3uUrl.toString());
    EXPECT_TRUE(url.contains(programme->start)) << url.toStdString();
    // The server saw the same start time, so the address was really requested and not just set.
    EXPECT_TRUE(m_server.requests().join(u'\n').contains(programme->start));

    // Leaving the player asks a question first; answering yes must lead back to the same catch-up
    // page.
    press(Qt::Key_Escape);
    YesNoDialog *question = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (question = qobject_cast<YesNoDialog *>(m_nav->top())) != nullptr; }, 10000));
    QTest::mouseClick(question->yesButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return m_nav->top() == catchUp; }, 10000));
}
