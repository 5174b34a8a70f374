/*
 * Makes streams fail on a real MpvPlayer and checks which StreamFailure comes out, then feeds a
 * table of answers straight to StreamProbe::classify. The live cases go through failureOf, which
 * opens the address, waits for openFailed and passes the address with the engine's messages to
 * StreamProbe::explain. The streams come from servers started inside the test, so each case
 * decides what the engine meets.
 */
#include "demo_server.h"
#include "media_fixture.h"
#include "media_server.h"
#include "platform/media/mpv_player.h"
#include "repositories/player/player_rules.h"
#include "repositories/player/stream_probe.h"
#include "test_support.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using PlayerRules::StreamFailure;

// What the engine says when a stream cannot be opened, read the way the control bar reads it.
class StreamFailureTest : public ::testing::Test
{
protected:
    // Changes the environment of the whole test process, before the first case creates an engine.
    static void SetUpTestSuite() { qunsetenv("DISPLAY"); }
    static void TearDownTestSuite() { MpvPlayer::waitForDisposals(); }

    // Opens the address on a real engine and, once it failed, explains it as the bar does.
    static StreamFailure failureOf(const QString &url, QStringList *messages = nullptr)
    {
        MpvPlayer engine(MpvPlayer::Buffer::own);
        QSignalSpy failed(&engine, &PlayerEngine::openFailed);
        // Returning none here, as after a wait without a signal, makes the caller's comparison
        // fail, because the live cases expect some other reason.
        if (!engine.open(url, QStringLiteral("TarvikTest")))
            return StreamFailure::none;
        // wait() notices a signal that arrives while it runs; one emitted already inside open() is
        // still found by the isEmpty() check.
        if (!failed.wait(30000) && failed.isEmpty())
            return StreamFailure::none;
        if (messages)
            *messages = engine.failureMessages();
        return testsupport::await(StreamProbe::explain(url, QStringLiteral("TarvikTest"), engine.failureMessages()));
    }
};

TEST_F(StreamFailureTest, HttpAnswersAreToldApart)
{
    DemoServer server;
    ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
    const std::pair<int, StreamFailure> cases[] = {
        {404, StreamFailure::notFound},
        {403, StreamFailure::refused},
        {401, StreamFailure::refused},
        {503, StreamFailure::busy},
        {429, StreamFailure::busy},
    };
    for (const auto &[status, expected] : cases) {
        ASSERT_TRUE(server.clearFaults());
        // With 404 the rule reads "/live/=status:404" and covers the address opened below. The
        // faults are cleared first so that the previous row's status cannot answer this one.
        ASSERT_TRUE(server.setFault(QStringLiteral("/live/=status:%1").arg(status)));
        QStringList messages;
        EXPECT_EQ(failureOf(server.xtreamHost() + QStringLiteral("/live/demo/demo/1.ts"), &messages), expected)
            << status << ": " << messages.join(u'|').toStdString();
    }
}

TEST_F(StreamFailureTest, AnswersMapToReasons)
{
    using E = QNetworkReply::NetworkError;
    // The columns are HTTP status, network error, body flag and expected reason. Status 0 goes
    // with the rows where no HTTP answer came. An unknown host and a plain redirect give none.
    const std::tuple<int, E, bool, StreamFailure> cases[] = {
        {404, E::ContentNotFoundError, false, StreamFailure::notFound},
        {403, E::ContentAccessDenied, false, StreamFailure::refused},
        {502, E::UnknownServerError, false, StreamFailure::busy},
        {0, E::ConnectionRefusedError, false, StreamFailure::connectionRefused},
        {0, E::TimeoutError, false, StreamFailure::timedOut},
        {200, E::UnknownContentError, true, StreamFailure::unsupportedFormat}, // a stream cut at the cap
        {0, E::HostNotFoundError, false, StreamFailure::none},
        {302, E::NoError, false, StreamFailure::none},
    };
    for (const auto &[status, error, body, expected] : cases)
        EXPECT_EQ(StreamProbe::classify(status, error, body), expected) << status << " " << int(error);
}

TEST_F(StreamFailureTest, RefusedConnectionsAndUnknownFormats)
{
    QTemporaryDir dir;
    QFile text(dir.filePath(QStringLiteral("notes.ts")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    // The server delivers this file normally, so the failure has to come from the content, which
    // is no media despite the .ts name.
    text.write(QByteArray(4096, 'x'));
    text.close();
    MediaServer server(dir.path());
    ASSERT_TRUE(server.start());
    // Read while the server runs; after stop() nothing listens there, and the second address is
    // refused.
    const quint16 closedPort = server.port();
    QStringList messages;
    EXPECT_EQ(failureOf(server.url(QStringLiteral("notes.ts")), &messages), StreamFailure::unsupportedFormat)
        << messages.join(u'|').toStdString();
    server.stop();
    EXPECT_EQ(failureOf(QStringLiteral("http://127.0.0.1:%1/gone.ts").arg(closedPort), &messages),
              StreamFailure::connectionRefused)
        << messages.join(u'|').toStdString();
}

} // namespace
