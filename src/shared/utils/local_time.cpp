#include "shared/utils/local_time.h"

#include <algorithm>


namespace LocalTime {

namespace {

qint64 offsetAt(qint64 instant)
{
    return QDateTime::fromSecsSinceEpoch(instant, Qt::LocalTime).offsetFromUtc();
}

} // namespace

std::optional<qint64> toSecsSinceEpoch(QDate date, QTime time)
{
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    // The wall-clock reading as if it were UTC; the instant t we look for has t + offset(t) == wall.
    const qint64 wall = QDateTime(date, time, Qt::UTC).toSecsSinceEpoch();
    // Zones change their offset at most once within a day around any time: the offsets a day
    // before and a day after are the only candidates.
    constexpr qint64 day = 24 * 3600;
    const qint64 before = wall - offsetAt(wall - day);
    const qint64 after = wall - offsetAt(wall + day);
    const bool beforeFits = before + offsetAt(before) == wall;
    const bool afterFits = after + offsetAt(after) == wall;
    if (beforeFits && afterFits)
        return std::min(before, after); // a repeated hour: its first occurrence
    if (beforeFits)
        return before;
    if (afterFits)
        return after;
    // A skipped time: read with the offset in force before the change it lands the gap later.
    return before;
}

std::optional<qint64> parseSecs(QStringView text, QStringView format)
{
    const qsizetype formatBlank = format.indexOf(u' ');
    const qsizetype textBlank = text.indexOf(u' ');
    if (formatBlank < 0 || textBlank < 0)
        return std::nullopt;
    const QDate date = QDate::fromString(text.left(textBlank).toString(), format.left(formatBlank).toString());
    const QTime time = QTime::fromString(text.mid(textBlank + 1).toString(), format.mid(formatBlank + 1).toString());
    return toSecsSinceEpoch(date, time);
}

QDateTime parse(QStringView text, QStringView format)
{
    const auto seconds = parseSecs(text, format);
    return seconds ? QDateTime::fromSecsSinceEpoch(*seconds, Qt::LocalTime) : QDateTime();
}

} // namespace LocalTime
