// Takes the pictures of the live TV and catch-up pages for docs/screenshots: the channels screen
// with a preview and programmes, full-window live with the control bar, the catch-up day and
// programme page, and the parental PIN prompt. Runs the real pages against the stand-in services.
//
// Usage (under xvfb-run): tarvik-live-shots OUTPUT_DIR [WIDTHxHEIGHT]

#include "demo_server.h"

#include "blocs/content/content_bloc.h"
#include "platform/media/media_init.h"
#include "platform/media/mpv_player.h"
#include "repositories/content/content_repository.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/app_values.h"
#include "shared/config/register_services.h"
#include "shared/config/service_registry.h"
#include "shared/widgets/navigator.h"
#include "views/app/app_ui_delegate.h"
#include "views/channels/catch_up_screen.h"
#include "views/channels/channel_player.h"
#include "views/channels/channels_screen.h"
#include "views/contents_screen/contents_screen.h"
#include "views/home_screen/home_screen.h"
#include "views/widgets/player_control_bar.h"

#include <QApplication>
#include <QCursor>
#include <QDeadlineTimer>
#include <QDir>
#include <QPixmap>
#include <QTemporaryDir>


#include <clocale>
#include <cstdio>

namespace {

// Runs the event loop in slices of up to 20 ms until the condition holds. The condition is tested
// before the deadline, so one that is already true succeeds even with ms at 0, and it gets a last
// test after the final slice.
bool waitFor(const std::function<bool()> &condition, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Keeps the event loop running for the whole time, unlike a sleep, so layouts, animations and
// video frames go on.
void settle(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool save(QWidget &window, const QString &path)
{
    // Gives pending layout and painting time to finish before the window is grabbed.
    settle(300);
    const bool ok = window.grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // QApplication takes the locale from the environment on Unix, and libmpv needs the C locale
    // for numbers. So this has to come after the application object and before the media engine
    // starts.
    std::setlocale(LC_NUMERIC, "C");
    if (argc < 2) {
        std::fprintf(stderr, "usage: tarvik-live-shots OUTPUT_DIR [WIDTHxHEIGHT]\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    // The size used when the second argument is missing or does not split into two parts at "x".
    QSize size(1920, 1080);
    if (argc > 2) {
        const QStringList parts = QString::fromLatin1(argv[2]).split(QLatin1Char('x'));
        if (parts.size() == 2)
            size = QSize(parts[0].toInt(), parts[1].toInt());
    }
    // Ends every picture's name, as in "live-channels-1920x1080.png", so runs at different sizes
    // can share a folder.
    const QString suffix = QStringLiteral("-%1x%2.png").arg(size.width()).arg(size.height());
    QDir().mkpath(out);
    initMediaEngine();

    DemoServer server;
    if (!server.isRunning()) {
        std::fprintf(stderr, "the stand-in services did not start: %s\n", qPrintable(server.errorText()));
        return 1;
    }
    QTemporaryDir data;
    // Set before the storages are opened, so that they work in the temporary folder, which is
    // deleted at the end of the run.
    AppValues::localDataPath = data.path();
    registerServices();
    QCoro::waitFor(locator<StorageRepository>().initCoreStorage());
    QCoro::waitFor(locator<StorageRepository>().initDataStroage(QStringLiteral("shots")));
    AppValues::xtreamHost = server.xtreamHost();
    AppValues::xtreamUsername = server.xtreamUser();
    AppValues::xtreamPassword = server.xtreamPassword();
    AppValues::xtreamApiUrl = server.xtreamHost() + QStringLiteral("/player_api.php?username=demo&password=demo");
    AppValues::showArchiveIcon = true;
    ContentBloc &bloc = locator<ContentBloc>();
    QCoro::waitFor(bloc.loadContents());
    // Every page below needs the loaded contents, so without them within two minutes the run ends
    // with no picture.
    if (!waitFor([&] { return bloc.state().status == ContentProcessStatus::LOADED; }, 120000))
        return 1;

    QWidget window;
    window.resize(size);
    auto *nav = new Navigator(&window);
    nav->resize(size);
    Navigator::setMain(nav);
    AppUiDelegate ui(&window);
    locator<UtilRepository>().setUiDelegate(&ui);
    nav->replaceAll(new HomeScreen());
    // Moves the pointer to the corner of the screen, so it does not rest on a tile and bring out
    // its hover look.
    QCursor::setPos(0, 0);
    window.show();
    waitFor([&] { return window.isVisible(); }, 5000);
    settle(500);

    // 1. Live channels with a playing preview and its programmes; one favourite for the star.
    auto *shell = new ContentsScreen(ContentsType::channel);
    nav->push(shell);
    auto *channels = qobject_cast<ChannelsScreen *>(shell->body());
    settle(300);
    channels->selectCategory(3, true);
    settle(200);
    channels->selectChannel(0);
    bloc.liked(ContentsType::channel, channels->channels().value(0)->id.toString(), true);
    settle(200);
    channels->selectChannel(2);
    // Waits for both the programme list and the picture, which arrive independently. After a
    // minute the run goes on with whatever is on screen.
    waitFor([&] { return channels->programsLoaded() && shell->player()->playing(); }, 60000);
    settle(1500);
    bool ok = save(window, out + QStringLiteral("/live-channels") + suffix);

    // 2. Full-window with the control bar shown.
    channels->selectChannel(2);
    // Selecting the channel that is already in the preview is what fills the window;
    // leaveFullWindow() below undoes it.
    settle(1500);
    // The bar can be absent, and the picture is then taken without it.
    if (PlayerControlBar *bar = channels->channelPlayer()->controlBar())
        bar->showControls();
    settle(400);
    // save() stands on the left of && so that it runs even when an earlier picture failed; ok then
    // stays false to the end.
    ok = save(window, out + QStringLiteral("/live-fullwindow") + suffix) && ok;
    channels->leaveFullWindow();
    settle(300);

    // 3. The catch-up page of an archived channel, a programme of a past day selected.
    ChannelModelPtr archived;
    // Takes the first channel with an archive. When there is none the catch-up picture is left out
    // and does not count as a failure.
    for (const auto &channel : bloc.state().channels) {
        if (channel->tvArchive) {
            archived = channel;
            break;
        }
    }
    if (archived) {
        auto *catchUp = new CatchUpScreen(archived);
        nav->push(catchUp);
        waitFor([&] { return catchUp->programsLoaded(); }, 60000);
        settle(300);
        // Goes one day back but not below the first: day 6 becomes 5, and day 0 stays 0.
        catchUp->selectDay(std::max(0, catchUp->selectedDay() - 1));
        settle(200);
        catchUp->selectProgram(3);
        ok = save(window, out + QStringLiteral("/catch-up") + suffix) && ok;
        catchUp->closePage();
        settle(300);
    }

    // 4. The PIN prompt over the live channels screen.
    locator<UtilRepository>().showLockAlert([] {});
    settle(600);
    ok = save(window, out + QStringLiteral("/pin-prompt") + suffix) && ok;

    // 5. Live channels of the stand-in's M3U playlist, with programmes from its XMLTV guide.
    nav->replaceAll(new HomeScreen());
    settle(300);
    // Switched before loadContents(), so the load and the pages built after it see playlist mode.
    AppValues::m3uMode = true;
    QCoro::waitFor(bloc.loadContents(server.m3uUrl()));
    GuideRepository &guide = locator<ContentRepository>().guide();
    // The contents are waited for first and the guide second, with two minutes for each. The guide
    // counts as ready when it is no longer loading and has a store, since a load can also end
    // without one.
    if (waitFor([&] { return bloc.state().status == ContentProcessStatus::LOADED; }, 120000)
        && waitFor([&] { return !guide.loading() && guide.store(); }, 120000)) {
        auto *m3uShell = new ContentsScreen(ContentsType::channel);
        nav->push(m3uShell);
        auto *m3uChannels = qobject_cast<ChannelsScreen *>(m3uShell->body());
        settle(300);
        m3uChannels->selectChannel(1);
        waitFor([&] { return m3uChannels->programsLoaded() && m3uShell->player()->playing(); }, 60000);
        settle(1500);
        ok = save(window, out + QStringLiteral("/live-m3u-guide") + suffix) && ok;
    } else {
        // A playlist or guide that did not load means a missing picture, so the exit code becomes
        // 1.
        ok = false;
    }

    // The delegate is a local object, so the repository must let go of it before main returns.
    locator<UtilRepository>().setUiDelegate(nullptr);
    // An empty page takes the place of the live screen so that its player can go. The event loop
    // then gets time for deferred deletions, and waitForDisposals() comes last to catch the
    // players they released.
    nav->replaceAll(new Page());
    settle(300);
    MpvPlayer::waitForDisposals();
    return ok ? 0 : 1;
}
