/*
 * Drives the settings and playlist pages end to end: services talk to a demo server while key
 * presses and clicks go to a real window. StandInApp sets this up, and the tests push a page on
 * its navigator, act on it, then poll bloc state, navigation depth or a page counter, because
 * results arrive asynchronously. Services, paths and page creators are process-wide, so one
 * StandInApp lives at a time and its destructor withdraws what it registered. The language test
 * also closes the store it wrote and starts the player program on it, to see that the choice
 * survives a restart.
 */
#include "demo_server.h"
#include "device_test_env.h"

#include "l10n/app_localizations.h"
#include "store/box.h"
#include "shared/widgets/app_dialogs.h"
#include "shared/widgets/navigator.h"
#include "shared/widgets/icon_btn.h"
#include "shared/widgets/normal_btn.h"
#include "shared/widgets/text_btn.h"
#include "shared/widgets/normal_input_widget.h"
#include "shared/widgets/text_btn.h"
#include "views/app/app_ui_delegate.h"
#include "views/page_factory.h"
#include "views/playlist/edit_playlist_screen.h"
#include "views/playlist/playlist_screen.h"
#include "views/setting/setting_language_widget.h"
#include "views/setting/setting_screen.h"

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QJsonDocument>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The program's services against the stand-in, with the real user interface in a window.
struct StandInApp {
    // With a dataDir the core store is opened there before any page or delegate exists; with the
    // default empty string the path is left as it stands.
    explicit StandInApp(const QStringList &serverArguments, const QString &dataDir = QString())
        : server(serverArguments)
    {
        if (!dataDir.isEmpty()) {
            AppValues::localDataPath = dataDir;
            testsupport::await(locator<StorageRepository>().initCoreStorage());
        }
        // The member initialisers have run by now, so the server can give its address. It has to
        // be set before a test makes its first request.
        AppValues::apiUrl = server.apiUrl();
        window = std::make_unique<QWidget>();
        window->resize(1280, 720);
        nav = new Navigator(window.get());
        nav->resize(window->size());
        Navigator::setMain(nav);
        // The empty page at the bottom makes the depth 1, which the tests use as the mark for
        // "everything pushed is gone again".
        nav->replaceAll(new Page());
        ui = std::make_unique<AppUiDelegate>(window.get());
        locator<UtilRepository>().setUiDelegate(ui.get());
        // Going home or to the splash is the application's business: here they only count.
        PageFactory::setCreator(PageKind::Home, [this](const PageRoute &) {
            ++homes;
            return new Page();
        });
        PageFactory::setCreator(PageKind::Splash, [this](const PageRoute &) {
            ++splashes;
            return new Page();
        });
        QCursor::setPos(0, 0); // a pointer resting over a tile would take the focus as the page opens
        window->show();
        // Qt gives keyboard focus only within the active window, and without a window manager
        // nothing else may activate this one.
        QApplication::setActiveWindow(window.get());
    }
    ~StandInApp()
    {
        // The delegate is withdrawn while it is still alive. The window then goes before the
        // navigator registration, and the creators are reset last because their lambdas hold this
        // object's pointer.
        locator<UtilRepository>().setUiDelegate(nullptr);
        window.reset();
        Navigator::setMain(nullptr);
        PageFactory::resetCreators();
    }
    // Needs a focused widget, as there is no fallback here; press() turns to the top page when
    // nothing has the focus.
    void type(const QString &text) { QTest::keyClicks(window->focusWidget(), text); }
    void press(Qt::Key key) { QTest::keyClick(window->focusWidget() ? window->focusWidget() : nav->top(), key); }

    // Members are built in this order and destroyed in reverse, so the environment is there before
    // the server starts and outlasts it.
    DeviceTestEnv env;
    DemoServer server;
    std::unique_ptr<QWidget> window;
    Navigator *nav = nullptr;
    std::unique_ptr<AppUiDelegate> ui;
    int homes = 0;
    int splashes = 0;
};

// Returns null both while the list has not been loaded and when no title matches, so it can be
// polled. With duplicate titles the first entry wins.
PlayListModelPtr listed(const QString &title)
{
    const auto &lists = locator<PlayListBloc>().state().playlists;
    if (!lists)
        return nullptr;
    for (const auto &p : *lists) {
        if (p->title == title)
            return p;
    }
    return nullptr;
}

} // namespace

TEST(SettingsEndToEnd, AddedXtreamAccountWithAwkwardPasswordConnectsAndLoads)
{
    // Both values hold characters with a meaning in URLs. Put unescaped into a query, p#ss&1 would
    // end at the # and arrive as "p", and me&you would arrive as "me".
    const QString user = QStringLiteral("me&you");
    const QString password = QStringLiteral("p#ss&1");
    StandInApp app({QStringLiteral("--seed-playlists"), QStringLiteral("--xtream-user"), user,
                    QStringLiteral("--xtream-password"), password, QStringLiteral("--channels"), QStringLiteral("50")});
    ASSERT_TRUE(app.server.isRunning()) << qPrintable(app.server.errorText());
    testsupport::await(locator<PlaylistRepository>().load());
    ASSERT_TRUE(waitUntil([] { return locator<PlayListBloc>().state().playlists.has_value(); }));

    auto *form = new EditPlaylistScreen();
    app.nav->push(form);
    // The page sets its first focus by itself. Waiting for it keeps a late focus change from
    // sending the typed text to another field.
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.window->focusWidget() == form->nameInput()->field(); }, 10000));
    QTest::mouseClick(form->xtreamTab(), Qt::LeftButton);
    form->nameInput()->field()->setFocus();
    app.type(QStringLiteral("My Xtream"));
    // Typing goes to whichever field has the focus, and Return moves it on: name, host, user,
    // password. The order must follow the form, and the fourth Return submits it.
    app.press(Qt::Key_Return);
    app.type(app.server.xtreamHost());
    app.press(Qt::Key_Return);
    app.type(user);
    app.press(Qt::Key_Return);
    app.type(password);
    app.press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([] { return listed(QStringLiteral("My Xtream")) != nullptr; }));

    // The device service now lists it: a fresh device request brings it back.
    locator<PlayListBloc>().updatePlayLists({});
    testsupport::await(locator<PlaylistRepository>().load());
    ASSERT_TRUE(waitUntil([] { return listed(QStringLiteral("My Xtream")) != nullptr; }));
    // Fetched after the reload because the tile search below compares pointers, and an entry from
    // before the reload could be a different object with the same title.
    const PlayListModelPtr mine = listed(QStringLiteral("My Xtream"));
    ASSERT_NE(mine, nullptr);

    // Connect from the playlists page.
    while (app.nav->depth() > 1)
        app.nav->pop();
    auto *screen = new PlaylistScreen();
    app.nav->push(screen);
    int index = -1;
    for (int i = 0; i < screen->tileCount(); ++i) {
        if (screen->item(i)->playlist() == mine)
            index = i;
    }
    ASSERT_GE(index, 0);
    screen->focusTile(index);
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.window->focusWidget() == screen->item(index); }, 10000));
    app.press(Qt::Key_Return);
    auto *dialog = qobject_cast<AlertDialog *>(app.nav->top());
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<NormalBtn *>(app.window->focusWidget()) != nullptr; }, 10000));
    app.press(Qt::Key_Return); // Connect has the focus
    // The depth went from 1 to 2 with the playlist page and to 3 with the dialog, so 1 means that
    // both have gone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.nav->depth() == 1; }, 30000));
    EXPECT_EQ(locator<PlayListBloc>().state().selectedPlaylistId, mine->id);
    EXPECT_EQ(AppValues::xtreamUsername, user);
    EXPECT_EQ(AppValues::xtreamPassword, password);
    // Channels arrive separately from the selection. The status alone would also accept an empty
    // result, hence the second condition.
    ASSERT_TRUE(waitUntil([] {
        const ContentState &s = locator<ContentBloc>().state();
        return s.status == ContentProcessStatus::LOADED && !s.channels.isEmpty();
    }, 60000));
}

TEST(SettingsEndToEnd, DeletingTheLastPlaylistReturnsToTheSplash)
{
    // Without --seed-playlists the entry added below is the only one, so deleting it leaves the
    // list empty.
    StandInApp app({});
    ASSERT_TRUE(app.server.isRunning()) << qPrintable(app.server.errorText());
    testsupport::await(locator<PlaylistRepository>().load());
    ASSERT_TRUE(testsupport::await(
        locator<PlaylistRepository>().editPlaylist(QString(), QStringLiteral("Only"), app.server.m3uUrl(), QStringLiteral("general"))));
    ASSERT_TRUE(waitUntil([] { return listed(QStringLiteral("Only")) != nullptr; }));
    auto *screen = new PlaylistScreen();
    app.nav->push(screen);
    // This call only raises the question; the deletion goes ahead once answerYes() is called.
    screen->deletePlaylist(listed(QStringLiteral("Only")));
    auto *question = qobject_cast<YesNoDialog *>(app.nav->top());
    ASSERT_NE(question, nullptr);
    question->answerYes();
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.splashes == 1; }, 30000));
    EXPECT_TRUE(locator<PlayListBloc>().state().playlists->isEmpty());
}

namespace {

// Gives the server the same alphabet as the program's configuration. The multiline option lets ^
// and $ match at each line, and a missing file, a missing entry or an empty value all give an
// empty string.
QString alphabetFromTemplate()
{
    QFile templ(testsupport::sourcePath(QStringLiteral("config/dev.env.in")));
    if (!templ.open(QIODevice::ReadOnly))
        return QString();
    const auto match = QRegularExpression(QStringLiteral("^SCRAMBLER_ALPHABET=(\\S+)$"), QRegularExpression::MultilineOption)
                           .match(QString::fromUtf8(templ.readAll()));
    return match.captured(1);
}

} // namespace

TEST(SettingsEndToEnd, ChosenLanguageShowsOnTheHomeScreenAfterARestart)
{
    // Declared outside the inner block so that the store outlives the StandInApp that writes it.
    // The block uses data/localData while the player gets data, so the test relies on the program
    // adding localData itself.
    QTemporaryDir dir;
    const QString alphabet = alphabetFromTemplate();
    ASSERT_FALSE(alphabet.isEmpty());
    {
        // The settings menu, in this process, on the store the program will use.
        StandInApp app({QStringLiteral("--seed-playlists"), QStringLiteral("--alphabet"), alphabet},
                       dir.filePath(QStringLiteral("data/localData")));
        ASSERT_TRUE(app.server.isRunning()) << qPrintable(app.server.errorText());
        auto *menu = new SettingScreen();
        app.nav->push(menu);
        ASSERT_TRUE(QTest::qWaitFor([&] { return app.window->focusWidget() == menu->tile(0); }, 10000));
        app.press(Qt::Key_Down); // Change Language
        ASSERT_TRUE(QTest::qWaitFor([&] { return app.window->focusWidget() == menu->tile(1); }, 10000));
        app.press(Qt::Key_Return);
        auto *languages = qobject_cast<AlertDialog *>(app.nav->top())->findChild<SettingLanguageWidget *>();
        ASSERT_NE(languages, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return app.window->focusWidget() == languages->row(0); }, 10000));
        // Thirteen steps from row 0 end on row 13, which has to be German. Checking each step
        // catches a skipped row or a lost key press; a change in the order of languages needs a
        // new count.
        for (int i = 0; i < 13; ++i) { // Deutsch
            const int before = languages->currentRow();
            app.press(Qt::Key_Down);
            ASSERT_EQ(languages->currentRow(), before + 1);
        }
        app.press(Qt::Key_Return);
        QTest::mouseClick(languages->okButton(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return app.nav->top() == menu; }, 10000));
        // A closed dialog does not prove that the value has been stored, and the program started
        // below depends on the stored one.
        ASSERT_TRUE(waitUntil([&] { return app.env.core("language-code") == QLatin1String("de"); }));
        // The language is process-wide and would otherwise carry over into later tests.
        setAppLanguage(QStringLiteral("en"));
    }
    // Open boxes stay registered in the process until closed; the program needs the store to itself.
    const Box::OpenResult core = Box::openSync(QStringLiteral("hive-tarvik-box"), dir.filePath(QStringLiteral("data/localData")));
    ASSERT_TRUE(core.box) << qPrintable(core.error);
    core.box->close();

    // The program itself, started on that store.
    DemoServer server({QStringLiteral("--seed-playlists"), QStringLiteral("--alphabet"), alphabet});
    ASSERT_TRUE(server.isRunning());
    QFile templ(testsupport::sourcePath(QStringLiteral("config/dev.env.in")));
    ASSERT_TRUE(templ.open(QIODevice::ReadOnly));
    const QString config = QString::fromUtf8(templ.readAll()).replace(QStringLiteral("@BASE_URL@"), server.baseUrl());
    const QString configPath = dir.filePath(QStringLiteral("dev.env"));
    QFile out(configPath);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(config.toUtf8()) > 0);
    // Closing flushes the buffered text to disk before the player reads it.
    out.close();
    const QString shot = dir.filePath(QStringLiteral("home.png"));
    QProcess player;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The system language is English on purpose: German on the home screen can then come only from
    // the store.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("en_US.UTF-8"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
    player.setProcessEnvironment(env);
    player.start(QStringLiteral(TARVIK_BINARY_DIR "/tarvik-player"),
                 {QStringLiteral("--config"), configPath, QStringLiteral("--data-dir"), dir.filePath(QStringLiteral("data")),
                  QStringLiteral("--capture-home"), shot, QStringLiteral("--quit-after-capture")});
    ASSERT_TRUE(player.waitForStarted(30000));
    ASSERT_TRUE(player.waitForFinished(240000)) << "the player did not finish";
    ASSERT_EQ(player.exitCode(), 0) << player.readAllStandardError().constData();
    // The report lies beside the picture with .json added to the full name: home.png gives
    // home.png.json.
    QFile report(shot + QStringLiteral(".json"));
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    const QJsonObject home = QJsonDocument::fromJson(report.readAll()).object();
    EXPECT_EQ(home.value(QLatin1String("language")).toString(), QStringLiteral("de"));
    // The expected label comes from the translation table, so rewording a translation does not
    // break the test.
    const AppLocalizations *german = lookupAppLocalizations(QStringLiteral("de")).table;
    ASSERT_NE(german, nullptr);
    EXPECT_EQ(home.value(QLatin1String("tiles")).toArray().at(0).toObject().value(QLatin1String("label")).toString(),
              german->text(u"live_tv"));
}
