/*
 * A small HTTP/1.1 server on the loopback interface, with one HttpConnection object per socket.
 * Incoming bytes gather in m_buffer until tryParse() finds a whole request and hands it to the
 * handler, which may reply at once or later. send() writes the head, pump() feeds the body as the
 * socket drains, and finishResponse() closes the connection or goes on to the next buffered
 * request. m_busy marks the time from an accepted request to the end of its response, so requests
 * on one connection are answered strictly in turn.
 */
#include "http_server.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace {
constexpr qint64 kMaxHeaderBytes = 64 * 1024;
constexpr qint64 kMaxBodyBytes = 16 * 1024 * 1024;
constexpr qint64 kChunk = 64 * 1024;
// pump() stops queuing at this level, so a large or endless response does not pile up in memory
// when the client reads slowly.
constexpr qint64 kHighWater = 512 * 1024;

// Decodes before collapsing, so an encoded slash counts too: "//api///auth" and "/api%2F/auth"
// both become "/api/auth".
QString collapseSlashes(const QByteArray &rawPath)
{
    QString path = QUrl::fromPercentEncoding(rawPath);
    QString out;
    out.reserve(path.size());
    for (QChar c : path) {
        if (c == u'/' && out.endsWith(u'/'))
            continue;
        out += c;
    }
    return out.isEmpty() ? QStringLiteral("/") : out;
}
} // namespace

HttpServer::HttpServer(Handler handler, QObject *parent) : QObject(parent), m_handler(std::move(handler))
{
    connect(&m_server, &QTcpServer::newConnection, this, &HttpServer::onNewConnection);
}

// Returns the actual port, which differs from the argument when that is 0 and the system chooses
// one. A result of 0 means failure.
quint16 HttpServer::listen(quint16 port)
{
    if (!m_server.listen(QHostAddress::LocalHost, port))
        return 0;
    return m_server.serverPort();
}

void HttpServer::onNewConnection()
{
    // One signal can stand for several waiting connections, so all of them are taken.
    while (QTcpSocket *socket = m_server.nextPendingConnection())
        new HttpConnection(socket, m_handler, this);
}

HttpConnection::HttpConnection(QTcpSocket *socket, const Handler &handler, QObject *parent)
    : QObject(parent), m_socket(socket), m_handler(handler)
{
    socket->setParent(this);
    m_retry.setSingleShot(true);
    m_stallEnd.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &HttpConnection::pump);
    connect(&m_stallEnd, &QTimer::timeout, this, [this] {
        m_stalled = false;
        // Switched off before pumping again, since m_sent still equals the limit and would stall
        // at the same byte.
        m_response.stallAfter = -1;
        pump();
    });
    connect(socket, &QTcpSocket::readyRead, this, &HttpConnection::onReadyRead);
    // Draining the socket is what drives the sending: each write makes room for more, and the last
    // one lets pump() finish the response.
    connect(socket, &QTcpSocket::bytesWritten, this, &HttpConnection::pump);
    connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    connect(socket, &QTcpSocket::errorOccurred, this, [this] {
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            deleteLater();
    });
}

void HttpConnection::onReadyRead()
{
    m_buffer += m_socket->readAll();
    tryParse();
}

// Callers set m_busy first, because pump() does nothing without it. The connection closes
// afterwards, since the start of the next request is no longer known.
void HttpConnection::fail(int status)
{
    m_closeAfter = true;
    send(m_serial, HttpResponse::error(status));
}

void HttpConnection::tryParse()
{
    // A request that arrives early stays in m_buffer until finishResponse() calls back.
    if (m_busy)
        return;
    const qsizetype headerEnd = m_buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        if (m_buffer.size() > kMaxHeaderBytes) {
            m_busy = true;
            fail(400);
        }
        return;
    }
    const QList<QByteArray> lines = m_buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    HttpRequest request;
    if (requestLine.size() != 3) {
        m_busy = true;
        fail(400);
        return;
    }
    request.method = requestLine[0];
    request.target = requestLine[1];
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    if (request.headers.contains("transfer-encoding")) {
        // Every client of ours sends a length; chunked uploads are not worth supporting.
        m_busy = true;
        fail(411);
        return;
    }
    bool ok = true;
    const qint64 length = request.headers.contains("content-length") ? request.header("content-length").toLongLong(&ok) : 0;
    if (!ok || length < 0 || length > kMaxBodyBytes) {
        m_busy = true;
        fail(413);
        return;
    }
    // The 4 is the blank line's "\r\n\r\n": a head of 100 bytes with a 20-byte body needs 124.
    // Parsing starts over with each read until then, so m_continueSent keeps the interim answer
    // from going out twice.
    if (m_buffer.size() < headerEnd + 4 + length) {
        if (!m_continueSent && request.header("expect").toLower() == "100-continue") {
            m_continueSent = true;
            m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
        }
        return; // wait for the rest of the body
    }
    m_continueSent = false;
    request.body = m_buffer.mid(headerEnd + 4, length);
    // What remains belongs to the next request.
    m_buffer.remove(0, headerEnd + 4 + length);

    const qsizetype q = request.target.indexOf('?');
    request.path = collapseSlashes(q < 0 ? request.target : request.target.left(q));
    if (q >= 0)
        request.query.setQuery(QString::fromUtf8(request.target.mid(q + 1)));
    const QByteArray connection = request.header("connection").toLower();
    m_closeAfter = connection == "close" || requestLine[2] == "HTTP/1.0";
    m_headOnly = request.method == "HEAD";
    // Set before the dispatch, because the handler may reply at once and finish the response
    // within that call.
    m_busy = true;
    dispatch(std::move(request));
}

void HttpConnection::dispatch(HttpRequest request)
{
    // Ties the reply to this request: send() ignores one that carries an older number. The
    // QPointer covers a reply that comes after the connection is gone.
    const quint64 serial = ++m_serial;
    QPointer<HttpConnection> self(this);
    m_handler(request, [self, serial](HttpResponse response) {
        if (self)
            self->send(serial, std::move(response));
    });
}

void HttpConnection::send(quint64 serial, HttpResponse response)
{
    if (serial != m_serial || m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    m_response = std::move(response);
    m_sent = 0;
    m_stalled = false;
    // A source without a known length gets no Content-Length, so closing the connection is the
    // only sign of its end.
    const bool endless = m_response.source && m_response.contentLength < 0;
    if (endless)
        m_closeAfter = true;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(m_response.status) + ' ' + reasonPhrase(m_response.status) + "\r\n";
    if (!m_response.contentType.isEmpty())
        head += "Content-Type: " + m_response.contentType + "\r\n";
    if (!endless) {
        const qint64 length = m_response.source ? m_response.contentLength : m_response.body.size();
        head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    }
    for (const auto &h : m_response.headers)
        head += h.first + ": " + h.second + "\r\n";
    head += m_closeAfter ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
    head += "Server: tarvik-demo-server\r\n\r\n";
    m_socket->write(head);
    // A HEAD answer keeps the length already written above and drops only the body.
    if (m_headOnly) {
        m_response.source.reset();
        m_response.body.clear();
    }
    m_pending = m_response.body;
    m_pendingPos = 0;
    m_response.body.clear();
    pump();
}

// Sends what fits now and returns without waiting. It is called again when the socket drains, a
// stall ends or a source is due for another try.
void HttpConnection::pump()
{
    if (!m_busy || m_stalled || m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    while (m_socket->bytesToWrite() < kHighWater) {
        // Limits each piece so that it ends exactly at a stall or drop point: with dropAfter 200
        // the first piece has at most 200 bytes and the next pass finds 0 allowed.
        qint64 allowed = kChunk;
        if (m_response.stallAfter >= 0)
            allowed = qMin(allowed, m_response.stallAfter - m_sent);
        if (m_response.dropAfter >= 0)
            allowed = qMin(allowed, m_response.dropAfter - m_sent);
        if (allowed <= 0) {
            if (m_response.dropAfter >= 0 && m_sent >= m_response.dropAfter) {
                // A reset rather than an orderly close: some clients take an early close of a
                // body with a length as success, a reset never.
                m_busy = false;
                // Passes queued bytes to the system first, because abort() discards whatever is
                // still in the socket's own buffer.
                m_socket->flush();
                m_socket->abort();
                deleteLater();
                return;
            }
            // With stallMs 0 no timer starts, and the connection stays open and silent until the
            // client leaves.
            m_stalled = true;
            if (m_response.stallMs > 0)
                m_stallEnd.start(m_response.stallMs);
            return;
        }
        QByteArray piece;
        if (m_pendingPos < m_pending.size()) {
            piece = m_pending.mid(m_pendingPos, allowed);
            m_pendingPos += piece.size();
        } else if (m_response.source && !m_response.source->atEnd()) {
            piece = m_response.source->read(allowed);
            if (piece.isEmpty()) {
                // An empty read before the end means that the source has nothing ready yet, so it
                // is asked again after its own interval.
                if (!m_response.source->atEnd()) {
                    m_retry.start(m_response.source->retryMs());
                    return;
                }
            }
        }
        if (piece.isEmpty())
            break;
        m_socket->write(piece);
        m_sent += piece.size();
    }
    const bool done = m_pendingPos >= m_pending.size() && (!m_response.source || m_response.source->atEnd());
    // Waits for the socket to empty; until then bytesWritten brings control back here.
    if (done && m_socket->bytesToWrite() == 0)
        finishResponse();
}

void HttpConnection::finishResponse()
{
    m_response = HttpResponse();
    m_pending.clear();
    m_pendingPos = 0;
    // Has to be cleared before tryParse(), which returns at once while it is set.
    m_busy = false;
    if (m_closeAfter) {
        m_socket->disconnectFromHost();
        return;
    }
    // These bytes have already been read from the socket, so no further readyRead would announce
    // them.
    if (!m_buffer.isEmpty())
        tryParse();
}
