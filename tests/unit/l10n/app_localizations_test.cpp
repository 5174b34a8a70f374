/*
 * Checks the translation tables from three sides: how a locale or code finds its table, what the
 * tables contain, and how the process-wide language is switched. The content tests compare the
 * compiled-in lookup results with the .properties files read from the source tree, and take the
 * English table as the measure for the others. One test also scans the program's sources for the
 * keys they ask for. The tests work on shared table instances, and the one that changes the
 * current language puts English back when it ends.
 */
#include "l10n/app_localizations.h"
#include "l10n/l10n_table.h"
#include "test_support.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Parses the file on disk, separately from the lookup, so a test can see which keys a table's own
// file holds before any fallback applies. gtest's ASSERT macros return without a value, so a
// function with a result has to use EXPECT.
L10nTable readTable(const QString &code)
{
    QFile file(testsupport::sourcePath(QStringLiteral("l10n/%1.properties").arg(code)));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << code.toStdString();
    return parseL10nTable(file.readAll());
}

// Takes codes in the form of the table names. The reference outlives the local lookup result
// because the table is a shared instance that the result merely points to.
const AppLocalizations &tableOf(const QString &code)
{
    // "pt_BR" has its separator at 2 and becomes "pt" and "BR"; "de" gives -1 and is looked up by
    // language alone.
    const qsizetype separator = code.indexOf(QLatin1Char('_'));
    const auto lookup = separator < 0 ? lookupAppLocalizations(code)
                                      : lookupAppLocalizations(QStringView(code).left(separator),
                                                               QStringView(code).mid(separator + 1));
    EXPECT_TRUE(lookup) << code.toStdString();
    return *lookup.table;
}

// Restores English after tests that switch the process-wide language.
struct LanguageGuard
{
    // A destructor also runs when a failed ASSERT leaves the test early, so later tests still
    // start in English.
    ~LanguageGuard() { setAppLanguage(QStringLiteral("en")); }
};

} // namespace

// Readable failure messages.
void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

TEST(AppLocalizationsLookup, MapsLanguageAndCountryToTable)
{
    struct Case
    {
        const char *language;
        const char *country;
        const char *table;
    };
    // A country with its own table wins, as BR does for pt. Other countries fall back to the
    // language, so pt with AO gives "pt". Upper and lower case do not matter, and the withdrawn
    // code "in" finds the "id" table.
    const Case cases[] = {
        {"pt", "BR", "pt_BR"}, {"pt", "", "pt"},   {"pt", "PT", "pt"},  {"pt", "AO", "pt"},
        {"PT", "br", "pt_BR"}, {"in", "", "id"},   {"in", "ID", "id"},  {"de", "AT", "de"},
        {"en", "", "en"},      {"zh", "TW", "zh"}, {"sr", "RS", "sr"},  {"ar", "EG", "ar"},
    };
    for (const Case &c : cases) {
        const auto lookup = lookupAppLocalizations(QString::fromLatin1(c.language), QString::fromLatin1(c.country));
        // Must be fatal, because the next line dereferences the table pointer.
        ASSERT_TRUE(lookup) << c.language << "_" << c.country << ": " << lookup.error.toStdString();
        EXPECT_EQ(lookup.table->languageCode(), QString::fromLatin1(c.table)) << c.language << "_" << c.country;
        EXPECT_TRUE(lookup.error.isEmpty());
    }
    // One instance per table for the whole process.
    EXPECT_EQ(lookupAppLocalizations(u"pt", u"BR").table, lookupAppLocalizations(u"pt", u"BR").table);
}

TEST(AppLocalizationsLookup, AcceptsQLocale)
{
    EXPECT_EQ(lookupAppLocalizations(QLocale(QLocale::Portuguese, QLocale::Brazil)).table->languageCode(), "pt_BR");
    EXPECT_EQ(lookupAppLocalizations(QLocale(QLocale::Portuguese, QLocale::Portugal)).table->languageCode(), "pt");
    EXPECT_EQ(lookupAppLocalizations(QLocale(QLocale::German, QLocale::Switzerland)).table->languageCode(), "de");
    EXPECT_EQ(lookupAppLocalizations(QLocale(QLocale::Indonesian)).table->languageCode(), "id");
    EXPECT_TRUE(isSupported(QLocale(QLocale::French, QLocale::Canada)));
    EXPECT_FALSE(isSupported(QLocale(QLocale::Hebrew)));
    EXPECT_FALSE(isSupported(QLocale(QLocale::Japanese)));
}

// A failed lookup returns a null table and an error text instead of a substitute language; falling
// back to English is left to setAppLanguage.
TEST(AppLocalizationsLookup, UnsupportedLocaleFailsWithMessage)
{
    for (const char *language : {"he", "iw", "ja", "xx", ""}) {
        const auto lookup = lookupAppLocalizations(QString::fromLatin1(language));
        EXPECT_FALSE(lookup) << language;
        EXPECT_EQ(lookup.table, nullptr);
        // The message quotes the code as the caller passed it: "iw" is reported as "iw", not as
        // the "he" it maps to. Comparing the start alone leaves room for further text after it.
        EXPECT_TRUE(lookup.error.startsWith(
            QStringLiteral("AppLocalizations.delegate failed to load unsupported locale \"%1\"").arg(language)))
            << lookup.error.toStdString();
    }
    // With a country, the message joins both parts with an underscore.
    const auto withCountry = lookupAppLocalizations(QLocale(QLocale::Hebrew, QLocale::Israel));
    EXPECT_FALSE(withCountry);
    EXPECT_TRUE(withCountry.error.contains(QStringLiteral("\"he_IL\""))) << withCountry.error.toStdString();
}

// Mapping is independent of support: "IW" becomes "he" although no Hebrew table exists. Input may
// be in either case, results come in the usual one (lower for languages, upper for countries), and
// current codes such as "de" pass through. The support check maps first, which is why "in" counts
// as supported.
TEST(AppLocalizationsLookup, MapsWithdrawnCodes)
{
    EXPECT_EQ(mapWithdrawnLanguageCode(u"in"), "id");
    EXPECT_EQ(mapWithdrawnLanguageCode(u"IW"), "he");
    EXPECT_EQ(mapWithdrawnLanguageCode(u"ji"), "yi");
    EXPECT_EQ(mapWithdrawnLanguageCode(u"jw"), "jv");
    EXPECT_EQ(mapWithdrawnLanguageCode(u"mo"), "ro");
    EXPECT_EQ(mapWithdrawnLanguageCode(u"de"), "de");
    EXPECT_EQ(mapWithdrawnCountryCode(u"zr"), "CD");
    EXPECT_EQ(mapWithdrawnCountryCode(u"BU"), "MM");
    EXPECT_EQ(mapWithdrawnCountryCode(u"BR"), "BR");
    EXPECT_TRUE(isSupportedLanguage(u"in"));
    EXPECT_FALSE(isSupportedLanguage(u"iw"));
}

TEST(AppLocalizations, BrazilianTableFallsBackToPortuguese)
{
    const AppLocalizations &pt = tableOf(QStringLiteral("pt"));
    const AppLocalizations &br = tableOf(QStringLiteral("pt_BR"));
    // The Brazilian object is also a Portuguese one; the fallback for keys it does not replace is
    // tested below.
    EXPECT_NE(dynamic_cast<const AppLocalizationsPtBr *>(&br), nullptr);
    EXPECT_NE(dynamic_cast<const AppLocalizationsPt *>(&br), nullptr);

    const L10nTable replacements = readTable(QStringLiteral("pt_BR"));
    // With no replacements the loop below would pass without checking anything.
    ASSERT_FALSE(replacements.entries.empty());
    QSet<QString> replaced;
    for (const auto &[key, text] : replacements.entries) {
        replaced.insert(key);
        EXPECT_EQ(br.text(key), text) << key.toStdString();
        // A replacement equal to the Portuguese text would be redundant, since the fallback
        // already supplies it.
        EXPECT_NE(pt.text(key), text) << key.toStdString() << " replaced by the same text";
    }
    // Counts the keys served by the fallback, so the test cannot pass when every key is replaced.
    int inherited = 0;
    for (const QString &key : pt.keys()) {
        if (replaced.contains(key))
            continue;
        EXPECT_EQ(br.text(key), pt.text(key)) << key.toStdString();
        ++inherited;
    }
    EXPECT_GT(inherited, 0);
    // Replacements change texts, not the set of keys or its order.
    EXPECT_EQ(br.keys(), pt.keys());
}

// A missing key is shown as itself instead of failing, so contains() is the way to tell it from a
// real text. Placeholders such as "@version" come back unfilled; replacing them is up to the
// caller.
TEST(AppLocalizations, UnknownKeyReturnsKey)
{
    const AppLocalizations &en = tableOf(QStringLiteral("en"));
    EXPECT_EQ(en.text(u"no_such_key"), "no_such_key");
    EXPECT_FALSE(en.contains(u"no_such_key"));
    EXPECT_EQ(en.text(u"cast"), "Cast:");
    EXPECT_EQ(en.text(u"xtreme_codes"), "Xtream Codes");
    EXPECT_EQ(en.text(u"update_descr"), "Version @version is available now. Please update your app version.");
}

TEST(AppLocalizations, TextDirection)
{
    for (const QString &code : supportedLanguageCodes()) {
        const auto expected = code == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight;
        EXPECT_EQ(tableOf(code).textDirection(), expected) << code.toStdString();
    }
}

// Every language has a complete table whose texts keep what the screens rely on: the
// placeholders ("@version", "@attempt", "@total"), and the trailing colon or blank after which a
// value is appended.
TEST(AppLocalizations, EveryTableIsCompleteAndKeepsMarkers)
{
    const AppLocalizations &en = tableOf(QStringLiteral("en"));
    const QStringList englishKeys = en.keys();
    // Guards the loops below against passing on an empty or truncated English table.
    ASSERT_GT(englishKeys.size(), 150);
    // Adding or removing a language means changing this number too.
    ASSERT_EQ(supportedLanguageCodes().size(), 24);

    for (const QString &code : supportedLanguageCodes()) {
        SCOPED_TRACE(code.toStdString());
        // Reports a missing file and moves on, so one absent language does not hide the results of
        // the others.
        if (!QFile::exists(testsupport::sourcePath(QStringLiteral("l10n/%1.properties").arg(code)))) {
            ADD_FAILURE() << "no table";
            continue;
        }
        const L10nTable file = readTable(code);
        EXPECT_TRUE(file.errors.isEmpty()) << file.errors.join(QLatin1Char('\n')).toStdString();
        const AppLocalizations &table = tableOf(code);
        EXPECT_EQ(table.languageCode(), code);
        // List equality covers order as well, so a missing, extra or differently placed key fails
        // here.
        EXPECT_EQ(table.keys(), englishKeys);
        if (code == QLatin1String("en"))
            continue;
        for (const QString &key : englishKeys) {
            const QString english = en.text(key);
            const QString text = table.text(key);
            EXPECT_FALSE(text.trimmed().isEmpty()) << key.toStdString();
            // Compared in both directions: a translation may neither lose a marker nor introduce
            // one that English lacks, as nothing would fill it in. Presence is compared, not the
            // number of occurrences.
            for (const char *marker : {"@version", "@attempt", "@total"})
                EXPECT_EQ(text.contains(QLatin1String(marker)), english.contains(QLatin1String(marker)))
                    << key.toStdString() << ": " << text.toStdString();
            const bool englishColon = english.endsWith(QLatin1Char(':'));
            // U+FF1A is the fullwidth colon used in Chinese typography, accepted as equal to the
            // ASCII one.
            const bool colon = text.endsWith(QLatin1Char(':')) || text.endsWith(QChar(0xFF1A));
            EXPECT_EQ(colon, englishColon) << key.toStdString() << ": " << text.toStdString();
            EXPECT_EQ(text.endsWith(QLatin1Char(' ')), english.endsWith(QLatin1Char(' '))) << key.toStdString();
        }
    }
}

// Tables in other scripts must not carry English sentences over; in Latin-script languages the
// longer texts (several words) are never the same as English either.
TEST(AppLocalizations, NoEnglishLeftInTranslations)
{
    const AppLocalizations &en = tableOf(QStringLiteral("en"));
    for (const QString &code : supportedLanguageCodes()) {
        if (code == QLatin1String("en"))
            continue;
        const AppLocalizations &table = tableOf(code);
        for (const QString &key : en.keys()) {
            // Fewer than two blanks means at most two words, where a match with English can be
            // legitimate. "Cast:" has none and is skipped; a three-word text is compared.
            const QString english = en.text(key);
            // Names and technical terms several languages keep as they are.
            if (english.count(QLatin1Char(' ')) < 2 || key == QLatin1String("xtreme_codes") || key == QLatin1String("port"))
                continue;
            EXPECT_NE(table.text(key), english) << code.toStdString() << " " << key.toStdString();
        }
    }
}

// A key misspelt in a page would show the key itself on screen; catch it here instead.
TEST(AppLocalizations, KeysReadInTheSourcesExist)
{
    const AppLocalizations &en = tableOf(QStringLiteral("en"));
    // Matches a key written as a u"" or QStringLiteral literal directly in the call, so
    // appLocalizations().text(u"cast") captures "cast". Keys built at run time or held in
    // variables are not seen. The "re" delimiter is needed because the pattern itself contains a
    // parenthesis followed by a quote, which would end a plain raw string.
    const QRegularExpression literalKey(
        QStringLiteral(R"re(appLocalizations\(\)\.text\(\s*(?:u|QStringLiteral\()"([A-Za-z0-9_]+)")re"));
    QDirIterator it(testsupport::sourcePath(QStringLiteral("src")), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString source = QString::fromUtf8(file.readAll());
        // Checking English is enough, since the completeness test holds the other tables to the
        // same keys.
        for (const auto &match : literalKey.globalMatch(source))
            EXPECT_TRUE(en.contains(match.captured(1))) << file.fileName().toStdString() << ": " << match.captured(1).toStdString();
    }
}

TEST(AppLanguage, SetAppLanguageSwitchesTableAndNotifies)
{
    LanguageGuard guard;
    // Sets a known start before the spy exists, so this call is not counted.
    setAppLanguage(QStringLiteral("en"));
    QSignalSpy spy(&appLanguageNotifier(), &AppLanguageNotifier::languageChanged);

    struct Case
    {
        const char *stored;
        const char *table;
    };
    // Stored values may differ in case and use "-" or "_"; unknown ones select English. The order
    // matters: "pt_BR" then "pt-BR", and "xx" then the empty value, resolve to the same table
    // twice. These nine calls therefore give seven signals.
    const Case cases[] = {
        {"pt_br", "pt_BR"}, {"pt", "pt"}, {"pt_BR", "pt_BR"}, {"pt-BR", "pt_BR"}, {"DE", "de"},
        {"in", "id"},       {"xx", "en"}, {"", "en"},         {"ar", "ar"},
    };
    QString previous = QStringLiteral("en");
    int expectedSignals = 0;
    for (const Case &c : cases) {
        setAppLanguage(QString::fromLatin1(c.stored));
        EXPECT_EQ(appLocalizations().languageCode(), QString::fromLatin1(c.table)) << c.stored;
        // A signal is due when the resolved table changes, not when the stored string does.
        if (previous != QLatin1String(c.table)) {
            ++expectedSignals;
            // Fatal because spy.last() needs at least one recorded signal.
            ASSERT_EQ(spy.size(), expectedSignals) << c.stored;
            EXPECT_EQ(spy.last().at(0).toString(), QString::fromLatin1(c.table));
        }
        EXPECT_EQ(spy.size(), expectedSignals) << c.stored;
        previous = QString::fromLatin1(c.table);
    }
    // Relies on "ar" being the last case above.
    EXPECT_EQ(appLocalizations().textDirection(), Qt::RightToLeft);
}
