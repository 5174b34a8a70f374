#include "raw_http_server.h"

#include "shared/net/http_client.h"
#include "test_support.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::await;

TEST(HttpClient, FollowsRedirectsWithTheDefaultAgentUnlessOverridden)
{
    RawHttpServer server([](const QByteArray &request) {
        if (RawHttpServer::target(request) == "/start")
            return RawHttpServer::response(302, "", "text/plain", "Location: /final\r\n");
        return RawHttpServer::response(200, "{\"ok\":true}");
    });
    HttpClient::setDefaultUserAgent(QStringLiteral("Tarvik Player"));
    HttpClient client;
    const HttpResponse r = await(client.get(QUrl(server.url("/start"))));
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "{\"ok\":true}");
    EXPECT_EQ(r.contentType, "application/json");
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(RawHttpServer::header(server.requests()[1], "user-agent"), "Tarvik Player");

    await(client.get(QUrl(server.url("/other")), {{"User-Agent", "Custom/2"}}));
    EXPECT_EQ(RawHttpServer::header(server.requests().last(), "user-agent"), "Custom/2");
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
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        closedPort = probe.serverPort();
    }
    const HttpResponse refused = await(client.get(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort))));
    EXPECT_FALSE(refused.ok());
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
    options.maxBodyBytes = 1024 * 1024;
    HttpClient client(options);
    for (const char *path : {"/declared", "/streamed"}) {
        const HttpResponse r = await(client.get(QUrl(server.url(QString::fromLatin1(path)))));
        EXPECT_FALSE(r.ok()) << path;
        EXPECT_TRUE(r.body.isEmpty()) << path;
    }
    const HttpResponse tighter = await(HttpClient().get(QUrl(server.url("/declared")), {}, 1024));
    EXPECT_FALSE(tighter.ok());
    const HttpResponse fits = await(HttpClient().get(QUrl(server.url("/declared"))));
    EXPECT_TRUE(fits.ok());
    EXPECT_EQ(fits.body.size(), big.size());
}

TEST(HttpClient, SilentServerTimesOut)
{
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
    EXPECT_FALSE(QFile::exists(missing));
}
