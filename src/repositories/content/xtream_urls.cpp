/*
 * Joins each address by plain concatenation: encode() escapes account fields, ids and the
 * extension, while host, segment and start go in exactly as given, so a host ending in "/" would
 * yield a double slash.
 */
#include "repositories/content/xtream_urls.h"

#include <QUrl>

namespace XtreamUrls {

QString encode(const QString &value)
{
    // Escaping works on the UTF-8 bytes, so "é" becomes "%C3%A9"; the result is pure ASCII and the
    // Latin-1 conversion loses nothing.
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString apiUrl(const QString &host, const QString &username, const QString &password)
{
    return host + QLatin1String("/player_api.php?username=") + encode(username) + QLatin1String("&password=")
        + encode(password);
}

QString streamUrl(const QString &host, const QString &segment, const QString &username,
    const QString &password, const QString &id, const QString &extension)
{
    // The dot is written even when extension is empty, giving "12." for id "12".
    return host + QLatin1Char('/') + segment + QLatin1Char('/') + encode(username) + QLatin1Char('/')
        + encode(password) + QLatin1Char('/') + encode(id) + QLatin1Char('.') + encode(extension);
}

QString timeshiftUrl(const QString &host, const QString &username, const QString &password,
    const QString &channelId, const QString &start, qint64 durationMinutes)
{
    // start stays unescaped, which keeps the colon in its pattern literal.
    return host + QLatin1String("/streaming/timeshift.php?username=") + encode(username)
        + QLatin1String("&password=") + encode(password) + QLatin1String("&stream=") + encode(channelId)
        + QLatin1String("&start=") + start + QLatin1String("&duration=")
        + QString::number(durationMinutes);
}

QString m3uUrl(const QString &host, const QString &username, const QString &password)
{
    return host + QLatin1String("/get.php?username=") + encode(username) + QLatin1String("&password=")
        + encode(password);
}

} // namespace XtreamUrls
