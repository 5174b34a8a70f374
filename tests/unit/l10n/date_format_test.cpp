/*
 * Checks date formatting and parsing with letter patterns, first against fixed English results,
 * then with the names of other languages. Both directions take an explicit locale or, for
 * formatting, fall back to the current application language. The last test joins them by parsing
 * what was formatted for each supported language. A single local-time moment serves as the sample
 * throughout.
 */
#include "l10n/app_localizations.h"
#include "l10n/date_format.h"

#include <gtest/gtest.h>

namespace {

// Month, day, minute and second are single digits to expose missing zero padding, day and month
// differ to expose a swap, and the evening hour separates the 12-hour from the 24-hour forms.
const QDateTime kEvening(QDate(2024, 3, 5), QTime(21, 7, 9), Qt::LocalTime);

} // namespace

TEST(DateFormat, FormatsEveryPatternInEnglish)
{
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    // Case matters: MM is the month, mm the minutes. In the last pattern quotes mark literal text
    // and a doubled quote stands for one apostrophe, while h leaves the hour unpadded: 21 becomes
    // "9".
    const std::pair<const char *, const char *> cases[] = {
        {"yyyy-MM-dd", "2024-03-05"},
        {"yyyy-MM-dd HH:mm:ss", "2024-03-05 21:07:09"},
        {"HH:mm", "21:07"},
        {"hh:mm a", "09:07 PM"},
        {"EEEE", "Tuesday"},
        {"EEEE, MMM d, yyyy", "Tuesday, Mar 5, 2024"},
        {"MMM dd", "Mar 05"},
        {"dd/MM/yyyy", "05/03/2024"},
        {"yyyy-MM-dd:HH-mm", "2024-03-05:21-07"},
        {"yyyy-MM-dd HH", "2024-03-05 21"},
        {"MMMM yy 'at' h 'o''clock'", "March 24 at 9 o'clock"},
    };
    for (const auto &[pattern, expected] : cases)
        EXPECT_EQ(formatDate(kEvening, QString::fromLatin1(pattern), en), QString::fromLatin1(expected)) << pattern;

    // On the 12-hour clock both midnight and noon are written as 12, told apart by AM and PM. An
    // invalid date gives empty text.
    EXPECT_EQ(formatDate(QDateTime(QDate(2024, 3, 5), QTime(0, 5)), u"hh:mm a", en), "12:05 AM");
    EXPECT_EQ(formatDate(QDateTime(QDate(2024, 3, 5), QTime(12, 5)), u"hh:mm a", en), "12:05 PM");
    EXPECT_EQ(formatDate(QDateTime(), u"yyyy-MM-dd", en), "");
}

TEST(DateFormat, UsesTheCurrentLanguagesNames)
{
    struct LanguageGuard
    {
        ~LanguageGuard() { setAppLanguage(QStringLiteral("en")); }
    } guard;

    // Without a locale argument the names follow the application language, but the order still
    // comes from the pattern.
    setAppLanguage(QStringLiteral("de"));
    EXPECT_EQ(formatDate(kEvening, u"EEEE, MMMM d, yyyy"), "Dienstag, März 5, 2024");
    setAppLanguage(QStringLiteral("fr"));
    EXPECT_EQ(formatDate(kEvening, u"EEEE, MMMM d, yyyy"), "mardi, mars 5, 2024");
    setAppLanguage(QStringLiteral("ru"));
    EXPECT_EQ(formatDate(kEvening, u"EEEE"), "вторник");
    // Numbers stay ASCII in every language: these texts end up in addresses and storage.
    setAppLanguage(QStringLiteral("ar"));
    EXPECT_EQ(formatDate(kEvening, u"yyyy-MM-dd:HH-mm"), "2024-03-05:21-07");
    // The seconds come from a local time and are formatted as local time, so the result does not
    // depend on the machine's time zone.
    EXPECT_EQ(formatEpochSeconds(kEvening.toSecsSinceEpoch(), u"dd/MM/yyyy"), "05/03/2024");
}

TEST(DateFormat, ParsesLocalTime)
{
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    const QDateTime parsed = parseDate(u"2024-03-05 21:07:09", u"yyyy-MM-dd HH:mm:ss", en);
    ASSERT_TRUE(parsed.isValid());
    EXPECT_EQ(parsed.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(parsed, kEvening);
    EXPECT_EQ(parsed.toSecsSinceEpoch(), kEvening.toSecsSinceEpoch());

    // Fields absent from the pattern take defaults: time parts become zero, and a missing year
    // becomes 1970, as in the "mars 05" case. Single digits are accepted for MM and dd, yet
    // "20240305" without separators still splits into 2024, 03 and 05.
    EXPECT_EQ(parseDate(u"2024-03-05 21", u"yyyy-MM-dd HH", en), QDateTime(QDate(2024, 3, 5), QTime(21, 0)));
    EXPECT_EQ(parseDate(u"2024-3-5", u"yyyy-MM-dd", en), QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    EXPECT_EQ(parseDate(u"20240305", u"yyyyMMdd", en), QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    EXPECT_EQ(parseDate(u"09:07 pm", u"hh:mm a", en).time(), QTime(21, 7));
    EXPECT_EQ(parseDate(u"12:30 AM", u"hh:mm a", en).time(), QTime(0, 30));
    EXPECT_EQ(parseDate(u"Tuesday, Mar 5, 2024", u"EEEE, MMM d, yyyy", en).date(), QDate(2024, 3, 5));
    EXPECT_EQ(parseDate(u"mars 05", u"MMMM dd", QLocale(QLocale::French)).date(), QDate(1970, 3, 5));

    // The whole text has to match, so missing seconds or a trailing blank fail. Out-of-range
    // values are rejected, not carried over: February 30 does not become March 1.
    for (const char *bad : {"", "garbage", "2024-03-05 21:07", "2024-03-05 21:07:09 ", "2024-02-30 10:00:00",
                            "2024-03-05 24:00:00", "2024-13-01 10:00:00", "2024-03-05T21:07:09"}) {
        EXPECT_FALSE(parseDate(QString::fromLatin1(bad), u"yyyy-MM-dd HH:mm:ss", en).isValid()) << bad;
    }
    EXPECT_FALSE(parseDate(u"13:00 PM", u"hh:mm a", en).isValid());
}

TEST(DateFormat, FormatThenParseRoundTripsInEveryLanguage)
{
    for (const QString &code : supportedLanguageCodes()) {
        // Splits at fixed positions, which relies on two-letter language codes: "pt_BR" gives "pt"
        // and "BR", "de" an empty country.
        const QLocale locale = lookupAppLocalizations(QStringView(code).left(2),
                                                      code.size() > 2 ? QStringView(code).mid(3) : QStringView())
                                   .table->locale();
        for (const char *pattern : {"yyyy-MM-dd HH:mm:ss", "EEEE, MMM d, yyyy hh:mm a", "MMM dd yyyy"}) {
            const QString text = formatDate(kEvening, QString::fromLatin1(pattern), locale);
            const QDateTime back = parseDate(text, QString::fromLatin1(pattern), locale);
            // Compares dates alone because the last pattern carries no time.
            EXPECT_EQ(back.date(), kEvening.date()) << code.toStdString() << " " << text.toStdString();
        }
    }
}
