// CPU time of the whole process while a 1080p clip plays for a fixed time:
//   - the movie player page (PlayerScreen: engine, video view, control bar) with its bar shown;
//   - the same with its bar hidden;
//   - the minimal libmpv program playing the same clip into a bare window of the same size.
// Each side plays from the start of the clip over loopback HTTP; the figure is user + system CPU
// of the process over the playing time, so decoding, drawing and the interface all count.
// Paint events of the bar's widgets are counted too: a bar that repaints with every video frame
// shows up there.
//
// Usage: playing_cpu_bench [clip [seconds]]   (run under xvfb-run or on a desktop)
// Without a clip, 20 s of 1920x1080 video at 25 frames per second are generated with ffmpeg.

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
#include "views/contents/player_screen.h"
#include "views/widgets/player_control_bar.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <sys/resource.h>

#include <clocale>
#include <cstdio>
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using zapref::median;
using zapref::prepareVideoProcess;
using zapref::residentKiB;
using zapref::spinUntil;

// report() divides the player's CPU seconds by the bare program's and passes up to this ratio:
// against 10.0 s, the page may use 11.0 s but not 12.0 s.
constexpr double kTarget = 1.15;

// RUSAGE_SELF covers all threads of this process, so decoder threads count, while child processes
// such as ffmpeg do not. The total runs from process start and only grows, so a caller takes one
// reading before and one after and subtracts them.
double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Blocks until ffmpeg ends, for at most 300000 ms. A program that does not start, a timeout, a
// crash and a nonzero exit code all give false. Both generated sources get the same duration, so
// picture and sound end together; at 25 frames per second, "-g 12" puts a keyframe about every
// half second.
bool makeHdClip(const QString &path, double seconds)
{
    const QString d = QString::number(seconds);
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                  "testsrc2=size=1920x1080:rate=25:duration=" + d, "-f", "lavfi", "-i",
                  "sine=frequency=440:duration=" + d, "-c:v", "mpeg2video", "-q:v", "4", "-g", "12", "-bf", "0",
                  "-c:a", "mp2", path});
    return ffmpeg.waitForFinished(300000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

// Counts paint events of the given widget and everything inside it.
struct PaintCounter : QObject {
    // Null means that nothing is counted, which is the state between two runs.
    QWidget *root = nullptr;
    long paints = 0;
    std::map<std::string, long> byClass;
    // The filter sits on the application and so sees events of every object, not only widgets. The
    // isWidgetType() test must come before the cast to QWidget. Returning false lets each event go
    // on to its receiver, so counting does not change what is drawn.
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && root && object->isWidgetType()
            && (object == root || root->isAncestorOf(static_cast<QWidget *>(object)))) {
            ++paints;
            ++byClass[object->metaObject()->className()];
        }
        return false;
    }
    std::string busiest() const
    {
        // Pairs put the count first, so sorting through reverse iterators gives the largest count
        // first, with the class name settling ties. Counts of 3 for A and 7 for B give "B 7, A 3";
        // at most four classes are listed.
        std::vector<std::pair<long, std::string>> list;
        for (const auto &[name, count] : byClass)
            list.emplace_back(count, name);
        std::sort(list.rbegin(), list.rend());
        std::string text;
        for (size_t i = 0; i < list.size() && i < 4; ++i)
            text += (i ? ", " : "") + list[i].second + " " + std::to_string(list[i].first);
        return text;
    }
};

// One measured run. A cpu of -1 means that playback never began, and report() then treats the
// whole comparison as unmeasured.
struct Side {
    double cpu = -1;
    long frames = 0;
    long barPaints = 0;
    std::string busiest;
};

void report(const char *what, const Side &player, const Side &minimal, double seconds)
{
    // The ratio is set to 0 when a side has no figure, and 0 would pass the target. The verdict
    // therefore tests this flag as well as the ratio.
    const bool measured = player.cpu > 0 && minimal.cpu > 0;
    const double ratio = measured ? player.cpu / minimal.cpu : 0;
    std::printf("%-44s player %6.2f s CPU   libmpv alone %6.2f s CPU   ratio %.2f (target <= %.2f) %s\n", what,
                player.cpu, minimal.cpu, ratio, kTarget, measured && ratio <= kTarget ? "ok" : "MISSED");
    std::printf("    (%.0f s: %ld frames drawn against %ld; %ld paints of the bar's widgets: %s)\n", seconds,
                player.frames, minimal.frames, player.barPaints, player.busiest.c_str());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (!prepareVideoProcess("playing_cpu_bench"))
        return 1;

    QTemporaryDir dir;
    QString clip = QStringLiteral("hd.mkv");
    double seconds = 20.0;
    // A given clip is linked into the served directory, so both kinds of clip are reached the same
    // way; without a second argument it plays for 20 s. A generated clip is made two seconds
    // longer than the playing time, 22 s for 20 s.
    if (argc > 1) {
        const QFileInfo input(QString::fromLocal8Bit(argv[1]));
        clip = input.fileName();
        QFile::link(input.absoluteFilePath(), dir.filePath(clip));
        if (argc > 2)
            seconds = QString::fromLocal8Bit(argv[2]).toDouble();
    } else if (!makeHdClip(dir.filePath(clip), seconds + 2)) {
        std::fprintf(stderr, "playing_cpu_bench: ffmpeg could not generate the clip\n");
        return 1;
    }
    MediaServer server(dir.path());
    if (!server.start())
        return 1;
    // Numbers the plays, so each one asks for a different address: "?play=1", then "?play=2" and
    // so on.
    int serial = 0;
    auto clipUrl = [&] { return server.url(QStringLiteral("%1?play=%2").arg(clip).arg(++serial)); };

    zapref::registerPageServices(dir.path());

    Side minimalSide;
    Side shown;
    Side hidden;
    {
        zapref::MinimalRig minimal;
        const auto playMinimal = [&] {
            minimal.create(MpvPlayer::Buffer::own);
            const double cpu = processCpuSeconds();
            Side side;
            side.frames = minimal.play(clipUrl().toUtf8(), seconds);
            side.cpu = side.frames > 0 ? processCpuSeconds() - cpu : -1;
            minimal.close();
            return side;
        };
        // The CPU figure belongs to the whole process, so only one player may run at a time. The
        // bare program plays and is closed before the page's window is built.
        minimalSide = playMinimal();

        QWidget window;
        window.resize(zapref::kWidth, zapref::kHeight);
        auto *nav = new Navigator(&window);
        nav->resize(window.size());
        Navigator::setMain(nav);
        // Gives the stack a bottom page, so that the player screen is pushed above it and a depth
        // of 1 later tells that the screen has gone.
        nav->replaceAll(new Page());
        window.show();
        spinUntil([&] { return window.isVisible(); });

        PaintCounter counter;
        app.installEventFilter(&counter);
        const auto playPage = [&](bool barShown) {
            auto movie = std::make_shared<ContentModel>();
            movie->id = QStringLiteral("1");
            movie->title = QStringLiteral("Bench");
            movie->m3uUrl = clipUrl();
            QElapsedTimer clock;
            clock.start();
            // Read before the screen is built, so the cost of creating and showing the page is
            // part of the figure. The clock starts here too, which makes loading part of the
            // playing time.
            const double cpu = processCpuSeconds();
            PlayerScreen *screen = PlayerScreen::forMovie(movie);
            PlayerControlBar *bar = screen->controlBar();
            // Set before the push, so the bar's first paints are counted as well.
            counter.root = bar;
            counter.paints = 0;
            const quint64 framesBefore = screen->videoView()->renderedFrames();
            nav->push(screen);
            Side side;
            bool started = false;
            QObject::connect(screen->engine(), &MpvPlayer::playbackStarted, [&] { started = true; });
            QElapsedTimer sinceShow;
            sinceShow.start();
            while (clock.nsecsElapsed() < qint64(seconds * 1e9)) {
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
                // A person moving the pointer now and then keeps the bar up; hidden stays hidden.
                if (barShown && (!bar->controlsVisible() || sinceShow.elapsed() > 5000)) {
                    // Hiding first makes showControls() start from a hidden bar, also when the bar
                    // is still up and only the 5000 ms have run out.
                    bar->hideControls();
                    bar->showControls();
                    sinceShow.restart();
                } else if (!barShown && bar->controlsVisible()) {
                    bar->hideControls();
                }
            }
            // Taken before the screen is closed, so the teardown below stays out of the figure.
            side.cpu = started ? processCpuSeconds() - cpu : -1;
            side.frames = long(screen->videoView()->renderedFrames() - framesBefore);
            side.barPaints = counter.paints;
            side.busiest = counter.busiest();
            counter.byClass.clear();
            // The bar goes away with its screen, so the filter must let go of the pointer before
            // goBack(); otherwise later paint events would be compared with a destroyed widget.
            counter.root = nullptr;
            screen->goBack();
            // Both waits keep the closing of this run's page and engine out of the CPU time of the
            // next run.
            spinUntil([&] { return nav->depth() == 1; });
            MpvPlayer::waitForDisposals();
            return side;
        };
        shown = playPage(true);
        hidden = playPage(false);
        app.removeEventFilter(&counter);
        // The navigator is a child of the window and is destroyed at the end of this block, so the
        // global pointer to it is cleared first.
        Navigator::setMain(nullptr);
    }

    std::printf("playing_cpu_bench: %.0f s of the clip, %dx%d window, process CPU time\n", seconds, zapref::kWidth,
                zapref::kHeight);
    report("playing 1080p, control bar shown", shown, minimalSide, seconds);
    report("playing 1080p, control bar hidden", hidden, minimalSide, seconds);
    MpvPlayer::waitForDisposals();
    server.stop();
    return 0;
}
