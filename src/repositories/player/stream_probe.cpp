/*
 * Finds out why a stream failed by asking its address once more and reading the answer. explain()
 * sends a small ranged request for http and https addresses and passes the outcome to classify();
 * when that yields nothing, the engine's own messages decide. Other addresses cause no request:
 * there the messages come first, then a check whether the file exists.
 */
#include "repositories/player/stream_probe.h"

#include "models/stream_headers.h"
#include "shared/net/http_client.h"

#include <QFileInfo>
#include <QUrl>

namespace StreamProbe {

using PlayerRules::StreamFailure;

StreamFailure classify(int status, QNetworkReply::NetworkError error, bool bodyArrived)
{
    // The status is judged before the error because Qt also reports HTTP failures such as 403 as
    // network errors, which would say less.
    if (status == 401 || status == 403)
        return StreamFailure::refused;
    if (status == 404 || status == 410)
        return StreamFailure::notFound;
    if (status == 429 || (status >= 500 && status <= 599))
        return StreamFailure::busy;
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return StreamFailure::connectionRefused;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        // Only without a status is this a timeout; with one, say 200, the result is none and
        // explain() turns to the engine messages.
        return status == 0 ? StreamFailure::timedOut : StreamFailure::none;
    default:
        break;
    }
    // The server answered with data the engine could not play.
    if (status >= 200 && status < 300 && bodyArrived)
        return StreamFailure::unsupportedFormat;
    return StreamFailure::none;
}

QCoro::Task<StreamFailure> explain(QString url, QString userAgent, QStringList engineMessages, QString httpHeaders)
{
    const QUrl address(url);
    const QString scheme = address.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        const StreamFailure said = PlayerRules::classifyStreamFailure(engineMessages);
        if (said != StreamFailure::none)
            co_return said;
        // A local file that is there but does not play.
        const QFileInfo file(address.isLocalFile() ? address.toLocalFile() : url);
        co_return file.isFile() ? StreamFailure::unsupportedFormat : StreamFailure::none;
    }
    HttpOptions options;
    options.connectTimeoutMs = 8000;
    options.sendTimeoutMs = 8000;
    options.receiveTimeoutMs = 8000;
    HttpClient client(options);
    HttpHeaders headers{{QByteArrayLiteral("Range"), QByteArrayLiteral("bytes=0-4095")}};
    for (const StreamHeaders::Header &h : StreamHeaders::split(httpHeaders)) {
        // A user agent among the stream's own headers replaces the argument. It is appended once,
        // after the loop, so the request never carries two.
        if (h.name.compare(QLatin1String("User-Agent"), Qt::CaseInsensitive) == 0)
            userAgent = h.value;
        else
            headers.append({h.name.toUtf8(), h.value.toUtf8()});
    }
    if (!userAgent.isEmpty())
        headers.append({QByteArrayLiteral("User-Agent"), userAgent.toUtf8()});
    // A live stream ignores the range and never ends: a small cap stops it after its first bytes.
    auto request = client.get(address, headers, 65536);
    const HttpResponse response = co_await request;
    // An empty body still counts as arrived if the reply ended without error or with a 2xx status.
    const StreamFailure answer = classify(response.status, response.error,
                                          !response.body.isEmpty() || response.error == QNetworkReply::NoError
                                              || (response.status >= 200 && response.status < 300));
    if (answer != StreamFailure::none)
        co_return answer;
    co_return PlayerRules::classifyStreamFailure(engineMessages);
}

} // namespace StreamProbe
