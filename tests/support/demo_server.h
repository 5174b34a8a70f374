#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class QProcess;

// Runs the built tarvik-demo-server as a child process for one test: an ephemeral port on
// 127.0.0.1, a fresh temporary data directory, a request log, and the generated media cached in
// a folder shared by all tests of the build (so ffmpeg runs once per build, not once per test).
//
//   DemoServer server;                     // or DemoServer server({"--seed-playlists"});
//   ASSERT_TRUE(server.isRunning());
//   AppValues::apiUrl = server.apiUrl();   // device service, with the scrambler's default alphabet
//   server.setFault("action=get_live_streams=status:500");
//   ... requests ...
//   EXPECT_TRUE(server.requests().last().contains("get_live_streams"));
//
// Useful extra arguments: "--seed-playlists", "--movies N", "--series N", "--channels N",
// "--seed N", "--clock-offset S", "--expiry-days D", "--fault RULE", "--alphabet CHARS".
// The catalogue defaults are small (2000 movies, 300 series, 500 channels).
// Threading: UI thread. The destructor stops the server.
class DemoServer
{
public:
    explicit DemoServer(const QStringList &extraArguments = {});
    ~DemoServer();
    DemoServer(const DemoServer &) = delete;
    DemoServer &operator=(const DemoServer &) = delete;

    // False when the server could not be started (its stderr is in errorText()).
    bool isRunning() const;
    QString errorText() const { return m_error; }
    quint16 port() const { return m_port; }

    QString baseUrl() const;          // "http://127.0.0.1:PORT/": web site, TMDB API and images host
    QString apiUrl() const;           // device service API_URL: baseUrl() + "api/"
    QString xtreamHost() const;       // "http://127.0.0.1:PORT" (no trailing slash)
    QString xtreamUser() const { return QStringLiteral("demo"); }
    QString xtreamPassword() const { return QStringLiteral("demo"); }
    // The account as the device service hands it out: get.php with user name and password.
    QString xtreamPlaylistUrl() const;
    // Plain M3U playlists: "demo.m3u", "demo-crlf.m3u" (CRLF line ends), "no-tvg.m3u",
    // "guarded.m3u" (channels whose stream wants the request headers the list names).
    QString m3uUrl(const QString &name = QStringLiteral("demo.m3u")) const;
    QString tmdbApiUrl() const;       // like "https://api.themoviedb.org/3/": baseUrl() + "3/"
    QString tmdbImageUrl() const;     // like "https://image.tmdb.org/t/p/": baseUrl() + "t/p/"
    static QString tmdbKey() { return QStringLiteral("tarvik-demo-tmdb-key"); }
    // The server's state folder (devices.json), unless the arguments named another.
    QString dataDir() const { return m_dataDir.filePath(QStringLiteral("state")); }

    // Requests received so far, one "METHOD<TAB>PATH?QUERY<TAB>USER-AGENT" line each, oldest first.
    QStringList requests() const;
    void clearRequests();

    // Fault rules at run time (PATTERN=KIND[:ARG][@TIMES], see the server's documentation), e.g.
    // "/api/auth=status:500", "*=delay:2000", "/live/=drop:65536", "get_vod_streams=truncate",
    // "get_live_streams=texttype", "/movie/=stall:100000", "player_api.php=html@1", "api/auth=nulldata".
    // True when the server accepted the rule.
    bool setFault(const QString &rule);
    bool clearFaults();
    bool setClockOffset(qint64 seconds);

    // Path of the built server executable.
    static QString executablePath();

private:
    QByteArray control(const QByteArray &method, const QString &path, const QByteArray &body, int *status) const;

    QTemporaryDir m_dataDir;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
    QString m_logPath;
    QString m_error;
};
