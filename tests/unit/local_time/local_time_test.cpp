#include "shared/utils/local_time.h"
#include "scoped_time_zone.h"

#include <QByteArray>
#include <gtest/gtest.h>

#include <ctime>

namespace {

qint64 utc(const char *iso)
{
    QDateTime t = QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
    t.setTimeSpec(Qt::UTC);
    return t.toSecsSinceEpoch();
}

} // namespace

// POSIX rules apply to every year, so these hold whatever day the tests run on.
TEST(LocalTime, ResolvesSkippedAndRepeatedHoursInZonesWithSummerTime)
{
    const struct {
        const char *zone;
        const char *wall;
        const char *expectedUtc;
    } cases[] = {
        // Summer time from the last Sunday of March 02:00 to the last Sunday of October 03:00, UTC+1/+2.
        {"XST-1XDT,M3.5.0,M10.5.0/3", "2024-06-01 12:00:00", "2024-06-01T10:00:00"},
        {"XST-1XDT,M3.5.0,M10.5.0/3", "2024-01-15 12:00:00", "2024-01-15T11:00:00"},
        {"XST-1XDT,M3.5.0,M10.5.0/3", "2024-03-31 01:59:59", "2024-03-31T00:59:59"},
        {"XST-1XDT,M3.5.0,M10.5.0/3", "2024-03-31 02:00:00", "2024-03-31T01:00:00"}, // 03:00 local
        {"XST-1XDT,M3.5.0,M10.5.0/3", "2024-03-31 02:30:00", "2024-03-31T01:30:00"}, // 03:30 local
        {"XST-1XDT,M3.5.0,M10.5.0/3", "2024-03-31 03:00:00", "2024-03-31T01:00:00"},
        {"XST-1XDT,M3.5.0,M10.5.0/3", "2024-10-27 02:30:00", "2024-10-27T00:30:00"}, // first of two
        {"XST-1XDT,M3.5.0,M10.5.0/3", "2024-10-27 03:00:00", "2024-10-27T02:00:00"},
        // West of Greenwich, UTC-5/-4, change at 02:00 both ways.
        {"YST5YDT,M3.2.0,M11.1.0", "2024-03-10 02:30:00", "2024-03-10T07:30:00"},
        {"YST5YDT,M3.2.0,M11.1.0", "2024-11-03 01:30:00", "2024-11-03T05:30:00"},
        // A half-hour gap at midnight, and a zone without summer time.
        {"ZST-10:30ZDT-11,M10.1.0/0,M4.1.0/0", "2024-10-06 00:15:00", "2024-10-05T13:45:00"},
        {"JST-9", "2024-05-01 12:00:00", "2024-05-01T03:00:00"},
    };
    for (const auto &c : cases) {
        const ScopedTimeZone tz(c.zone);
        const auto seconds = LocalTime::parseSecs(QString::fromLatin1(c.wall));
        ASSERT_TRUE(seconds.has_value()) << c.zone << " " << c.wall;
        EXPECT_EQ(*seconds, utc(c.expectedUtc)) << c.zone << " " << c.wall;
        EXPECT_EQ(LocalTime::parse(QString::fromLatin1(c.wall)).toSecsSinceEpoch(), *seconds) << c.wall;
    }
}

TEST(LocalTime, SummerTimeStartingTomorrow)
{
    // A rule written from today's date: the clocks jump from 02:00 to 03:00 tomorrow.
    const QDate tomorrow = QDate::currentDate().addDays(1);
    // Julian day without 29 February, as the rule's "Jn" counts.
    int julian = tomorrow.dayOfYear();
    if (QDate::isLeapYear(tomorrow.year()) && tomorrow.month() > 2)
        --julian;
    if (tomorrow.month() == 2 && tomorrow.day() == 29)
        GTEST_SKIP() << "a Jn rule cannot name 29 February";
    const int end = julian <= 180 ? julian + 180 : julian - 180;
    const QByteArray rule = "WST-2WDT,J" + QByteArray::number(julian) + "/2,J" + QByteArray::number(end) + "/3";
    const ScopedTimeZone tz(rule.constData());
    const QString wall = tomorrow.toString(u"yyyy-MM-dd") + QStringLiteral(" 02:45:10");
    ASSERT_FALSE(QDateTime::fromString(wall, LocalTime::providerFormat.toString()).isValid())
        << "the zone rule did not take effect";
    const auto seconds = LocalTime::parseSecs(wall);
    ASSERT_TRUE(seconds.has_value());
    // 02:45:10 at UTC+2 is 00:45:10 UTC, shown as 03:45:10 summer time.
    EXPECT_EQ(*seconds, QDateTime(tomorrow, QTime(0, 45, 10), Qt::UTC).toSecsSinceEpoch());
    EXPECT_EQ(LocalTime::parse(wall).time(), QTime(3, 45, 10));
}

TEST(LocalTime, OtherFormatsAndTextsThatDoNotRead)
{
    const ScopedTimeZone tz("XST-1XDT,M3.5.0,M10.5.0/3");
    EXPECT_EQ(LocalTime::parseSecs(u"2024-03-31 02", u"yyyy-MM-dd HH"), utc("2024-03-31T01:00:00"));
    for (const char *text : {"", "yesterday", "2024-13-01 10:00:00", "2024-02-30 10:00:00", "2024-01-01 25:00:00",
                             "2024-01-01T10:00:00", "2024-01-01 10:00"}) {
        EXPECT_FALSE(LocalTime::parseSecs(QString::fromLatin1(text)).has_value()) << text;
        EXPECT_FALSE(LocalTime::parse(QString::fromLatin1(text)).isValid()) << text;
    }
}
