#include "demo_server.h"
#include "test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kAppId = QStringLiteral(TARVIK_APP_ID);

struct Result {
    int exitCode = -1;
    QString output;
};

// Runs a tool to its end; a generous deadline, the machine may be busy.
Result run(const QString &program, const QStringList &arguments, const QString &workDir = QString(),
           int timeoutMs = 600000)
{
    Result result;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!workDir.isEmpty())
        process.setWorkingDirectory(workDir);
    process.start(program, arguments);
    if (!process.waitForStarted(30000)) {
        result.output = program + QStringLiteral(" did not start");
        return result;
    }
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        result.output = program + QStringLiteral(" did not finish");
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromLocal8Bit(process.readAll());
    return result;
}

bool haveTool(const char *name)
{
    return !QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty();
}

// Points every service address of a configuration at the stand-in, keeping everything else.
QString pointAtStandIn(QString config, const DemoServer &server)
{
    const std::pair<const char *, QString> keys[] = {
        {"API_URL", server.apiUrl()},
        {"TMDB_KEY", DemoServer::tmdbKey()},
        {"WEB_SITE_URL", server.baseUrl()},
        {"TMDB_API_URL", server.tmdbApiUrl()},
        {"TMDB_IMAGE_URL", server.tmdbImageUrl()},
        {"INSTALLER_DOWNLOAD_URL", server.baseUrl() + QStringLiteral("downloads/tarvik-player-setup.exe")},
        {"STORE_PAGE_URL", server.baseUrl() + QStringLiteral("store")},
    };
    for (const auto &[key, value] : keys) {
        const QRegularExpression line(QStringLiteral("^%1=.*$").arg(QLatin1String(key)),
                                      QRegularExpression::MultilineOption);
        if (config.contains(line))
            config.replace(line, QLatin1String(key) + QLatin1Char('=') + value);
        else
            config += QLatin1Char('\n') + QLatin1String(key) + QLatin1Char('=') + value + QLatin1Char('\n');
    }
    return config;
}

class PackageTest : public ::testing::Test
{
protected:
    // One package for all cases: building it is the slow part.
    static void SetUpTestSuite()
    {
        s_work = new QTemporaryDir;
        const Result made = run(QStringLiteral(TARVIK_CPACK),
                                {QStringLiteral("--config"), QStringLiteral(TARVIK_CPACK_CONFIG), QStringLiteral("-G"),
                                 QStringLiteral("DEB"), QStringLiteral("-B"), s_work->filePath(QStringLiteral("out"))});
        s_log = made.output;
        const QStringList debs = QDir(s_work->filePath(QStringLiteral("out")))
                                     .entryList({QStringLiteral("*.deb")}, QDir::Files);
        if (made.exitCode != 0 || debs.size() != 1)
            return;
        s_deb = s_work->filePath(QStringLiteral("out/") + debs.first());
        const Result unpacked = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), s_deb, root()});
        s_log += unpacked.output;
        if (unpacked.exitCode != 0)
            s_deb.clear();
    }
    static void TearDownTestSuite()
    {
        delete s_work;
        s_work = nullptr;
    }
    void SetUp() override { ASSERT_FALSE(s_deb.isEmpty()) << "no package: " << qPrintable(s_log); }

    static QString root() { return s_work->filePath(QStringLiteral("root")); }
    static QString installed(const QString &relative) { return root() + QStringLiteral("/usr/") + relative; }
    static QString field(const QString &name)
    {
        return run(QStringLiteral("dpkg-deb"), {QStringLiteral("--field"), s_deb, name}).output.trimmed();
    }

    static inline QTemporaryDir *s_work = nullptr;
    static inline QString s_deb;
    static inline QString s_log;
};

TEST_F(PackageTest, HoldsTheProgramItsConfigurationAndDesktopFiles)
{
    EXPECT_EQ(field(QStringLiteral("Package")), QStringLiteral("tarvik-player"));
    EXPECT_EQ(field(QStringLiteral("Version")), QStringLiteral(TARVIK_PACKAGE_VERSION));
    EXPECT_EQ(field(QStringLiteral("Architecture")), QStringLiteral("amd64"));

    EXPECT_TRUE(QFileInfo(installed(QStringLiteral("bin/tarvik-player"))).isExecutable());
    EXPECT_TRUE(QFileInfo::exists(installed(QStringLiteral("share/tarvik-player/tarvik.env"))));
    EXPECT_TRUE(QFileInfo::exists(installed(QStringLiteral("share/applications/") + kAppId + QStringLiteral(".desktop"))));
    EXPECT_TRUE(QFileInfo::exists(installed(QStringLiteral("share/metainfo/") + kAppId + QStringLiteral(".metainfo.xml"))));
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        const QString icon = installed(QStringLiteral("share/icons/hicolor/%1x%1/apps/").arg(size) + kAppId + QStringLiteral(".png"));
        EXPECT_EQ(QImage(icon).size(), QSize(size, size)) << qPrintable(icon);
    }
    EXPECT_TRUE(QFileInfo::exists(installed(QStringLiteral("share/icons/hicolor/scalable/apps/") + kAppId + QStringLiteral(".svg"))));

    // Nothing of the build beyond the program and the playlist inspector: no tests, benchmarks or
    // stand-in services.
    QStringList programs;
    QDirIterator it(root(), QDir::Files | QDir::Executable, QDirIterator::Subdirectories);
    while (it.hasNext())
        programs << QDir(root()).relativeFilePath(it.next());
    programs.sort();
    EXPECT_EQ(programs, (QStringList{QStringLiteral("usr/bin/tarvik-inspect"), QStringLiteral("usr/bin/tarvik-player")}));

    // The installed inspector reads a playlist.
    QTemporaryDir lists;
    QFile playlist(lists.filePath(QStringLiteral("one.m3u")));
    ASSERT_TRUE(playlist.open(QIODevice::WriteOnly));
    playlist.write("#EXTM3U\n#EXTINF:-1,Channel One\nhttp://h/live/1.ts\n");
    playlist.close();
    const Result inspected
        = run(installed(QStringLiteral("bin/tarvik-inspect")), {QStringLiteral("playlist"), playlist.fileName()});
    EXPECT_EQ(inspected.exitCode, 0) << qPrintable(inspected.output);
    EXPECT_TRUE(inspected.output.contains(QStringLiteral("\"name\":\"Channel One\"")) << qPrintable(inspected.output);
}

// What the program loads at run time must come in with the package.
TEST_F(PackageTest, DependsOnWhatTheProgramLoads)
{
    const QString depends = field(QStringLiteral("Depends"));
    for (const char *package : {"libqt6widgets6", "libqt6svg6", "libqt6network6", "libmpv2", "libqrencode4",
                                "fonts-roboto", "fonts-noto-core", "fonts-noto-cjk"})
        EXPECT_TRUE(depends.contains(QRegularExpression(QStringLiteral("(^|, )%1( |,|$)").arg(QLatin1String(package)))))
            << package << " missing from: " << qPrintable(depends);
}

TEST_F(PackageTest, DesktopEntryAndMetainfoValidate)
{
    if (!haveTool("desktop-file-validate") || !haveTool("appstreamcli"))
        FAIL() << "desktop-file-validate and appstreamcli are needed (scripts/install-deps.sh installs them)";
    const QString desktop = installed(QStringLiteral("share/applications/") + kAppId + QStringLiteral(".desktop"));
    const Result entry = run(QStringLiteral("desktop-file-validate"), {desktop});
    EXPECT_EQ(entry.exitCode, 0) << qPrintable(entry.output);
    EXPECT_TRUE(entry.output.trimmed().isEmpty()) << qPrintable(entry.output); // no warnings either

    const QString metainfo = installed(QStringLiteral("share/metainfo/") + kAppId + QStringLiteral(".metainfo.xml"));
    const Result meta = run(QStringLiteral("appstreamcli"), {QStringLiteral("validate"), QStringLiteral("--no-net"), metainfo});
    EXPECT_EQ(meta.exitCode, 0) << qPrintable(meta.output);

    // The entry starts the installed program, and the metainfo names the entry.
    QFile entryFile(desktop);
    ASSERT_TRUE(entryFile.open(QIODevice::ReadOnly));
    const QString entryText = QString::fromUtf8(entryFile.readAll());
    EXPECT_TRUE(entryText.contains(QStringLiteral("\nExec=tarvik-player\n")));
    EXPECT_TRUE(entryText.contains(QStringLiteral("\nIcon=") + kAppId + QLatin1Char('\n')));
    QFile metaFile(metainfo);
    ASSERT_TRUE(metaFile.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(metaFile.readAll())
                    .contains(QStringLiteral("<launchable type=\"desktop-id\">") + kAppId + QStringLiteral(".desktop<")));
}

// The unpacked program, started without --config or --data-dir, reads the configuration the
// package installed and keeps its store in the user's data folder.
TEST_F(PackageTest, UnpackedProgramReachesTheHomeScreen)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X server (make test runs the suite under xvfb-run)";
    const QString configPath = installed(QStringLiteral("share/tarvik-player/tarvik.env"));
    QFile packaged(configPath);
    ASSERT_TRUE(packaged.open(QIODevice::ReadOnly));
    const QString config = QString::fromUtf8(packaged.readAll());
    packaged.close();
    const QString alphabet = QRegularExpression(QStringLiteral("^SCRAMBLER_ALPHABET=(\\S+)$"), QRegularExpression::MultilineOption)
                                 .match(config)
                                 .captured(1);
    ASSERT_FALSE(alphabet.isEmpty());

    DemoServer server({QStringLiteral("--seed-playlists"), QStringLiteral("--alphabet"), alphabet});
    ASSERT_TRUE(server.isRunning()) << qPrintable(server.errorText());
    {
        QFile out(configPath);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_GT(out.write(pointAtStandIn(config, server).toUtf8()), 0);
    }

    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("en_US.UTF-8"));
    const QString shot = home.filePath(QStringLiteral("home.png"));
    QProcess player;
    player.setProcessEnvironment(env);
    player.setWorkingDirectory(home.path());
    player.start(installed(QStringLiteral("bin/tarvik-player")),
                 {QStringLiteral("--capture-home"), shot, QStringLiteral("--quit-after-capture")});
    ASSERT_TRUE(player.waitForStarted(30000));
    if (!player.waitForFinished(300000)) {
        player.kill();
        player.waitForFinished(5000);
        FAIL() << "the unpacked player did not reach the home screen";
    }
    ASSERT_EQ(player.exitCode(), 0) << qPrintable(QString::fromLocal8Bit(player.readAllStandardError()));

    QFile report(shot + QStringLiteral(".json"));
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    const QJsonObject page = QJsonDocument::fromJson(report.readAll()).object();
    EXPECT_EQ(page[QStringLiteral("page")].toString(), QStringLiteral("home"));
    EXPECT_FALSE(page[QStringLiteral("playlist")].toString().isEmpty());
    EXPECT_FALSE(QImage(shot).isNull());

    // It talked to the stand-in named in the installed file, and stored under the data folder.
    EXPECT_FALSE(server.requests().filter(QStringLiteral("/api/auth")).isEmpty());
    const QString store = home.filePath(QStringLiteral("data/Tarvik/TarvikPlayer/localData"));
    EXPECT_FALSE(QDir(store).entryList({QStringLiteral("*.hive")}, QDir::Files).isEmpty()) << qPrintable(store);
}

} // namespace
