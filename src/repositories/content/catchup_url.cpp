/*
 * Builds the address of a past programme from a channel's stream address, its catch-up type and
 * source, and times in seconds since the epoch. offered and build both send the type through
 * normalType, so they agree on aliases and on the default type. build then fills placeholders
 * through expand, adds query parameters or rewrites the stream's path. An empty string means that
 * no address could be built, which can happen even where offered is true, for instance when the
 * path has the wrong shape.
 */
#include "repositories/content/catchup_url.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>
#include <QTimeZone>
#include <QUrl>

namespace CatchupUrl {

namespace {

// " FS " becomes "flussonic", and an empty type with a source counts as "default". Unknown types
// come back in lower case and match no case in offered or build.
QString normalType(const QString &type, const QString &source)
{
    const QString t = type.trimmed().toLower();
    if (t == QLatin1String("fs") || t == QLatin1String("flussonic") || t == QLatin1String("flussonic-hls")
        || t == QLatin1String("flussonic-ts"))
        return QStringLiteral("flussonic");
    if (t.isEmpty() && !source.trimmed().isEmpty())
        return QStringLiteral("default");
    return t;
}

QString twoDigits(int v)
{
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

QString withParameters(const QString &url, const QString &parameters)
{
    // An address ending in "?a=1" continues with "&utc=...", one without a query with "?utc=...".
    return url + (url.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) + parameters;
}

QString flussonic(const QString &streamUrl, qint64 start, qint64 duration)
{
    QUrl url(streamUrl);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    QString path = url.path();
    // Without any slash the index is -1, so dir is empty and last is the whole path.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString dir = path.left(slash + 1);
    const QString last = path.mid(slash + 1);
    if (last.endsWith(QLatin1String(".ts")) || last == QLatin1String("mpegts")) {
        // This form carries only the start; the duration is not part of it.
        path = dir + QStringLiteral("timeshift_abs-%1.ts").arg(start);
    } else if (last.endsWith(QLatin1String(".m3u8"))) {
        // "/ch/video.m3u8" with start 1000 and duration 3600 becomes "/ch/video-1000-3600.m3u8";
        // chopped(5) removes ".m3u8". arg() is applied to the literal alone, so a percent sign in
        // the name is never taken for a marker.
        path = dir + last.chopped(5) + QStringLiteral("-%1-%2.m3u8").arg(start).arg(duration);
    } else {
        path = path + (path.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/"))
            + QStringLiteral("index-%1-%2.m3u8").arg(start).arg(duration);
    }
    // Only the path is replaced, so a query such as an access token stays in the address.
    url.setPath(path);
    return url.toString(QUrl::FullyEncoded);
}

// The Xtream timeshift form from an address holding server, user name and password:
// server/user/password/id or server/live/user/password/id.ts.
QString xtream(const QString &streamUrl, qint64 start, qint64 duration)
{
    const QUrl url(streamUrl);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    // Kept percent-encoded, because the user name and password go into the new query as they are.
    QStringList parts = url.path(QUrl::FullyEncoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // "/live/u/p/55.ts" and "/u/p/55" both end as u, p and 55; any other number of parts is
    // refused.
    if (parts.size() == 4 && parts.first() == QLatin1String("live"))
        parts.removeFirst();
    if (parts.size() != 3)
        return {};
    QString id = parts[2];
    const qsizetype dot = id.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        id.truncate(dot);
    const QString server = url.toString(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment
        | QUrl::StripTrailingSlash | QUrl::FullyEncoded);
    const QString startText = QDateTime::fromSecsSinceEpoch(start).toString(QStringLiteral("yyyy-MM-dd:HH-mm"));
    // The duration is in whole minutes, rounded down: 5430 seconds give 90.
    return server + QStringLiteral("/streaming/timeshift.php?username=") + parts[0] + QStringLiteral("&password=")
        + parts[1] + QStringLiteral("&stream=") + id + QStringLiteral("&start=") + startText
        + QStringLiteral("&duration=") + QString::number(duration / 60);
}

} // namespace

// "default" and "append" have nothing to build from without a source; the other three work from
// the stream address alone.
bool offered(const QString &type, const QString &source)
{
    const QString t = normalType(type, source);
    if (t == QLatin1String("default") || t == QLatin1String("append"))
        return !source.trimmed().isEmpty();
    return t == QLatin1String("shift") || t == QLatin1String("flussonic") || t == QLatin1String("xc");
}

QString expand(const QString &pattern, qint64 start, qint64 stop, qint64 now)
{
    // Matches "{name}", "${name}" and "{name:digits}"; group 1 is the name, group 2 the digits.
    static const QRegularExpression placeholder(QStringLiteral(R"(\$?\{([A-Za-z]+)(?::(\d+))?\})"));
    const QDateTime at = QDateTime::fromSecsSinceEpoch(start, QTimeZone::utc());
    const qint64 duration = stop - start;
    QString out;
    out.reserve(pattern.size() + 32);
    qsizetype from = 0;
    auto it = placeholder.globalMatch(pattern);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString name = m.captured(1);
        const bool dollar = m.captured(0).startsWith(QLatin1Char('$'));
        QString value;
        bool known = true;
        // The dollar form knows only start, end and timestamp, so "${utc}" stays as written. Names
        // are case-sensitive: "m" is the month, "M" the minute.
        if (name == QLatin1String("start") || (!dollar && name == QLatin1String("utc")))
            value = QString::number(start);
        else if (name == QLatin1String("end") || (!dollar && name == QLatin1String("utcend")))
            value = QString::number(stop);
        else if (name == QLatin1String("timestamp") || (!dollar && (name == QLatin1String("lutc") || name == QLatin1String("now"))))
            value = QString::number(now);
        else if (!dollar && name == QLatin1String("duration")) {
            // For 5400 seconds "{duration:60}" gives 90. A divisor of 0, or one too large for 64
            // bits, which toLongLong turns into 0, leaves plain seconds.
            const qint64 divisor = m.captured(2).isEmpty() ? 1 : m.captured(2).toLongLong();
            value = QString::number(divisor > 0 ? duration / divisor : duration);
        } else if (!dollar && name == QLatin1String("offset"))
            value = QString::number(now - start);
        else if (!dollar && name == QLatin1String("Y"))
            value = QString::number(at.date().year());
        else if (!dollar && name == QLatin1String("m"))
            value = twoDigits(at.date().month());
        else if (!dollar && name == QLatin1String("d"))
            value = twoDigits(at.date().day());
        else if (!dollar && name == QLatin1String("H"))
            value = twoDigits(at.time().hour());
        else if (!dollar && name == QLatin1String("M"))
            value = twoDigits(at.time().minute());
        else if (!dollar && name == QLatin1String("S"))
            value = twoDigits(at.time().second());
        else
            known = false;
        // Copies the text between the previous match and this one. Unknown placeholders are put
        // back unchanged, and inserted values are not searched again because matching runs on
        // pattern.
        out += QStringView(pattern).mid(from, m.capturedStart() - from);
        out += known ? value : m.captured(0);
        from = m.capturedEnd();
    }
    out += QStringView(pattern).mid(from);
    return out;
}

QString build(const Request &r)
{
    // Ensures that each duration passed on below is positive.
    if (r.stop <= r.start || r.streamUrl.isEmpty())
        return {};
    const QString type = normalType(r.type, r.source);
    const QString source = r.source.trimmed();
    if (type == QLatin1String("default"))
        return source.isEmpty() ? QString() : expand(source, r.start, r.stop, r.now);
    // The source is joined on directly, so it has to bring its own "?" or "&".
    if (type == QLatin1String("append"))
        return source.isEmpty() ? QString() : r.streamUrl + expand(source, r.start, r.stop, r.now);
    if (type == QLatin1String("shift"))
        return withParameters(r.streamUrl, QStringLiteral("utc=%1&lutc=%2").arg(r.start).arg(r.now));
    if (type == QLatin1String("flussonic"))
        return flussonic(r.streamUrl, r.start, r.stop - r.start);
    if (type == QLatin1String("xc"))
        return xtream(r.streamUrl, r.start, r.stop - r.start);
    return {};
}

} // namespace CatchupUrl
