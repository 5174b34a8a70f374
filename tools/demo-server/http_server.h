#pragma once

#include "http_types.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTimer>

class QTcpSocket;

// A small HTTP/1.1 server: keep-alive, one request at a time per connection, bodies streamed
// with back-pressure so that endless live streams and large files never pile up in memory.
// Threading: everything on the thread that owns it.
class HttpServer : public QObject
{
    Q_OBJECT
public:
    explicit HttpServer(Handler handler, QObject *parent = nullptr);

    // Listens on 127.0.0.1 only; port 0 picks a free one. Returns the port, 0 on failure.
    quint16 listen(quint16 port);

private:
    void onNewConnection();

    QTcpServer m_server;
    Handler m_handler;
};

class HttpConnection : public QObject
{
    Q_OBJECT
public:
    HttpConnection(QTcpSocket *socket, const Handler &handler, QObject *parent);

private:
    void onReadyRead();
    void tryParse();
    void dispatch(HttpRequest request);
    void send(quint64 serial, HttpResponse response);
    void pump();
    void finishResponse();
    void fail(int status);

    QTcpSocket *m_socket;
    const Handler &m_handler;
    QByteArray m_buffer;
    bool m_busy = false;           // a request is being answered
    bool m_headOnly = false;
    bool m_continueSent = false;
    bool m_closeAfter = false;
    quint64 m_serial = 0;
    // body being sent
    HttpResponse m_response;
    qint64 m_sent = 0;
    QByteArray m_pending;          // shared with the list cache, so read by offset, never trimmed
    qsizetype m_pendingPos = 0;
    QTimer m_retry;
    QTimer m_stallEnd;
    bool m_stalled = false;
};
