#include "media_fixture.h"
#include "media_server.h"

#include "platform/media/mpv_player.h"
#include "repositories/content/m3u_parser.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <functional>
#include <memory>

namespace {

// Generous upper bounds: they only end a test that already failed.
constexpr int kTimeoutMs = 30000;

bool waitFor(const std::function<bool()> &condition, int timeoutMs = kTimeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

const MediaTrack *findTrack(const MediaTrackList &tracks, const QString &id)
{
    for (const MediaTrack &track : tracks) {
        if (track.id == id)
            return &track;
    }
    return nullptr;
}

class MpvPlayerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // These engines draw nothing. Without a display the sound libraries do not look for a
        // sound server through X11 (which, with no server to find, slows and stalls many engines).
        qunsetenv("DISPLAY");
        s_dir = new QTemporaryDir;
        ASSERT_TRUE(s_dir->isValid());
        ASSERT_TRUE(mediafixture::makeMovie(s_dir->path()));
        ASSERT_TRUE(mediafixture::makeClip(s_dir->path(), QStringLiteral("clip.mkv"), 2.0));
        ASSERT_TRUE(mediafixture::makeLive(s_dir->path(), QStringLiteral("live.ts"), 8.0));
        s_server = new MediaServer(s_dir->path(), 8.0);
        ASSERT_TRUE(s_server->start());
    }
    static void TearDownTestSuite()
    {
        MpvPlayer::waitForDisposals();
        delete s_server;
        delete s_dir;
    }

    static QTemporaryDir *s_dir;
    static MediaServer *s_server;
};

QTemporaryDir *MpvPlayerTest::s_dir = nullptr;
MediaServer *MpvPlayerTest::s_server = nullptr;

TEST_F(MpvPlayerTest, PlaysAMovieWithItsTracksAndTheUserAgent)
{
    MpvPlayer player(MpvPlayer::Buffer::own);
    ASSERT_TRUE(player.isValid());
    const QString url = s_server->url(QStringLiteral("movie.mkv"));
    ASSERT_TRUE(player.open(url, QStringLiteral("TarvikTest/2.5 (unit)")));
    EXPECT_EQ(player.currentUrl(), url);

    ASSERT_TRUE(waitFor([&] { return player.playing(); })) << player.lastError().toStdString();
    EXPECT_FALSE(player.buffering());
    EXPECT_NEAR(player.duration(), 6.0, 0.2);
    const double start = player.position();
    ASSERT_TRUE(waitFor([&] { return player.position() > start + 0.5 || player.completed(); }));
    EXPECT_EQ(player.videoWidth(), 320);
    EXPECT_EQ(player.videoHeight(), 240);

    // Track checks wherever playback stands: every cue covers the whole movie and the movie
    // loops, so a slow machine cannot run past the cues or the end. (The engine applies track
    // changes only while playing: paused, a new subtitle track shows nothing.)
    player.setLoop(true);

    // The engine's choices come first, then the stream's tracks with their names.
    const MediaTrackList audio = player.audioTracks();
    ASSERT_EQ(audio.size(), 4);
    EXPECT_EQ(audio.at(0).id, QStringLiteral("auto"));
    EXPECT_EQ(audio.at(1).id, QStringLiteral("no"));
    EXPECT_EQ(audio.at(2).title, QStringLiteral("English"));
    EXPECT_EQ(audio.at(3).language, QStringLiteral("fre"));
    const MediaTrackList subs = player.subtitleTracks();
    ASSERT_EQ(subs.size(), 4);
    EXPECT_EQ(subs.at(2).language, QStringLiteral("eng"));
    EXPECT_EQ(subs.at(3).language, QStringLiteral("ger"));

    // Choosing a subtitle track changes the text the engine hands to the view.
    player.setSubtitleTrack(subs.at(3).id);
    EXPECT_EQ(player.currentSubtitleTrack(), subs.at(3).id);
    EXPECT_TRUE(waitFor([&] { return player.subtitleText() == QStringLiteral("Hallo Untertitel"); }));
    player.setSubtitleTrack(subs.at(2).id);
    EXPECT_TRUE(waitFor([&] { return player.subtitleText() == QStringLiteral("Hello subtitle"); }));
    player.setSubtitleTrack(QStringLiteral("no"));
    EXPECT_TRUE(waitFor([&] { return player.subtitleText().isEmpty(); }));

    player.setAudioTrack(audio.at(3).id);
    EXPECT_TRUE(waitFor([&] {
        const MediaTrack *french = findTrack(player.audioTracks(), audio.at(3).id);
        return french && french->selected;
    }));

    // Every stream request carried the user agent, and nothing else was added to them.
    const QList<MediaServer::Request> requests = s_server->requests();
    int movieRequests = 0;
    for (const MediaServer::Request &request : requests) {
        if (request.path != QStringLiteral("/movie.mkv"))
            continue;
        ++movieRequests;
        EXPECT_EQ(request.userAgent, QByteArray("TarvikTest/2.5 (unit)"));
        EXPECT_EQ(request.headerNames.count("user-agent"), 1);
    }
    EXPECT_GE(movieRequests, 1);
}

// The read-ahead comes from the engine's announcements (a read would wait on the engine's lock
// while a network open holds it) and starts over with every open.
TEST_F(MpvPlayerTest, BufferedTimeFollowsTheEngineAndStartsOverWithEachOpen)
{
    MpvPlayer player(MpvPlayer::Buffer::own);
    ASSERT_TRUE(player.open(s_server->url(QStringLiteral("movie.mkv")), QStringLiteral("ua")));
    EXPECT_EQ(player.buffered(), 0.0);
    ASSERT_TRUE(waitFor([&] { return player.playing(); }));
    // The whole 6 s movie arrives over loopback long before it has played.
    ASSERT_TRUE(waitFor([&] { return player.buffered() > 1.0; })) << player.buffered();
    EXPECT_LE(player.buffered(), 6.5);

    // A new stream that stalls after a quarter: the previous read-ahead is gone at once.
    ASSERT_TRUE(player.open(s_server->url(QStringLiteral("stall/movie.mkv")), QStringLiteral("ua")));
    EXPECT_EQ(player.buffered(), 0.0);
    ASSERT_TRUE(waitFor([&] { return player.playing(); }));
    ASSERT_TRUE(waitFor([&] { return player.buffering(); }));
    EXPECT_LT(player.buffered(), 1.6);
    player.stop();
    EXPECT_EQ(player.buffered(), 0.0);
}

TEST_F(MpvPlayerTest, SeeksVolumeRateAndPause)
{
    MpvPlayer player(MpvPlayer::Buffer::own);
    ASSERT_TRUE(player.open(s_server->url(QStringLiteral("movie.mkv")), QStringLiteral("ua")));
    ASSERT_TRUE(waitFor([&] { return player.playing(); }));

    player.pause();
    ASSERT_TRUE(waitFor([&] { return !player.playing(); }));
    // Far from the end, so that a slow run still finds it playing after the toggle.
    player.seek(1.0);
    EXPECT_TRUE(waitFor([&] { return player.position() >= 0.9 && player.position() < 1.5; }));
    player.toggle();
    EXPECT_TRUE(waitFor([&] { return player.playing(); }));

    player.setVolume(150);
    EXPECT_DOUBLE_EQ(player.volume(), 150.0);
    player.setVolume(250); // the engine's scale ends at 200
    EXPECT_DOUBLE_EQ(player.volume(), 200.0);
    player.setRate(2.0);
    EXPECT_DOUBLE_EQ(player.rate(), 2.0);
}

TEST_F(MpvPlayerTest, ReportsCompletionAndRepeatsWhenLooping)
{
    MpvPlayer player(MpvPlayer::Buffer::own);
    QSignalSpy completed(&player, &PlayerEngine::completedChanged);
    ASSERT_TRUE(player.open(s_server->url(QStringLiteral("clip.mkv")), QStringLiteral("ua")));
    ASSERT_TRUE(waitFor([&] { return player.completed(); }));
    ASSERT_GE(completed.count(), 1);
    EXPECT_EQ(completed.last().at(0).toBool(), true);
    EXPECT_FALSE(player.playing());

    // Looping: play again from the start and pass the end twice without completing.
    player.setLoop(true);
    player.play();
    ASSERT_TRUE(waitFor([&] { return player.playing(); }));
    int wraps = 0;
    double last = player.position();
    QObject context;
    QObject::connect(&player, &PlayerEngine::positionChanged, &context, [&](double position) {
        if (position + 1.0 < last)
            ++wraps;
        last = position;
    });
    EXPECT_TRUE(waitFor([&] { return wraps >= 2; }));
    EXPECT_FALSE(player.completed());
    // A wrap may be under way at this moment; playing resumes on its own.
    EXPECT_TRUE(waitFor([&] { return player.playing(); }));

    // Loop off again: the next end completes.
    player.setLoop(false);
    EXPECT_TRUE(waitFor([&] { return player.completed(); }));
}

// libmpv keeps its pause flag across loadfile, and with keep-open it pauses itself at the end:
// the next open must play all the same.
TEST_F(MpvPlayerTest, EveryOpenPlaysAfterAPauseOrTheEnd)
{
    const struct {
        const char *name;
        std::function<bool(MpvPlayer &)> leave; // brings the engine to a stop before the next open
    } cases[] = {
        {"paused by the user", [](MpvPlayer &p) {
             p.pause();
             return waitFor([&] { return !p.playing(); });
         }},
        {"at the end", [](MpvPlayer &p) { return waitFor([&] { return p.completed(); }); }},
    };
    const QString clip = s_server->url(QStringLiteral("clip.mkv"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        MpvPlayer player(MpvPlayer::Buffer::own);
        ASSERT_TRUE(player.open(clip, QStringLiteral("ua")));
        ASSERT_TRUE(waitFor([&] { return player.playing(); }));
        ASSERT_TRUE(c.leave(player));
        ASSERT_TRUE(player.open(clip + QStringLiteral("?next"), QStringLiteral("ua")));
        EXPECT_TRUE(waitFor([&] { return player.playing(); }));
        const double start = player.position();
        EXPECT_TRUE(waitFor([&] { return player.position() > start + 0.3 || player.completed(); }));
    }
}

// A host that keeps the engine paused (the live preview without auto-play) says so after opening.
TEST_F(MpvPlayerTest, PauseAfterOpenKeepsTheNewStreamPaused)
{
    MpvPlayer player(MpvPlayer::Buffer::own);
    ASSERT_TRUE(player.open(s_server->url(QStringLiteral("clip.mkv")), QStringLiteral("ua")));
    player.pause();
    // Opened: loaded and its first frame ready (the engine restarts playback even while paused).
    ASSERT_TRUE(waitFor([&] { return player.duration() > 0 && !player.buffering(); }));
    EXPECT_FALSE(player.playing());
    EXPECT_LT(player.position(), 0.1);
}

// "Off" on one stream must not outlive it: the next stream shows the engine's own choice again,
// and asking for "auto" afterwards is not skipped as unchanged.
TEST_F(MpvPlayerTest, SubtitlesOffLastsOnlyForItsStream)
{
    MpvPlayer player(MpvPlayer::Buffer::own);
    const QString movie = s_server->url(QStringLiteral("movie.mkv"));
    ASSERT_TRUE(player.open(movie, QStringLiteral("ua")));
    player.setLoop(true);
    ASSERT_TRUE(waitFor([&] { return player.playing(); }));
    const auto shownTrack = [&] {
        for (const MediaTrack &t : player.subtitleTracks()) {
            if (t.selected)
                return t.id;
        }
        return QString();
    };
    ASSERT_TRUE(waitFor([&] { return !shownTrack().isEmpty(); })) << "the engine picks a subtitle by itself";
    player.setSubtitleTrack(QStringLiteral("no"));
    ASSERT_TRUE(waitFor([&] { return shownTrack().isEmpty() && player.subtitleText().isEmpty(); }));

    ASSERT_TRUE(player.open(movie + QStringLiteral("?next"), QStringLiteral("ua")));
    player.setLoop(true);
    EXPECT_EQ(player.currentSubtitleTrack(), QStringLiteral("auto"));
    ASSERT_TRUE(waitFor([&] { return player.playing(); }));
    EXPECT_TRUE(waitFor([&] { return !shownTrack().isEmpty(); }));
    player.setSubtitleTrack(QStringLiteral("auto"));
    EXPECT_TRUE(waitFor([&] { return player.subtitleText() == QStringLiteral("Hello subtitle"); }));
}

TEST_F(MpvPlayerTest, StalledStreamReportsBuffering)
{
    MpvPlayer player(MpvPlayer::Buffer::own);
    QSignalSpy buffering(&player, &PlayerEngine::bufferingChanged);
    ASSERT_TRUE(player.open(s_server->url(QStringLiteral("stall/movie.mkv")), QStringLiteral("ua")));
    ASSERT_TRUE(waitFor([&] { return player.playing(); }));
    // The server goes silent after a quarter of the file: the cache runs dry.
    ASSERT_TRUE(waitFor([&] { return player.buffering(); }));
    EXPECT_FALSE(player.playing());
    EXPECT_FALSE(player.completed());
    EXPECT_EQ(buffering.last().at(0).toBool(), true);
    player.dispose(); // while the stream hangs
    EXPECT_FALSE(player.buffering());
}

TEST_F(MpvPlayerTest, LiveStreamPlaysAndSwitches)
{
    MpvPlayer player(MpvPlayer::Buffer::shared);
    const QString first = s_server->url(QStringLiteral("live/live.ts"));
    ASSERT_TRUE(player.open(first, QStringLiteral("ua")));
    ASSERT_TRUE(waitFor([&] { return player.playing(); }));

    const QString second = s_server->url(QStringLiteral("live/live.ts?channel=2"));
    ASSERT_TRUE(player.open(second, QStringLiteral("ua")));
    EXPECT_EQ(player.currentUrl(), second);
    ASSERT_TRUE(waitFor([&] { return player.playing(); }));
    EXPECT_EQ(player.currentUrl(), second);
}

TEST_F(MpvPlayerTest, FailedOpenIsReported)
{
    MpvPlayer player(MpvPlayer::Buffer::own);
    QSignalSpy failed(&player, &PlayerEngine::openFailed);
    const QString url = s_server->url(QStringLiteral("missing.ts"));
    ASSERT_TRUE(player.open(url, QStringLiteral("ua")));
    ASSERT_TRUE(waitFor([&] { return failed.count() == 1; }));
    EXPECT_EQ(failed.first().at(0).toString(), url);
    EXPECT_FALSE(player.playing());
    EXPECT_FALSE(player.buffering());
    EXPECT_TRUE(player.currentUrl().isEmpty());
}

// Addresses from a CRLF playlist, with a literal space or a "|" and headers after it: what the
// parser keeps must play.
TEST_F(MpvPlayerTest, AddressesThePlaylistParserKeepsPlay)
{
    const QString spaced = s_dir->path() + QStringLiteral("/clip two.mkv");
    if (!QFile::exists(spaced)) {
        ASSERT_TRUE(QFile::copy(s_dir->path() + QStringLiteral("/clip.mkv"), spaced));
    }
    const QString playlist = QStringLiteral("#EXTM3U\r\n#EXTINF:-1 tvg-name=\"A\" group-title=\"G\",A\r\n")
        + s_server->url(QStringLiteral("live/live.ts")) + QStringLiteral("\r\n#EXTINF:-1 tvg-name=\"B\",B\r\n")
        + s_server->url(QStringLiteral("clip two.mkv")) + QStringLiteral("\r\n#EXTINF:-1 tvg-name=\"C\",C\r\n")
        + s_server->url(QStringLiteral("live/live.ts?token=a|X-Token=b")) + QStringLiteral("\r\n");
    const M3uContents parsed
        = M3uParser::parse(std::make_shared<const QByteArray>(playlist.toUtf8()), M3uMarks(), 1 << 30);
    ASSERT_EQ(parsed.channels.size(), 3);

    MpvPlayer player(MpvPlayer::Buffer::own);
    for (const auto &channel : parsed.channels) {
        const QString url = channel->m3uUrl.toString();
        ASSERT_FALSE(url.contains(QLatin1Char('\r')) || url.contains(QLatin1Char('|'))) << url.toStdString();
        ASSERT_TRUE(player.open(url, QStringLiteral("ua"), channel->httpHeaders)) << url.toStdString();
        EXPECT_EQ(player.currentUrl(), url);
        EXPECT_TRUE(waitFor([&] { return player.playing() || player.completed(); }))
            << url.toStdString() << " " << player.lastError().toStdString();
    }
    EXPECT_EQ(MpvPlayer::streamUrlToOpen(QStringLiteral("http://h/a b.ts\r\n\t ")), QStringLiteral("http://h/a%20b.ts"));
    for (const char *refused : {"file:///etc/passwd\r", " FILE:///x", "ht tp://h/x", "http:/x", "http://", "http:///x", "http"})
        EXPECT_TRUE(MpvPlayer::streamUrlToOpen(QString::fromLatin1(refused)).isEmpty()) << refused;
}

// Watches a file for any open or read.
class Canary
{
public:
    explicit Canary(const QString &path)
    {
        m_fd = inotify_init1(IN_NONBLOCK);
        m_watch = inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN | IN_ACCESS);
    }
    ~Canary() { ::close(m_fd); }
    bool valid() const { return m_fd >= 0 && m_watch >= 0; }
    bool touched() const
    {
        char buffer[4096];
        return ::read(m_fd, buffer, sizeof buffer) > 0;
    }

private:
    int m_fd = -1;
    int m_watch = -1;
};

TEST_F(MpvPlayerTest, AddressesFromPlaylistsNeverReachLocalFiles)
{
    const QString canaryPath = s_dir->path() + QStringLiteral("/canary.ts");
    ASSERT_TRUE(QFile::copy(s_dir->path() + QStringLiteral("/live.ts"), canaryPath));
    Canary canary(canaryPath);
    ASSERT_TRUE(canary.valid());

    MpvPlayer player(MpvPlayer::Buffer::own);
    const QString fileUrl = QStringLiteral("file://") + canaryPath;
    const QStringList refused = {
        fileUrl,
        canaryPath,
        QStringLiteral("canary.ts"),
        QStringLiteral("FILE://") + canaryPath,
        QStringLiteral("av://file:") + canaryPath,
        QStringLiteral("lavf://file:") + canaryPath,
        QStringLiteral("edl://") + canaryPath,
        QStringLiteral("memory://abc"),
        QStringLiteral("data:video/mp2t;base64,AAAA"),
        QStringLiteral("ftp://127.0.0.1/x.ts"),
        QStringLiteral("http:") + canaryPath,
        QString(),
    };
    for (const QString &url : refused) {
        EXPECT_FALSE(player.open(url, QStringLiteral("ua"))) << url.toStdString();
        EXPECT_TRUE(player.currentUrl().isEmpty()) << url.toStdString();
    }

    // Streams that point inside themselves at the local file: a plain playlist and an HLS one.
    QFile m3u(s_dir->path() + QStringLiteral("/list.m3u"));
    ASSERT_TRUE(m3u.open(QIODevice::WriteOnly));
    m3u.write(("#EXTM3U\n#EXTINF:-1,a\n" + fileUrl + "\n#EXTINF:-1,b\n" + canaryPath + "\n").toUtf8());
    m3u.close();
    QFile hls(s_dir->path() + QStringLiteral("/index.m3u8"));
    ASSERT_TRUE(hls.open(QIODevice::WriteOnly));
    hls.write(("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n#EXT-X-MEDIA-SEQUENCE:0\n"
               "#EXTINF:8.0,\n" + fileUrl + "\n#EXT-X-ENDLIST\n").toUtf8());
    hls.close();
    for (const QString &name : {QStringLiteral("list.m3u"), QStringLiteral("index.m3u8")}) {
        QSignalSpy failed(&player, &PlayerEngine::openFailed);
        ASSERT_TRUE(player.open(s_server->url(name), QStringLiteral("ua")));
        EXPECT_TRUE(waitFor([&] { return failed.count() >= 1; })) << name.toStdString();
        EXPECT_FALSE(player.playing()) << name.toStdString();
        EXPECT_FALSE(player.buffering()) << name.toStdString();
    }
    EXPECT_FALSE(canary.touched());

    // A file the user picked does open.
    ASSERT_TRUE(player.openLocalFile(s_dir->path() + QStringLiteral("/clip.mkv")));
    EXPECT_TRUE(waitFor([&] { return player.playing() || player.completed(); }));
    EXPECT_FALSE(canary.touched());
    // The watch itself works: picking the canary reads it.
    ASSERT_TRUE(player.openLocalFile(canaryPath));
    EXPECT_TRUE(waitFor([&] { return canary.touched(); }));
}

int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// Resident memory after handing freed heap back, so that what remains is what is still in use.
qint64 residentKiB()
{
    malloc_trim(0);
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

TEST_F(MpvPlayerTest, ManyInstancesComeAndGoWithoutLeaking)
{
    const QString live = s_server->url(QStringLiteral("live/live.ts"));
    const QString stall = s_server->url(QStringLiteral("stall/movie.mkv"));
    auto cycle = [&](int rounds) {
        for (int i = 0; i < rounds; ++i) {
            auto player = std::make_unique<MpvPlayer>(i % 2 ? MpvPlayer::Buffer::own : MpvPlayer::Buffer::shared);
            ASSERT_TRUE(player->isValid());
            switch (i % 4) {
            case 0: // disposed before anything was opened
                break;
            case 1: // mid-open
                player->open(live, QStringLiteral("ua"));
                break;
            case 2: // while the stream hangs
                player->open(stall, QStringLiteral("ua"));
                QCoreApplication::processEvents();
                break;
            case 3: // after playback started, through dispose() then the destructor
                player->open(live, QStringLiteral("ua"));
                ASSERT_TRUE(waitFor([&] { return player->playing(); }));
                player->dispose();
                EXPECT_FALSE(player->open(live, QStringLiteral("ua")));
                break;
            }
            player.reset();
        }
        ASSERT_TRUE(MpvPlayer::waitForDisposals());
        QCoreApplication::processEvents();
    };

    // The first engines fill the allocator's per-thread pools; after that a round of 100 engines
    // must leave nothing behind.
    cycle(20);
    const int threadsBefore = threadCount();
    cycle(100);
    const qint64 memoryBefore = residentKiB();
    cycle(100);
    // Server connections close as the engines hang up.
    EXPECT_TRUE(waitFor([&] { return s_server->openConnections() == 0; }));
    // Idle pool threads retire after a few seconds.
    EXPECT_TRUE(waitFor([&] { return threadCount() <= threadsBefore; })) << threadCount() << " vs " << threadsBefore;
    // A leaked engine keeps its threads, which the count above catches. The heap of a process
    // that ran hundreds of engines on many threads moves by tens of MiB either way, so this only
    // bounds what 100 engines may leave behind to well under what they held while alive.
    EXPECT_LT(residentKiB() - memoryBefore, 200 * 1024) << memoryBefore << " KiB before";
}

} // namespace
