// The players' own figures, beside libmpv driven directly in the same run:
//   (c) channel switch through ChannelPlayer (lent shared engine, control bar shown over the
//       picture) to the first frame of the new channel;
//   (d) opening a movie in PlayerScreen (page, own engine, bar) to its first frame, against a
//       new libmpv instance opening the same file, and the same open into a bare video view
//       (no page, no bar) for where the difference lies;
//   (e) memory of the ChannelPlayer after 100 switches against after 10.
// Memory growth is judged against the noise of the samples (zapref::reportMemoryGrowth).
//
// Usage: player_bench [channel.ts [movie.mkv]]   (run under xvfb-run or on a desktop)

#include "media_fixture.h"
#include "media_server.h"
#include "bench_support.h"
#include "minimal_libmpv.h"
#include "page_services.h"

#include "blocs/content/content_bloc.h"
#include "blocs/episods/episods_bloc.h"
#include "platform/media/media_init.h"
#include "platform/media/mpv_player.h"
#include "platform/media/video_view.h"
#include "repositories/player/player_repository.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/app_values.h"
#include "shared/config/service_registry.h"
#include "shared/widgets/navigator.h"
#include "shared/widgets/page.h"
#include "views/channels/channel_player.h"
#include "views/contents/player_screen.h"
#include "views/widgets/player_control_bar.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <malloc.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using zapref::median;
using zapref::prepareVideoProcess;
using zapref::residentKiB;
using zapref::spinUntil;

constexpr int kRuns = 20;

void report(const char *name, const std::vector<double> &player, const std::vector<double> &minimal, double target)
{
    const double p = median(player);
    const double m = median(minimal);
    const double ratio = m > 0 ? p / m : 0;
    std::printf("%-34s player %8.1f ms   libmpv alone %8.1f ms   ratio %.2f (target <= %.1f) %s\n", name, p, m, ratio,
                target, ratio > 0 && ratio <= target ? "ok" : "MISSED");
}

// A main window with its navigation stack, as the program has.
struct Stage {
    QWidget window;
    Navigator *nav;
    Stage()
    {
        window.resize(zapref::kWidth, zapref::kHeight);
        nav = new Navigator(&window);
        nav->resize(window.size());
        Navigator::setMain(nav);
        nav->replaceAll(new Page());
        window.show();
        spinUntil([&] { return window.isVisible(); });
    }
    ~Stage() { Navigator::setMain(nullptr); }
};

// Milliseconds from the call to the first frame drawn after the new media started playing.
double firstFrame(MpvPlayer *engine, VideoView *view, const std::function<void()> &start)
{
    bool started = false;
    bool framed = false;
    QElapsedTimer clock;
    double ms = -1;
    QMetaObject::Connection a = QObject::connect(engine, &MpvPlayer::playbackStarted, [&] { started = true; });
    QMetaObject::Connection b = QObject::connect(view, &VideoView::frameRendered, [&] {
        if (started && !framed) {
            framed = true;
            ms = clock.nsecsElapsed() / 1e6;
        }
    });
    clock.start();
    start();
    const bool ok = spinUntil([&] { return framed; });
    QObject::disconnect(a);
    QObject::disconnect(b);
    return ok ? ms : -1;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (!prepareVideoProcess("player_bench"))
        return 1;

    QTemporaryDir dir;
    QString channelA = QStringLiteral("one.ts");
    QString channelB = QStringLiteral("two.ts");
    QString movieFile = QStringLiteral("movie.mkv");
    if (argc > 1) {
        const QFileInfo input(QString::fromLocal8Bit(argv[1]));
        channelA = channelB = input.fileName();
        QFile::link(input.absoluteFilePath(), dir.filePath(channelA));
    } else if (!mediafixture::makeLive(dir.path(), channelA, 30.0, 0)
               || !mediafixture::makeLive(dir.path(), channelB, 30.0, 120)) {
        std::fprintf(stderr, "player_bench: ffmpeg could not generate the channels\n");
        return 1;
    }
    if (argc > 2) {
        const QFileInfo input(QString::fromLocal8Bit(argv[2]));
        movieFile = input.fileName();
        QFile::link(input.absoluteFilePath(), dir.filePath(movieFile));
    } else if (!mediafixture::makeClip(dir.path(), movieFile, 60.0)) {
        std::fprintf(stderr, "player_bench: ffmpeg could not generate the movie\n");
        return 1;
    }
    MediaServer server(dir.path(), 30.0);
    if (!server.start())
        return 1;
    int serial = 0;
    auto channelUrl = [&](int i) {
        return server.url(QStringLiteral("live/%1?zap=%2").arg(i % 2 ? channelB : channelA).arg(++serial));
    };
    auto movieUrl = [&] { return server.url(QStringLiteral("movie/%1?open=%2").arg(movieFile).arg(++serial)); };

    zapref::registerPageServices(dir.path());

    std::vector<double> switchPlayer, switchMinimal, openPlayer, openMinimal, openBare;
    std::vector<double> memory;
    std::vector<double> playbackStartMs; // PlayerScreen: open to the engine's playback start
    int failures = 0;
    {
        zapref::MinimalRig minimal;
        Stage stage;

        // (d) movie opening: a new page each time, against a new libmpv instance.
        auto openScreen = [&] {
            auto movie = std::make_shared<ContentModel>();
            movie->id = QStringLiteral("1");
            movie->title = QStringLiteral("Bench");
            movie->m3uUrl = movieUrl();
            // The page opens its stream while it is built; the clock starts before that.
            bool started = false;
            bool framed = false;
            QElapsedTimer clock;
            clock.start();
            PlayerScreen *screen = PlayerScreen::forMovie(movie);
            double started_ms = -1;
            QObject::connect(screen->engine(), &MpvPlayer::playbackStarted, [&] { started_ms = clock.nsecsElapsed() / 1e6; });
            QObject::connect(screen->engine(), &MpvPlayer::playbackStarted, [&] { started = true; });
            QObject::connect(screen->videoView(), &VideoView::frameRendered, [&] {
                if (started)
                    framed = true;
            });
            stage.nav->push(screen);
            const bool ok = spinUntil([&] { return framed; });
            const double ms = clock.nsecsElapsed() / 1e6;
            playbackStartMs.push_back(started_ms);
            screen->goBack();
            spinUntil([&] { return stage.nav->depth() == 1; });
            MpvPlayer::waitForDisposals();
            return ok ? ms : -1.0;
        };
        // The same open into a bare video view (engine and view in a plain widget, no page, no
        // bar): what Qt's composition of an OpenGL widget costs before the page adds anything.
        auto openBareView = [&] {
            bool started = false;
            bool framed = false;
            QElapsedTimer clock;
            clock.start();
            auto *holder = new QWidget(&stage.window);
            holder->setGeometry(stage.window.rect());
            auto *engine = new MpvPlayer(MpvPlayer::Buffer::own, holder);
            auto *view = new VideoView(holder);
            view->setGeometry(holder->rect());
            view->setEngine(engine);
            QObject::connect(engine, &MpvPlayer::playbackStarted, [&] { started = true; });
            QObject::connect(view, &VideoView::frameRendered, [&] {
                if (started)
                    framed = true;
            });
            engine->open(movieUrl(), AppConstants::USER_AGENT);
            holder->show();
            holder->raise();
            const bool ok = spinUntil([&] { return framed; });
            const double ms = clock.nsecsElapsed() / 1e6;
            delete holder;
            MpvPlayer::waitForDisposals();
            return ok ? ms : -1.0;
        };
        minimal.cold(movieUrl().toUtf8());
        openScreen();
        openBareView();
        for (int i = 0; i < kRuns; ++i) {
            openMinimal.push_back(minimal.cold(movieUrl().toUtf8()));
            openPlayer.push_back(openScreen());
            openBare.push_back(openBareView());
        }

        // (c) channel switch with the bar over the picture.
        MpvPlayer shared(MpvPlayer::Buffer::shared);
        auto *page = new Page();
        stage.nav->push(page);
        auto *player = new ChannelPlayer(&shared, ContentsType::channel, false, page);
        player->setGeometry(page->rect());
        player->show();
        auto channel = [&](int i) {
            auto c = std::make_shared<ChannelModel>();
            c->id = QString::number(i);
            c->title = QStringLiteral("Channel %1").arg(i);
            c->m3uUrl = channelUrl(i);
            return c;
        };
        auto zap = [&](int i) {
            const ChannelModelPtr next = channel(i);
            return firstFrame(&shared, player->videoView(), [&] {
                player->rebuild({next, true, false, true});
                player->controlBar()->showControls();
            });
        };
        minimal.create(MpvPlayer::Buffer::shared);
        minimal.zap(channelUrl(0).toUtf8());
        zap(0);
        for (int i = 1; i <= kRuns; ++i) {
            switchMinimal.push_back(minimal.zap(channelUrl(i).toUtf8()));
            switchPlayer.push_back(zap(i));
        }
        minimal.close();

        // (e) memory over 100 switches.
        for (int i = 1; i <= 100; ++i) {
            if (zap(100 + i) < 0)
                ++failures;
            if (i >= 10)
                memory.push_back(double(residentKiB()));
        }
        delete player;
    }

    const auto count = [](const std::vector<double> &v) { return std::count(v.begin(), v.end(), -1.0); };
    failures += int(count(switchPlayer) + count(switchMinimal) + count(openPlayer) + count(openMinimal) + count(openBare));
    std::printf("player_bench: %d runs each, %dx%d window\n", kRuns, zapref::kWidth, zapref::kHeight);
    report("(c) channel switch, ChannelPlayer", switchPlayer, switchMinimal, 1.3);
    report("(d) movie open, PlayerScreen", openPlayer, openMinimal, 1.3);
    std::printf("%-34s playback started after %.1f ms (median), first frame after %.1f ms\n", "    (d) where the time goes",
                median(playbackStartMs), median(openPlayer));
    std::printf("%-34s bare video view %.1f ms, %.2fx libmpv alone (no target: the floor of an OpenGL widget)\n", "",
                median(openBare), median(openMinimal) > 0 ? median(openBare) / median(openMinimal) : 0.0);

    zapref::reportMemoryGrowth("(e) memory, 100 switches", memory);
    if (failures)
        std::printf("%d opens did not reach a frame within 20 s\n", failures);
    MpvPlayer::waitForDisposals();
    server.stop();
    return 0;
}
