/*
 * Tests the player's control bar alone, over a fake engine whose fields the tests set and read
 * directly, and a fake clock whose ticks stand for the watchdog. makeBar wires every callback to a
 * counter, so a test acts by key, tick or engine event and then compares the counters, the engine
 * and the bar's own state. Storage and the page stack come from the test environment, which lets
 * tests look at saved choices and at the dialogs on top. Most effects are immediate, while changes
 * to the resume list are waited for.
 */
#include "fake_engine.h"
#include "l10n/app_localizations.h"
#include "player_test_env.h"
#include "shared/widgets/app_dialogs.h"
#include "views/widgets/player_control_bar.h"
#include "views/widgets/player_side_panel.h"
#include "views/widgets/player_widgets.h"
#include "views/widgets/set_subtitle_widget.h"

#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class ControlBarTest : public ::testing::Test
{
protected:
    // What the bar asked of its host. The lists keep the order and direction of the calls, where
    // true in skips means forward.
    struct Calls {
        int back = 0;
        QList<bool> skips;
        int retries = 0;
        int lists = 0;
        QList<bool> pictureModes;
    };

    // A bar filling the page, over a fake engine.
    PlayerControlBar *makeBar(ContentsType type, const PlayerContent &content, bool withList = false,
                              QWidget *host = nullptr)
    {
        // Everything is filled in before the bar exists, because the options are moved into it.
        // The callbacks capture the fixture, which has to outlive the bar.
        PlayerControlBarOptions options;
        options.player = &engine;
        options.contentType = type;
        options.content = content;
        options.onBack = [this] { ++calls.back; };
        options.onSkip = [this](bool next) { calls.skips.append(next); };
        options.onRetry = [this] { ++calls.retries; };
        options.onPictureMode = [this](bool on) { calls.pictureModes.append(on); };
        // Without a list the callback stays empty, so a bar can be built both with and without
        // something to show.
        if (withList)
            options.onShowList = [this] { ++calls.lists; };
        // The bar owns the clock, and the fixture gets at it through the pointer whose address is
        // passed here. Making a second bar points clock at the newer one.
        options.clock = std::make_unique<FakeClock>(&clock);
        auto *bar = new PlayerControlBar(std::move(options), host ? host : env.page);
        bar->setGeometry(bar->parentWidget()->rect());
        bar->show();
        env.window->show();
        return bar;
    }

    static PlayerContent movieContent(const QString &id)
    {
        auto movie = std::make_shared<ContentModel>();
        movie->id = id;
        movie->title = QStringLiteral("Movie ") + id;
        // The slots are channel, movie and episode in that order, and each of these helpers fills
        // exactly one.
        return {nullptr, movie, nullptr, {}};
    }
    static PlayerContent episodContent()
    {
        auto episod = std::make_shared<EpisodModel>();
        episod->id = QStringLiteral("1101");
        episod->seriesId = QStringLiteral("11");
        episod->title = QStringLiteral("Pilot");
        return {nullptr, nullptr, episod, {}};
    }
    static PlayerContent channelContent()
    {
        auto channel = std::make_shared<ChannelModel>();
        channel->id = QStringLiteral("5");
        channel->title = QStringLiteral("News");
        return {channel, nullptr, nullptr, {}};
    }

    // Delivers the key synchronously to the given widget, whatever has focus, so its effect can be
    // checked on the next line. autoRepeat imitates a key held down.
    static void key(QWidget *target, Qt::Key key, bool autoRepeat = false)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), autoRepeat);
        QApplication::sendEvent(target, &press);
    }

    PlayerTestEnv env;
    FakeEngine engine;
    FakeClock *clock = nullptr;
    Calls calls;
};

TEST_F(ControlBarTest, SkipBackAndEpisodeCompletionResetTheSharedCounters)
{
    // The counters are shared by all bars and survive from test to test, so the test sets the
    // values it needs before each step.
    PlayerCounters &counters = PlayerCounters::shared();
    PlayerControlBar *bar = makeBar(ContentsType::channel, channelContent());

    counters.retries = 2;
    counters.bufferingSeconds = 9;
    // Stops playback first, so that the skip can be seen to clear the stopped state as well as the
    // counters.
    bar->togglePlay();
    ASSERT_TRUE(bar->isStopped());
    bar->skip(true);
    EXPECT_EQ(calls.skips, QList<bool>{true});
    EXPECT_EQ(counters.retries + counters.bufferingSeconds, 0);
    EXPECT_EQ(bar->status(), PlayerStatus::buffering);
    EXPECT_FALSE(bar->isStopped());

    // A live channel leaves at once, with the rate back at 1.
    counters.retries = 2;
    engine.speed = 2;
    key(bar, Qt::Key_Escape);
    EXPECT_EQ(calls.back, 1);
    EXPECT_EQ(counters.retries, 0);
    EXPECT_EQ(engine.speed, 1);
    // Depth 1 means that no question was pushed, unlike for a movie.
    EXPECT_EQ(env.nav->depth(), 1);
    // Removes the first bar so that only the episode's bar answers when the shared fake engine
    // completes.
    delete bar;

    // An ended episode goes on to the next one by itself; with loop on the engine repeats.
    PlayerControlBar *episode = makeBar(ContentsType::episod, episodContent());
    counters.retries = 3;
    engine.complete();
    EXPECT_EQ(calls.skips.last(), true);
    // One skip by hand and one from the ended episode. The count must still be 2 after the looped
    // ending below.
    EXPECT_EQ(calls.skips.size(), 2);
    EXPECT_EQ(counters.retries, 0);
    EXPECT_FALSE(episode->isStopped());
    episode->toggleLoop();
    EXPECT_TRUE(engine.isLooping);
    engine.complete();
    EXPECT_EQ(calls.skips.size(), 2);
}

TEST_F(ControlBarTest, EndedMovieStopsAndLeavesTheResumeList)
{
    // Entries are stored as id and progress, so these become "7-0.50" and "8-0.20". The second
    // shows that only the ended movie is removed.
    testsupport::await(locator<PlayerRepository>().saveToContinueWatching(ContentsType::movie, QStringLiteral("7"), 0.5));
    testsupport::await(locator<PlayerRepository>().saveToContinueWatching(ContentsType::movie, QStringLiteral("8"), 0.2));
    PlayerControlBar *bar = makeBar(ContentsType::movie, movieContent(QStringLiteral("7")));
    engine.complete();
    EXPECT_TRUE(bar->isStopped());
    // Unlike an episode, an ended movie does not go on to a next one.
    EXPECT_TRUE(calls.skips.isEmpty());
    // The list is rewritten some time after the completion, so it is polled.
    EXPECT_TRUE(QTest::qWaitFor([] {
        const QStringList list = PlayerTestEnv::storage().getListData(QStringLiteral("continue-watch-movies"));
        return !list.contains(QStringLiteral("7-0.50")) && list.contains(QStringLiteral("8-0.20"));
    }, 10000));
}

TEST_F(ControlBarTest, MovieNearItsEndLeavesTheResumeListOnAWatchdogTick)
{
    testsupport::await(locator<PlayerRepository>().saveToContinueWatching(ContentsType::movie, QStringLiteral("7"), 0.5));
    makeBar(ContentsType::movie, movieContent(QStringLiteral("7")));
    engine.isPlaying = true;
    engine.dur = 100;
    engine.pos = 60;
    // At 60 of 100 s there are 40 s left, too many to count as finished, so the entry stays.
    clock->tick();
    // Gives a wrong removal time to happen before the list is read.
    testsupport::spin(50);
    EXPECT_EQ(PlayerTestEnv::storage().getListData(QStringLiteral("continue-watch-movies")).value(0),
              QStringLiteral("7-0.50"));
    engine.pos = 80; // 20 s left
    clock->tick();
    EXPECT_TRUE(QTest::qWaitFor([] {
        // Searching the joined list for the digit is enough, since movie 7 has the only entry in
        // it.
        return !PlayerTestEnv::storage().getListData(QStringLiteral("continue-watch-movies")).join(u',').contains(u'7');
    }, 10000));
}

TEST_F(ControlBarTest, VolumeKeysStopAtTheLimits)
{
    // Steps are 10 within 0 to 200, so 190 goes to 200 and 200 stays. A volume already outside the
    // range, such as 250 or -5, is left alone rather than pulled back to the limit.
    struct Case {
        Qt::Key key;
        double before;
        double after;
    };
    const Case cases[] = {
        {Qt::Key_Up, 100, 110}, {Qt::Key_Up, 190, 200}, {Qt::Key_Up, 200, 200}, {Qt::Key_Up, 250, 250},
        {Qt::Key_Down, 100, 90}, {Qt::Key_Down, 10, 0}, {Qt::Key_Down, 0, 0}, {Qt::Key_Down, -5, -5},
    };
    PlayerControlBar *bar = makeBar(ContentsType::movie, movieContent(QStringLiteral("1")));
    for (const Case &c : cases) {
        // Set on the engine itself, so the bar has to read the current volume on each key and not
        // one it remembers.
        engine.vol = c.before;
        key(bar, c.key);
        EXPECT_EQ(engine.vol, c.after) << c.before;
    }
}

TEST_F(ControlBarTest, KeysPlayPauseAndSeekAndHeldKeysDoNotRepeat)
{
    PlayerControlBar *bar = makeBar(ContentsType::movie, movieContent(QStringLiteral("1")));
    engine.dur = 100;
    engine.pos = 50;
    key(bar, Qt::Key_Right);
    key(bar, Qt::Key_Right, true);
    // 50 + 10 = 60, once: the repeated press added no second seek.
    EXPECT_EQ(engine.seeks, QList<double>{60});
    key(bar, Qt::Key_Left);
    // 60 - 10 = 50, so the step counts from the position after the last seek.
    EXPECT_EQ(engine.seeks.last(), 50);
    engine.pos = 95;
    key(bar, Qt::Key_Right);
    // 95 + 10 would be 105, which is cut to the duration of 100.
    EXPECT_EQ(engine.seeks.last(), 100); // to the end
    key(bar, Qt::Key_Space);
    EXPECT_EQ(engine.toggles, 1);
    EXPECT_TRUE(bar->isStopped());
    key(bar, Qt::Key_Space, true);
    // A repeated Space would otherwise flip between play and pause for as long as it is held.
    EXPECT_EQ(engine.toggles, 1);
}

TEST_F(ControlBarTest, LeavingARecordingAsksFirst)
{
    PlayerControlBar *bar = makeBar(ContentsType::movie, movieContent(QStringLiteral("1")));
    key(bar, Qt::Key_Escape);
    auto *dialog = qobject_cast<YesNoDialog *>(env.nav->top());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(calls.back, 0);
    dialog->answerNo();
    EXPECT_EQ(calls.back, 0);
    key(bar, Qt::Key_Escape);
    // The second Escape asks anew, so the dialog is looked up again instead of using the one
    // already answered.
    dialog = qobject_cast<YesNoDialog *>(env.nav->top());
    ASSERT_NE(dialog, nullptr);
    dialog->answerYes();
    EXPECT_EQ(calls.back, 1);
}

TEST_F(ControlBarTest, SmallPreviewNeverShowsTheBars)
{
    // Gives the page a known size that is not small, so the host's 400 by 225 is what makes the
    // bar small at first.
    env.window->resize(1000, 600);
    env.nav->resize(1000, 600);
    auto *host = new QWidget(env.page);
    host->setGeometry(0, 0, 400, 225);
    PlayerControlBar *bar = makeBar(ContentsType::channel, channelContent(), false, host);
    bar->setPreview(true);
    bar->showControls();
    // Two separate things: controlsVisible tells that the controls were asked for, barsShown
    // whether they are really drawn. A small bar accepts the request but draws nothing.
    EXPECT_TRUE(bar->controlsVisible());
    EXPECT_TRUE(bar->isSmall());
    EXPECT_FALSE(bar->barsShown());
    // The overlays still show.
    engine.isBuffering = true;
    clock->tick();
    EXPECT_TRUE(bar->spinnerShown());
    // Keys belong to the host in the preview.
    key(bar, Qt::Key_Escape);
    EXPECT_EQ(calls.back, 0);

    host->setGeometry(env.page->rect());
    // No layout connects the two, so the bar must be resized by hand along with its host.
    bar->setGeometry(host->rect());
    // The preview flag is still set here, so it is the size alone that decides.
    EXPECT_FALSE(bar->isSmall());
    bar->hideControls();
    bar->showControls();
    EXPECT_TRUE(bar->barsShown());
}

TEST_F(ControlBarTest, StalledStreamShowsNoSignalWithItsReason)
{
    PlayerControlBar *bar = makeBar(ContentsType::channel, channelContent());
    engine.failure = {QStringLiteral("HTTP error 404 Not Found"), QStringLiteral("loading failed")};
    // Each of the first three ticks retries and shows nothing. Only the fourth, with the retries
    // used up, turns the status into an error.
    clock->tick(3);
    EXPECT_EQ(calls.retries, 3);
    EXPECT_FALSE(bar->noSignalShown());
    clock->tick();
    EXPECT_EQ(bar->status(), PlayerStatus::error);
    EXPECT_TRUE(bar->noSignalShown());
    // The engine's raw message is not shown: the 404 in it selects a translated text.
    EXPECT_EQ(bar->failureText(), appLocalizations().text(u"stream_not_found"));
    EXPECT_FALSE(bar->failureText().isEmpty());

    // A recording whose duration is known shows nothing.
    engine.dur = 60;
    // No tick is needed: a refresh alone takes the message away once a duration is known.
    bar->refresh();
    EXPECT_FALSE(bar->noSignalShown());
}

TEST_F(ControlBarTest, LiveProgrammeInformation)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    PlayerContent content = channelContent();
    auto onAir = std::make_shared<ProgramModel>();
    onAir->start = QString::number(now - 600);
    onAir->end = QString::number(now + 600);
    onAir->title = QStringLiteral("TmV3cw=="); // "News"
    auto later = std::make_shared<ProgramModel>();
    later->start = QString::number(now + 600);
    later->end = QString::number(now + 1200);
    later->title = QStringLiteral("V2VhdGhlcg=="); // "Weather"
    PlayerControlBar *bar = makeBar(ContentsType::channel, content);
    // The bar holds the same channel record as content, which has no guide yet. Filling it in
    // below therefore reaches the bar without a new call, and refresh makes it look again.
    EXPECT_EQ(bar->programmes().current, nullptr);
    // The guide arrives on the record after the channel was chosen.
    content.channel->programs = {onAir, later};
    bar->refresh();
    // now lies between now - 600 and now + 600, so the first programme is current and the one
    // starting at its end is next.
    EXPECT_EQ(bar->programmes().current, onAir);
    EXPECT_EQ(bar->programmes().next, later);
    EXPECT_TRUE(bar->title().isEmpty());

    engine.width = 1280;
    engine.height = 720;
    // The picture size is picked up on a tick, not when the engine's fields change.
    clock->tick();
    EXPECT_EQ(bar->resolution(), QStringLiteral("1280 x 720"));
}

TEST_F(ControlBarTest, SidePanelStoresItsChoices)
{
    PlayerControlBar *bar = makeBar(ContentsType::movie, movieContent(QStringLiteral("1")));
    bar->openSidePanel();
    ASSERT_TRUE(bar->sidePanelOpen());
    bar->choosePictureCorner(1);
    // Choices are stored as text, here the index of the corner.
    EXPECT_EQ(PlayerTestEnv::storage().getCoreData(QStringLiteral("pip-position")), QStringLiteral("1"));
    EXPECT_EQ(bar->pictureCorner(), 1);
    bar->chooseRate(2.0);
    EXPECT_EQ(engine.speed, 2.0);

    // From the default 40 the slider moves to the next step up, stored as a real.
    PlayerSidePanel *panel = bar->sidePanel();
    // Walks down the rows and tries Right on each until a subtitle size is stored, so the test
    // does not depend on which row holds the slider.
    while (panel->focusedRow() >= 0 && panel->focusedRow() < panel->rowCount()) {
        const int before = panel->focusedRow();
        key(panel, Qt::Key_Down);
        // Down no longer moves the focus on the last row. Without this check the loop would not
        // end there if nothing had been stored.
        if (panel->focusedRow() == before)
            break;
        key(panel, Qt::Key_Right);
        if (!PlayerTestEnv::storage().getCoreData(QStringLiteral("subtitle-size")).isEmpty())
            break;
    }
    // One step is 4, from 40 to 44, and the decimal is part of the stored text.
    EXPECT_EQ(PlayerTestEnv::storage().getCoreData(QStringLiteral("subtitle-size")), QStringLiteral("44.0"));
    EXPECT_EQ(bar->subtitleSize(), 44.0);
    key(panel, Qt::Key_Escape);
    EXPECT_FALSE(bar->sidePanelOpen());

    // Any radio choice closes the panel.
    bar->openSidePanel();
    // Reopening keeps the same panel with its focus still on the slider row, where the loop
    // stopped.
    key(panel, Qt::Key_Down); // from the slider to "16 : 9"
    panel->chooseFocused();
    EXPECT_FALSE(bar->sidePanelOpen());
}

TEST_F(ControlBarTest, SubtitleDialogListsKeptTracksAndSetsTheChoice)
{
    PlayerControlBar *bar = makeBar(ContentsType::movie, movieContent(QStringLiteral("1")));
    // "auto" and "no" are not tracks of the file. With only these two the bar shows a toast and
    // opens no dialog.
    engine.subs = {{QStringLiteral("auto"), {}, {}, false}, {QStringLiteral("no"), {}, {}, false}};
    bar->openSubtitleDialog();
    EXPECT_EQ(env.nav->depth(), 1);
    EXPECT_EQ(env.ui.toasts, QStringList{appLocalizations().text(u"no_subtitle")});

    // Has neither a title nor a language, so it gets no row. From here on the rows and the
    // engine's tracks no longer share their indexes.
    engine.subs.append({QStringLiteral("3"), {}, {}, false});
    engine.subs.append({QStringLiteral("4"), QStringLiteral("English"), QStringLiteral("eng"), false});
    engine.subs.append({QStringLiteral("5"), {}, QStringLiteral("ger"), false});
    engine.subId = QStringLiteral("5");
    bar->openSubtitleDialog();
    ASSERT_EQ(env.nav->depth(), 2);
    auto *chooser = env.nav->top()->findChild<SetSubtitleWidget *>();
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->labels(), (QStringList{QStringLiteral("AUTO"), QStringLiteral("OFF"), QStringLiteral("ENGLISH"),
                                              QStringLiteral("GER")}));
    // Track 5 is entry 4 in the engine but row 3 in the dialog. The title names a row if there is
    // one, otherwise the language does.
    EXPECT_EQ(chooser->selectedIndex(), 3);
    key(chooser, Qt::Key_Up);
    key(chooser, Qt::Key_Return);
    EXPECT_EQ(chooser->selectedIndex(), 2);
    chooser->confirm();
    // Row 2 must map back to track 4. Taking the row as an index into the engine's list would have
    // given track 3.
    EXPECT_EQ(engine.subId, QStringLiteral("4"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return env.nav->depth() == 1; }, 10000));

    // Cancel chooses nothing.
    bar->openAudioDialog();
    EXPECT_EQ(env.nav->depth(), 1); // no audio tracks at all: a toast
    engine.audio = {{QStringLiteral("auto"), {}, {}, false}, {QStringLiteral("1"), {}, QStringLiteral("eng"), false},
                    {QStringLiteral("2"), {}, QStringLiteral("fra"), false}};
    bar->openAudioDialog();
    // Looks the chooser up again, because the audio dialog is a new one.
    chooser = env.nav->top()->findChild<SetSubtitleWidget *>();
    ASSERT_NE(chooser, nullptr);
    chooser->select(2);
    chooser->cancel();
    // Row 2 was selected but not confirmed, so the engine keeps its track.
    EXPECT_EQ(engine.audioId, QStringLiteral("auto"));
}

TEST_F(ControlBarTest, ListButtonOnlyForStripsOtherThanMovies)
{
    PlayerControlBar *episode = makeBar(ContentsType::episod, episodContent(), true);
    // The button is counted only if it is visible, so the controls have to be up first.
    episode->showControls();
    auto buttons = episode->findChildren<QWidget *>();
    int listButtons = 0;
    for (QWidget *w : buttons) {
        auto *button = dynamic_cast<PlayerButton *>(w);
        // isVisibleTo asks whether the button would show when the bar does, so the answer does not
        // depend on the window being on screen yet.
        if (button && button->glyph() == PlayerButton::Glyph::ListDown && button->isVisibleTo(episode)) {
            ++listButtons;
            button->activate();
        }
    }
    EXPECT_EQ(listButtons, 1);
    // Activating the single button must reach the host's list callback exactly once.
    EXPECT_EQ(calls.lists, 1);
    EXPECT_EQ(episode->title(), QStringLiteral("Pilot"));
}

} // namespace
