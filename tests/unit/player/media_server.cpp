/*
 * Serves files from one folder over loopback HTTP, with one thread accepting connections and one
 * worker thread per connection. A worker reads a single request, logs it, answers in the mode its
 * path prefix selects and closes the socket, so connections are not reused. The mutex guards the
 * worker list, the client sockets and the request log, while atomics carry the stop flag and the
 * open count. Stopping shuts the sockets down to wake blocked threads and then joins them; the
 * stop flag is never cleared, so an object serves for one start and stop.
 */
#include "media_server.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace {

bool sendAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        // send() may take only part of the data, hence the loop. MSG_NOSIGNAL turns a peer that
        // hung up into an error return; otherwise SIGPIPE would end the whole test process.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Waits until the peer hangs up or the server stops.
void holdOpen(int fd, const std::atomic<bool> &stopping)
{
    char buffer[256];
    while (!stopping.load()) {
        pollfd p{fd, POLLIN, 0};
        // The 100 ms timeout bounds how long a stop goes unnoticed on a silent connection. Bytes
        // that do arrive are dropped; zero or an error from recv() means the peer is gone.
        if (::poll(&p, 1, 100) > 0) {
            if (::recv(fd, buffer, sizeof buffer, 0) <= 0)
                return;
        }
    }
}

} // namespace

MediaServer::MediaServer(const QString &root, double liveSeconds)
    : m_root(root)
    , m_liveSeconds(liveSeconds)
{
}

MediaServer::~MediaServer()
{
    stop();
}

bool MediaServer::start()
{
    m_listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (m_listenFd < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free one, which getsockname() reads back below. m_port is set
    // before the accept thread starts.
    addr.sin_port = 0;
    if (::bind(m_listenFd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(m_listenFd, 64) != 0)
        return false;
    socklen_t len = sizeof addr;
    ::getsockname(m_listenFd, reinterpret_cast<sockaddr *>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    m_acceptThread = std::thread([this] { acceptLoop(); });
    return true;
}

void MediaServer::stop()
{
    // Only the first call does the work; the destructor's call after an explicit stop() returns
    // here.
    if (m_stopping.exchange(true))
        return;
    if (m_listenFd >= 0)
        ::shutdown(m_listenFd, SHUT_RDWR);
    // The accept thread ends first, so no worker or client can be added after the lists are
    // handled below.
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    std::vector<Worker> workers;
    {
        std::lock_guard lock(m_mutex);
        for (int fd : m_clients)
            ::shutdown(fd, SHUT_RDWR);
        workers.swap(m_workers);
    }
    // Joined without the mutex, because serve() locks it on its way out and would otherwise wait
    // forever.
    for (Worker &w : workers)
        w.thread.join();
    if (m_listenFd >= 0)
        ::close(m_listenFd);
    m_listenFd = -1;
}

QString MediaServer::url(const QString &path) const
{
    // The path goes in last, so percent escapes in it are not taken for placeholders. It is given
    // without a leading slash.
    return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(path);
}

QList<MediaServer::Request> MediaServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void MediaServer::acceptLoop()
{
    while (!m_stopping.load()) {
        const int fd = ::accept(m_listenFd, nullptr, nullptr);
        if (fd < 0) {
            if (m_stopping.load())
                return;
            continue;
        }
        std::lock_guard lock(m_mutex);
        for (auto it = m_workers.begin(); it != m_workers.end();) {
            // done is set after serve() has returned, so this join cannot wait on a worker that
            // still needs the mutex held here.
            if (it->done->load()) {
                it->thread.join();
                it = m_workers.erase(it);
            } else {
                ++it;
            }
        }
        // Listed before the worker starts and under the same lock, so serve() cannot try to remove
        // the socket before it is here.
        m_clients.push_back(fd);
        auto done = std::make_shared<std::atomic<bool>>(false);
        m_workers.push_back({std::thread([this, fd, done] {
                                 serve(fd);
                                 done->store(true);
                             }),
                             done});
    }
}

void MediaServer::serve(int fd)
{
    ++m_open;
    // Read the request head.
    QByteArray head;
    char buffer[4096];
    while (!head.contains("\r\n\r\n") && head.size() < 65536) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        head.append(buffer, n);
    }
    const QList<QByteArray> lines = head.left(head.indexOf("\r\n\r\n")).split('\n');
    Request request;
    qint64 rangeStart = 0;
    if (!lines.isEmpty()) {
        const QList<QByteArray> first = lines.first().trimmed().split(' ');
        // "GET /clip%20two.mkv HTTP/1.1" is logged as "/clip two.mkv". The logged path keeps its
        // mode prefix and query.
        if (first.size() >= 2)
            request.path = QUrl::fromPercentEncoding(first.at(1));
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            // Names are lower case and repeats are kept, so a caller can count how often a header
            // was sent.
            request.headerNames.append(name);
            if (name == "user-agent")
                request.userAgent = value;
            else if (name == "range" && value.startsWith("bytes="))
                rangeStart = value.mid(6).split('-').value(0).toLongLong();
        }
    }
    {
        std::lock_guard lock(m_mutex);
        m_requests.append(request);
    }

    QString path = request.path.section(u'?', 0, 0);
    enum class Mode { file, live, stall } mode = Mode::file;
    if (path.startsWith(QLatin1String("/live/"))) {
        mode = Mode::live;
        // Keeps the slash: "/live/live.ts" becomes "/live.ts".
        path = path.mid(5);
    } else if (path.startsWith(QLatin1String("/stall/"))) {
        mode = Mode::stall;
        path = path.mid(6);
    }
    QFile file(m_root + u'/' + QFileInfo(path).fileName());
    if (path.contains(QLatin1String("..")) || !file.open(QIODevice::ReadOnly)) {
        const QByteArray reply = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        sendAll(fd, reply.constData(), size_t(reply.size()));
    } else if (mode == Mode::file) {
        const qint64 size = file.size();
        rangeStart = std::clamp<qint64>(rangeStart, 0, size);
        QByteArray reply = rangeStart > 0 ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 OK\r\n";
        reply += "Content-Type: application/octet-stream\r\nAccept-Ranges: bytes\r\nConnection: close\r\n";
        // For a 1000-byte file asked from 400, the length is 600 and the range reads "bytes
        // 400-999/1000".
        reply += "Content-Length: " + QByteArray::number(size - rangeStart) + "\r\n";
        if (rangeStart > 0)
            reply += "Content-Range: bytes " + QByteArray::number(rangeStart) + '-' + QByteArray::number(size - 1)
                + '/' + QByteArray::number(size) + "\r\n";
        reply += "\r\n";
        bool ok = sendAll(fd, reply.constData(), size_t(reply.size()));
        file.seek(rangeStart);
        while (ok && !m_stopping.load()) {
            const qint64 n = file.read(buffer, sizeof buffer);
            if (n <= 0)
                break;
            ok = sendAll(fd, buffer, size_t(n));
        }
    } else if (mode == Mode::stall) {
        const qint64 size = file.size();
        QByteArray reply = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n";
        // Announces the full size but sends a quarter of it, so the client keeps waiting for the
        // rest instead of seeing an end.
        reply += "Content-Length: " + QByteArray::number(size) + "\r\n\r\n";
        reply += file.read(size / 4);
        if (sendAll(fd, reply.constData(), size_t(reply.size())))
            holdOpen(fd, m_stopping);
    } else {
        // Live: a burst of about a second, then the stream's own pace, looping the file.
        const QByteArray data = file.readAll();
        const double bytesPerSecond = std::max(1.0, data.size() / m_liveSeconds);
        QByteArray reply = "HTTP/1.1 200 OK\r\nContent-Type: video/mp2t\r\nConnection: close\r\n\r\n";
        bool ok = sendAll(fd, reply.constData(), size_t(reply.size()));
        const auto begin = std::chrono::steady_clock::now();
        const qint64 burst = qint64(bytesPerSecond);
        qint64 sent = 0;
        const qint64 chunk = 188 * 32;
        while (ok && !m_stopping.load() && !data.isEmpty()) {
            const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
            // The budget grows with real time: an 800000-byte file with 8 live seconds runs at
            // 100000 bytes per second, so 300000 may have gone out after 2 s.
            const qint64 allowed = burst + qint64(elapsed * bytesPerSecond);
            if (sent >= allowed) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            const qint64 offset = sent % data.size();
            // Cut at the end of the file so that the next chunk starts again at offset 0: 10000
            // bytes go out as 6016, then 3984.
            const qint64 n = std::min(chunk, data.size() - offset);
            ok = sendAll(fd, data.constData() + offset, size_t(n));
            sent += n;
        }
    }
    {
        // The socket leaves the list before it is closed. The system may reuse the number at once,
        // and stop() would then shut down a stranger's descriptor.
        std::lock_guard lock(m_mutex);
        m_clients.erase(std::remove(m_clients.begin(), m_clients.end(), fd), m_clients.end());
    }
    ::close(fd);
    --m_open;
}
