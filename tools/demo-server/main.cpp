// tarvik-demo-server: local stand-ins for the device service, an Xtream Codes provider, plain M3U
// playlists, The Movie Database and their media, on 127.0.0.1 only. See docs/demo-server.md.
#include "control_endpoint.h"
#include "device_service.h"
#include "http_server.h"
#include "image_host.h"
#include "server_context.h"
#include "tmdb_service.h"
#include "xtream_provider.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QThreadPool>

#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace {

// The signal handler writes to end 0 and the event loop watches end 1. It is global because a
// signal handler can't carry captured state.
int g_signalPipe[2] = {-1, -1};

// SIGTERM and SIGINT end the event loop normally, so child processes are stopped and
// unfinished media files removed.
void installQuitOnSignal()
{
    // Without the pair no handler is installed, and both signals keep the action they had.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return;
    // Needs qApp as parent and target, so this function must run after the application object is
    // built.
    auto *notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, &QCoreApplication::quit);
    struct sigaction action = {};
    action.sa_handler = [](int) {
        // A handler may only call async-signal-safe functions. write() is one and quit() is not,
        // so the handler sends a byte and the notifier quits from the event loop.
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write(g_signalPipe[0], &byte, 1);
    };
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

// Fills o from the command line and the optional configuration file. On false, error holds the
// message and o may be half filled, so the caller must not go on with it.
bool parseOptions(const QCoreApplication &app, ServerOptions &o, QString &error)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local stand-in services for Tarvik Player."));
    parser.addHelpOption();
    const QCommandLineOption port("port", "Port on 127.0.0.1 (0: any free port).", "PORT", "0");
    const QCommandLineOption portFile("port-file", "Write the port to this file once listening.", "FILE");
    const QCommandLineOption dataDir("data-dir", "Folder for the device state and media (required).", "DIR");
    const QCommandLineOption mediaDir("media-dir", "Folder for generated media (default DATA_DIR/media).", "DIR");
    const QCommandLineOption logFile("log-file", "Append one line per request: method, target, user agent.", "FILE");
    const QCommandLineOption alphabet("alphabet", "Scrambler alphabet (SCRAMBLER_ALPHABET).", "CHARS");
    const QCommandLineOption config("config", "Take SCRAMBLER_ALPHABET and TMDB_KEY from a player configuration file.",
                                    "FILE");
    const QCommandLineOption seed("seed", "Catalogue seed.", "N", "1");
    const QCommandLineOption movies("movies", "Number of movies.", "N", "2000");
    const QCommandLineOption series("series", "Number of series.", "N", "300");
    const QCommandLineOption channels("channels", "Number of live channels.", "N", "500");
    const QCommandLineOption m3uItems("m3u-items", "Items of each kind in the plain M3U playlists.", "N", "300");
    const QCommandLineOption seedPlaylists("seed-playlists", "New devices get an Xtream and an M3U playlist.");
    const QCommandLineOption seedM3uOnly("seed-m3u-only", "New devices get the plain M3U playlist alone.");
    const QCommandLineOption user("xtream-user", "Provider user name.", "NAME", "demo");
    const QCommandLineOption password("xtream-password", "Provider password.", "PASSWORD", "demo");
    const QCommandLineOption expiry("expiry-days", "Account expiry in days from start (0: unlimited).", "DAYS", "365");
    const QCommandLineOption clock("clock-offset", "Seconds added to the provider's clock.", "SECONDS", "0");
    const QCommandLineOption tmdbKey("tmdb-key", "API key the TMDB stand-in accepts.", "KEY", "tarvik-demo-tmdb-key");
    const QCommandLineOption appVersion("app-version", "current_app_version announced to devices.", "VERSION", "1.0.0");
    const QCommandLineOption userAgent("user-agent", "user_agent announced to devices.", "AGENT", "TarvikDemo/1.0");
    const QCommandLineOption fault("fault", "Fault rule PATTERN=KIND[:ARG][@TIMES]; repeatable.", "RULE");
    const QCommandLineOption rotateFaults("rotate-faults", "Cycle through the built-in fault sets, S seconds each.", "S", "0");
    const QCommandLineOption prepareMedia("prepare-media", "Generate every media clip at start, not on first use.");
    const QCommandLineOption exitWithParent("exit-with-parent", "Stop when the starting process dies (tests).");
    parser.addOptions({config, port, portFile, dataDir, mediaDir, logFile, alphabet, seed, movies, series, channels, m3uItems,
                       seedPlaylists, seedM3uOnly, user, password, expiry, clock, tmdbKey, appVersion, userAgent, fault, rotateFaults, prepareMedia, exitWithParent});
    // process() ends the program itself on --help and on unknown options; only bad values are
    // reported through error.
    parser.process(app);

    // Checks the range in 64 bits before the caller narrows the value, so the casts below can't
    // overflow. Defaults pass through the same check. With --port 70000 the error reads "invalid
    // --port".
    auto number = [&](const QCommandLineOption &opt, qint64 min, qint64 max, qint64 &out) {
        bool ok = false;
        out = parser.value(opt).toLongLong(&ok);
        if (!ok || out < min || out > max) {
            error = QStringLiteral("invalid --%1").arg(opt.names().first());
            return false;
        }
        return true;
    };
    qint64 v = 0;
    if (!number(rotateFaults, 0, FaultRotation::kMaxPeriodSeconds, v)) return false;
    o.rotateFaultsSeconds = int(v);
    if (!number(port, 0, 65535, v)) return false;
    o.port = quint16(v);
    if (!number(seed, 0, std::numeric_limits<qint64>::max(), v)) return false;
    o.seed = quint64(v);
    if (!number(movies, 0, 2000000, v)) return false;
    o.sizes.movies = int(v);
    if (!number(series, 0, 900000, v)) return false;
    o.sizes.series = int(v);
    if (!number(channels, 0, 2000000, v)) return false;
    o.sizes.channels = int(v);
    if (!number(m3uItems, 0, 1000000, v)) return false;
    o.m3uItems = int(v);
    if (!number(expiry, 0, 100000, v)) return false;
    o.expiryDays = int(v);
    // 864000 seconds is ten days, allowed in either direction.
    if (!number(clock, -864000, 864000, v)) return false;
    o.clockOffset = v;
    o.portFile = parser.value(portFile);
    o.dataDir = parser.value(dataDir);
    if (o.dataDir.isEmpty()) {
        error = QStringLiteral("--data-dir is required");
        return false;
    }
    // Uses o.dataDir, so it has to come after the check that the folder was given.
    o.mediaDir = parser.isSet(mediaDir) ? parser.value(mediaDir) : o.dataDir + QStringLiteral("/media");
    o.logFile = parser.value(logFile);
    if (parser.isSet(config)) {
        // The player's own KEY=VALUE file, so both sides read the same settings.
        QFile file(parser.value(config));
        if (!file.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("cannot read --config %1").arg(parser.value(config));
            return false;
        }
        // Only the first "=" separates key and value: "TMDB_KEY=a=b" gives "a=b". Lines with other
        // keys are skipped, and an empty TMDB_KEY leaves the option as it was.
        for (const QByteArray &raw : file.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            if (line.startsWith(u"SCRAMBLER_ALPHABET="))
                o.alphabet = line.section(u'=', 1).trimmed();
            else if (line.startsWith(u"TMDB_KEY=") && !line.section(u'=', 1).trimmed().isEmpty())
                o.tmdbKey = line.section(u'=', 1).trimmed();
        }
    }
    // Applied after the file, so --alphabet wins over SCRAMBLER_ALPHABET.
    if (parser.isSet(alphabet))
        o.alphabet = parser.value(alphabet);
    // An empty alphabet is accepted and means that none was given; the check covers a value from
    // either source.
    if (!o.alphabet.isEmpty() && !DataEncodeRepository::isValidAlphabet(o.alphabet)) {
        error = QStringLiteral("--alphabet must hold 62 distinct ASCII letters and digits");
        return false;
    }
    o.seedPlaylists = parser.isSet(seedPlaylists);
    o.seedM3uOnly = parser.isSet(seedM3uOnly);
    o.xtreamUser = parser.value(user);
    o.xtreamPassword = parser.value(password);
    // An explicit --tmdb-key wins over the file. The parser's default is used only without
    // --config, as it would otherwise overwrite the key just read.
    if (parser.isSet(tmdbKey) || !parser.isSet(config))
        o.tmdbKey = parser.value(tmdbKey);
    o.appVersion = parser.value(appVersion);
    o.userAgent = parser.value(userAgent);
    o.faults = parser.values(fault);
    o.prepareMedia = parser.isSet(prepareMedia);
    o.exitWithParent = parser.isSet(exitWithParent);
    return true;
}

// A null log means that logging is off. Control requests are left out, so the log holds only the
// traffic of the services themselves.
void logRequest(QFile *log, const HttpRequest &request)
{
    if (!log || request.path.startsWith(u"/_control"))
        return;
    QByteArray agent = request.header("user-agent");
    // Tabs separate the three columns, so one inside the user agent would add a fourth.
    agent.replace('\t', ' ');
    log->write(request.method + '\t' + request.target + '\t' + agent + '\n');
    // Flushed per request so that another process can read the log while the server runs.
    log->flush();
}

} // namespace

int main(int argc, char **argv)
{
    // Pictures are drawn with QPainter, which needs a GUI application but never a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Quiet in normal runs: Qt's own warnings (a missing runtime directory and the like) are noise here.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    // The platform plugin is chosen in this constructor, so the variable above must be set before
    // it.
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarvik-demo-server"));
    installQuitOnSignal();

    ServerContext context;
    QString error;
    // Exit status 2 stands for bad options, fault rules or log file; 1 is for a lost parent or a
    // failed listen.
    if (!parseOptions(app, context.options, error)) {
        std::fprintf(stderr, "tarvik-demo-server: %s\n", qPrintable(error));
        return 2;
    }
    ServerOptions &o = context.options;
#ifdef __linux__
    // A crashed test must not leave servers behind.
    if (o.exitWithParent) {
        // The parent may die before prctl() takes effect, and then no signal would ever come.
        // Comparing the parent id before and after catches that. A SIGTERM that does arrive goes
        // through the handler installed above and quits normally.
        const pid_t parent = ::getppid();
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            return 1;
    }
#endif
    QDir().mkpath(o.dataDir);
    // Rules are parsed before the server listens, so a mistyped one stops the start instead of
    // being ignored.
    for (const QString &rule : o.faults) {
        const auto f = Fault::parse(rule);
        if (!f) {
            std::fprintf(stderr, "tarvik-demo-server: invalid --fault %s\n", qPrintable(rule));
            return 2;
        }
        context.faults.add(*f);
    }
    context.rotation = std::make_unique<FaultRotation>(&context.faults);
    if (o.rotateFaultsSeconds > 0)
        context.rotation->start(o.rotateFaultsSeconds * 1000);
    if (!o.logFile.isEmpty()) {
        context.log = std::make_unique<QFile>(o.logFile);
        if (!context.log->open(QIODevice::WriteOnly | QIODevice::Append)) {
            std::fprintf(stderr, "tarvik-demo-server: cannot write %s\n", qPrintable(o.logFile));
            return 2;
        }
    }
    context.startedAt = QDateTime::currentSecsSinceEpoch();
    context.media = std::make_unique<MediaStore>(o.mediaDir);
    context.lists = std::make_unique<ListCache>();

    // Both stay null until the port is known. The route below holds them by reference and calls
    // them unchecked, so they must be set before app.exec() starts to deliver connections. Being
    // declared after context, they are also destroyed before it.
    std::unique_ptr<DeviceService> devices;
    std::unique_ptr<XtreamProvider> provider;
    TmdbService tmdb(o.tmdbKey, o.seed);
    // The catalogue is created further down, so it is looked up at each call. An empty caption
    // makes the picture show its name.
    ImageHost images([&context](const QString &name) {
        return context.catalogue ? context.catalogue->captionFor(name) : QString();
    });
    ControlEndpoint control(&context);

    // Handlers are asked in this order and the first to return true ends the search. The 404 is
    // sent only when all five decline, so a new handler with overlapping paths must be placed with
    // care.
    Handler route = [&](const HttpRequest &request, Reply reply) {
        if (control.handle(request, reply) || devices->handle(request, reply) || provider->handle(request, reply)
            || tmdb.handle(request, reply) || images.handle(request, reply))
            return;
        reply(HttpResponse::error(404));
    };
    // Logging comes before the fault wrapper, so requests that meet an injected fault are logged
    // as well.
    HttpServer server([&](const HttpRequest &request, Reply reply) {
        logRequest(context.log.get(), request);
        withFaults(&context.faults, route)(request, std::move(reply));
    });
    // Listening comes before the catalogue is built because its base URL contains the port, which
    // with --port 0 is known only now.
    const quint16 port = server.listen(o.port);
    if (port == 0) {
        std::fprintf(stderr, "tarvik-demo-server: cannot listen on 127.0.0.1:%u\n", unsigned(o.port));
        return 1;
    }
    context.baseUrl = QStringLiteral("http://127.0.0.1:%1/").arg(port);
    context.catalogue = std::make_unique<Catalogue>(o.seed, o.sizes, context.baseUrl);
    devices = std::make_unique<DeviceService>(&context);
    provider = std::make_unique<XtreamProvider>(&context);
    provider->warmUp();
    // The callbacks are empty because nobody waits for these clips; the calls only start the work
    // early.
    if (o.prepareMedia) {
        for (const QString &clip : MediaStore::clipNames())
            context.media->ensure(clip, [](const QString &) {});
    }

    if (!o.portFile.isEmpty()) {
        // QSaveFile writes to a temporary file and renames it on commit(), so a process polling
        // for the port file never reads half a number.
        QSaveFile f(o.portFile);
        if (f.open(QIODevice::WriteOnly)) {
            f.write(QByteArray::number(port) + '\n');
            f.commit();
        }
    }
    // Printed once the services exist, as a sign to the starting process. The flush is needed
    // because stdout is block-buffered when it goes to a pipe, and the line would otherwise stay
    // in the buffer.
    std::printf("LISTENING %u\n", unsigned(port));
    std::fflush(stdout);
    const int code = app.exec();
    // List builds still running use the catalogue; let them end before it goes.
    QThreadPool::globalInstance()->waitForDone();
    return code;
}
