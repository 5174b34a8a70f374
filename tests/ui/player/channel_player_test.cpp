/*
 * Plays generated live streams from a local media server through ChannelPlayer, with real engines
 * and a real display. Most tests lend the player a shared engine and feed it new inputs through
 * rebuild, then check whether the stream was opened again, paused or handed to another view. The
 * catch-up test lets the player make its own engine and checks that leaving disposes it. Two more
 * cover the window sizes for picture in picture and for a changed aspect. A lent engine must
 * outlive its player, so the tests delete the player before the engine goes out of scope.
 */
#include "media_fixture.h"
#include "media_server.h"
#include "platform/media/mpv_player.h"
#include "platform/media/video_view.h"
#include "player_test_env.h"
#include "views/channels/channel_player.h"
#include "views/widgets/player_control_bar.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Only an upper bound: the waits end as soon as their condition holds.
constexpr int kTimeoutMs = 30000;

class ChannelPlayerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        ASSERT_TRUE(mediafixture::makeLive(s_dir->path(), QStringLiteral("one.ts"), 10.0, 0));
        ASSERT_TRUE(mediafixture::makeLive(s_dir->path(), QStringLiteral("two.ts"), 10.0, 120));
        s_server = new MediaServer(s_dir->path(), 10.0);
        ASSERT_TRUE(s_server->start());
    }
    static void TearDownTestSuite()
    {
        // The order matters: engines finish first, then the server they read from goes, then the
        // files it serves.
        MpvPlayer::waitForDisposals();
        delete s_server;
        delete s_dir;
    }

    void SetUp() override
    {
        // On a skip env stays null, which the reset in TearDown accepts.
        if (QGuiApplication::platformName() == QLatin1String("offscreen"))
            GTEST_SKIP() << "OpenGL needs a real display; run under xvfb-run";
        env = std::make_unique<PlayerTestEnv>();
        // A global that the catch-up test switches off, so each test sets it again instead of
        // relying on their order.
        AppValues::m3uMode = true; // records carry their own addresses
        env->window->show();
    }
    void TearDown() override { env.reset(); }

    // Makes a new record on each call, addressed at the media server. Tests that mean "the same
    // channel" keep the pointer and pass it again.
    static ChannelModelPtr channel(const QString &id, const QString &file)
    {
        auto c = std::make_shared<ChannelModel>();
        c->id = id;
        c->title = QStringLiteral("Channel ") + id;
        c->m3uUrl = s_server->url(QStringLiteral("live/") + file);
        return c;
    }

    // Builds a player that covers the page. A null engine makes the player create its own. The
    // page is its parent, but the tests delete it themselves because the lent engine is a local of
    // theirs.
    ChannelPlayer *fullPagePlayer(MpvPlayer *engine, ContentsType type = ContentsType::channel, bool dispose = false)
    {
        auto *player = new ChannelPlayer(engine, type, dispose, env->page);
        player->setGeometry(env->page->rect());
        player->show();
        return player;
    }

    static QTemporaryDir *s_dir;
    static MediaServer *s_server;
    std::unique_ptr<PlayerTestEnv> env;
};

QTemporaryDir *ChannelPlayerTest::s_dir = nullptr;
MediaServer *ChannelPlayerTest::s_server = nullptr;

TEST_F(ChannelPlayerTest, LiveChannelPlaysAndARebuildWithTheSameChannelKeepsTheStream)
{
    MpvPlayer shared(MpvPlayer::Buffer::shared);
    ChannelPlayer *player = fullPagePlayer(&shared);
    const ChannelModelPtr one = channel(QStringLiteral("1"), QStringLiteral("one.ts"));
    // As the steps below use them, the inputs are the channel, whether the page is uncovered,
    // whether this is the small preview, and whether to play by itself.
    player->rebuild({one, true, false, true});
    EXPECT_EQ(player->openCount(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shared.playing() && player->videoView()->renderedFrames() > 0; },
                                kTimeoutMs));
    // Taken once the stream runs. If the number is the same after the rebuilds, the player did not
    // connect again behind an unchanged openCount.
    const int requests = s_server->requests().size();

    // Focus moves and list scrolling rebuild the player: the stream goes on.
    for (int i = 0; i < 3; ++i)
        player->rebuild({one, true, i % 2 == 0, true});
    EXPECT_EQ(player->openCount(), 1);
    EXPECT_EQ(s_server->requests().size(), requests);
    EXPECT_TRUE(shared.playing());

    // The bar watches it: playing once the watchdog has ticked.
    EXPECT_TRUE(QTest::qWaitFor([&] { return player->controlBar()->status() == PlayerStatus::playing; }, kTimeoutMs));

    // Zapping to another channel opens it.
    player->rebuild({channel(QStringLiteral("2"), QStringLiteral("two.ts")), true, false, true});
    EXPECT_EQ(player->openCount(), 2);
    EXPECT_TRUE(shared.currentUrl().endsWith(QLatin1String("two.ts")));

    // Covered by another page: paused, and live again when uncovered.
    player->rebuild({player->inputs().channel, false, false, true});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shared.playing(); }, kTimeoutMs));
    // Reuses the channel from the current inputs, so the uncovered flag is the only thing that
    // differs.
    player->rebuild({player->inputs().channel, true, false, true});
    EXPECT_TRUE(QTest::qWaitFor([&] { return shared.playing(); }, kTimeoutMs));

    // Without auto-play: a black box and a paused engine.
    player->rebuild({player->inputs().channel, true, true, false});
    EXPECT_FALSE(player->videoView()->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shared.playing(); }, kTimeoutMs));

    // Back from the lent engine leaves it alive, and is reported once.
    QSignalSpy back(player, &ChannelPlayer::backRequested);
    player->back();
    player->back();
    EXPECT_EQ(back.count(), 1);
    // A lent engine belongs to the caller, so leaving the player must not dispose it.
    EXPECT_FALSE(shared.isDisposed());
    delete player;
}

TEST_F(ChannelPlayerTest, SecondPlayerOnTheSharedEngineTakesThePictureAndGivesItBack)
{
    MpvPlayer shared(MpvPlayer::Buffer::shared);
    auto *preview = new ChannelPlayer(&shared, ContentsType::channel, false, env->page);
    preview->setGeometry(20, 20, 400, 225);
    preview->show();
    const ChannelModelPtr one = channel(QStringLiteral("1"), QStringLiteral("one.ts"));
    preview->rebuild({one, true, true, true});
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview->videoView()->renderedFrames() > 0; }, kTimeoutMs));
    EXPECT_TRUE(preview->controlBar()->isPreview());

    ChannelPlayer *full = fullPagePlayer(&shared);
    full->rebuild({one, true, false, true});
    EXPECT_EQ(full->openCount(), 0); // the stream already plays
    EXPECT_TRUE(full->videoView()->hasPicture());
    EXPECT_FALSE(preview->videoView()->hasPicture());
    // Remembers the count so far, so that only frames drawn after the handover satisfy the wait.
    const quint64 frames = full->videoView()->renderedFrames();
    EXPECT_TRUE(QTest::qWaitFor([&] { return full->videoView()->renderedFrames() > frames; }, kTimeoutMs));

    delete full;
    // Deleting the full player is not the whole handover: this rebuild is what the test relies on
    // to bring the picture back to the preview.
    preview->rebuild({one, true, true, true});
    EXPECT_TRUE(preview->videoView()->hasPicture());
    const quint64 previewFrames = preview->videoView()->renderedFrames();
    EXPECT_TRUE(QTest::qWaitFor([&] { return preview->videoView()->renderedFrames() > previewFrames; }, kTimeoutMs));
    delete preview;
}

TEST_F(ChannelPlayerTest, CatchUpSkipsWithinTheProgrammesAndDisposesItsOwnEngine)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    ProgramModelList programs;
    // Three one-hour programmes in a row: three to two hours ago, two to one hour ago, and the
    // last hour up to now. Only the last has no archive.
    for (int i = 0; i < 3; ++i) {
        auto p = std::make_shared<ProgramModel>();
        p->start = QString::number(now - 10800 + i * 3600);
        p->end = QString::number(now - 7200 + i * 3600);
        p->hasArchive = i != 2;
        programs.append(p);
    }
    ContentBloc &content = locator<ContentBloc>();
    content.updatePrograms(programs);
    content.selectProgram(0);

    ChannelPlayer *player = fullPagePlayer(nullptr, ContentsType::program, true);
    ASSERT_TRUE(player->ownsEngine());
    const ChannelModelPtr one = channel(QStringLiteral("1"), QStringLiteral("one.ts"));
    // The second programme is not involved yet: selection 0 was set above, before the player was
    // built.
    player->rebuild({one, true, false, true});
    // In M3U mode there is no timeshift: the channel's own address plays.
    EXPECT_EQ(player->address(), one->m3uUrl.toString());

    player->skip(false); // first: nothing
    EXPECT_EQ(content.state().selectedProgramIndex, 0);
    player->skip(true);
    EXPECT_EQ(content.state().selectedProgramIndex, 1);
    player->skip(true); // no archive
    EXPECT_EQ(content.state().selectedProgramIndex, 1);
    // Exactly one toast, so the skip before the first programme was silent.
    EXPECT_EQ(env->ui.toasts, QStringList{QStringLiteral("Unavailable to play the program")});
    // Selected directly through the bloc, which gets past the missing archive that stopped skip.
    // The next skip then tests the end of the list.
    content.selectProgram(2);
    player->skip(true); // the last: nothing
    EXPECT_EQ(content.state().selectedProgramIndex, 2);

    // Xtream accounts get the timeshift address of the selected programme.
    AppValues::m3uMode = false;
    // Neither the mode nor the selection is passed to the player. The reload below makes it work
    // out its address afresh.
    content.selectProgram(1);
    player->reload();
    EXPECT_TRUE(player->address().contains(QLatin1String("/streaming/timeshift.php?")));

    // A QPointer turns null if the engine object is deleted, so the assertion below would fail
    // cleanly. The engine is expected to be disposed but still to exist.
    QPointer<MpvPlayer> engine = player->engine();
    QSignalSpy back(player, &ChannelPlayer::backRequested);
    player->back();
    EXPECT_EQ(back.count(), 1);
    ASSERT_TRUE(engine);
    EXPECT_TRUE(engine->isDisposed());
    delete player;
}

TEST_F(ChannelPlayerTest, PictureInPictureAndBack)
{
    MpvPlayer shared(MpvPlayer::Buffer::shared);
    ChannelPlayer *player = fullPagePlayer(&shared);
    QSignalSpy modes(player, &ChannelPlayer::pictureModeChanged);
    player->rebuild({channel(QStringLiteral("1"), QStringLiteral("one.ts")), true, false, true});
    PlayerControlBar *bar = player->controlBar();
    QWidget *window = env->window.get();

    bar->setPictureMode(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->size() == QSize(350, 220); }, kTimeoutMs));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(window->minimumSize(), QSize(200, 150));
    EXPECT_EQ(window->maximumSize(), QSize(1200, 800));
    const QRect available = window->screen()->availableGeometry();
    // The window must sit in the bottom right corner of the usable screen area. The position is
    // waited for, since the window system applies it later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->geometry().bottomRight() == available.bottomRight(); }, kTimeoutMs))
        << window->geometry().x() << "," << window->geometry().y();
    EXPECT_FALSE(bar->barsShown());

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Sent straight to the bar, so focus plays no part. In the small window Escape must not end
    // picture mode.
    QApplication::sendEvent(bar, &escape);
    EXPECT_TRUE(bar->pictureMode());

    bar->setPictureMode(false);
    // Leaving must undo everything that entering set: the flag, the size limits and the window
    // state.
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(window->minimumSize(), QSize(1280, 720));
    EXPECT_TRUE(window->windowState().testFlag(Qt::WindowMaximized));
    // One signal for each change of mode, so the ignored Escape sent none.
    EXPECT_EQ(modes.count(), 2);
    EXPECT_EQ(modes.at(0).at(0).toBool(), true);
    EXPECT_EQ(modes.at(1).at(0).toBool(), false);

    // The picture comes back after the native window was re-created.
    const quint64 frames = player->videoView()->renderedFrames();
    EXPECT_TRUE(QTest::qWaitFor([&] { return player->videoView()->renderedFrames() > frames; }, kTimeoutMs));
    delete player;
}

TEST_F(ChannelPlayerTest, FourThreeWindowGoesBackOnLeaving)
{
    MpvPlayer shared(MpvPlayer::Buffer::shared);
    ChannelPlayer *player = fullPagePlayer(&shared);
    player->rebuild({channel(QStringLiteral("1"), QStringLiteral("one.ts")), true, false, true});
    PlayerControlBar *bar = player->controlBar();
    bar->chooseAspect(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return env->window->size() == QSize(1080, 800); }, kTimeoutMs));
    // The size is restored by leaving through the bar. The player still exists at this point, so
    // its deletion cannot be what resets the window.
    bar->back();
    EXPECT_TRUE(QTest::qWaitFor([&] { return env->window->size() == QSize(1280, 720); }, kTimeoutMs));
    delete player;
}

} // namespace
