#include "app_probe.h"
#include "l10n/app_localizations.h"
#include "platform/desktop/window_manager.h"
#include "platform/media/media_init.h"
#include "platform/system/sound_messages.h"
#include "repositories/util/util_repository.h"
#include "shared/config/register_services.h"
#include "shared/config/service_registry.h"
#include "shared/config/startup.h"
#include "shared/utils/stall_watchdog.h"
#include "shared/widgets/icon_btn.h"
#include "shared/widgets/navigator.h"
#include "views/app/app_ui_delegate.h"
#include "views/app/app_window.h"
#include "views/app/tarvik_app.h"
#include "views/home_screen/home_screen.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QIcon>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Set once the window system is up; a fatal message before that means no display could be opened.
bool g_windowSystemUp = false;

void failLine(const QString &message)
{
    std::fprintf(stderr, "Tarvik Player cannot start: %s\n", qPrintable(message.simplified()));
    std::fflush(stderr);
}

// Only a programming error that ends the process is worth a line on standard error. Qt's own
// advice when no display answers ("reinstalling may fix this") would send the user the wrong way.
void dropMessage(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtFatalMsg)
        return;
    if (!g_windowSystemUp) {
        failLine(QStringLiteral("no display could be opened (DISPLAY=%1). Start it from a desktop session.")
                     .arg(qEnvironmentVariable("DISPLAY")));
        std::_Exit(2);
    }
    std::fprintf(stderr, "Tarvik Player: %s\n", qPrintable(message));
}

// Before the window: one plain line for the terminal and a small box for a start from the menu.
void fail(const QString &message)
{
    failLine(message);
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Tarvik Player"),
                    QStringLiteral("Tarvik Player cannot start.\n\n") + message, QMessageBox::Close);
    box.exec();
}

// Without any display to talk to, Qt would abort; say so plainly instead.
bool hasDisplay()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY")
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
#else
    return true;
#endif
}

// The players draw video through OpenGL; without it there is no point in opening the window.
QString checkOpenGl()
{
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!context.create() || !surface.isValid() || !context.makeCurrent(&surface))
        return QStringLiteral("OpenGL is not available (no OpenGL context could be created). "
                              "Install a graphics driver with OpenGL support, or Mesa's software renderer.");
    context.doneCurrent();
    return QString();
}

// What the picture shows, for scripts that check it: the page, the language and every tile.
bool writeHomeReport(HomeScreen *home, QWidget *window, const QString &path)
{
    QJsonArray tiles;
    for (int i = 0; i < HomeScreen::TileCount; ++i) {
        QWidget *tile = home->tile(i);
        const QRect r(tile->mapTo(window, QPoint(0, 0)), tile->size());
        auto *iconTile = qobject_cast<IconBtn *>(tile);
        tiles.append(QJsonObject{{QStringLiteral("index"), i},
                                 {QStringLiteral("label"), iconTile ? iconTile->label() : QString()},
                                 {QStringLiteral("visible"), tile->isVisible()},
                                 {QStringLiteral("x"), r.x()},
                                 {QStringLiteral("y"), r.y()},
                                 {QStringLiteral("width"), r.width()},
                                 {QStringLiteral("height"), r.height()}});
    }
    const QJsonObject report{{QStringLiteral("page"), QStringLiteral("home")},
                             {QStringLiteral("language"), appLocalizations().languageCode()},
                             {QStringLiteral("playlist"), home->playlistText()},
                             {QStringLiteral("tiles"), tiles}};
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(report).toJson()) > 0;
}

// Debug aid: once the home screen has settled, save a picture of the window (and optionally quit).
// `show` opens a dialog over the home screen first: "account" or "update" (the update offer).
void captureHomeScreen(QWidget *window, const QString &path, bool quit, const QString &show)
{
    auto *timer = new QTimer(window);
    timer->setInterval(250);
    QObject::connect(timer, &QTimer::timeout, window, [timer, window, path, quit, show] {
        Navigator *nav = Navigator::main();
        if (!nav || !qobject_cast<HomeScreen *>(nav->top()))
            return;
        timer->stop();
        auto *shown = qobject_cast<HomeScreen *>(nav->top());
        if (show == QLatin1String("account")) {
            shown->activate(HomeScreen::Account);
        } else if (show == QLatin1String("update")) {
            const NotificationModelList list = shown->notifications(); // opening one marks it read
            for (const auto &n : list) {
                if (n && n->id == QLatin1String("update_app"))
                    shown->openNotification(n);
            }
        }
        // Give the clock, pictures and layout a moment to settle before the picture is taken.
        QTimer::singleShot(1500, window, [window, path, quit] {
            bool saved = window->grab().save(path);
            const QList<Page *> pages = Navigator::main() ? Navigator::main()->pages() : QList<Page *>();
            auto *home = qobject_cast<HomeScreen *>(pages.isEmpty() ? nullptr : pages.first());
            if (home)
                saved = writeHomeReport(home, window, path + QStringLiteral(".json")) && saved;
            if (quit)
                QCoreApplication::exit(saved ? 0 : 3);
        });
    });
    timer->start();
}

} // namespace

int main(int argc, char **argv)
{
    // The program keeps no log; TARVIK_LOG=1 lets messages through while developing.
    if (qEnvironmentVariableIsEmpty("TARVIK_LOG")) {
        qInstallMessageHandler(dropMessage);
        SoundMessages::silence();
    }
    if (!hasDisplay()) {
        failLine(QStringLiteral("no display is set (DISPLAY and WAYLAND_DISPLAY are empty). Start it from a desktop session."));
        return 2;
    }
    QApplication app(argc, argv);
    g_windowSystemUp = true;
    QApplication::setApplicationName(QStringLiteral("TarvikPlayer"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tarvik Player"));
    QApplication::setOrganizationName(QStringLiteral("Tarvik"));
    // Ties the window to the installed desktop entry (its icon and name in docks and task bars).
    QGuiApplication::setDesktopFileName(QStringLiteral("com.tarvikplayer.TarvikPlayer"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/assets/images/app-logo.png")));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Tarvik Player"));
    parser.addHelpOption();
    const QCommandLineOption configOption(QStringLiteral("config"),
                                          QStringLiteral("Read the configuration from FILE instead of the packaged one."),
                                          QStringLiteral("FILE"));
    const QCommandLineOption dataOption(QStringLiteral("data-dir"),
                                        QStringLiteral("Keep the local store under DIR instead of the user's data folder."),
                                        QStringLiteral("DIR"));
    const QCommandLineOption captureOption(QStringLiteral("capture-home"),
                                           QStringLiteral("Save a picture of the window to FILE once the home screen shows."),
                                           QStringLiteral("FILE"));
    const QCommandLineOption quitOption(QStringLiteral("quit-after-capture"),
                                        QStringLiteral("End the program after --capture-home has saved its picture."));
    const QCommandLineOption showOption(QStringLiteral("capture-show"),
                                        QStringLiteral("Open a dialog over the home screen before the picture: account or update."),
                                        QStringLiteral("DIALOG"));
    const QCommandLineOption sizeOption(QStringLiteral("window-size"),
                                        QStringLiteral("Start with the window WIDTHxHEIGHT instead of maximised (for pictures without a window manager)."),
                                        QStringLiteral("WxH"));
    parser.addOptions({configOption, dataOption, captureOption, quitOption, showOption, sizeOption});
    parser.process(app);

    if (const QString glError = checkOpenGl(); !glError.isEmpty()) {
        fail(glError);
        return 2;
    }

    initMediaEngine();

    registerServices();
    const QString startupError = QCoro::waitFor(runCoreStartup(
        StartupOptions{parser.value(configOption), parser.value(dataOption)}));
    if (!startupError.isEmpty()) {
        fail(startupError);
        return 1;
    }

    // Scripted runs (tests/monkey) ask for a watchdog on the UI thread and a probe file.
    // The watchdog starts with the event loop: what runs before it is start-up, not a stall.
    std::unique_ptr<StallWatchdog> watchdog;
    if (const int stallMs = qEnvironmentVariableIntValue("TARVIK_WATCHDOG_MS"); stallMs > 0) {
        QTimer::singleShot(0, &app, [&watchdog, stallMs] {
            watchdog = std::make_unique<StallWatchdog>(stallMs, &StallWatchdog::writeToStandardError);
        });
    }

    AppWindow window;
    std::unique_ptr<AppProbe> probe;
    if (const QString probeFile = qEnvironmentVariable("TARVIK_PROBE_FILE"); !probeFile.isEmpty())
        probe = std::make_unique<AppProbe>(probeFile, &window);
    AppUiDelegate delegate(&window);
    locator<UtilRepository>().setUiDelegate(&delegate);
    TarvikApp root(&window);
    root.start();
    WindowManager::prepareMainWindow(&window);
    if (parser.isSet(sizeOption)) {
        const QStringList parts = parser.value(sizeOption).split(QLatin1Char('x'));
        if (parts.size() == 2 && parts[0].toInt() > 0 && parts[1].toInt() > 0) {
            window.showNormal();
            window.setGeometry(0, 0, parts[0].toInt(), parts[1].toInt());
        }
    }
    if (parser.isSet(captureOption))
        captureHomeScreen(&window, parser.value(captureOption), parser.isSet(quitOption), parser.value(showOption));

    const int status = app.exec();
    locator<UtilRepository>().setUiDelegate(nullptr);
    return status;
}
