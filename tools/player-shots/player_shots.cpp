// Draws the player in its main states against generated media and saves a picture of each:
// a recording and a live channel with their bars, the side panel, a track dialog and the
// picture-in-picture window. Usage: player-shots OUTPUT_DIR (needs a display: xvfb-run).

#include "media_fixture.h"
#include "media_server.h"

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
#include "views/app/app_ui_delegate.h"
#include "views/app/app_window.h"
#include "views/channels/channel_player.h"
#include "views/contents/player_screen.h"
#include "views/widgets/player_control_bar.h"

#include <QApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <clocale>
#include <cstdio>
#include <functional>

namespace {

// Runs the event loop until done() holds, testing it once more after the last slice. The callers
// below go on after a timeout, so a state that was not reached shows in the picture and not in the
// exit code.
bool spinUntil(const std::function<bool()> &done, int timeoutMs = 30000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void spin(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool save(QWidget *window, const QString &file)
{
    // The time lets a bar, panel or dialog that was just opened finish drawing before the grab.
    spin(400);
    const bool ok = window->grab().save(file);
    std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(file));
    return ok;
}

// Builds a programme in the form the model holds: times as decimal strings of epoch seconds, and
// the title in Base64, so "Evening News" is stored as "RXZlbmluZyBOZXdz". A plain title would be
// garbled where it is decoded.
ProgramModelPtr programme(qint64 start, qint64 end, const char *title)
{
    auto p = std::make_shared<ProgramModel>();
    p->start = QString::number(start);
    p->end = QString::number(end);
    p->title = QString::fromLatin1(QByteArray(title).toBase64());
    return p;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Has to follow QApplication, which takes the environment's locale on Unix, and precede the
    // media engine, as libmpv requires the C locale for numbers.
    std::setlocale(LC_NUMERIC, "C");
    initMediaEngine();
    if (argc < 2) {
        std::fprintf(stderr, "usage: player-shots OUTPUT_DIR\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);

    QTemporaryDir dir;
    // The first of the three that fails stops the run, since the scenes below need all of this
    // media.
    if (!mediafixture::makeMovie(dir.path()) || !mediafixture::makeLive(dir.path(), QStringLiteral("live.ts"), 20.0, 40)
        || !mediafixture::makeClip(dir.path(), QStringLiteral("clip.mkv"), 30.0)) {
        std::fprintf(stderr, "player-shots: ffmpeg could not make the media\n");
        return 1;
    }
    MediaServer server(dir.path(), 20.0);
    if (!server.start())
        return 1;

    AppValues::localDataPath = dir.path();
    // The models below carry a complete address in m3uUrl, so no provider account is needed.
    AppValues::m3uMode = true;
    auto &registry = ServiceRegistry::instance();
    // Registers just the services these scenes use. A page that looks up another one needs it
    // added here.
    registry.registerLazySingleton<StorageRepository>([] { return new StorageRepository; });
    registry.registerLazySingleton<UtilRepository>([] { return new UtilRepository; });
    registry.registerLazySingleton<PlayerRepository>([] { return new PlayerRepository; });
    registry.registerLazySingleton<ContentBloc>([] { return new ContentBloc; });
    registry.registerLazySingleton<EpisodsBloc>([] { return new EpisodsBloc; });
    QCoro::waitFor(locator<StorageRepository>().initCoreStorage());
    QCoro::waitFor(locator<StorageRepository>().initDataStroage(QStringLiteral("shots")));
    // Stored before a page is built, so the clock in the pictures does not depend on a default.
    locator<StorageRepository>().saveCoreData(QStringLiteral("time-format"), QStringLiteral("24-hour"));

    AppWindow window;
    AppUiDelegate delegate(&window);
    locator<UtilRepository>().setUiDelegate(&delegate);
    window.resize(1920, 1080);
    window.show();
    Navigator *nav = window.navigator();
    Navigator::setMain(nav);
    // This empty page stays at the bottom of the stack. The waits for depth 1 below mean that
    // everything above it has gone.
    nav->replaceAll(new Page());
    // Adds one for each picture that could not be saved, and the remaining ones are still taken.
    int failures = 0;

    // A recording with its bars.
    {
        auto movie = std::make_shared<ContentModel>();
        movie->id = QStringLiteral("100001");
        movie->title = QStringLiteral("The Long Test Pattern");
        movie->m3uUrl = server.url(QStringLiteral("movie/clip.mkv"));
        PlayerScreen *screen = PlayerScreen::forMovie(movie);
        nav->push(screen);
        // Waits until playback is well under way, so the picture shows moving video and a progress
        // bar that has left its start.
        spinUntil([&] { return screen->engine()->playing() && screen->engine()->position() > 2.5; });
        screen->controlBar()->showControls();
        failures += !save(&window, out + QStringLiteral("/player-recording-1920x1080.png"));

        screen->controlBar()->openSidePanel();
        failures += !save(&window, out + QStringLiteral("/player-side-panel-1920x1080.png"));
        screen->controlBar()->closeSidePanel();
        screen->goBack();
        // The next scene must not start while this player is still on the stack, or its own depth
        // checks would be off.
        spinUntil([&] { return nav->depth() == 1; });
    }

    // A track dialog over a clip with two audio and two subtitle tracks.
    {
        const QString file = dir.path() + QStringLiteral("/tracks/movie.mp4");
        QDir(dir.path()).mkpath(QStringLiteral("tracks"));
        // The copy keeps the contents of movie.mkv whatever its new extension says. QFile::copy
        // does not create folders, so "tracks" is made first.
        QFile::copy(dir.path() + QStringLiteral("/movie.mkv"), file);
        PlayerScreen *screen = PlayerScreen::forFile(file);
        nav->push(screen);
        // The track list fills once the file is open, so its size is waited for as well as the
        // position.
        spinUntil([&] { return screen->engine()->subtitleTracks().size() == 4 && screen->engine()->position() > 1; });
        screen->controlBar()->toggleLoop();
        screen->controlBar()->showControls();
        screen->controlBar()->openAudioDialog();
        failures += !save(&window, out + QStringLiteral("/player-track-dialog-1920x1080.png"));
        // The dialog is the third entry, above the base page and the player. Popping it leaves 2,
        // and leaving the player then leaves 1.
        nav->pop();
        spinUntil([&] { return nav->depth() == 2; });
        screen->goBack();
        spinUntil([&] { return nav->depth() == 1; });
    }

    // A live channel, full window, with its programme information; then picture-in-picture.
    {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        auto channel = std::make_shared<ChannelModel>();
        channel->id = QStringLiteral("7");
        channel->title = QStringLiteral("Tarvik News HD");
        channel->m3uUrl = server.url(QStringLiteral("live/live.ts"));
        // The first programme lasts an hour and began 1500 seconds ago, so its progress stands at
        // 1500 of 3600, about 42 percent. The second starts at the very second the first ends,
        // which leaves no gap.
        channel->programs = {programme(now - 1500, now + 2100, "Evening News"),
                             programme(now + 2100, now + 5700, "Weather and Traffic")};
        // Lives on the stack of this block while the ChannelPlayer uses it by pointer, which is
        // why the player is deleted by hand below.
        MpvPlayer shared(MpvPlayer::Buffer::shared);
        auto *page = new Page();
        nav->push(page);
        auto *player = new ChannelPlayer(&shared, ContentsType::channel, false, page);
        // No layout manages the player, so it is given the page's size here and again once the
        // window has shrunk.
        player->setGeometry(page->rect());
        player->show();
        player->rebuild({channel, true, false, true});
        spinUntil([&] { return player->controlBar()->status() == PlayerStatus::playing; });
        player->controlBar()->showControls();
        failures += !save(&window, out + QStringLiteral("/player-live-1920x1080.png"));

        player->controlBar()->setPictureMode(true);
        // The window changes size through the event loop, so the page's rectangle is read after
        // the small size has arrived.
        spinUntil([&] { return window.size() == QSize(350, 220); });
        player->setGeometry(page->rect());
        // Time for the video to be drawn at the new size.
        spin(1500);
        player->controlBar()->showControls();
        failures += !save(&window, out + QStringLiteral("/player-picture-in-picture.png"));
        player->controlBar()->setPictureMode(false);
        // The page is still on the navigator and would delete its child later, after the shared
        // MpvPlayer has gone out of scope. Deleting the player here keeps the order right.
        delete player;
    }

    locator<UtilRepository>().setUiDelegate(nullptr);
    // The players are waited for while the server still runs, so none of them loses its stream
    // halfway through being taken down.
    MpvPlayer::waitForDisposals();
    server.stop();
    // A plain 1 however many pictures failed; the printed lines tell which.
    return failures ? 1 : 0;
}
