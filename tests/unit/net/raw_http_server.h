/*
 * Listens on the loopback address from construction on and gathers each connection's bytes until a
 * whole request is there, then records it, passes it to the handler and writes back the result.
 * The static helpers work on raw bytes: response() builds answers, target() and header() pick
 * requests apart. Everything runs on Qt signals, so nothing is accepted or answered unless the
 * event loop is running.
 */
#pragma once

// A tiny HTTP/1.1 server on an ephemeral port for tests: every request is handed to a function
// that returns the raw response bytes (an empty result: never answer). One request per
// connection; the connection closes after the answer. Given a TLS configuration it speaks HTTPS.
#include <QByteArray>
#include <QByteArrayList>
#include <QHostAddress>
#include <QObject>
#include <QSslConfiguration>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <memory>

// The handler is called from the socket's signal, so whatever it captures by reference must
// outlive the server.
class RawHttpServer : public QObject
{
public:
    using Handler = std::function<QByteArray(const QByteArray &request)>;

    // The TLS configuration is read only during construction; the pointer isn't kept.
    explicit RawHttpServer(Handler handler, const QSslConfiguration *tls = nullptr) : m_handler(std::move(handler))
    {
        if (tls) {
            // Configured while still held as a QSslServer, since setSslConfiguration() isn't part
            // of the QTcpServer interface that m_server offers.
            auto server = std::make_unique<QSslServer>();
            server->setSslConfiguration(*tls);
            m_server = std::move(server);
            m_scheme = QStringLiteral("https");
        } else {
            m_server = std::make_unique<QTcpServer>();
        }
        m_server->listen(QHostAddress::LocalHost, 0);
        // With QSslServer this signal comes once the handshake is done, whereas newConnection
        // comes before it.
        QObject::connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket *socket = m_server->nextPendingConnection()) {
                // One buffer per connection, shared by the lambdas and freed with the socket,
                // because a request may arrive over several readyRead signals.
                auto *buffer = new QByteArray;
                QObject::connect(socket, &QObject::destroyed, [buffer] { delete buffer; });
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
                    if (headerEnd < 0)
                        return;
                    const QByteArray head = buffer->left(headerEnd).toLower();
                    // Stays zero without a Content-Length, so a GET is complete at its blank line.
                    qsizetype length = 0;
                    const qsizetype at = head.indexOf("content-length:");
                    if (at >= 0)
                        length = head.mid(at + 15, head.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
                    // The 4 is the blank line's "\r\n\r\n". With a 12-byte body the request is
                    // complete at headerEnd + 16 bytes; until then the next readyRead tries again.
                    if (buffer->size() < headerEnd + 4 + length)
                        return;
                    // Recorded before the handler runs, so requests() also counts those that never
                    // get an answer.
                    m_requests.append(*buffer);
                    const QByteArray answer = m_handler(*buffer);
                    buffer->clear();
                    if (answer.isEmpty())
                        return;
                    socket->write(answer);
                    // Closes only after the pending bytes are written, so a large answer still
                    // goes out whole.
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    quint16 port() const { return m_server->serverPort(); }
    QString url(const QString &path = QStringLiteral("/")) const
    {
        return QStringLiteral("%1://127.0.0.1:%2%3").arg(m_scheme).arg(port()).arg(path);
    }
    const QByteArrayList &requests() const { return m_requests; }

    // Each extra header must bring its own "\r\n", as in "Location: /final\r\n"; the blank line
    // before the body is added here.
    static QByteArray response(int status, const QByteArray &body,
        const QByteArray &contentType = "application/json", const QByteArray &extraHeaders = {})
    {
        return "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: " + contentType
            + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n" + extraHeaders
            + "\r\n" + body;
    }

    // The request line's target ("/path?query").
    static QByteArray target(const QByteArray &request)
    {
        const QByteArray line = request.left(request.indexOf("\r\n"));
        const QByteArrayList parts = line.split(' ');
        return parts.size() >= 2 ? parts[1] : QByteArray();
    }

    static QByteArray header(const QByteArray &request, const QByteArray &name)
    {
        // Splitting at "\n" leaves a "\r" on the lines, which trimmed() removes. Names compare
        // without regard to case, the first match wins, and a missing header gives an empty
        // result.
        for (const QByteArray &line : request.left(request.indexOf("\r\n\r\n")).split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
                return line.mid(colon + 1).trimmed();
        }
        return {};
    }

private:
    std::unique_ptr<QTcpServer> m_server;
    QString m_scheme = QStringLiteral("http");
    Handler m_handler;
    QByteArrayList m_requests;
};
