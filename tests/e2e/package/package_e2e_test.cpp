/*
 * Builds the Debian package once with CPack, unpacks it into a temporary folder and checks the
 * result: control fields, file layout, linking flags, lint findings, manual page and desktop data.
 * Checks that need a tool start it through one helper that returns its exit code and output. The
 * suite setup leaves the package path and the log in static members shared by the cases, and an
 * empty path fails a case before its body runs. Two cases also start the unpacked player against a
 * demo server, after rewriting the installed configuration, and judge the screenshot, the JSON
 * report and the requests it left behind.
 */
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
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// QStringLiteral takes only a string literal, so the build must define this macro with its quotes.
// The id forms the names of the desktop entry, the metainfo file and the icons.
const QString kAppId = QStringLiteral(TARVIK_APP_ID);

// An exit code of -1 stands for a tool that did not start, ran past its deadline or crashed, so a
// comparison with 0 covers these too.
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
    // Standard error goes into the same text, so the failure messages of the cases show what the
    // tool complained about.
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!workDir.isEmpty())
        process.setWorkingDirectory(workDir);
    process.start(program, arguments);
    if (!process.waitForStarted(30000)) {
        result.output = program + QStringLiteral(" did not start");
        return result;
    }
    // The default deadline is 600000 ms, ten minutes. After a kill the short wait lets the process
    // end before its QProcess object is destroyed.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        result.output = program + QStringLiteral(" did not finish");
        return result;
    }
    // QProcess gives a meaningful exit code only after a normal exit; a crash is turned into -1
    // here.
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
    // The download and store addresses are joined to baseUrl() without a separator, so they rely
    // on it ending in a slash.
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
        // With the multiline option ^ and $ match at each line, not only at the ends of the text.
        // The anchor also keeps the keys apart: ^API_URL= does not match inside a TMDB_API_URL=
        // line.
        const QRegularExpression line(QStringLiteral("^%1=.*$").arg(QLatin1String(key)),
                                      QRegularExpression::MultilineOption);
        // A key that is present has its whole line replaced. A missing one is appended behind a
        // line break, so it starts its own line even when the text does not end with one.
        if (config.contains(line))
            config.replace(line, QLatin1String(key) + QLatin1Char('=') + value);
        else
            config += QLatin1Char('\n') + QLatin1String(key) + QLatin1Char('=') + value + QLatin1Char('\n');
    }
    return config;
}

// Everything static here belongs to the suite, not to a single case. s_deb is non-empty only when
// the package was built and unpacked, and SetUp relies on that.
class PackageTest : public ::testing::Test
{
protected:
    // One package for all cases: building it is the slow part.
    static void SetUpTestSuite()
    {
        // The folder must outlive the single cases, so it is held by a static pointer until the
        // suite is torn down.
        s_work = new QTemporaryDir;
        const Result made = run(QStringLiteral(TARVIK_CPACK),
                                {QStringLiteral("--config"), QStringLiteral(TARVIK_CPACK_CONFIG), QStringLiteral("-G"),
                                 QStringLiteral("DEB"), QStringLiteral("-B"), s_work->filePath(QStringLiteral("out"))});
        s_log = made.output;
        const QStringList debs = QDir(s_work->filePath(QStringLiteral("out")))
                                     .entryList({QStringLiteral("*.deb")}, QDir::Files);
        // Exactly one package is expected. After a failed build, or with none or several .deb
        // files, s_deb stays empty and SetUp reports the log.
        if (made.exitCode != 0 || debs.size() != 1)
            return;
        s_deb = s_work->filePath(QStringLiteral("out/") + debs.first());
        // The -x option only extracts the files: nothing is installed on the machine and no
        // maintainer script runs.
        const Result unpacked = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), s_deb, root()});
        s_log += unpacked.output;
        if (unpacked.exitCode != 0)
            s_deb.clear();
    }
    static void TearDownTestSuite()
    {
        // Deleting the QTemporaryDir also removes the package and the unpacked tree from the disk.
        delete s_work;
        s_work = nullptr;
    }
    // A fatal failure in SetUp makes GoogleTest skip the body, so the cases can use the unpacked
    // tree without checking for it.
    void SetUp() override { ASSERT_FALSE(s_deb.isEmpty()) << "no package: " << qPrintable(s_log); }

    static QString root() { return s_work->filePath(QStringLiteral("root")); }
    // Maps a path below /usr to the unpacked tree: "bin/tarvik-player" becomes
    // <work>/root/usr/bin/tarvik-player.
    static QString installed(const QString &relative) { return root() + QStringLiteral("/usr/") + relative; }
    static QString field(const QString &name)
    {
        // Trimming drops the final line break, which exact comparisons need; breaks inside a long
        // value such as Description stay.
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
    // arg() fills both places of %1, so 48 gives hicolor/48x48/apps. An image that is missing or
    // cannot be read has size 0x0, so the size check covers those cases too.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        const QString icon = installed(QStringLiteral("share/icons/hicolor/%1x%1/apps/").arg(size) + kAppId + QStringLiteral(".png"));
        EXPECT_EQ(QImage(icon).size(), QSize(size, size)) << qPrintable(icon);
    }
    EXPECT_TRUE(QFileInfo::exists(installed(QStringLiteral("share/icons/hicolor/scalable/apps/") + kAppId + QStringLiteral(".svg"))));

    // Nothing of the build beyond the program and the playlist inspector: no tests, benchmarks or
    // stand-in services.
    QStringList programs;
    // The filter goes by the executable permission, so a script or data file packaged with that
    // bit set would also show up in the list.
    QDirIterator it(root(), QDir::Files | QDir::Executable, QDirIterator::Subdirectories);
    while (it.hasNext())
        programs << QDir(root()).relativeFilePath(it.next());
    // The directory iterator promises no order, while the comparison below depends on it.
    programs.sort();
    EXPECT_EQ(programs, (QStringList{QStringLiteral("usr/bin/tarvik-inspect"), QStringLiteral("usr/bin/tarvik-player")}));

    // The installed inspector reads a playlist.
    QTemporaryDir lists;
    QFile playlist(lists.filePath(QStringLiteral("one.m3u")));
    ASSERT_TRUE(playlist.open(QIODevice::WriteOnly));
    playlist.write("#EXTM3U\n#EXTINF:-1,Channel One\nhttp://h/live/1.ts\n");
    // Closing writes the buffered text out before the inspector, a separate process, opens the
    // file.
    playlist.close();
    const Result inspected
        = run(installed(QStringLiteral("bin/tarvik-inspect")), {QStringLiteral("playlist"), playlist.fileName()});
    EXPECT_EQ(inspected.exitCode, 0) << qPrintable(inspected.output);
    // The check expects compact JSON, with no blank after the colon.
    EXPECT_TRUE(inspected.output.contains(QStringLiteral("\"name\":\"Channel One\""))) << qPrintable(inspected.output);
}

// Reduces a dependency field to bare names: "libc6 (>= 2.34), a | b" gives libc6, a and b. Each
// part is trimmed first, as the blank after a comma would otherwise make the first section empty.
QStringList packageNames(const QString &relations)
{
    QStringList names;
    for (const QString &alternatives : relations.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        for (const QString &relation : alternatives.split(QLatin1Char('|')))
            names << relation.trimmed().section(QLatin1Char(' '), 0, 0);
    }
    return names;
}

// What the program loads at run time must come in with the package, each package named once;
// the large fonts of other scripts are only recommended.
TEST_F(PackageTest, DependsOnWhatTheProgramLoads)
{
    const QStringList depends = packageNames(field(QStringLiteral("Depends")));
    for (const char *package : {"libqt6widgets6", "libqt6svg6", "libqt6network6", "libmpv2", "libqrencode4", "fonts-roboto"})
        EXPECT_TRUE(depends.contains(QLatin1String(package))) << package << " missing from: " << qPrintable(depends.join(u' '));
    // A set drops duplicates, so a smaller set than list means that some name occurs twice, for
    // example once plain and once with a version.
    EXPECT_EQ(QSet<QString>(depends.begin(), depends.end()).size(), depends.size()) << qPrintable(depends.join(u' '));
    const QStringList recommends = packageNames(field(QStringLiteral("Recommends")));
    for (const char *font : {"fonts-noto-core", "fonts-noto-cjk"}) {
        EXPECT_TRUE(recommends.contains(QLatin1String(font))) << font;
        EXPECT_FALSE(depends.contains(QLatin1String(font))) << font;
    }
}

TEST_F(PackageTest, DescriptionFitsEightyColumns)
{
    const QString description = field(QStringLiteral("Description"));
    // The field value is already trimmed, so a line break in it means that there really is a
    // second line.
    ASSERT_GT(description.count(QLatin1Char('\n')), 0) << "a summary and a longer text";
    // One column is added for the indent: a line of 79 characters passes with 80, one of 80 fails
    // with 81.
    for (const QString &line : description.split(QLatin1Char('\n')))
        EXPECT_LE(line.size() + 1, 80) << qPrintable(line); // dpkg indents each line by one blank
}

// The installed program is built with the usual hardening: a position-independent executable,
// relocations read-only and bound at start, a stack protector and fortified libc calls.
TEST_F(PackageTest, ProgramIsHardened)
{
#ifdef TARVIK_SANITIZED_BUILD
    GTEST_SKIP() << "the sanitizer build is not hardened";
#endif
    // A missing tool is a failure rather than a skip, so the check cannot silently drop out of a
    // run.
    if (!haveTool("readelf"))
        FAIL() << "readelf is needed (binutils)";
    const QString program = installed(QStringLiteral("bin/tarvik-player"));
    const QString header = run(QStringLiteral("readelf"), {QStringLiteral("-hW"), program}).output;
    // A position-independent executable has the ELF type DYN instead of EXEC. Shared libraries
    // have it as well, so the PIE flag is checked separately below.
    EXPECT_TRUE(header.contains(QRegularExpression(QStringLiteral("Type:\\s+DYN")))) << qPrintable(header);
    const QString dynamic = run(QStringLiteral("readelf"), {QStringLiteral("-dW"), program}).output;
    EXPECT_TRUE(dynamic.contains(QRegularExpression(QStringLiteral("\\(FLAGS\\).*BIND_NOW")))) << qPrintable(dynamic);
    EXPECT_TRUE(dynamic.contains(QRegularExpression(QStringLiteral("\\(FLAGS_1\\).*\\bNOW\\b.*\\bPIE\\b"))))
        << qPrintable(dynamic);
    const QString segments = run(QStringLiteral("readelf"), {QStringLiteral("-lW"), program}).output;
    // This segment is made read-only after relocation. Only together with binding at start,
    // checked above, does that cover the function addresses which lazy binding would have to write
    // later.
    EXPECT_TRUE(segments.contains(QStringLiteral("GNU_RELRO"))) << qPrintable(segments);
    // The dynamic symbols are read because the loader needs them, so they survive stripping.
    const QString symbols = run(QStringLiteral("readelf"), {QStringLiteral("--dyn-syms"), QStringLiteral("-W"), program}).output;
    EXPECT_TRUE(symbols.contains(QStringLiteral("__stack_chk_fail")));
    // The @ begins the symbol's version, so __memcpy_chk@GLIBC matches while
    // __stack_chk_fail@GLIBC does not. The stack protector alone can therefore not satisfy this
    // check.
    EXPECT_TRUE(symbols.contains(QRegularExpression(QStringLiteral("__\\w+_chk@")))) << "no fortified call";
}

// Debian's own checker finds no error in the package.
TEST_F(PackageTest, LintianFindsNoError)
{
    if (!haveTool("lintian"))
        FAIL() << "lintian is needed (scripts/install-deps.sh installs it)";
    // A display limit of 0 lifts lintian's cap on repeated tags, so the message below shows the
    // full list.
    const Result checked = run(QStringLiteral("lintian"), {QStringLiteral("--tag-display-limit"), QStringLiteral("0"), s_deb});
    QStringList errors;
    for (const QString &line : checked.output.split(QLatin1Char('\n'))) {
        // Only error lines count; warnings and hints do not fail the case.
        if (line.startsWith(QStringLiteral("E: ")))
            errors << line;
    }
    EXPECT_TRUE(errors.isEmpty()) << qPrintable(checked.output);
}

// The copyright file, the changelog and a manual page that names every option the program offers.
TEST_F(PackageTest, CarriesCopyrightAndAManualPageWithTheOptions)
{
    // QFileInfo reports size 0 for a file that does not exist, so this covers both a missing and
    // an empty file.
    EXPECT_TRUE(QFileInfo(installed(QStringLiteral("share/doc/tarvik-player/copyright"))).size() > 0);
    EXPECT_TRUE(QFileInfo(installed(QStringLiteral("share/doc/tarvik-player/changelog.gz"))).size() > 0);
    const Result page = run(QStringLiteral("gzip"), {QStringLiteral("-dc"), installed(QStringLiteral("share/man/man1/tarvik-player.1.gz"))});
    ASSERT_EQ(page.exitCode, 0) << qPrintable(page.output);
    EXPECT_TRUE(page.output.startsWith(QStringLiteral(".TH TARVIK-PLAYER 1")));
    // The skip comes after the checks on the files themselves, so those still run without a
    // display.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "the option list needs an X server (make test runs the suite under xvfb-run)";
    const Result help = run(installed(QStringLiteral("bin/tarvik-player")), {QStringLiteral("--help")});
    // The lookbehind rejects dashes that continue a word or a longer run of dashes. The capture
    // leaves out the leading dashes: "--quit-after-capture" gives "quit-after-capture".
    const auto options = QRegularExpression(QStringLiteral("(?<![\\w-])--([a-z][a-z-]+)")).globalMatch(help.output);
    int count = 0;
    // Iterating advances the match iterator, and options is const, so the loop works on a copy.
    for (auto it = options; it.hasNext();) {
        // The name is escaped on a copy, as replace() changes its string in place:
        // "quit-after-capture" is looked up as "\-\-quit\-after\-capture".
        const QString option = it.next().captured(1);
        ++count;
        // groff writes a minus in an option as "\-".
        EXPECT_TRUE(page.output.contains(QStringLiteral("\\-\\-") + QString(option).replace(QLatin1Char('-'), QStringLiteral("\\-"))))
            << "--" << qPrintable(option) << " is not in the manual page";
    }
    // Without a lower bound, an empty help text would pass, because the loop would have nothing to
    // compare. Matches are counted, so an option mentioned twice counts twice.
    EXPECT_GE(count, 6) << qPrintable(help.output);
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
    // With --no-net the validator does not contact the addresses in the metainfo, so the result
    // does not depend on a connection.
    const Result meta = run(QStringLiteral("appstreamcli"), {QStringLiteral("validate"), QStringLiteral("--no-net"), metainfo});
    EXPECT_EQ(meta.exitCode, 0) << qPrintable(meta.output);

    // The entry starts the installed program, and the metainfo names the entry.
    QFile entryFile(desktop);
    ASSERT_TRUE(entryFile.open(QIODevice::ReadOnly));
    const QString entryText = QString::fromUtf8(entryFile.readAll());
    // The line breaks on both sides demand the whole line, so an added argument after the program
    // name would fail here.
    EXPECT_TRUE(entryText.contains(QStringLiteral("\nExec=tarvik-player\n")));
    EXPECT_TRUE(entryText.contains(QStringLiteral("\nIcon=") + kAppId + QLatin1Char('\n')));
    QFile metaFile(metainfo);
    ASSERT_TRUE(metaFile.open(QIODevice::ReadOnly));
    // The closing < pins the end of the id, so nothing may follow ".desktop" inside the element.
    EXPECT_TRUE(QString::fromUtf8(metaFile.readAll())
                    .contains(QStringLiteral("<launchable type=\"desktop-id\">") + kAppId + QStringLiteral(".desktop<")));
}

// Starts the unpacked program, with the installed configuration pointed at a stand-in, until it
// has pictured its home screen. `extra` is added to its environment.
struct UnpackedRun {
    // This stays -1 on each early return, so the callers' check for 0 fails and prints the errors
    // text.
    int exitCode = -1;
    QString errors;
    // Empty when the player wrote no report or the text is not a JSON object; the page check then
    // fails.
    QJsonObject report;
    QImage shot;
    QStringList requests;
    bool storeInDataFolder = false;
};

// The order matters: read the configuration, start the server with its alphabet, rewrite the file,
// run the player, then collect the results while the server and the temporary home still exist.
UnpackedRun runUnpacked(const QString &installedConfig, const QString &program, const QProcessEnvironment &extra)
{
    UnpackedRun out;
    QFile packaged(installedConfig);
    if (!packaged.open(QIODevice::ReadOnly))
        return out;
    const QString config = QString::fromUtf8(packaged.readAll());
    packaged.close();
    // The rewriting leaves this key untouched, so the server is given the same alphabet that the
    // player will read. Without a matching line the capture is empty and the run stops below.
    const QString alphabet = QRegularExpression(QStringLiteral("^SCRAMBLER_ALPHABET=(\\S+)$"), QRegularExpression::MultilineOption)
                                 .match(config)
                                 .captured(1);
    DemoServer server({QStringLiteral("--seed-playlists"), QStringLiteral("--alphabet"), alphabet});
    if (alphabet.isEmpty() || !server.isRunning()) {
        out.errors = QStringLiteral("no stand-in: ") + server.errorText();
        return out;
    }
    {
        // The inner block closes the file, and so flushes it, before the player starts reading it.
        QFile rewritten(installedConfig);
        if (!rewritten.open(QIODevice::WriteOnly | QIODevice::Truncate) || rewritten.write(pointAtStandIn(config, server).toUtf8()) <= 0)
            return out;
    }

    QTemporaryDir home;
    // Starting from the system environment keeps what the player needs to run, such as DISPLAY.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    // The XDG folders are set one by one because inherited values would take precedence over those
    // derived from HOME.
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("en_US.UTF-8"));
    // Inserted last, so a caller's variable wins over one set above.
    env.insert(extra);
    const QString shot = home.filePath(QStringLiteral("home.png"));
    QProcess player;
    player.setProcessEnvironment(env);
    player.setWorkingDirectory(home.path());
    // The quit option lets the player end by itself; the wait below would otherwise last until its
    // limit of five minutes.
    player.start(program, {QStringLiteral("--capture-home"), shot, QStringLiteral("--quit-after-capture")});
    if (!player.waitForStarted(30000) || !player.waitForFinished(300000)) {
        player.kill();
        player.waitForFinished(5000);
        out.errors = QStringLiteral("the unpacked player did not reach the home screen");
        return out;
    }
    out.exitCode = player.exitCode();
    out.errors = QString::fromLocal8Bit(player.readAllStandardError());
    // The report lies beside the picture under the full name plus a suffix: home.png gives
    // home.png.json.
    QFile report(shot + QStringLiteral(".json"));
    if (report.open(QIODevice::ReadOnly))
        out.report = QJsonDocument::fromJson(report.readAll()).object();
    out.shot = QImage(shot);
    out.requests = server.requests();
    // The path begins at the XDG_DATA_HOME set above. One *.hive file directly in the folder is
    // enough.
    out.storeInDataFolder = !QDir(home.filePath(QStringLiteral("data/Tarvik/TarvikPlayer/localData")))
                                 .entryList({QStringLiteral("*.hive")}, QDir::Files)
                                 .isEmpty();
    // Put the packaged file back for the next case.
    QFile restore(installedConfig);
    // config still holds the packaged text, since pointAtStandIn() received its own copy.
    if (restore.open(QIODevice::WriteOnly | QIODevice::Truncate))
        restore.write(config.toUtf8());
    return out;
}

// The unpacked program, started without --config or --data-dir, reads the configuration the
// package installed and keeps its store in the user's data folder.
TEST_F(PackageTest, UnpackedProgramReachesTheHomeScreen)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X server (make test runs the suite under xvfb-run)";
    // The local name hides the helper run() for the rest of this body.
    const UnpackedRun run = runUnpacked(installed(QStringLiteral("share/tarvik-player/tarvik.env")),
                                        installed(QStringLiteral("bin/tarvik-player")), QProcessEnvironment());
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.errors);
    EXPECT_EQ(run.report[QStringLiteral("page")].toString(), QStringLiteral("home"));
    EXPECT_FALSE(run.report[QStringLiteral("playlist")].toString().isEmpty());
    EXPECT_FALSE(run.shot.isNull());

    // It talked to the stand-in named in the installed file, and stored under the data folder.
    EXPECT_FALSE(run.requests.filter(QStringLiteral("/api/auth")).isEmpty());
    EXPECT_TRUE(run.storeInDataFolder);
}

// The Noto fonts are only recommended: with nothing but the interface font installed the program
// still starts and reaches its home screen.
TEST_F(PackageTest, StartsWithoutTheRecommendedFonts)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X server (make test runs the suite under xvfb-run)";
    // Holds both the font configuration and its cache, so it has to live until the player has
    // ended.
    QTemporaryDir fonts;
    const QString conf = fonts.filePath(QStringLiteral("fonts.conf"));
    {
        QFile out(conf);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // The file names a single font folder and includes no other configuration, so fontconfig
        // does not look into the system's remaining folders. A cache of its own keeps the results
        // apart from the user's.
        out.write(QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
                                 "  <dir>/usr/share/fonts/truetype/roboto</dir>\n  <cachedir>%1</cachedir>\n</fontconfig>\n")
                      .arg(fonts.filePath(QStringLiteral("cache")))
                      .toUtf8());
    }
    QProcessEnvironment onlyRoboto;
    onlyRoboto.insert(QStringLiteral("FONTCONFIG_FILE"), conf);
    // Checks the restriction itself first: if Noto were still visible, a successful start would
    // prove nothing. Without fc-list this check is left out and the start is still tested.
    if (haveTool("fc-list")) {
        QProcess list;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(onlyRoboto);
        list.setProcessEnvironment(env);
        // The pattern ":" matches any font, and "family" limits the output to family names.
        list.start(QStringLiteral("fc-list"), {QStringLiteral(":"), QStringLiteral("family")});
        ASSERT_TRUE(list.waitForFinished(60000));
        const QString families = QString::fromUtf8(list.readAllStandardOutput());
        // Roboto must be found, which shows that the configuration was read and its folder holds
        // the interface font. An empty list would otherwise pass the Noto check.
        ASSERT_TRUE(families.contains(QStringLiteral("Roboto"))) << qPrintable(families);
        ASSERT_FALSE(families.contains(QStringLiteral("Noto"))) << "the restricted font set still holds Noto";
    }
    const UnpackedRun run = runUnpacked(installed(QStringLiteral("share/tarvik-player/tarvik.env")),
                                        installed(QStringLiteral("bin/tarvik-player")), onlyRoboto);
    // Fatal, because the report and the picture say nothing useful when the player did not end
    // normally.
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.errors);
    EXPECT_EQ(run.report[QStringLiteral("page")].toString(), QStringLiteral("home"));
    EXPECT_FALSE(run.shot.isNull());
}

} // namespace
