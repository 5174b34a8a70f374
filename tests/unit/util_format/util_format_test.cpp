/*
 * Checks the UtilRepository helpers that format durations and timestamps, decode Base64, classify
 * names and files, and compare lists. The first five tests call static functions with no setup.
 * The last two build an instance and depend on process-wide state: the TZ variable, and in the
 * final test also the app language and a StorageRepository taken from the service registry. Both
 * leave TZ at UTC.
 */
#include "repositories/util/util_repository.h"

#include "l10n/app_localizations.h"
#include "repositories/storage/storage_repository.h"
#include "shared/config/app_values.h"
#include "shared/config/service_registry.h"
#include "test_support.h"

#include <QByteArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <ctime>

TEST(UtilFormat, TimeFromSeconds)
{
    // Hours appear only from 3600 on: 3725 is 1 * 3600 + 2 * 60 + 5. They don't wrap at a day, so
    // 360000 gives 100, and a negative count shows as zero.
    const struct {
        qint64 seconds;
        const char *expected;
    } cases[] = {
        {0, "00 : 00"},
        {59, "00 : 59"},
        {60, "01 : 00"},
        {3599, "59 : 59"},
        {3600, "01 : 00 : 00"},
        {3725, "01 : 02 : 05"},
        {360000, "100 : 00 : 00"},
        {-5, "00 : 00"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(UtilRepository::getTimeStrFromSeconds(c.seconds), QString::fromLatin1(c.expected)) << c.seconds;
}

TEST(UtilFormat, DecodeBase64ReadsUtf8)
{
    // The dash, the umlaut and the Japanese characters take several bytes each in UTF-8, so
    // decoding byte by byte as Latin-1 would fail here.
    const QString original = QStringLiteral("Nachrichten – Überblick 日本");
    EXPECT_EQ(UtilRepository::decodeBase64(QString::fromLatin1(original.toUtf8().toBase64())), original);
    EXPECT_EQ(UtilRepository::decodeBase64(QString()), QString());
}

// Matching ignores case and also finds a word inside a longer one.
TEST(UtilFormat, AdultNames)
{
    EXPECT_TRUE(UtilRepository::isAdult(QStringLiteral("XXX Movies")));
    EXPECT_TRUE(UtilRepository::isAdult(QStringLiteral("For ADULTS only")));
    EXPECT_TRUE(UtilRepository::isAdult(QStringLiteral("pornhub")));
    EXPECT_TRUE(UtilRepository::isAdult(QStringLiteral("XXX Premium")));
    EXPECT_TRUE(UtilRepository::isAdult(QStringLiteral("Adults Only")));
    EXPECT_TRUE(UtilRepository::isAdult(QStringLiteral("Best of Porn 2")));
    EXPECT_FALSE(UtilRepository::isAdult(QStringLiteral("Sussex Today"))); // "ssex", not "xxx"
    EXPECT_FALSE(UtilRepository::isAdult(QStringLiteral("Adventure")));
    EXPECT_FALSE(UtilRepository::isAdult(QString()));
}

TEST(UtilFormat, VideoFiles)
{
    EXPECT_TRUE(UtilRepository::isVideoFile(QStringLiteral("/home/a/Film.MP4")));
    // Only the part after the last dot counts, so the earlier "tar" and "mkv" play no role.
    EXPECT_TRUE(UtilRepository::isVideoFile(QStringLiteral("clip.tar.mkv.mpeg")));
    EXPECT_TRUE(UtilRepository::isVideoFile(QStringLiteral("raw.h264")));
    EXPECT_FALSE(UtilRepository::isVideoFile(QStringLiteral("movie.mkv")));
    // A bare name without a dot has no extension; in the next case the dot belongs to a directory,
    // and in the last nothing follows it.
    EXPECT_FALSE(UtilRepository::isVideoFile(QStringLiteral("mp4")));
    EXPECT_FALSE(UtilRepository::isVideoFile(QStringLiteral("/videos.mp4/readme")));
    EXPECT_FALSE(UtilRepository::isVideoFile(QStringLiteral("movie.")));
}

TEST(UtilFormat, EqualListsIgnoreOrderAndRepetition)
{
    const auto l = [](std::initializer_list<const char *> items) {
        QStringList out;
        for (const char *i : items)
            out << QString::fromLatin1(i);
        return out;
    };
    EXPECT_TRUE(UtilRepository::isEqualLists(l({"a", "b", "b"}), l({"b", "a"})));
    EXPECT_TRUE(UtilRepository::isEqualLists(l({}), l({})));
    // The extra item sits in the first list here and in the second list below, so a containment
    // check in one direction would not be enough.
    EXPECT_FALSE(UtilRepository::isEqualLists(l({"a", "b"}), l({"a"})));
    EXPECT_FALSE(UtilRepository::isEqualLists(l({"a"}), l({"a", "c"})));
    EXPECT_FALSE(UtilRepository::isEqualLists(l({}), l({"a"})));
}

TEST(UtilFormat, StampsInLocalTime)
{
    qputenv("TZ", "UTC");
    // Makes the C library read TZ again after the change.
    tzset();
    UtilRepository util;
    EXPECT_EQ(util.getDateFromStamp(QStringLiteral("1735689600"), QStringLiteral("yyyy-MM-dd")),
              QStringLiteral("2025-01-01"));
    // 48,600 seconds after the midnight stamp above, which is 13.5 hours.
    EXPECT_EQ(util.getDateFromStamp(QStringLiteral("1735738200"), QStringLiteral("yyyy-MM-dd HH:mm:ss")),
              QStringLiteral("2025-01-01 13:30:00"));
    EXPECT_EQ(util.getDateFromStamp(QStringLiteral("soon"), QStringLiteral("yyyy-MM-dd")), QString());
    EXPECT_EQ(util.getDateFromStamp(QString(), QStringLiteral("yyyy-MM-dd")), QString());

    qputenv("TZ", "Asia/Tokyo");
    tzset();
    // Tokyo is nine hours ahead of UTC, so midnight becomes 09:00. The same instance is used, so
    // the zone must not be fixed at construction.
    EXPECT_EQ(util.getDateFromStamp(QStringLiteral("1735689600"), QStringLiteral("HH:mm")), QStringLiteral("09:00"));
    qputenv("TZ", "UTC");
    tzset();
}

TEST(UtilFormat, TimeFormatFollowsTheStoredChoice)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    AppValues::localDataPath = dir.path();
    auto &registry = ServiceRegistry::instance();
    // Drops registrations left by earlier code in this process, so the locator below returns the
    // repository registered here.
    registry.reset();
    registry.registerLazySingleton<StorageRepository>([] { return new StorageRepository(); });
    StorageRepository &storage = locator<StorageRepository>();
    testsupport::await(storage.initCoreStorage());
    ASSERT_TRUE(storage.isCoreOpen());

    qputenv("TZ", "UTC");
    tzset();
    setAppLanguage(QStringLiteral("en"));
    UtilRepository util;
    // Nothing is stored yet, so this is the default, the 12-hour form.
    EXPECT_EQ(util.getTimeFormat(), QStringLiteral("hh:mm a"));
    EXPECT_EQ(util.getProgramTime(QStringLiteral("1735738200")), QStringLiteral("01:30 PM"));
    storage.saveCoreData(QString::fromLatin1(StorageKeys::timeFormat), QStringLiteral("24-hour"));
    // The same util object must see the new value, so the choice has to be looked up on each call.
    EXPECT_EQ(util.getTimeFormat(), QStringLiteral("HH:mm"));
    EXPECT_EQ(util.getProgramTime(QStringLiteral("1735738200")), QStringLiteral("13:30"));
    storage.saveCoreData(QString::fromLatin1(StorageKeys::timeFormat), QStringLiteral("12-hour"));
    EXPECT_EQ(util.getTimeFormat(), QStringLiteral("hh:mm a"));
    // Runs while dir still exists, since dir is deleted only at the end of the scope. Don't use
    // the storage reference after this.
    registry.reset();
}
