#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <functional>

// A minimal HTTP/1.1 server on an ephemeral local port: each request is answered by the handler
// and the connection closed. Enough for the device service and provider stand-ins of these tests.
class FakeHttpServer : public QObject
{
public:
    struct Request {
        QByteArray method;
        QByteArray target; // path and query as sent
        QByteArray body;
        QString path() const { return QUrl(QString::fromLatin1(target)).path(); }
        QString query() const { return QUrl(QString::fromLatin1(target)).query(); }
    };
    struct Reply {
        int status = 200;
        QByteArray contentType = "application/json";
        QByteArray body;
    };
    using Handler = std::function<Reply(const Request &)>;

    explicit FakeHttpServer(Handler handler) : m_handler(std::move(handler))
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several waiting connections, hence the loop.
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        });
        // Port 0 lets the system pick a free port, which baseUrl() reads back.
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    // In order of arrival; a request is added before its handler runs.
    QList<Request> requests;
    void setHandler(Handler handler) { m_handler = std::move(handler); }

private:
    void onReadyRead(QTcpSocket *socket)
    {
        // A request may come in several pieces, so the bytes wait here between readyRead signals.
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        qsizetype length = 0;
        for (const QByteArray &line : lines) {
            // "content-length:" has 15 characters, so mid(15) starts at the value. Without this
            // header the length stays 0 and the body is empty.
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        // The 4 is the blank line "\r\n\r\n"; until the full body has arrived, the next readyRead
        // tries again.
        if (buffer.size() < headerEnd + 4 + length)
            return;
        Request request{requestLine.value(0), requestLine.value(1), buffer.mid(headerEnd + 4, length)};
        // Ends the life of the buffer reference, so the body has to be copied out before.
        m_buffers.remove(socket);
        requests.append(request);
        const Reply reply = m_handler(request);
        QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\nContent-Type: " + reply.contentType
            + "\r\nContent-Length: " + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n\r\n"
            + reply.body;
        socket->write(out);
        // Closes after the bytes still waiting have been written.
        socket->disconnectFromHost();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    QTcpServer m_server;
    Handler m_handler;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};
