#pragma once

#include <QDateTime>
#include <QByteArrayView>
#include <QStringView>

#include <optional>

// Wall-clock times of the local zone read from text (provider clocks, guide listings, stored
// dates). QDateTime::fromString gives an invalid value for a time that summer time skips, which
// would throw away a whole login or guide; this resolves every wall-clock time to one instant.
namespace LocalTime {

// The format providers use for their clocks and guide listings.
inline constexpr QStringView providerFormat = u"yyyy-MM-dd HH:mm:ss";

// The instant of a local wall-clock time. A time skipped when summer time starts moves forward by
// the gap (02:30 becomes 03:30 after a one-hour gap at 02:00); a time that occurs twice when it
// ends is taken at its first occurrence. Nothing for an invalid date or time.
std::optional<qint64> toSecsSinceEpoch(QDate date, QTime time);

// Reads `text` in `format`: a date part, one blank and a time part (for example
// "yyyy-MM-dd HH:mm:ss" or "yyyy-MM-dd HH"), as local wall-clock time. Nothing when it does not
// read.
std::optional<qint64> parseSecs(QStringView text, QStringView format = providerFormat);

// As parseSecs, as a local QDateTime; invalid when the text does not read.
QDateTime parse(QStringView text, QStringView format = providerFormat);

} // namespace LocalTime

namespace LocalTime {

// A guide time "YYYYMMDDhhmmss ±hhmm" as an instant. Seconds, minutes and hours may be left out
// (they count as 0); the offset may be written ±hh:mm, "Z" or left out, which means UTC. Nothing
// when the text does not read. Pure arithmetic: the local zone plays no part until display.
std::optional<qint64> parseGuideTime(QByteArrayView text);

} // namespace LocalTime
