/*
 * Runs the built player as a separate process and judges it from outside, by exit code, error
 * output, screenshot and JSON report. For a good start, runPlayer writes a configuration, starts
 * the program and packs what it left behind into a Run, which checkHomeScreen compares with the
 * expected language, labels and brightness. The remaining tests make the start fail, through a
 * missing configuration or an unusable display, and check the message. Each start gets a fresh
 * data directory, so no stored setting passes from one to the next.
 */
#include "demo_server.h"
#include "l10n/app_localizations.h"
#include "test_support.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Holds the results in memory, because the directory with the picture and the report is deleted
// when runPlayer returns.
struct Run {
    // Stays -1 when the setup fails or the player does not finish, so the first assertion in
    // checkHomeScreen stops there.
    int exitCode = -1;
    QImage shot;
    QJsonObject report;
    QString errors;
};

// Averages the gray values, 0 to 255, over the part of rect inside the image: two pixels of 0 and
// 100 give 50. Clipping keeps pixel() in range, and an empty overlap gives 0 instead of a division
// by zero.
double meanLuminance(const QImage &image, const QRect &rect)
{
    const QRect r = rect.intersected(image.rect());
    if (r.isEmpty())
        return 0;
    double sum = 0;
    // QRect's bottom() and right() are the last row and column inside the rectangle, hence <= in
    // both loops.
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x)
            sum += qGray(image.pixel(x, y));
    }
    return sum / (double(r.width()) * r.height());
}

// A missing key reads as 0, so an incomplete tile gives an empty rectangle rather than an error.
QRect rectOf(const QJsonObject &tile)
{
    return QRect(tile[QStringLiteral("x")].toInt(), tile[QStringLiteral("y")].toInt(),
                 tile[QStringLiteral("width")].toInt(), tile[QStringLiteral("height")].toInt());
}

// Starts the real program against the stand-in services in the given system language and waits
// until it has pictured its home screen and ended.
Run runPlayer(const DemoServer &server, const QString &alphabet, const QString &systemLocale)
{
    Run run;
    QTemporaryDir dir;
    QFile templ(testsupport::sourcePath(QStringLiteral("config/dev.env.in")));
    if (!templ.open(QIODevice::ReadOnly))
        return run;
    QString config = QString::fromUtf8(templ.readAll()).replace(QStringLiteral("@BASE_URL@"), server.baseUrl());
    // The player must use the alphabet the server was started with, so the whole line is replaced
    // whatever the template holds.
    config.replace(QRegularExpression(QStringLiteral("^SCRAMBLER_ALPHABET=.*$"), QRegularExpression::MultilineOption),
                   QStringLiteral("SCRAMBLER_ALPHABET=") + alphabet);
    const QString configPath = dir.filePath(QStringLiteral("dev.env"));
    QFile out(configPath);
    if (!out.open(QIODevice::WriteOnly) || out.write(config.toUtf8()) <= 0)
        return run;
    // Flushes the text to disk before the player opens the file.
    out.close();

    const QString shotPath = dir.filePath(QStringLiteral("home.png"));
    QProcess player;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Several variables can name the language and some outrank others, so one inherited from the
    // caller could defeat the chosen locale unless all four are set.
    for (const char *name : {"LC_ALL", "LANG", "LANGUAGE", "LC_MESSAGES"})
        env.insert(QString::fromLatin1(name), systemLocale);
    env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
    player.setProcessEnvironment(env);
    player.start(QStringLiteral(TARVIK_BINARY_DIR "/tarvik-player"),
                 {QStringLiteral("--config"), configPath, QStringLiteral("--data-dir"), dir.filePath(QStringLiteral("data")),
                  QStringLiteral("--capture-home"), shotPath, QStringLiteral("--quit-after-capture")});
    if (!player.waitForStarted(30000) || !player.waitForFinished(240000)) {
        // Waiting after the kill lets the process really end before its QProcess and the temporary
        // directory are destroyed.
        player.kill();
        player.waitForFinished(5000);
        run.errors = QStringLiteral("the player did not finish");
        return run;
    }
    run.exitCode = player.exitCode();
    run.errors = QString::fromLocal8Bit(player.readAllStandardError());
    // Missing output is not reported here: the image is then null and the report stays empty, and
    // checkHomeScreen fails on either.
    run.shot = QImage(shotPath);
    QFile report(shotPath + QStringLiteral(".json"));
    if (report.open(QIODevice::ReadOnly))
        run.report = QJsonDocument::fromJson(report.readAll()).object();
    return run;
}

// Empty when the template cannot be read or has no such line with a value, which the caller
// asserts against. \S+ also refuses a value with blanks in it.
QString alphabetFromTemplate()
{
    QFile templ(testsupport::sourcePath(QStringLiteral("config/dev.env.in")));
    if (!templ.open(QIODevice::ReadOnly))
        return QString();
    const auto match = QRegularExpression(QStringLiteral("^SCRAMBLER_ALPHABET=(\\S+)$"), QRegularExpression::MultilineOption)
                           .match(QString::fromUtf8(templ.readAll()));
    return match.captured(1);
}

// Returns void because the ASSERT macros need it. A failed ASSERT leaves only this function, so
// the caller still goes on to the next language.
void checkHomeScreen(const Run &run, const QString &language)
{
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.errors);
    ASSERT_FALSE(run.shot.isNull());
    EXPECT_EQ(run.report[QStringLiteral("page")].toString(), QStringLiteral("home"));
    EXPECT_EQ(run.report[QStringLiteral("language")].toString(), language);
    EXPECT_FALSE(run.report[QStringLiteral("playlist")].toString().isEmpty()); // the active playlist shows

    // Not a black or empty window.
    EXPECT_GT(meanLuminance(run.shot, run.shot.rect()), 15.0);

    const QJsonArray tiles = run.report[QStringLiteral("tiles")].toArray();
    // The checks below pick tiles by position, up to index 12, so the count has to be right first.
    ASSERT_EQ(tiles.size(), 13);
    const AppLocalizations *table = lookupAppLocalizations(language).table;
    ASSERT_NE(table, nullptr);
    // In the order of tiles 0 to 5; moving a tile on the home screen means moving its key here.
    const char *keys[] = {"live_tv", "movies", "series", "catch_up", "favorites", "playlists"};
    for (int i = 0; i < 6; ++i) {
        const QJsonObject tile = tiles.at(i).toObject();
        EXPECT_EQ(tile[QStringLiteral("label")].toString(), table->text(QString::fromLatin1(keys[i])));
        EXPECT_TRUE(tile[QStringLiteral("visible")].toBool());
    }
    // These are checked for visibility only. Index 9 is left out, so its state does not affect the
    // result.
    for (int i : {6, 7, 8, 10, 11, 12})
        EXPECT_TRUE(tiles.at(i).toObject()[QStringLiteral("visible")].toBool()) << i;

    // The tiles are drawn: each lighter than the gap beside it, with its white icon in it.
    const QRect movies = rectOf(tiles.at(1).toObject());
    const QRect series = rectOf(tiles.at(2).toObject());
    // The strip between two neighbours, without 20 pixels at the top and bottom. If movies covers
    // columns 100 to 299 and series starts at 320, it begins at 300 and is 320 - 299 - 1 = 20
    // wide. The width check fails if series is not to the right.
    const QRect gap(movies.right() + 1, movies.top() + 20, series.left() - movies.right() - 1, movies.height() - 40);
    ASSERT_GT(gap.width(), 0);
    for (int i = 0; i < 6; ++i) {
        // Ten pixels are cut from each side to keep the tile's edge out of the measurement. All
        // six tiles are compared with the one gap measured above.
        const QRect r = rectOf(tiles.at(i).toObject()).adjusted(10, 10, -10, -10);
        EXPECT_GT(meanLuminance(run.shot, r), meanLuminance(run.shot, gap) + 8.0) << "tile " << i;
        // Each comparison adds 0 or 1, so this counts nearly white pixels. More than 150 are
        // needed, a little over a patch of 12 by 12.
        int white = 0;
        for (int y = r.top(); y <= r.bottom(); ++y) {
            for (int x = r.left(); x <= r.right(); ++x)
                white += qGray(run.shot.pixel(x, y)) > 235;
        }
        EXPECT_GT(white, 150) << "tile " << i;
    }
}

} // namespace

TEST(StartupEndToEnd, ReachesTheHomeScreenInEnglishAndInGerman)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X server (make test runs the suite under xvfb-run)";
    const QString alphabet = alphabetFromTemplate();
    ASSERT_FALSE(alphabet.isEmpty());
    // One server serves both runs; what differs between them is the system language.
    DemoServer server({QStringLiteral("--seed-playlists"), QStringLiteral("--alphabet"), alphabet});
    ASSERT_TRUE(server.isRunning()) << qPrintable(server.errorText());

    {
        // Names the language in failure messages, as both runs fail at the same places in
        // checkHomeScreen.
        SCOPED_TRACE("English");
        checkHomeScreen(runPlayer(server, alphabet, QStringLiteral("en_US.UTF-8")), QStringLiteral("en"));
    }
    {
        SCOPED_TRACE("German");
        checkHomeScreen(runPlayer(server, alphabet, QStringLiteral("de_DE.UTF-8")), QStringLiteral("de"));
    }
}

// A start that fails before the window says so in one plain line and, with a display, in a
// small message box; the program ends once the box is closed.
TEST(StartupEndToEnd, MissingConfigurationStopsWithALineAndAMessageBox)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X server (make test runs the suite under xvfb-run)";
    QTemporaryDir dir;
    QProcess player;
    // filePath() only builds a name, so missing.env does not exist.
    player.start(QStringLiteral(TARVIK_BINARY_DIR "/tarvik-player"),
                 {QStringLiteral("--config"), dir.filePath(QStringLiteral("missing.env")), QStringLiteral("--data-dir"),
                  dir.filePath(QStringLiteral("data"))});
    ASSERT_TRUE(player.waitForStarted(30000));

    // The box is the program's only window; Escape closes it as a person would.
    QProcess search;
    // With --sync the search waits until a window appears, so the time limit has to come from the
    // wait below. The anchors in the pattern accept only the exact title.
    search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                                            QStringLiteral("--name"), QStringLiteral("^Tarvik Player$")});
    const bool found = search.waitForFinished(120000) && search.exitCode() == 0;
    if (!found)
        search.kill();
    // The output has one window id per line and the first is taken: "12\n34\n" gives "12".
    const QString window = QString::fromLatin1(search.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0).trimmed();
    ASSERT_TRUE(found && !window.isEmpty()) << "no message box appeared";
    EXPECT_EQ(player.state(), QProcess::Running) << "the program waits for the box to be closed";
    // The key goes to the focused window, so focus is set first and --sync waits until it has
    // arrived.
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window,
                                                  QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(player.waitForFinished(60000));
    EXPECT_NE(player.exitCode(), 0);
    const QString errors = QString::fromLocal8Bit(player.readAllStandardError());
    EXPECT_TRUE(errors.startsWith(QStringLiteral("Tarvik Player cannot start: "))) << qPrintable(errors);
    // One line break together with the expected beginning means a single finished line; text
    // without a line break would count 0 and fail.
    EXPECT_EQ(errors.count(QLatin1Char('\n')), 1) << qPrintable(errors);
}

// Without a display there is nobody to show a box to: one plain line, never Qt's advice to
// reinstall, and no core dump.
TEST(StartupEndToEnd, StartWithoutADisplaySaysSoInOneLine)
{
    const struct {
        const char *name;
        const char *display; // nullptr: unset
    } cases[] = {{"no display set", nullptr}, {"display that does not answer", ":4711"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Removing all three keeps Qt from starting through Wayland or a platform plugin chosen by
        // the caller. DISPLAY is put back only for the second case.
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        if (c.display)
            env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(c.display));
        QProcess player;
        player.setProcessEnvironment(env);
        player.start(QStringLiteral(TARVIK_BINARY_DIR "/tarvik-player"),
                     {QStringLiteral("--data-dir"), dir.filePath(QStringLiteral("data"))});
        ASSERT_TRUE(player.waitForFinished(60000));
        // An abort would show as CrashExit, and the exit code below has a meaning only after a
        // normal exit.
        EXPECT_EQ(player.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(player.exitCode(), 2);
        const QString errors = QString::fromLocal8Bit(player.readAllStandardError());
        EXPECT_TRUE(errors.startsWith(QStringLiteral("Tarvik Player cannot start: no display"))) << qPrintable(errors);
        EXPECT_EQ(errors.count(QLatin1Char('\n')), 1) << qPrintable(errors);
        // Leaving off the first letter matches both "Reinstall" and "reinstall".
        EXPECT_FALSE(errors.contains(QStringLiteral("einstall"))) << qPrintable(errors);
    }
}
