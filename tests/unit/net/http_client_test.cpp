/*
 * Runs HttpClient against small local servers and checks what comes back: the last response after
 * redirects, error statuses, capped bodies, time-outs, saved files, and calls cut short at the end
 * of a run. In each test a handler supplies the raw answers. Outside the pending-work test,
 * await() takes one call to its result, which is then compared along with the saved file or the
 * requests the server recorded. The default user agent and Qt's default TLS configuration are
 * process-wide, so changing them reaches beyond the client under test.
 */
#include "raw_http_server.h"

#include "shared/net/http_client.h"
#include "shared/utils/pending_work.h"
#include "test_support.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using testsupport::await;

TEST(HttpClient, FollowsRedirectsWithTheDefaultAgentUnlessOverridden)
{
    RawHttpServer server([](const QByteArray &request) {
        if (RawHttpServer::target(request) == "/start")
            return RawHttpServer::response(302, "", "text/plain", "Location: /final\r\n");
        return RawHttpServer::response(200, "{\"ok\":true}");
    });
    // A static setting, not tied to the client created below; nothing here sets it back after the
    // test.
    HttpClient::setDefaultUserAgent(QStringLiteral("Tarvik Player"));
    HttpClient client;
    const HttpResponse r = await(client.get(QUrl(server.url("/start"))));
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "{\"ok\":true}");
    EXPECT_EQ(r.contentType, "application/json");
    // Two requests, /start and then /final, show that the redirect was followed. Looking at index
    // 1 checks that the agent is sent on the second hop too, not just on the first request.
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(RawHttpServer::header(server.requests()[1], "user-agent"), "Tarvik Player");

    // A header given with the call wins over the default agent. This is the third request, hence
    // last() below.
    await(client.get(QUrl(server.url("/other")), {{"User-Agent", "Custom/2"}}));
    EXPECT_EQ(RawHttpServer::header(server.requests().last(), "user-agent"), "Custom/2");
}

// Providers often answer https with a redirect to plain http; the hops stop at ten.
TEST(HttpClient, FollowsRedirectsFromHttpsToHttpUpToTenHops)
{
    QFile certFile(QStringLiteral(TLS_TEST_DIR "/tls_test_cert.pem"));
    QFile keyFile(QStringLiteral(TLS_TEST_DIR "/tls_test_key.pem"));
    ASSERT_TRUE(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
    const QSslCertificate cert(certFile.readAll(), QSsl::Pem);
    QSslConfiguration serverTls = QSslConfiguration::defaultConfiguration();
    serverTls.setLocalCertificate(cert);
    // The key is parsed as an elliptic-curve key in PEM form; a file with another kind of key
    // would give a null QSslKey and no working handshake.
    serverTls.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem));
    // The client trusts the test certificate like any other.
    const QSslConfiguration previous = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = previous;
    trusting.addCaCertificate(cert);
    // This replaces the default for the whole process, so it has to happen before the client
    // connects to the secure server. The saved configuration goes back in at the end, so later
    // tests don't trust this certificate.
    QSslConfiguration::setDefaultConfiguration(trusting);

    RawHttpServer plain([](const QByteArray &request) {
        const QByteArray target = RawHttpServer::target(request);
        if (target.startsWith("/hop/")) {
            // The number is how many /hop/ steps remain: /hop/2 leads to /hop/1, /hop/0 and then
            // /final, so starting at /hop/N costs N + 1 redirects.
            const int left = target.mid(5).toInt();
            const QByteArray next = left > 0 ? "/hop/" + QByteArray::number(left - 1) : "/final";
            return RawHttpServer::response(302, "", "text/plain", "Location: " + next + "\r\n");
        }
        return RawHttpServer::response(200, "[1]");
    });
    // Declared after the plain server because its handler asks that one for its URL, and so must
    // not outlive it.
    RawHttpServer secure(
        [&plain](const QByteArray &request) {
            // Dropping the three characters of "/to" leaves the path for the plain server:
            // /to/hop/8 becomes /hop/8.
            const QString to = plain.url(QString::fromLatin1(RawHttpServer::target(request).mid(3)));
            return RawHttpServer::response(301, "", "text/plain", "Location: " + to.toLatin1() + "\r\n");
        },
        &serverTls);
    HttpClient client;
    // The https answer is itself one redirect. /to/hop/8 therefore takes 1 + 9 = 10 and still
    // arrives, while /to/hop/9 takes 11 and has to fail.
    const struct {
        const char *path;
        bool arrives;
    } cases[] = {
        {"/to/final", true},  // https -> http
        {"/to/hop/8", true},  // ten redirects in all
        {"/to/hop/9", false}, // eleven
    };
    for (const auto &c : cases) {
        const HttpResponse r = await(client.get(QUrl(secure.url(QString::fromLatin1(c.path)))));
        EXPECT_EQ(r.ok(), c.arrives) << c.path << " " << r.status << " " << int(r.error);
        // A chain that is cut off must not hand over the body of some redirect on the way.
        EXPECT_EQ(r.body, c.arrives ? QByteArray("[1]") : QByteArray()) << c.path;
    }
    // Downloads follow them too, and only the final body reaches the file.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.m3u"));
    EXPECT_TRUE(await(client.download(QUrl(secure.url(QStringLiteral("/to/hop/2"))), path)));
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("[1]"));
    // A new file name, because the download above already created the first one and the existence
    // check would then prove nothing.
    EXPECT_FALSE(await(client.download(QUrl(secure.url(QStringLiteral("/to/hop/9"))), path + QStringLiteral("2"))));
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("2")));
    QSslConfiguration::setDefaultConfiguration(previous);
}

TEST(HttpClient, ErrorStatusesAndRefusedConnectionsComeBackAsResponses)
{
    RawHttpServer server([](const QByteArray &) { return RawHttpServer::response(404, "missing", "text/plain"); });
    HttpClient client;
    const HttpResponse notFound = await(client.get(QUrl(server.url("/x"))));
    EXPECT_FALSE(notFound.ok());
    EXPECT_EQ(notFound.status, 404);

    quint16 closedPort;
    {
        // Listening on port 0 lets the system pick a free port. The probe closes at the end of the
        // block, which leaves a port number that nothing is expected to listen on.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        closedPort = probe.serverPort();
    }
    const HttpResponse refused = await(client.get(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort))));
    EXPECT_FALSE(refused.ok());
    // No HTTP answer ever arrived, so there is no status to report; zero tells this apart from the
    // 404 above.
    EXPECT_EQ(refused.status, 0);
    EXPECT_TRUE(refused.body.isEmpty());
}

TEST(HttpClient, BodiesOverTheCapAreDropped)
{
    const QByteArray big(3 * 1024 * 1024, 'x');
    RawHttpServer server([&](const QByteArray &request) {
        if (RawHttpServer::target(request) == "/declared")
            return RawHttpServer::response(200, big, "text/plain");
        // No length announced: only counting what arrives can stop it.
        return QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n") + big;
    });
    HttpOptions options;
    // The cap is 1 MiB and the body 3 MiB, so both paths go well past it: one announces the size
    // in Content-Length, the other ends only when the connection closes.
    options.maxBodyBytes = 1024 * 1024;
    HttpClient client(options);
    for (const char *path : {"/declared", "/streamed"}) {
        const HttpResponse r = await(client.get(QUrl(server.url(QString::fromLatin1(path)))));
        EXPECT_FALSE(r.ok()) << path;
        // Not even the part below the cap is kept, so a caller can't mistake a truncated body for
        // a whole one.
        EXPECT_TRUE(r.body.isEmpty()) << path;
    }
    // The third argument caps this single request at 1024 bytes, on a client with default options.
    // The temporary client lives until the full expression ends, so it is still there while
    // await() runs.
    const HttpResponse tighter = await(HttpClient().get(QUrl(server.url("/declared")), {}, 1024));
    EXPECT_FALSE(tighter.ok());
    // The same 3 MiB body passes under the default options, which shows that the failures above
    // come from the caps and not from the server.
    const HttpResponse fits = await(HttpClient().get(QUrl(server.url("/declared"))));
    EXPECT_TRUE(fits.ok());
    EXPECT_EQ(fits.body.size(), big.size());
}

TEST(HttpClient, SilentServerTimesOut)
{
    // An empty answer keeps the connection open without a reply, so it is the wait for a response
    // that runs out, not the connecting.
    RawHttpServer server([](const QByteArray &) { return QByteArray(); });
    HttpOptions options;
    options.receiveTimeoutMs = 300;
    options.connectTimeoutMs = 300;
    HttpClient client(options);
    const HttpResponse r = await(client.get(QUrl(server.url("/never"))));
    EXPECT_EQ(r.error, QNetworkReply::TimeoutError);
    EXPECT_FALSE(r.ok());
}

TEST(HttpClient, PostsJsonAndDownloadsToAFile)
{
    RawHttpServer server([](const QByteArray &request) {
        if (RawHttpServer::target(request) == "/missing")
            return RawHttpServer::response(404, "no", "text/plain");
        // Echoes the content type and the body, so that one comparison checks both. The + 4 skips
        // the blank line that ends the headers.
        if (request.startsWith("POST"))
            return RawHttpServer::response(200, RawHttpServer::header(request, "content-type") + "|"
                    + request.mid(request.indexOf("\r\n\r\n") + 4));
        return RawHttpServer::response(200, QByteArray(100000, 'm'), "video/mp4");
    });
    HttpClient client;
    const HttpResponse posted = await(client.postJson(QUrl(server.url("/api/auth")), "{\"data\":\"x\"}"));
    EXPECT_EQ(posted.body, "application/json|{\"data\":\"x\"}");

    QTemporaryDir dir;
    const QString file = dir.filePath("media.mp4");
    EXPECT_TRUE(await(client.download(QUrl(server.url("/media")), file)));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray(100000, 'm'));

    const QString missing = dir.filePath("missing.mp4");
    EXPECT_FALSE(await(client.download(QUrl(server.url("/missing")), missing)));
    // The error page's body "no" must not be left behind as if it were the media file.
    EXPECT_FALSE(QFile::exists(missing));
}

// What is in flight at the end of a run ends: a request to a server that never answers comes
// back as cancelled, a short wait runs out, and what the first starts afterwards ends as well.
TEST(HttpClient, PendingWorkIsFinishedAtTheEndOfARun)
{
    RawHttpServer server([](const QByteArray &) { return QByteArray(); });
    HttpClient client; // default time-outs: half a minute
    int ended = 0;
    // Both start as NoError, so a request that never came back can't pass for a cancelled one.
    QNetworkReply::NetworkError firstError = QNetworkReply::NoError;
    QNetworkReply::NetworkError secondError = QNetworkReply::NoError;
    // The captures live in the lambda object, not in the coroutine, so chain and the locals it
    // refers to must stay alive until the coroutine has ended. The same holds for wait.
    auto chain = [&]() -> QCoro::Task<void> {
        auto first = client.get(QUrl(server.url("/never")));
        firstError = (co_await first).error;
        auto pause = waitMs(30);
        co_await pause;
        auto second = client.get(QUrl(server.url("/never-either")));
        secondError = (co_await second).error;
        ++ended;
    };
    auto wait = [&]() -> QCoro::Task<void> {
        auto pause = waitMs(200);
        co_await pause;
        ++ended;
    };
    // QCoro tasks start running when called and carry on after the returned Task is dropped, so
    // both are now under way side by side.
    chain();
    wait();
    // Waits until the server has read the first request, so that what gets cancelled is truly in
    // flight and not still connecting.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 1; }, 10000));
    // Here chain is held in its first request and wait in its 200 ms pause.
    EXPECT_EQ(HttpClient::pendingRequests(), 1);
    EXPECT_EQ(PendingWork::count(), 1);

    finishPendingWork();
    // Both coroutines must reach their last line. Cancelling the first request lets chain go on to
    // a 30 ms pause and a second request, so ending only what was pending at the start would not
    // be enough.
    EXPECT_EQ(ended, 2);
    EXPECT_EQ(firstError, QNetworkReply::OperationCanceledError);
    EXPECT_EQ(secondError, QNetworkReply::OperationCanceledError);
    EXPECT_EQ(HttpClient::pendingRequests(), 0);
    EXPECT_EQ(PendingWork::count(), 0);
}
