#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringView>

// Date and time texts in the patterns the program uses ("yyyy-MM-dd", "yyyy-MM-dd HH:mm:ss",
// "HH:mm", "hh:mm a", "EEEE", "EEEE, MMM d, yyyy", "MMM dd", "dd/MM/yyyy", "yyyy-MM-dd:HH-mm",
// "yyyy-MM-dd HH"), written with the common date-pattern letters rather than Qt's own:
//
//   y    year: "yyyy" four digits, "yy" the last two, "y" as many as needed
//   M    month: "M"/"MM" number, "MMM" short name, "MMMM" full name, "MMMMM" narrow name
//   L    month as above, but the stand-alone name form
//   d    day of the month: "d"/"dd"
//   E    weekday: "E" to "EEE" short name, "EEEE" full name, "EEEEE" narrow name
//   c    weekday as above, stand-alone form ("ccc" short, "cccc" full)
//   H    hour 0–23;  h  hour 1–12;  m  minute;  s  second; doubled letters pad to two digits
//   a    the AM/PM marker
//   'x'  literal text (two single quotes make one quote); any other character is literal
//
// Names and AM/PM markers come from the locale (by default the current language's, see
// AppLocalizations::locale()). Digits are always ASCII, whatever the language, so that texts
// used as stored values or in addresses ("yyyy-MM-dd HH", "yyyy-MM-dd:HH-mm") never depend on
// the interface language.
//
// Thread-safe: these read the current language without locking, so worker threads parsing
// programme guides may call them.

// The date-time written in the pattern, in the date-time's own time zone (a QDateTime from
// fromSecsSinceEpoch() is local time). An invalid date-time gives an empty text.
QString formatDate(const QDateTime &dateTime, QStringView pattern);
QString formatDate(const QDateTime &dateTime, QStringView pattern, const QLocale &locale);

// Seconds since 1970 written in the pattern in local time.
QString formatEpochSeconds(qint64 seconds, QStringView pattern);

// Reads a text written in the pattern as local time. The whole text must match; numbers may omit
// leading zeros where a non-digit follows; names match case-insensitively. A text that does not
// match, or names a date or time that does not exist, gives an invalid QDateTime. Fields the
// pattern lacks default to 1970-01-01 00:00:00.
QDateTime parseDate(QStringView text, QStringView pattern);
QDateTime parseDate(QStringView text, QStringView pattern, const QLocale &locale);
