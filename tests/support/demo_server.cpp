/*
 * Starts the demo server as a child process, learns its port from its standard output and then
 * talks to it over loopback HTTP. The constructor blocks until the port is known or the start has
 * failed, so no event loop is needed. The address builders format that port into URLs. control()
 * opens a new connection for each request and serves the fault and clock setters, while the
 * request list is read back from the log file named on the child's command line.
 */
#include "demo_server.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>

#ifndef TARVIK_DEMO_SERVER_PATH
#define TARVIK_DEMO_SERVER_PATH ""
#endif
#ifndef TARVIK_BINARY_DIR
#define TARVIK_BINARY_DIR "."
#endif

namespace {
// Generous: a loaded two-core machine may take a while to start a process.
constexpr int kStartTimeoutMs = 60000;
} // namespace

QString DemoServer::executablePath()
{
    return QStringLiteral(TARVIK_DEMO_SERVER_PATH);
}

DemoServer::DemoServer(const QStringList &extraArguments) : m_process(std::make_unique<QProcess>())
{
    m_logPath = m_dataDir.filePath(QStringLiteral("requests.log"));
    // Port 0 leaves the choice to the system, so the real number is known once the child has
    // printed its LISTENING line.
    QStringList args = {QStringLiteral("--port"), QStringLiteral("0"),
                        QStringLiteral("--data-dir"), m_dataDir.filePath(QStringLiteral("state")),
                        QStringLiteral("--media-dir"), QStringLiteral(TARVIK_BINARY_DIR "/demo-media"),
                        QStringLiteral("--log-file"), m_logPath, QStringLiteral("--exit-with-parent")};
    args += extraArguments;
    m_process->setProgram(executablePath());
    m_process->setArguments(args);
    m_process->start();
    // This covers the launch of the process alone; the wait for the listening port below has a
    // deadline of its own.
    if (!m_process->waitForStarted(kStartTimeoutMs)) {
        m_error = QStringLiteral("cannot start %1: %2").arg(executablePath(), m_process->errorString());
        return;
    }
    QByteArray out;
    QDeadlineTimer deadline(kStartTimeoutMs);
    while (!deadline.hasExpired()) {
        // Buffered lines are checked first, because waitForReadyRead() waits for new data and
        // would sit on a line that has already arrived.
        if (!m_process->canReadLine() && !m_process->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))) {
            // A child that has exited ends the wait at once instead of using up the full minute; a
            // wait that merely timed out goes round again.
            if (m_process->state() != QProcess::Running)
                break;
            continue;
        }
        while (m_process->canReadLine()) {
            const QByteArray line = m_process->readLine().trimmed();
            if (line.startsWith("LISTENING ")) {
                // The prefix is 10 characters long, so "LISTENING 40123" gives 40123. Text that is
                // not a number gives 0, which isRunning() reports as not running.
                m_port = quint16(line.mid(10).toUInt());
                return;
            }
        }
    }
    // Reached on an early exit or at the deadline. The port is still 0 here, so isRunning() is
    // false even if the process lives on.
    m_error = QStringLiteral("server did not start: ") + QString::fromLocal8Bit(m_process->readAllStandardError());
}

DemoServer::~DemoServer()
{
    if (m_process->state() == QProcess::NotRunning)
        return;
    m_process->terminate();
    // A polite stop gets 5 seconds, then the child is killed. The second wait lets QProcess see
    // the exit before it is destroyed.
    if (!m_process->waitForFinished(5000)) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
}

bool DemoServer::isRunning() const
{
    return m_port != 0 && m_process->state() == QProcess::Running;
}

QString DemoServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(m_port);
}

QString DemoServer::apiUrl() const
{
    return baseUrl() + QStringLiteral("api/");
}

QString DemoServer::xtreamHost() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QString DemoServer::xtreamPlaylistUrl() const
{
    return xtreamHost() + QStringLiteral("/get.php?username=%1&password=%2&type=m3u_plus&output=ts").arg(xtreamUser(), xtreamPassword());
}

QString DemoServer::m3uUrl(const QString &name) const
{
    return baseUrl() + QStringLiteral("m3u/") + name;
}

QString DemoServer::tmdbApiUrl() const
{
    return baseUrl() + QStringLiteral("3/");
}

QString DemoServer::tmdbImageUrl() const
{
    return baseUrl() + QStringLiteral("t/p/");
}

QStringList DemoServer::requests() const
{
    // A log that cannot be opened gives the same empty list as a server that has received no
    // requests.
    QFile f(m_logPath);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (!line.isEmpty())
            lines.append(QString::fromUtf8(line));
    }
    return lines;
}

void DemoServer::clearRequests()
{
    // Opening with Truncate already empties the file; nothing has to be written.
    QFile f(m_logPath);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.close();
}

// Sends one HTTP/1.1 request and returns the body of the answer. The status stays 0 when the
// server is not running or the connection fails, so the callers' comparison with 200 gives false.
QByteArray DemoServer::control(const QByteArray &method, const QString &path, const QByteArray &body, int *status) const
{
    *status = 0;
    if (!isRunning())
        return {};
    // A blocking socket keeps this usable from tests that run no event loop.
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), m_port);
    if (!socket.waitForConnected(10000))
        return {};
    socket.write(method + ' ' + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: "
                 + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    QByteArray response;
    QDeadlineTimer deadline(10000);
    // "Connection: close" in the request makes the server's disconnect the end of the answer, so
    // Content-Length need not be parsed.
    while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        if (socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            response += socket.readAll();
    }
    // Picks up bytes that were buffered when the connection closed and the loop ended.
    response += socket.readAll();
    // "HTTP/1.1 200 OK" split at spaces has "200" at index 1; value() gives an empty array if that
    // part is absent, which converts to 0.
    const QList<QByteArray> statusLine = response.left(response.indexOf("\r\n")).split(' ');
    *status = statusLine.value(1).toInt();
    return response.mid(response.indexOf("\r\n\r\n") + 4);
}

bool DemoServer::setFault(const QString &rule)
{
    int status = 0;
    control("POST", QStringLiteral("/_control/faults"), rule.toUtf8(), &status);
    return status == 200;
}

bool DemoServer::clearFaults()
{
    int status = 0;
    control("POST", QStringLiteral("/_control/faults/clear"), {}, &status);
    return status == 200;
}

bool DemoServer::setClockOffset(qint64 seconds)
{
    int status = 0;
    control("POST", QStringLiteral("/_control/clock?offset=%1").arg(seconds), {}, &status);
    return status == 200;
}
