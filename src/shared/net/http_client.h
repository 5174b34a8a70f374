#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <memory>

#include <qcoro/qcorotask.h>

class QNetworkAccessManager;

struct HttpOptions {
    int connectTimeoutMs = 30000;
    int sendTimeoutMs = 30000;
    int receiveTimeoutMs = 30000;
    // Bodies larger than this are dropped and reported as an error.
    qint64 maxBodyBytes = 512ll * 1024 * 1024;
};

struct HttpResponse {
    int status = 0;                       // HTTP status, 0 when no response arrived
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QByteArray contentType;
    bool ok() const { return error == QNetworkReply::NoError && status >= 200 && status < 300; }
};

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// Where a streamed body goes, usually a queue that a worker thread empties. room() and
// wantsMore() are asked on the UI thread; roomFreed() may be emitted from any thread once the
// sink takes bytes again after it had no room.
class HttpStreamSink : public QObject
{
    Q_OBJECT
public:
    virtual qint64 room() const = 0;
    virtual void push(QByteArray chunk) = 0;
    // false stops the transfer (the reader has all it wants)
    virtual bool wantsMore() const = 0;

signals:
    void roomFreed();
};

// The program's one HTTP client: redirects followed (between http and https either way, at most
// ten hops), time-outs, the process-wide default user agent unless a request sets its own. Never
// throws; failures come back in HttpResponse.
// Threading: create and use on the UI thread.
class HttpClient
{
public:
    explicit HttpClient(HttpOptions options = {});
    ~HttpClient();

    QCoro::Task<HttpResponse> get(const QUrl &url, const HttpHeaders &headers = {});
    // The same with a tighter body cap for this request (small documents from big servers).
    QCoro::Task<HttpResponse> get(const QUrl &url, const HttpHeaders &headers, qint64 maxBodyBytes);
    QCoro::Task<HttpResponse> postJson(const QUrl &url, const QByteArray &jsonBody, const HttpHeaders &headers = {});
    // Streams the body to a file; true when the whole body arrived with a success status.
    QCoro::Task<bool> download(const QUrl &url, const QString &filePath);
    // Hands the body of a success answer to `sink` in chunks as it arrives, reading from the
    // network only while the sink has room, so memory stays bounded whatever the body's size.
    // true when the whole body arrived; bodies past maxBodyBytes are cut off (false).
    QCoro::Task<bool> stream(const QUrl &url, const HttpHeaders &headers, HttpStreamSink &sink);

    const HttpOptions &options() const { return m_options; }

    // Process-wide default user agent for every client (start-up sets "Tarvik Player").
    static void setDefaultUserAgent(const QString &userAgent);
    static QString defaultUserAgent();

    // Ends every request of every client that is still waiting, as a dropped connection would;
    // the coroutines waiting on them have resumed with their error results when it returns.
    // For the end of a run: a request whose client goes while it waits never resumes its
    // callers, whose frames then stay for good.
    static void abortAll();
    // Requests of all clients still waiting for their answer.
    static int pendingRequests();

private:
    HttpOptions m_options;
    std::unique_ptr<QNetworkAccessManager> m_manager;
};
