/*
 * Tests the env-file parser, the loading of its result into the static AppValues and AppSettings,
 * the service registry, and the core startup that uses them together. Configuration files are
 * written to temporary folders and loaded by path. Loading and startup report failure as a
 * non-empty text, so an empty string means success. The static values and the registry outlive a
 * single test, so tests reset what they depend on before they start.
 */
#include "repositories/storage/storage_repository.h"
#include "shared/config/app_config.h"
#include "shared/config/app_values.h"
#include "shared/config/configuration.h"
#include "shared/config/env_file.h"
#include "shared/config/service_registry.h"
#include "shared/config/startup.h"
#include "shared/net/http_client.h"
#include "store/box.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Env = QMap<QString, QString>;

// The file is flushed and closed by f's destructor on return, so the content is complete before
// the caller uses the path. Truncate makes a repeated name replace the earlier content.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &content)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(content);
    return path;
}

// The marker "unset" lets a test tell a value that was left alone from one that was cleared: after
// a failed load apiUrl is still "unset", after a load without API_URL it is empty.
void resetValues()
{
    AppValues::apiUrl = AppValues::tmdbKey = AppValues::appVersion = QStringLiteral("unset");
    AppValues::supportTelegram = AppValues::supportWhatsapp = AppValues::supportEmail = QStringLiteral("unset");
    AppSettings::scramblerAlphabet = QString();
    AppSettings::defaultLockCode = QStringLiteral("7391");
    AppSettings::tmdbApiUrl = QStringLiteral("https://api.themoviedb.org/3/");
}

} // namespace

TEST(EnvFileTest, Rules)
{
    struct Case {
        const char *what;
        const char *text;
        // As a QMap it compares keys and values but not their order in the file. A duplicate key
        // shows only through the value that won.
        Env expected;
    };
    // In the expansion row A is x, so $A and ${A} both give x, the two MISSING forms give nothing,
    // and a lone $ or an unclosed ${A stays as text: x-x---$-${A. $Alonger is read as one long
    // unknown name and gives an empty value, not x followed by "longer". Single quotes keep $A and
    // \n as written and unescape only the quote itself.
    const QList<Case> cases = {
        {"plain, trimmed", "  A = 1 \nB=two words  ", {{"A", "1"}, {"B", "two words"}}},
        {"comments, blank and =-less lines", "# A=1\n\nJUNK\n  # note\nB=2 # trailing\nC=x#y", {{"B", "2"}, {"C", "x"}}},
        {"export is dropped", "export A=1\nexport  B = 2\nexporter=3", {{"A", "1"}, {"B", "2"}, {"exporter", "3"}}},
        {"value keeps later = signs", "URL=https://h/?a=b&c=d", {{"URL", "https://h/?a=b&c=d"}}},
        {"single quotes are literal", R"(A=1
S='$A \n "q" \'x\' # not a comment')",
         {{"A", "1"}, {"S", R"($A \n "q" 'x' # not a comment)"}}},
        {"double quotes unescape and expand", "A=1\nD=\"say \\\"$A\\\"\\nnext # kept\" # comment",
         {{"A", "1"}, {"D", "say \"1\"\nnext # kept"}}},
        {"expansion forms", "A=x\nB=$A-${A}-$MISSING-${MISSING}-$-${A\nC=$Alonger",
         {{"A", "x"}, {"B", "x-x---$-${A"}, {"C", ""}}},
        {"only earlier keys expand", "B=$A\nA=1", {{"B", ""}, {"A", "1"}}},
        {"first occurrence wins", "API_URL=first\nAPI_URL=second\nexport API_URL=third", {{"API_URL", "first"}}},
        {"empty values and CRLF", "E=\r\nQ=\"\"\r\nR=''", {{"E", ""}, {"Q", ""}, {"R", ""}}},
        {"comment holding quotes after a quoted value", "K=\"a\" # comment \"b\"\nL='a' # it's 'b'\nM=\"x \"y\" z\"",
         {{"K", "a"}, {"L", "a"}, {"M", "x \"y\" z"}}},
        {"unbalanced quote stays", "U=\"open\nV='x", {{"U", "\"open"}, {"V", "'x"}}},
        {"empty key ignored", "=value\n  =x", {}},
    };
    // Quotes inside a value need not end it: M keeps x "y" z, while K ends at a although its
    // comment holds more quotes.
    for (const Case &c : cases)
        EXPECT_EQ(EnvFile::parse(QString::fromUtf8(c.text)), c.expected) << c.what;
}

TEST(ConfigurationTest, MissingEmptyAndDefaults)
{
    QTemporaryDir dir;
    resetValues();
    EXPECT_TRUE(loadConfiguration(dir.filePath(QStringLiteral("absent.env"))).contains(QStringLiteral("not found")));
    EXPECT_TRUE(loadConfiguration(writeFile(dir, QStringLiteral("empty.env"), "")).contains(QStringLiteral("empty")));
    EXPECT_TRUE(loadConfiguration(writeFile(dir, QStringLiteral("blank.env"), " \n\n")).contains(QStringLiteral("empty")));
    // The three failed loads must leave the earlier values untouched.
    EXPECT_EQ(AppValues::apiUrl, QStringLiteral("unset"));

    // Keys absent from a valid file fall into three groups: apiUrl and supportTelegram become
    // empty, tmdbKey and appVersion become the text "null", and the lock code and the TMDB address
    // keep their previous values.
    EXPECT_EQ(loadConfiguration(writeFile(dir, QStringLiteral("min.env"), "SUPPORT_EMAIL=help@example.com\n")), QString());
    EXPECT_EQ(AppValues::apiUrl, QString());
    EXPECT_EQ(AppValues::tmdbKey, QStringLiteral("null"));
    EXPECT_EQ(AppValues::appVersion, QStringLiteral("null"));
    EXPECT_EQ(AppValues::supportEmail, QStringLiteral("help@example.com"));
    EXPECT_EQ(AppValues::supportTelegram, QString());
    EXPECT_EQ(AppSettings::defaultLockCode, QStringLiteral("7391"));
    EXPECT_EQ(AppSettings::tmdbApiUrl, QStringLiteral("https://api.themoviedb.org/3/"));

    // The duplicate API_URL resolves to its first entry, and the two settings that kept their
    // values above are now replaced.
    EXPECT_EQ(loadConfiguration(writeFile(dir, QStringLiteral("full.env"),
                                          "API_URL=https://one/\nAPI_URL=https://two/\nTMDB_KEY=k\nDEFAULT_LOCK_CODE=0000\n"
                                          "TMDB_API_URL=http://127.0.0.1:1/3/\n")),
              QString());
    EXPECT_EQ(AppValues::apiUrl, QStringLiteral("https://one/"));
    EXPECT_EQ(AppValues::tmdbKey, QStringLiteral("k"));
    EXPECT_EQ(AppSettings::defaultLockCode, QStringLiteral("0000"));
    EXPECT_EQ(AppSettings::tmdbApiUrl, QStringLiteral("http://127.0.0.1:1/3/"));
}

TEST(ConfigurationTest, PackagedConfigurationIsComplete)
{
    resetValues();
    ASSERT_EQ(loadConfiguration(), QString());
    EXPECT_TRUE(AppValues::apiUrl.startsWith(QStringLiteral("https://")));
    EXPECT_TRUE(AppValues::apiUrl.endsWith(QLatin1Char('/')));
    EXPECT_FALSE(AppValues::appVersion.isEmpty());
    EXPECT_TRUE(AppSettings::webSiteUrl.endsWith(QLatin1Char('/')));
    // 26 capital letters, 26 small letters and 10 digits make 62, so 62 distinct ASCII letters or
    // digits means that each occurs exactly once.
    const QString alphabet = AppSettings::scramblerAlphabet;
    EXPECT_EQ(alphabet.size(), 62);
    QSet<QChar> distinct;
    for (QChar c : alphabet) {
        EXPECT_TRUE(c.unicode() < 128 && c.isLetterOrNumber());
        distinct.insert(c);
    }
    EXPECT_EQ(distinct.size(), 62);
}

// An installed program reads the configuration in its data folder; one in a build folder has
// none beside it and reads the copy built into it.
TEST(ConfigurationTest, PackagedConfigurationOfAnInstalledProgram)
{
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("usr/bin")));
    const QString bin = root.filePath(QStringLiteral("usr/bin"));
    EXPECT_EQ(packagedConfigurationPath(bin), QStringLiteral(":/config/.env"));
    EXPECT_EQ(packagedConfigurationPath(QString()), QStringLiteral(":/config/.env"));

    // The folder alone decides the path, looked up from bin as its sibling share folder. The file
    // inside does not exist yet.
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("usr/share/tarvik-player")));
    const QString installed = packagedConfigurationPath(bin);
    EXPECT_EQ(QFileInfo(installed).absoluteFilePath(),
              QFileInfo(root.filePath(QStringLiteral("usr/share/tarvik-player/tarvik.env"))).absoluteFilePath());

    // A data folder without its file is a broken installation, reported as a missing file.
    resetValues();
    EXPECT_TRUE(loadConfiguration(installed).startsWith(QStringLiteral("Configuration file not found")));
    QFile file(installed);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("API_URL=https://installed/\n");
    // Closing flushes the buffered line to disk before it is loaded.
    file.close();
    ASSERT_EQ(loadConfiguration(installed), QString());
    EXPECT_EQ(AppValues::apiUrl, QStringLiteral("https://installed/"));
}

TEST(RegistryTest, LazyAndAsynchronousSingletonsAreShared)
{
    ServiceRegistry &registry = ServiceRegistry::instance();
    registry.reset();
    int built = 0;
    // Registration must not run the factory. The first lookup runs it, and the second returns the
    // same object, so built ends at 1.
    registry.registerLazySingleton<StorageRepository>([&built] {
        ++built;
        return new StorageRepository;
    });
    EXPECT_EQ(built, 0);
    EXPECT_EQ(&locator<StorageRepository>(), &locator<StorageRepository>());
    EXPECT_EQ(built, 1);

    EXPECT_EQ(AppConfig::instance(), AppConfig::instance());
    // The object is registered together with the result of its init(), and allReady() has to
    // finish before the object can be expected to be initialised.
    registry.registerSingletonAsync<AppConfig>(AppConfig::instance(), AppConfig::instance()->init());
    testsupport::await(registry.allReady());
    EXPECT_TRUE(locator<AppConfig>().isInitialized());
    EXPECT_EQ(&locator<AppConfig>(), AppConfig::instance().get());
    // The storage factory holds a reference to the local built, so it has to leave the registry
    // before the test returns.
    registry.reset();
}

TEST(StartupTest, CoreStartupOpensTheStoreAndReadsTheConfiguration)
{
    QTemporaryDir dir;
    ServiceRegistry::instance().reset();
    ServiceRegistry::instance().registerLazySingleton<StorageRepository>([] { return new StorageRepository; });
    const QString config = writeFile(dir, QStringLiteral("dev.env"), "API_URL=http://127.0.0.1:1/\n");
    // Neither level of this path exists yet, so startup has to create both.
    const QString dataDir = dir.filePath(QStringLiteral("deep/data"));

    for (int run = 0; run < 2; ++run) { // the second run reuses the directory and the open box
        EXPECT_EQ(testsupport::await(runCoreStartup({config, dataDir})), QString());
        EXPECT_EQ(AppValues::deviceType, QStringLiteral("Windows"));
        EXPECT_EQ(AppValues::localDataPath, dataDir + QStringLiteral("/localData"));
        EXPECT_EQ(AppValues::apiUrl, QStringLiteral("http://127.0.0.1:1/"));
        EXPECT_TRUE(locator<StorageRepository>().isCoreOpen());
        EXPECT_TRUE(QFileInfo::exists(dataDir + QStringLiteral("/localData/hive-tarvik-box.hive")));
        EXPECT_EQ(HttpClient::defaultUserAgent(), QStringLiteral("Tarvik Player"));
    }

    EXPECT_TRUE(testsupport::await(runCoreStartup({dir.filePath(QStringLiteral("none.env")), dataDir})).contains(QStringLiteral("not found")));
    // A regular file in place of the data folder makes creating it fail even for a root user, whom
    // permission bits would not stop.
    writeFile(dir, QStringLiteral("blocker"), "a file where a directory should be");
    EXPECT_FALSE(testsupport::await(runCoreStartup({config, dir.filePath(QStringLiteral("blocker"))})).isEmpty());

    // Closes the box before dir is destroyed and removes the files under it. A failed open gives a
    // null box and is skipped.
    if (auto r = Box::openSync(QStringLiteral("hive-tarvik-box"), dataDir + QStringLiteral("/localData")); r.box)
        r.box->close();
    ServiceRegistry::instance().reset();
}
