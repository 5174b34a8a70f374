/*
 * Formats stamps and durations for display and holds small stateless tests on names, paths, lists
 * and mail addresses. Programme times take their pattern from getTimeFormat(), which reads the
 * stored clock choice, and go through getDateFromStamp(), where the stamp becomes local time. A
 * stamp that is not a number gives an empty text.
 */
#include "repositories/util/util_repository.h"

#include "l10n/date_format.h"
#include "repositories/storage/storage_repository.h"
#include "shared/config/service_registry.h"

#include <QRegularExpression>
#include <QByteArray>
#include <QDateTime>
#include <QSet>

namespace {

// Stamps arrive as decimal seconds since 1970; anything else has no time to show.
std::optional<QDateTime> stampToLocal(const QString &stamp)
{
    bool ok = false;
    const qint64 seconds = stamp.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    const QDateTime dt = QDateTime::fromSecsSinceEpoch(seconds).toLocalTime();
    if (!dt.isValid())
        return std::nullopt;
    return dt;
}

} // namespace

QString UtilRepository::getTimeFormat() const
{
    QString stored;
    // Without a storage service the text stays empty, which selects the 12-hour pattern below.
    if (ServiceRegistry::instance().isRegistered<StorageRepository>())
        stored = locator<StorageRepository>().getCoreData(QString::fromLatin1(StorageKeys::timeFormat));
    return stored == QLatin1String("24-hour") ? QStringLiteral("HH:mm") : QStringLiteral("hh:mm a");
}

QString UtilRepository::getProgramTime(const QString &stamp) const
{
    return getDateFromStamp(stamp, getTimeFormat());
}

QString UtilRepository::getDateFromStamp(const QString &stamp, const QString &pattern) const
{
    const auto dt = stampToLocal(stamp);
    if (!dt)
        return QString();
    return formatDate(*dt, pattern);
}

// 3725 gives "01 : 02 : 05" and 65 gives "01 : 05", as the hours part appears only from one hour
// up. Negative input counts as 0.
QString UtilRepository::getTimeStrFromSeconds(qint64 seconds)
{
    if (seconds < 0)
        seconds = 0;
    const qint64 hours = seconds / 3600;
    const qint64 minutes = (seconds % 3600) / 60;
    const qint64 secs = seconds % 60;
    const auto two = [](qint64 v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); };
    QString out;
    if (hours > 0)
        out = two(hours) + QStringLiteral(" : ");
    return out + two(minutes) + QStringLiteral(" : ") + two(secs);
}

QString UtilRepository::decodeBase64(const QString &text)
{
    return QString::fromUtf8(QByteArray::fromBase64(text.toLatin1()));
}

// Matches anywhere in the name and in any letter case, so a longer word that holds one of these
// also counts. ParentalGate bases its PIN decision on this test.
bool UtilRepository::isAdult(const QString &name)
{
    const QString lower = name.toLower();
    return lower.contains(QLatin1String("adult")) || lower.contains(QLatin1String("xxx"))
        || lower.contains(QLatin1String("porn"));
}

bool UtilRepository::isVideoFile(const QString &path)
{
    static const QSet<QString> extensions = {
        QStringLiteral("mp4"),  QStringLiteral("avi"),   QStringLiteral("mov"),  QStringLiteral("wmv"),
        QStringLiteral("flv"),  QStringLiteral("m4a"),   QStringLiteral("3gp"),  QStringLiteral("mpeg"),
        QStringLiteral("mpg"),  QStringLiteral("mjpeg"), QStringLiteral("ogg"),  QStringLiteral("h263"),
        QStringLiteral("h264"),
    };
    // Only the text after the last dot counts, so "a.b.MP4" is looked up as "mp4". When the only
    // dot is in a folder name, the lookup text holds a slash and matches nothing.
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    return extensions.contains(path.mid(dot + 1).toLower());
}

// Compares as sets: order and repeats do not matter, so "a, a, b" equals "b, a".
bool UtilRepository::isEqualLists(const QStringList &a, const QStringList &b)
{
    const QSet<QString> setA(a.begin(), a.end());
    const QSet<QString> setB(b.begin(), b.end());
    return setA == setB;
}

bool UtilRepository::isValidEmail(const QString &text)
{
    // "\z" ends the match at the very end of the text, where "$" would also accept a trailing line
    // break. The last label needs two to four characters.
    static const QRegularExpression pattern(QStringLiteral("^[\\w.-]+@([\\w-]+\\.)+[\\w-]{2,4}\\z"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern.match(text).hasMatch();
}
