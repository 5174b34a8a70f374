#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>

#include <functional>
#include <memory>

// One parsed request. `path` has runs of "/" collapsed so that base URLs with or without a
// trailing slash reach the same handler; `target` keeps the raw path and query as sent.
struct HttpRequest {
    QByteArray method;
    QByteArray target;
    QString path;
    QUrlQuery query;
    QHash<QByteArray, QByteArray> headers; // lower-case names
    QByteArray body;

    QByteArray header(const QByteArray &name) const { return headers.value(name); }
    QString param(const QString &name) const { return query.queryItemValue(name, QUrl::FullyDecoded); }
};

// A body produced piece by piece (files, endless live streams).
class BodySource
{
public:
    virtual ~BodySource() = default;
    // Up to max bytes that may be sent now; empty when nothing is due yet (see retryMs) or at end.
    virtual QByteArray read(qint64 max) = 0;
    virtual bool atEnd() const = 0;
    // When read() gave nothing although not at end: how long to wait before asking again.
    virtual int retryMs() const { return 40; }
};

struct HttpResponse {
    int status = 200;
    QByteArray contentType = "application/json";
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // When set, the body comes from here; contentLength < 0 means close-delimited (endless).
    std::shared_ptr<BodySource> source;
    qint64 contentLength = -1;

    // Fault injection applied while sending the body.
    qint64 stallAfter = -1;   // bytes of body before the stall
    int stallMs = 0;          // 0: stall until the client gives up
    qint64 dropAfter = -1;    // bytes of body before the connection is cut

    void addHeader(const QByteArray &name, const QByteArray &value) { headers.append(qMakePair(name, value)); }

    static HttpResponse json(const QByteArray &body, int status = 200);
    static HttpResponse text(const QByteArray &body, const QByteArray &type = "text/plain; charset=utf-8", int status = 200);
    static HttpResponse error(int status, const QByteArray &message = {});
};

using Reply = std::function<void(HttpResponse)>;
using Handler = std::function<void(const HttpRequest &, Reply)>;

QByteArray reasonPhrase(int status);
