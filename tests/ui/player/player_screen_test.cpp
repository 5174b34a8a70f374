#include "media_fixture.h"
#include "media_server.h"
#include "player_test_env.h"
#include "platform/media/video_view.h"
#include "repositories/content/content_repository.h"
#include "shared/theme/app_style.h"
#include "shared/widgets/app_dialogs.h"
#include "views/contents/player_episod_list.h"
#include "views/contents/player_file_list.h"
#include "views/contents/player_screen.h"
#include "views/page_factory.h"
#include "views/widgets/player_side_panel.h"
#include "views/widgets/set_subtitle_widget.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

namespace {

constexpr int kTimeoutMs = 30000;

void key(QWidget *target, Qt::Key key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
}

class PlayerScreenTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        const QString root = s_dir->path();
        ASSERT_TRUE(mediafixture::makeClip(root, QStringLiteral("clip.mkv"), 8.0));
        ASSERT_TRUE(mediafixture::makeMovie(root));
        ASSERT_TRUE(mediafixture::makeClip(root, QStringLiteral("short.mkv"), 2.0));
        // A folder of local files: two videos (the engine reads the content, not the name), a
        // text file and a folder whose name looks like a video.
        QDir(root).mkpath(QStringLiteral("folder/Part 3.mp4"));
        ASSERT_TRUE(QFile::copy(root + QStringLiteral("/clip.mkv"), root + QStringLiteral("/folder/Part 2.mp4")));
        ASSERT_TRUE(QFile::copy(root + QStringLiteral("/clip.mkv"), root + QStringLiteral("/folder/Part 10.mp4")));
        QFile notes(root + QStringLiteral("/folder/notes.txt"));
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        QDir(root).mkpath(QStringLiteral("tracks"));
        ASSERT_TRUE(QFile::copy(root + QStringLiteral("/movie.mkv"), root + QStringLiteral("/tracks/movie.mp4")));
        ASSERT_TRUE(QFile::copy(root + QStringLiteral("/movie.mkv"), root + QStringLiteral("/tracks/sequel.mp4")));
        s_server = new MediaServer(root, 8.0);
        ASSERT_TRUE(s_server->start());
    }
    static void TearDownTestSuite()
    {
        MpvPlayer::waitForDisposals();
        delete s_server;
        delete s_dir;
    }

    void SetUp() override
    {
        if (QGuiApplication::platformName() == QLatin1String("offscreen"))
            GTEST_SKIP() << "OpenGL needs a real display; run under xvfb-run";
        env = std::make_unique<PlayerTestEnv>();
        ServiceRegistry::instance().registerLazySingleton<ContentRepository>([] { return new ContentRepository; });
        AppValues::m3uMode = true;
        env->window->show();
    }
    void TearDown() override
    {
        env.reset();
        MpvPlayer::waitForDisposals();
    }

    PlayerScreen *push(PlayerScreen *screen)
    {
        env->nav->push(screen);
        return screen;
    }

    static QString path(const QString &relative) { return s_dir->path() + u'/' + relative; }

    static bool waitPlaying(PlayerScreen *screen)
    {
        return QTest::qWaitFor([&] { return screen->engine()->playing() && screen->videoView()->renderedFrames() > 0; },
                               kTimeoutMs);
    }

    YesNoDialog *dialog() const { return qobject_cast<YesNoDialog *>(env->nav->top()); }

    // The video views can take the active state from the window under a bare X server; keys
    // through the window need it back.
    bool activate()
    {
        env->window->activateWindow();
        QApplication::setActiveWindow(env->window.get());
        return QTest::qWaitFor([&] { return QApplication::activeWindow() == env->window.get(); }, 5000);
    }

    // A key as the keyboard gives it: through the window to whatever holds the focus.
    void press(Qt::Key key, int times = 1)
    {
        for (int i = 0; i < times; ++i) {
            // A person's next press never shares its release's millisecond: that is how the X
            // server's own repeats look, which the held-key filter drops.
            QTest::qWait(2);
            QTest::keyClick(env->window->windowHandle(), key);
        }
    }

    // Waits until the bar over the playing title holds the keyboard focus, as it takes it on start.
    bool waitBarFocused(PlayerScreen *screen)
    {
        activate();
        return QTest::qWaitFor([&] { return QApplication::focusWidget() == screen->controlBar(); }, kTimeoutMs);
    }

    // The bar's buttons in Tab order for a movie: audio, subtitles, previous, rewind, play/pause,
    // forward, next, loop, settings, ... Tab from none focused reaches the first.
    static constexpr int kSubtitlesButton = 1;
    static constexpr int kNextButton = 6;
    static constexpr int kSettingsButton = 8;

    // Movies of an M3U playlist in the content state, in loaded order.
    void loadMovies(const QStringList &titlesAndGroups)
    {
        QByteArray m3u = "#EXTM3U\n";
        for (int i = 0; i < titlesAndGroups.size(); i += 2) {
            m3u += "#EXTINF:-1 tvg-name=\"" + titlesAndGroups.at(i).toUtf8() + "\" tvg-logo=\"\" group-title=\""
                + titlesAndGroups.at(i + 1).toUtf8() + "\"," + titlesAndGroups.at(i).toUtf8()
                + "\n" + s_server->url(QStringLiteral("movie/clip.mkv?n=%1").arg(i)).toUtf8() + "\n";
        }
        PlayerTestEnv::storage().saveStringDataUtf8(QStringLiteral("saved-m3u-data"), m3u);
        ContentBloc &bloc = locator<ContentBloc>();
        testsupport::await(bloc.loadContents(QStringLiteral("http://unused.example/list.m3u")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return bloc.state().status == ContentProcessStatus::LOADED; }, kTimeoutMs));
        ASSERT_EQ(bloc.state().movies.size(), titlesAndGroups.size() / 2);
    }

    // A series of `count` episodes in one season, each playing `file`, loaded in the series state
    // with the first episode selected.
    ContentModelPtr loadSeason(int count, const QString &file)
    {
        auto series = std::make_shared<ContentModel>();
        series->id = QStringLiteral("9");
        auto season = std::make_shared<SeasonModel>();
        season->seasonNumber = QStringLiteral("1");
        series->seasons = {season};
        for (int i = 1; i <= count; ++i) {
            auto e = std::make_shared<EpisodModel>();
            e->id = QString::number(900 + i);
            e->seriesId = QStringLiteral("9");
            e->title = QStringLiteral("Episode %1").arg(i);
            e->season = QStringLiteral("1");
            e->m3uUrl = s_server->url(QStringLiteral("series/%1?e=%2").arg(file).arg(i));
            series->episods.append(e);
        }
        EpisodsBloc &episods = locator<EpisodsBloc>();
        episods.loadEpisods(series, {});
        EXPECT_TRUE(QTest::qWaitFor([&] { return episods.state().status == EpisodsProcessStatus::LOADED; }, kTimeoutMs));
        episods.selectEpisod(false, 0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return episods.state().selectedEpisodIndex == 0; }, kTimeoutMs));
        return series;
    }

    static QString offeredPosition(YesNoDialog *dialog)
    {
        for (QLabel *label : dialog->findChildren<QLabel *>()) {
            const qsizetype br = label->text().indexOf(u'\n');
            if (br >= 0)
                return label->text().mid(br + 1);
        }
        return QString();
    }

    ContentModelPtr movie(const QString &title) const
    {
        for (const ContentModelPtr &m : locator<ContentBloc>().state().movies) {
            if (m->title.toString() == title)
                return m;
        }
        return nullptr;
    }

    static QTemporaryDir *s_dir;
    static MediaServer *s_server;
    std::unique_ptr<PlayerTestEnv> env;
};

QTemporaryDir *PlayerScreenTest::s_dir = nullptr;
MediaServer *PlayerScreenTest::s_server = nullptr;

TEST_F(PlayerScreenTest, LocalFilePlaysWithItsControlsAndNextReachesTheFolderSibling)
{
    // The home screen's route builds this page.
    Page *routed = PageFactory::create(PageRoute{PageKind::Player, ContentsType::file, false, path("folder/Part 2.mp4")});
    auto *screen = qobject_cast<PlayerScreen *>(routed);
    ASSERT_NE(screen, nullptr);
    push(screen);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->isFolderListed(); }, kTimeoutMs));
    // Videos only (no text file, no folder), in name order with numbers by value.
    EXPECT_EQ(screen->folderFiles(), (QStringList{path("folder/Part 2.mp4"), path("folder/Part 10.mp4")}));
    ASSERT_TRUE(waitPlaying(screen));
    PlayerControlBar *bar = screen->controlBar();
    EXPECT_EQ(bar->title(), QStringLiteral("Part 2.mp4"));

    key(bar, Qt::Key_Space);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !screen->engine()->playing(); }, kTimeoutMs));
    EXPECT_TRUE(bar->isStopped());
    key(bar, Qt::Key_Space);
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen->engine()->playing(); }, kTimeoutMs));
    key(bar, Qt::Key_Right);
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen->engine()->position() >= 7.0; }, kTimeoutMs));
    const double volume = screen->engine()->volume();
    key(bar, Qt::Key_Down);
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen->engine()->volume() == volume - 10; }, kTimeoutMs));

    bar->skip(true);
    EXPECT_EQ(screen->content().filePath, path("folder/Part 10.mp4"));
    EXPECT_EQ(bar->title(), QStringLiteral("Part 10.mp4"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen->engine()->currentUrl() == path("folder/Part 10.mp4"); },
                                kTimeoutMs));
    ASSERT_TRUE(waitPlaying(screen));
    bar->skip(true); // the last file: nothing
    EXPECT_EQ(screen->content().filePath, path("folder/Part 10.mp4"));

    // Leaving a file asks, and writes no resume entry.
    QPointer<PlayerScreen> guard(screen);
    key(bar, Qt::Key_Escape);
    ASSERT_NE(dialog(), nullptr);
    dialog()->answerYes();
    EXPECT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, kTimeoutMs));
    EXPECT_EQ(PlayerTestEnv::storage().getListData(QStringLiteral("continue-watch-movies")).join(u','), QString());
}

TEST_F(PlayerScreenTest, FileStripKeys)
{
    PlayerScreen *screen = push(PlayerScreen::forFile(path("folder/Part 2.mp4")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->isFolderListed(); }, kTimeoutMs));
    screen->showList();
    auto *strip = qobject_cast<PlayerFileList *>(screen->strip());
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->items().size(), 2);
    EXPECT_EQ(strip->items().at(1).title, QStringLiteral("Part 10.mp4"));
    EXPECT_EQ(strip->focusedIndex(), 0);
    key(strip, Qt::Key_Left); // not before the first
    EXPECT_EQ(strip->focusedIndex(), 0);
    key(strip, Qt::Key_Right);
    key(strip, Qt::Key_Right); // not past the last
    EXPECT_EQ(strip->focusedIndex(), 1);
    key(strip, Qt::Key_Escape);
    EXPECT_FALSE(screen->listShown());
    EXPECT_EQ(screen->content().filePath, path("folder/Part 2.mp4"));

    screen->showList();
    strip = qobject_cast<PlayerFileList *>(screen->strip());
    ASSERT_NE(strip, nullptr);
    key(strip, Qt::Key_Right);
    key(strip, Qt::Key_Return);
    EXPECT_FALSE(screen->listShown());
    EXPECT_EQ(screen->content().filePath, path("folder/Part 10.mp4"));
    screen->goBack();
}

TEST_F(PlayerScreenTest, ResumeIsOfferedOncePerTitleAndSkipsFollowTheLoadedOrder)
{
    loadMovies({QStringLiteral("Alpha"), QStringLiteral("Action"), QStringLiteral("Other"), QStringLiteral("Drama"),
                QStringLiteral("Beta"), QStringLiteral("Action"), QStringLiteral("Gamma"), QStringLiteral("Action")});
    movie(QStringLiteral("Alpha"))->progress = 0.5;
    movie(QStringLiteral("Gamma"))->progress = 0.3;

    PlayerScreen *screen = push(PlayerScreen::forMovie(movie(QStringLiteral("Alpha"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog() != nullptr; }, kTimeoutMs));
    EXPECT_TRUE(screen->resumeAsked());
    // 8 s at 0.5: 4 s.
    EXPECT_TRUE(dialog()->findChildren<QLabel *>().size() > 0);
    bool offered = false;
    for (QLabel *label : dialog()->findChildren<QLabel *>())
        offered = offered || label->text().endsWith(QLatin1String("\n00:04"));
    EXPECT_TRUE(offered);
    dialog()->answerNo();
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen->engine()->position() >= 3.0; }, kTimeoutMs));
    EXPECT_EQ(dialog(), nullptr);

    // Next in the category in loaded order: Beta (not Other, another category), without a question.
    screen->controlBar()->skip(true);
    EXPECT_EQ(screen->content().movie, movie(QStringLiteral("Beta")));
    EXPECT_FALSE(screen->resumeAsked());
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen->resumeAsked(); }, kTimeoutMs));
    EXPECT_EQ(dialog(), nullptr);

    // Gamma has a fraction: asked again.
    screen->controlBar()->skip(true);
    EXPECT_EQ(screen->content().movie, movie(QStringLiteral("Gamma")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog() != nullptr; }, kTimeoutMs));
    dialog()->answerNo();
    screen->controlBar()->skip(true); // the last of its category
    EXPECT_EQ(screen->content().movie, movie(QStringLiteral("Gamma")));
    screen->controlBar()->skip(false);
    EXPECT_EQ(screen->content().movie, movie(QStringLiteral("Beta")));
    screen->goBack();
}

TEST_F(PlayerScreenTest, EpisodeStripChoosesWithinTheSeason)
{
    auto series = std::make_shared<ContentModel>();
    series->id = QStringLiteral("9");
    auto season = std::make_shared<SeasonModel>();
    season->seasonNumber = QStringLiteral("1");
    auto other = std::make_shared<SeasonModel>();
    other->seasonNumber = QStringLiteral("2");
    series->seasons = {season, other};
    for (int i = 1; i <= 4; ++i) {
        auto e = std::make_shared<EpisodModel>();
        e->id = QString::number(900 + i);
        e->seriesId = QStringLiteral("9");
        e->title = QStringLiteral("Episode %1").arg(i);
        e->season = i == 4 ? QStringLiteral("2") : QStringLiteral("1");
        e->m3uUrl = s_server->url(QStringLiteral("series/clip.mkv?e=%1").arg(i));
        series->episods.append(e);
    }
    EpisodsBloc &episods = locator<EpisodsBloc>();
    episods.loadEpisods(series, {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return episods.state().status == EpisodsProcessStatus::LOADED; }, kTimeoutMs));
    episods.selectEpisod(false, 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return episods.state().selectedEpisodIndex == 2; }, kTimeoutMs));

    PlayerScreen *screen = push(PlayerScreen::forEpisod(series->episods.at(2)));
    screen->controlBar()->skip(true); // the season's last episode
    EXPECT_EQ(screen->content().episod, series->episods.at(2));

    screen->showList();
    auto *strip = qobject_cast<PlayerEpisodList *>(screen->strip());
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->items().size(), 3); // season 1 only
    EXPECT_EQ(strip->focusedIndex(), 2);
    key(strip, Qt::Key_Escape);
    EXPECT_EQ(screen->content().episod, series->episods.at(2));

    screen->showList();
    strip = qobject_cast<PlayerEpisodList *>(screen->strip());
    ASSERT_NE(strip, nullptr);
    key(strip, Qt::Key_Left);
    key(strip, Qt::Key_Left);
    key(strip, Qt::Key_Return);
    EXPECT_EQ(screen->content().episod, series->episods.at(0));
    EXPECT_TRUE(QTest::qWaitFor([&] { return episods.state().selectedEpisodIndex == 0; }, kTimeoutMs));
    EXPECT_TRUE(screen->engine()->currentUrl().endsWith(QLatin1String("e=1")));
    screen->goBack();
}

TEST_F(PlayerScreenTest, TrackDialogsListTheClipsTracksAndSwitch)
{
    PlayerScreen *screen = push(PlayerScreen::forFile(path("tracks/movie.mp4")));
    ASSERT_TRUE(waitPlaying(screen));
    PlayerControlBar *bar = screen->controlBar();
    bar->toggleLoop(); // the clip is short: keep it playing while the tracks change
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->engine()->subtitleTracks().size() == 4; }, kTimeoutMs));

    bar->openSubtitleDialog();
    auto *chooser = env->nav->top()->findChild<SetSubtitleWidget *>();
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->labels(),
              (QStringList{QStringLiteral("AUTO"), QStringLiteral("OFF"), QStringLiteral("ENG"), QStringLiteral("GER")}));
    chooser->select(3);
    chooser->confirm();
    const QString german = screen->engine()->subtitleTracks().at(3).id;
    EXPECT_EQ(screen->engine()->currentSubtitleTrack(), german);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        for (const MediaTrack &t : screen->engine()->subtitleTracks()) {
            if (t.id == german)
                return t.selected;
        }
        return false;
    }, kTimeoutMs));

    ASSERT_TRUE(QTest::qWaitFor([&] { return env->nav->depth() == 2; }, kTimeoutMs)); // home page + player
    bar->openAudioDialog();
    chooser = env->nav->top()->findChild<SetSubtitleWidget *>();
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->labels(), (QStringList{QStringLiteral("AUTO"), QStringLiteral("OFF"), QStringLiteral("ENGLISH"),
                                              QStringLiteral("FRANCAIS")}));
    chooser->select(3);
    chooser->confirm();
    // Without a sound device the engine may drop the audio track again, so only the request is
    // checked here.
    EXPECT_EQ(screen->engine()->currentAudioTrack(), screen->engine()->audioTracks().at(3).id);
    screen->goBack();
}

// "Off" holds for its title only: on the next title the engine picks subtitles by itself again,
// and asking for "AUTO" there is carried out, not skipped as unchanged.
TEST_F(PlayerScreenTest, SubtitlesOffThenTheNextTitleThenAutoShowsThemAgain)
{
    PlayerScreen *screen = push(PlayerScreen::forFile(path("tracks/movie.mp4")));
    ASSERT_TRUE(waitPlaying(screen));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->isFolderListed(); }, kTimeoutMs));
    PlayerControlBar *bar = screen->controlBar();
    bar->toggleLoop();
    const QString subtitle = QStringLiteral("Hello subtitle");
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->engine()->subtitleText() == subtitle; }, kTimeoutMs));

    // Through the keyboard: `move` reaches the bar's subtitles button, then the row and OK in the
    // dialog (rows AUTO, OFF, ENG, GER, then OK).
    const auto choose = [&](int row, Qt::Key move, int moves) {
        ASSERT_TRUE(waitBarFocused(screen));
        press(move, moves);
        press(Qt::Key_Return);
        SetSubtitleWidget *chooser = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            chooser = env->nav->top()->findChild<SetSubtitleWidget *>();
            QWidget *focus = QApplication::focusWidget();
            return chooser && focus && (focus == chooser || chooser->isAncestorOf(focus));
        }, kTimeoutMs));
        press(Qt::Key_Up, 5);
        press(Qt::Key_Down, row);
        press(Qt::Key_Return);
        press(Qt::Key_Down, 4 - row);
        press(Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return env->nav->top() == screen; }, kTimeoutMs));
    };
    choose(1, Qt::Key_Tab, kSubtitlesButton + 1); // from no button
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->engine()->subtitleText().isEmpty(); }, kTimeoutMs));

    ASSERT_TRUE(waitBarFocused(screen));
    press(Qt::Key_Tab, kNextButton + 1);
    press(Qt::Key_Return);
    ASSERT_EQ(screen->content().filePath, path("tracks/sequel.mp4"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->engine()->currentUrl() == path("tracks/sequel.mp4"); },
                                kTimeoutMs));
    ASSERT_TRUE(waitPlaying(screen));
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen->engine()->subtitleText() == subtitle; }, kTimeoutMs));

    choose(0, Qt::Key_Backtab, kNextButton - kSubtitlesButton); // from the next button
    EXPECT_EQ(screen->engine()->currentSubtitleTrack(), QStringLiteral("auto"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen->engine()->subtitleText() == subtitle; }, kTimeoutMs));
    screen->goBack();
}

// libmpv keeps its pause flag across a load: the next title must play, and the bar must agree.
TEST_F(PlayerScreenTest, NextAfterAPausePlaysAndTheBarAgrees)
{
    loadMovies({QStringLiteral("Alpha"), QStringLiteral("Action"), QStringLiteral("Beta"), QStringLiteral("Action")});
    PlayerScreen *screen = push(PlayerScreen::forMovie(movie(QStringLiteral("Alpha"))));
    ASSERT_TRUE(waitPlaying(screen));
    ASSERT_TRUE(waitBarFocused(screen));
    PlayerControlBar *bar = screen->controlBar();

    press(Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->engine()->playing(); }, kTimeoutMs));
    EXPECT_TRUE(bar->isStopped());

    press(Qt::Key_Tab, kNextButton + 1);
    press(Qt::Key_Return);
    EXPECT_EQ(screen->content().movie, movie(QStringLiteral("Beta")));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return screen->engine()->currentUrl().endsWith(QLatin1String("n=2")) && screen->engine()->playing();
    }, kTimeoutMs));
    const double start = screen->engine()->position();
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen->engine()->position() > start + 0.5; }, kTimeoutMs));
    EXPECT_FALSE(bar->isStopped());

    // Space pauses again: the bar and the engine stay in step.
    press(Qt::Key_Space);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !screen->engine()->playing(); }, kTimeoutMs));
    EXPECT_TRUE(bar->isStopped());
    screen->goBack();
}

// With keep-open the engine pauses itself at the end; the next episode starts by itself and plays.
TEST_F(PlayerScreenTest, TheNextEpisodeStartsPlayingWhenOneEnds)
{
    const ContentModelPtr series = loadSeason(2, QStringLiteral("short.mkv"));
    PlayerScreen *screen = push(PlayerScreen::forEpisod(series->episods.at(0)));
    ASSERT_TRUE(waitPlaying(screen));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->content().episod == series->episods.at(1); }, kTimeoutMs));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return screen->engine()->currentUrl().endsWith(QLatin1String("e=2")) && screen->engine()->playing();
    }, kTimeoutMs));
    const double start = screen->engine()->position();
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return screen->engine()->position() > start + 0.5 || screen->engine()->completed();
    }, kTimeoutMs));
    EXPECT_FALSE(screen->controlBar()->isStopped());
    screen->goBack();
}

// Position events of the previous title still queued when the next one loads must not ask the
// resume question (it would offer 0 x the fraction); the question waits for the new duration.
TEST_F(PlayerScreenTest, ResumeAfterASkipWhileTheWindowIsBusyOffersTheNewTitlesPosition)
{
    loadMovies({QStringLiteral("Alpha"), QStringLiteral("Action"), QStringLiteral("Beta"), QStringLiteral("Action")});
    movie(QStringLiteral("Beta"))->progress = 0.5;
    PlayerScreen *screen = push(PlayerScreen::forMovie(movie(QStringLiteral("Alpha"))));
    ASSERT_TRUE(waitPlaying(screen));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->engine()->position() >= 2.5; }, kTimeoutMs));

    // The window is busy: the engine's events of Alpha queue up, then the skip comes first.
    QThread::msleep(1500);
    screen->controlBar()->skip(true);
    ASSERT_EQ(screen->content().movie, movie(QStringLiteral("Beta")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog() != nullptr; }, kTimeoutMs));
    EXPECT_EQ(offeredPosition(dialog()), QStringLiteral("00:04")); // 8 s x 0.5
    dialog()->answerYes();
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen->engine()->position() >= 4.0; }, kTimeoutMs));
    screen->goBack();
}

// "4 : 3" is narrower than the application's minimum window: the minimum gives way while it lasts.
TEST_F(PlayerScreenTest, FourThreeWindowGetsItsSizeAndLeavingRestoresTheMinimum)
{
    QWidget *window = env->window.get();
    const QSize minimum(AppStyle::minWindowWidth, AppStyle::minWindowHeight);
    window->setMinimumSize(minimum);
    window->resize(minimum);
    PlayerScreen *screen = push(PlayerScreen::forFile(path("clip.mkv")));
    ASSERT_TRUE(waitBarFocused(screen));

    press(Qt::Key_Tab, kSettingsButton + 1);
    press(Qt::Key_Return);
    PlayerSidePanel *panel = screen->controlBar()->sidePanel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == panel; }, kTimeoutMs));
    // Speeds (3), corners (3), the size slider, "16 : 9", "4 : 3": from the first speed down.
    press(Qt::Key_Down, 8);
    press(Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->size() == QSize(1080, 800); }, kTimeoutMs))
        << window->width() << " x " << window->height();

    QPointer<PlayerScreen> guard(screen);
    activate();
    press(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog() != nullptr; }, kTimeoutMs));
    dialog()->answerYes();
    EXPECT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, kTimeoutMs));
    EXPECT_EQ(window->size(), minimum);
    EXPECT_EQ(window->minimumSize(), minimum);
}

// Keys while the title is still opening, in a window the system does not count as active (the
// video views take the activation under a bare X server): a click on the picture, then Tab, the
// arrows and keys the bar has no use for. Each reaches the bar once; none is sent back and forth
// between the page and the bar until the stack overflows.
TEST_F(PlayerScreenTest, KeysWhileOpeningReachTheBarOnce)
{
    auto stalled = std::make_shared<ContentModel>();
    stalled->id = QStringLiteral("77");
    stalled->title = QStringLiteral("Stalled");
    stalled->m3uUrl = s_server->url(QStringLiteral("stall/clip.mkv"));
    PlayerScreen *screen = push(PlayerScreen::forMovie(stalled));
    PlayerControlBar *bar = screen->controlBar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->spinnerShown(); }, kTimeoutMs));
    activate();
    const double volume = screen->engine()->volume();

    QTest::mouseClick(env->window->windowHandle(), Qt::LeftButton, Qt::NoModifier, env->window->rect().center());
    QWidget other;
    other.show();
    other.activateWindow();
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &other; }, kTimeoutMs));
    press(Qt::Key_Tab);
    press(Qt::Key_Down, 2);
    press(Qt::Key_A);
    press(Qt::Key_F5);
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen->engine()->volume() == volume - 20; }, kTimeoutMs));
    EXPECT_TRUE(bar->controlsVisible());
    EXPECT_EQ(env->nav->top(), screen);
    screen->goBack();
}

} // namespace
