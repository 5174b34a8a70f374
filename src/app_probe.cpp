/*
 * Writes probe lines from two sources: a timer tick that compares the top page and its layout with
 * what was last written, and a SIGUSR1 request that dumps the stored user data. The tick keeps the
 * last page name and rectangles in members and writes only differences. The signal handler does no
 * more than put a byte into a socket pair; a notifier on the other end does the real work from the
 * event loop, where Qt and the store may be used. The storage repository has to be registered
 * before a state request is served.
 */
#include "app_probe.h"

#include "repositories/storage/storage_repository.h"
#include "shared/config/service_registry.h"
#include "shared/widgets/navigator.h"
#include "shared/widgets/page.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#ifdef __linux__
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

#ifdef __linux__
// Global because a signal handler gets no object to work on. The handler writes to the first end
// and the notifier reads from the second; -1 means that the pair has not been made yet.
int g_wakeFds[2] = {-1, -1};

// Runs in signal context, where allocating, locking or calling Qt could deadlock. write() is among
// the few calls allowed there.
void onStateRequest(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_wakeFds[0], &byte, 1);
}
#endif

// Settings, PIN and the order of things the user chose: the core box's user keys.
constexpr const char *kCoreKeys[] = {
    StorageKeys::recentPlaylistId, StorageKeys::contentUpdatePeriod, StorageKeys::languageCode,
    StorageKeys::themeCurrentId, StorageKeys::timeFormat, StorageKeys::lockCode,
    StorageKeys::streamFormat, StorageKeys::sortChannelType, StorageKeys::channelAutoPlay,
    StorageKeys::visibleArchiveIcon, StorageKeys::subtitleEnabled, StorageKeys::subtitleSize,
    StorageKeys::subtitleColor, StorageKeys::subtitleBackgroundColor, StorageKeys::pipPosition,
    StorageKeys::pipSize};
// Favourites, history, resume positions and hidden categories of the active playlist.
constexpr const char *kDataKeys[] = {
    StorageKeys::userAgent, StorageKeys::favoriteMovies, StorageKeys::favoriteSeries,
    StorageKeys::favoriteChannels, StorageKeys::favoriteEpisods, StorageKeys::watchedMovies,
    StorageKeys::watchedSeries, StorageKeys::watchedChannels, StorageKeys::watchedEpisods,
    StorageKeys::continueWatchMovies, StorageKeys::continueWatchEpisods, StorageKeys::lockedMovies,
    StorageKeys::lockedSeries, StorageKeys::lockedChannels, StorageKeys::categoryOrderChannel,
    StorageKeys::categoryOrderMovie, StorageKeys::categoryOrderSeries};

} // namespace

AppProbe::AppProbe(const QString &path, QWidget *window, QObject *parent)
    : QObject(parent)
    , m_file(path)
    , m_window(window)
    , m_timer(new QTimer(this))
{
    // Append keeps the lines of earlier runs, and Unbuffered hands each line to the system at
    // once, so a driver can read it immediately and it survives a killed process. If opening
    // fails, write() drops every line.
    m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
#ifdef __linux__
    // The pair and its notifier are set up before the handler is installed, so a signal cannot
    // meet an unset descriptor. SOCK_CLOEXEC keeps both ends out of programs this process starts.
    if (g_wakeFds[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_wakeFds) == 0) {
        m_notifier = new QSocketNotifier(g_wakeFds[1], QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] {
            char buffer[16];
            // Takes up to 16 waiting bytes at once, so requests that pile up are answered
            // together: three signals before the loop gets here give one "state" line.
            [[maybe_unused]] const ssize_t drained = ::read(g_wakeFds[1], buffer, sizeof buffer);
            write("state " + userState());
        });
        struct sigaction action = {};
        action.sa_handler = onStateRequest;
        sigemptyset(&action.sa_mask);
        // System calls interrupted by the signal are restarted where possible instead of failing
        // with EINTR elsewhere in the program.
        action.sa_flags = SA_RESTART;
        sigaction(SIGUSR1, &action, nullptr);
    }
#endif
    // Polled rather than signalled: the navigator comes and goes with the root application.
    m_timer->setInterval(100);
    connect(m_timer, &QTimer::timeout, this, &AppProbe::poll);
    m_timer->start();
}

AppProbe::~AppProbe() = default;

QByteArray AppProbe::userState()
{
    StorageRepository &storage = locator<StorageRepository>();
    QJsonObject core;
    for (const char *key : kCoreKeys)
        core.insert(QLatin1String(key), storage.getCoreData(QString::fromLatin1(key)));
    QJsonObject data;
    // With no data box open, "data" stays an empty object, and "dataOpen" tells this apart from an
    // open box.
    if (storage.isDataOpen()) {
        for (const char *key : kDataKeys)
            data.insert(QLatin1String(key), storage.getStringData(QString::fromLatin1(key)));
    }
    const QJsonObject state{{QStringLiteral("core"), core},
                            {QStringLiteral("dataOpen"), storage.isDataOpen()},
                            {QStringLiteral("dataBox"), storage.dataBoxName()},
                            {QStringLiteral("data"), data}};
    return QJsonDocument(state).toJson(QJsonDocument::Compact);
}

void AppProbe::write(const QByteArray &line)
{
    if (m_file.isOpen())
        m_file.write(line + '\n');
}

void AppProbe::poll()
{
    // Waits for a visible window because winId() would force a native window into being if asked
    // earlier. The guarded pointer reads as null once the window is destroyed.
    if (!m_windowSent && m_window && m_window->isVisible()) {
        m_windowSent = true;
        write("window " + QByteArray::number(quint64(m_window->winId())));
    }
    Navigator *navigator = Navigator::main();
    Page *top = navigator ? navigator->top() : nullptr;
    const QString page = top ? QString::fromLatin1(top->metaObject()->className()) : QString();
    if (page.isEmpty())
        return;
    const bool changed = page != m_page;
    if (changed) {
        m_page = page;
        write("page " + page.toLatin1() + ' ' + QByteArray::number(navigator->depth()));
    }
    // Layouts settle after the page shows: look again now and then, write only what moved.
    if (changed || ++m_polls % 10 == 0) {
        // Reached on a page change and otherwise on every tenth tick, about once a second at 100
        // ms per tick.
        const QByteArray spots = spotsOf(top);
        if (spots != m_spots) {
            m_spots = spots;
            write("spots " + spots);
        }
    }
}

QByteArray AppProbe::spotsOf(QWidget *page) const
{
    // QJsonObject keeps its keys sorted, so an unchanged layout gives identical bytes, which the
    // comparison in poll() relies on. Each rectangle is x, y, width and height in global
    // coordinates.
    QJsonObject spots;
    const QPoint origin = page->mapToGlobal(QPoint(0, 0));
    spots.insert(QStringLiteral("page"), QJsonArray{origin.x(), origin.y(), page->width(), page->height()});
    const auto named = page->findChildren<QWidget *>();
    for (QWidget *w : named) {
        if (!w->objectName().startsWith(QLatin1String("tile-")) || !w->isVisible())
            continue;
        const QPoint at = w->mapToGlobal(QPoint(0, 0));
        spots.insert(w->objectName(), QJsonArray{at.x(), at.y(), w->width(), w->height()});
    }
    return QJsonDocument(spots).toJson(QJsonDocument::Compact);
}
