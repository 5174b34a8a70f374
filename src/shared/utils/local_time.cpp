/*
 * Turns text into seconds since the epoch along two separate paths. Local wall-clock text is split
 * into a date and a time, and toSecsSinceEpoch() finds the matching instant by probing the zone's
 * offset. Guide times carry their own offset, so they are read byte by byte and computed without
 * the local zone. Both paths report failure as an empty optional.
 */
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
    // The probes may use wall as an instant because a zone offset is less than a day. Example with
    // +1 h changing to +2 h at 01:00 UTC: 02:30 gives 01:30 and 00:30 UTC, which read back as
    // 03:30 and 01:30, so neither fits and 01:30 UTC is returned.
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
    // A part that does not read gives an invalid QDate or QTime, which toSecsSinceEpoch() refuses.
    const QDate date = QDate::fromString(text.left(textBlank).toString(), format.left(formatBlank).toString());
    const QTime time = QTime::fromString(text.mid(textBlank + 1).toString(), format.mid(formatBlank + 1).toString());
    return toSecsSinceEpoch(date, time);
}

QDateTime parse(QStringView text, QStringView format)
{
    const auto seconds = parseSecs(text, format);
    // The optional is tested, not the number: 0 is a valid instant.
    return seconds ? QDateTime::fromSecsSinceEpoch(*seconds, Qt::LocalTime) : QDateTime();
}

} // namespace LocalTime

namespace LocalTime {

namespace {

// Days from 1970-01-01 to a proleptic Gregorian date (H. Hinnant's days_from_civil).
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d)
{
    // Years count from March here, which puts the leap day at the very end of a year.
    y -= m <= 2;
    // January of year 0 becomes year -1; division truncates towards zero, so 399 is subtracted
    // first to get era -1 and yoe 399.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01: era 4, yoe 369, doy 306, doe 135080; 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<qint64>(doe) - 719468;
}

bool isLeap(qint64 y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

} // namespace

std::optional<qint64> parseGuideTime(QByteArrayView text)
{
    const char *p = text.data();
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && p[i] == ' ')
        ++i;
    int fields[6] = {0, 0, 0, 0, 0, 0};
    const int widths[6] = {4, 2, 2, 2, 2, 2};
    int read = 0;
    for (; read < 6; ++read) {
        // A field that cannot start ends the loop and leaves the rest 0; one that breaks off after
        // its first digit fails the whole text.
        if (i + widths[read] > n || p[i] < '0' || p[i] > '9')
            break;
        int value = 0;
        for (int k = 0; k < widths[read]; ++k, ++i) {
            if (p[i] < '0' || p[i] > '9')
                return std::nullopt;
            value = value * 10 + (p[i] - '0');
        }
        fields[read] = value;
    }
    // The date is required, and a leftover digit means half a field, as in "202401151".
    if (read < 3 || (i < n && p[i] >= '0' && p[i] <= '9'))
        return std::nullopt;
    static constexpr int monthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int year = fields[0], month = fields[1], day = fields[2];
    // The month is checked first because it indexes monthDays. Second 60, a leap second, runs over
    // into the next minute.
    if (month < 1 || month > 12 || day < 1
        || day > monthDays[month - 1] + (month == 2 && isLeap(year) ? 1 : 0)
        || fields[3] > 23 || fields[4] > 59 || fields[5] > 60)
        return std::nullopt;
    while (i < n && p[i] == ' ')
        ++i;
    qint64 offset = 0;
    if (i < n && (p[i] == '+' || p[i] == '-')) {
        const int sign = p[i] == '-' ? -1 : 1;
        ++i;
        int digits[4];
        int got = 0;
        while (i < n && got < 4) {
            if (p[i] == ':' && got == 2) {
                ++i;
                continue;
            }
            if (p[i] < '0' || p[i] > '9')
                break;
            digits[got++] = p[i++] - '0';
        }
        if (got != 4 && got != 2)
            return std::nullopt;
        const int hours = digits[0] * 10 + digits[1];
        const int minutes = got == 4 ? digits[2] * 10 + digits[3] : 0;
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        offset = sign * (hours * 3600 + minutes * 60);
    } else if (i < n && p[i] == 'Z') {
        ++i;
    }
    while (i < n && (p[i] == ' ' || p[i] == '\r' || p[i] == '\n' || p[i] == '\t'))
        ++i;
    if (i != n)
        return std::nullopt;
    const qint64 days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    // The offset is subtracted to reach UTC: 12:00:00 +0100 is 11:00:00 UTC.
    return days * 86400 + fields[3] * 3600 + fields[4] * 60 + fields[5] - offset;
}

} // namespace LocalTime
