/*
 * Drives a real HomeScreen on a Navigator in a shown window, through keys, mouse events and direct
 * activate() calls. The results are read back from the screen's current tile, the keyboard focus,
 * the top page and the depth of the page stack, where depth 1 means that only the bottom page is
 * left. The versions, registered services, page creators and exit handler are shared by the whole
 * process, so the fixture sets a known start before each test and clears the replaceable ones
 * afterwards. Changes that arrive through the event loop are waited for; the others are checked at
 * once.
 */
#include "views/home_screen/home_screen.h"

#include "blocs/playlist/play_list_bloc.h"
#include "blocs/user/user_bloc.h"
#include "shared/config/app_values.h"
#include "shared/config/service_registry.h"
#include "shared/widgets/app_dialogs.h"
#include "shared/widgets/navigator.h"
#include "shared/widgets/normal_btn.h"
#include "test_support.h"
#include "shared/widgets/text_btn.h"
#include "views/home_screen/noti_list_widget.h"
#include "views/page_factory.h"
#include "views/playlist/playlist_screen.h"
#include "views/setting/setting_screen.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QListView>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <ctime>

namespace {

// A main window with the navigation stack and the home screen at its bottom.
class HomeScreenTest : public ::testing::Test
{
protected:
    // Each test starts with no tile focused and with equal versions, so there is no update offer
    // and the bell is hidden. The values are set before the home screen is built, so that it never
    // sees those of an earlier test.
    void SetUp() override
    {
        ServiceRegistry::instance().reset();
        AppValues::appVersion = QStringLiteral("1.0.0");
        AppValues::latestAppVersion = QStringLiteral("1.0.0");
        m_window = std::make_unique<QWidget>();
        m_window->resize(1280, 720);
        m_nav = new Navigator(m_window.get());
        m_nav->resize(m_window->size());
        Navigator::setMain(m_nav);
        m_home = new HomeScreen();
        m_nav->push(m_home);
        // Keep the pointer off the tiles: hovering focuses them.
        QCursor::setPos(0, 0);
        // Moves the window away from the screen corner where the pointer was just parked, so that
        // no tile lies under it.
        m_window->move(200, 200);
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        // QApplication::focusWidget() reports a widget only for the active window; without this,
        // press() and the focus checks would find none.
        QApplication::setActiveWindow(m_window.get());
        testsupport::spin(10);
    }

    // The exit handler and several page creators capture local variables of a test by reference,
    // so they must not outlive it. The window is destroyed before the registry is reset, so a
    // screen that listens to registered state holders goes first.
    void TearDown() override
    {
        PageFactory::resetCreators();
        HomeScreen::setExitHandler({});
        m_window.reset();
        Navigator::setMain(nullptr);
        ServiceRegistry::instance().reset();
    }

    // The focus change must update current() at once, without the event loop. A failed ASSERT here
    // leaves only this helper, and the calling test goes on.
    void focusTile(int index)
    {
        m_home->tile(index)->setFocus(Qt::OtherFocusReason);
        ASSERT_EQ(m_home->current(), index);
    }

    // Sends the key to the widget that has the focus, as a keyboard would, so an open dialog or
    // drawer receives it first. At the start of a test nothing is focused and the key goes to the
    // home screen itself.
    void press(Qt::Key key)
    {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : m_home;
        QTest::keyClick(target, key);
    }

    // The only object the fixture deletes itself; the navigator is built with this window as its
    // parent, and the home screen is pushed onto the navigator.
    std::unique_ptr<QWidget> m_window;
    Navigator *m_nav = nullptr;
    HomeScreen *m_home = nullptr;
};

} // namespace

// The current tile changes as soon as the key is pressed, while the keyboard focus follows later.
// The last check makes sure that this late focus does not move the selection on.
TEST_F(HomeScreenTest, FirstArrowFocusesLiveTvAfterAPause)
{
    EXPECT_EQ(m_home->current(), -1);
    press(Qt::Key_Down);
    EXPECT_EQ(m_home->current(), HomeScreen::LiveTv);
    // The tile itself takes the keyboard focus a moment later; the key did nothing more.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == m_home->tile(HomeScreen::LiveTv); }));
    EXPECT_EQ(m_home->current(), HomeScreen::LiveTv);
}

// Every row starts from its own freshly focused tile, so the rows do not depend on each other. A
// row with the same tile on both sides marks the end of a chain: Right from Exit has nowhere to
// go.
TEST_F(HomeScreenTest, ArrowsAndTabFollowTheChains)
{
    const struct {
        int from;
        Qt::Key key;
        int to;
        const char *what;
    } cases[] = {
        {HomeScreen::Series, Qt::Key_Down, HomeScreen::Playlists, "Down from Series"},
        {HomeScreen::Series, Qt::Key_Up, HomeScreen::Search, "Up from Series"},
        {HomeScreen::Playlists, Qt::Key_Up, HomeScreen::Series, "Up from Playlists"},
        {HomeScreen::Exit, Qt::Key_Up, HomeScreen::Playlists, "Up from Exit"},
        {HomeScreen::CatchUp, Qt::Key_Right, HomeScreen::Movies, "Right from Catch Up"},
        {HomeScreen::Movies, Qt::Key_Left, HomeScreen::LiveTv, "Left from Movies"},
        {HomeScreen::Favorites, Qt::Key_Down, HomeScreen::Favorites, "Down from Favorites stays"},
        {HomeScreen::LiveTv, Qt::Key_Down, HomeScreen::CatchUp, "Down from Live TV"},
        {HomeScreen::CatchUp, Qt::Key_Down, HomeScreen::Favorites, "Down from Catch Up"},
        {HomeScreen::Movies, Qt::Key_Down, HomeScreen::Favorites, "Down from Movies"},
        {HomeScreen::LocalFile, Qt::Key_Right, HomeScreen::Reload, "Right from local file"},
        {HomeScreen::Playlists, Qt::Key_Right, HomeScreen::LocalFile, "Right from Playlists"},
        {HomeScreen::Search, Qt::Key_Right, HomeScreen::Account, "Right from Search"},
        {HomeScreen::Exit, Qt::Key_Right, HomeScreen::Exit, "Right from Exit stays"},
        {HomeScreen::LiveTv, Qt::Key_Tab, HomeScreen::Movies, "Tab from Live TV"},
        {HomeScreen::Exit, Qt::Key_Tab, HomeScreen::Exit, "Tab from Exit does nothing"},
        // Without notifications the bell is absent and cannot take the focus.
        {HomeScreen::Settings, Qt::Key_Right, HomeScreen::Settings, "Right from Settings, no bell"},
        {HomeScreen::Settings, Qt::Key_Tab, HomeScreen::LocalFile, "Tab from Settings skips the absent bell"},
    };
    for (const auto &c : cases) {
        focusTile(c.from);
        press(c.key);
        EXPECT_EQ(m_home->current(), c.to) << c.what;
        // The highlighted tile and the real keyboard focus must agree right after the key; only
        // the very first key, with nothing focused, may let the focus lag.
        EXPECT_EQ(QApplication::focusWidget(), m_home->tile(c.to)) << c.what;
    }
}

// Raising the latest version above the 1.0.0 set by the fixture creates the offer, and refresh()
// makes the bell visible. Right from Settings then reaches the bell, where without it the
// selection stays on Settings.
TEST_F(HomeScreenTest, BellJoinsTheChainsWhenThereIsAnUpdate)
{
    AppValues::latestAppVersion = QStringLiteral("2.0.0");
    m_home->refresh();
    ASSERT_TRUE(m_home->tile(HomeScreen::Notifications)->isVisible());
    focusTile(HomeScreen::Settings);
    press(Qt::Key_Right);
    EXPECT_EQ(m_home->current(), HomeScreen::Notifications);
    press(Qt::Key_Down);
    EXPECT_EQ(m_home->current(), HomeScreen::Series);
}

TEST_F(HomeScreenTest, PointerHoverFocusesAndLeavingClears)
{
    QWidget *movies = m_home->tile(HomeScreen::Movies);
    QTest::mouseMove(movies);
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_home->current() == HomeScreen::Movies; }));
    // Five pixels in from the bottom left corner the pointer is over no tile, so the highlight
    // must fall back to -1.
    QTest::mouseMove(m_home, QPoint(5, m_home->height() - 5));
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_home->current() == -1; }));
}

// Opening a page closes a guard that swallows further activations until that page is popped. The
// click opens the page, and the direct call and the Enter key after it must build nothing: one
// page built, depth 2.
TEST_F(HomeScreenTest, DoubleActivationOpensOnePage)
{
    int built = 0;
    PageFactory::setCreator(PageKind::Contents, [&built](const PageRoute &route) -> Page * {
        EXPECT_EQ(route.type, ContentsType::movie);
        ++built;
        return new Page();
    });
    QWidget *movies = m_home->tile(HomeScreen::Movies);
    QTest::mouseClick(movies, Qt::LeftButton);
    // A second click or Enter arriving before the page has closed.
    m_home->activate(HomeScreen::Movies);
    QTest::keyClick(m_home, Qt::Key_Return);
    EXPECT_EQ(built, 1);
    EXPECT_EQ(m_nav->depth(), 2);
    EXPECT_FALSE(m_home->navigationAllowed());

    // Popping the page opens the guard again at once, so the next activation builds the second
    // page.
    m_nav->pop();
    EXPECT_TRUE(m_home->navigationAllowed());
    m_home->activate(HomeScreen::Movies);
    EXPECT_EQ(built, 2);
}

// An empty creator makes the page unavailable. The guard must stay open in that case: no page was
// pushed, so no later pop would open it again and the tiles would stay dead.
TEST_F(HomeScreenTest, UnavailablePageLeavesTheGuardOpen)
{
    PageFactory::setCreator(PageKind::Setting, {});
    m_home->activate(HomeScreen::Settings);
    EXPECT_EQ(m_nav->depth(), 1);
    EXPECT_TRUE(m_home->navigationAllowed());
}

TEST_F(HomeScreenTest, PlaylistsAndSettingsTilesOpenTheirPages)
{
    m_home->activate(HomeScreen::Playlists);
    EXPECT_NE(qobject_cast<PlaylistScreen *>(m_nav->top()), nullptr);
    m_nav->pop();
    // Closing the real page may need the event loop before the guard opens; activating Settings
    // too early would be ignored.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_home->navigationAllowed(); }, 10000));
    m_home->activate(HomeScreen::Settings);
    EXPECT_NE(qobject_cast<SettingScreen *>(m_nav->top()), nullptr);
}

// The handler takes the place of ending the process, which would also end the test run, and
// records the exit code. Enter goes to whatever the dialog focused by itself, so this also checks
// that the default answer is yes: exactly one exit, with code 0.
TEST_F(HomeScreenTest, EscapeAsksAndEnterWhileAskingEndsTheProcess)
{
    QList<int> exits;
    HomeScreen::setExitHandler([&exits](int code) { exits << code; });
    press(Qt::Key_Escape);
    ASSERT_TRUE(m_home->exitDialogOpen());
    ASSERT_NE(qobject_cast<YesNoDialog *>(m_nav->top()), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(exits, QList<int>{0});
}

// Answering No must remove the question and also forget that it was open. Otherwise the Enter key
// afterwards would count as a yes and reach the exit handler instead of asking again.
TEST_F(HomeScreenTest, NoClosesTheExitQuestion)
{
    QList<int> exits;
    HomeScreen::setExitHandler([&exits](int code) { exits << code; });
    m_home->activate(HomeScreen::Exit);
    auto *dialog = qobject_cast<YesNoDialog *>(m_nav->top());
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->noButton(), Qt::LeftButton);
    EXPECT_FALSE(m_home->exitDialogOpen());
    EXPECT_EQ(m_nav->depth(), 1);
    EXPECT_TRUE(exits.isEmpty());

    // Enter now activates the focused tile instead of ending anything.
    focusTile(HomeScreen::Exit);
    press(Qt::Key_Return);
    EXPECT_TRUE(m_home->exitDialogOpen());
    EXPECT_TRUE(exits.isEmpty());
}

// The offer depends on the two versions and is not added once per refresh: equal versions give an
// empty list after 5 calls, and 1.4.2 against 1.0.0 gives one entry after 50.
TEST_F(HomeScreenTest, ExactlyOneUpdateNotificationAtTheHead)
{
    AppValues::latestAppVersion = QStringLiteral("1.0.0");
    for (int i = 0; i < 5; ++i)
        m_home->refresh();
    EXPECT_TRUE(m_home->notifications().isEmpty());
    EXPECT_FALSE(m_home->tile(HomeScreen::Notifications)->isVisible());

    AppValues::latestAppVersion = QStringLiteral("1.4.2");
    for (int i = 0; i < 50; ++i)
        m_home->refresh();
    const auto &list = m_home->notifications();
    int updates = 0;
    for (const auto &n : list)
        updates += n->id == QLatin1String("update_app");
    EXPECT_EQ(updates, 1);
    ASSERT_FALSE(list.isEmpty());
    EXPECT_EQ(list.first()->id, QStringLiteral("update_app"));
    EXPECT_TRUE(list.first()->message.contains(QStringLiteral("1.4.2")));
    // The message comes from a text with a placeholder, which must be replaced by the version and
    // not shown.
    EXPECT_FALSE(list.first()->message.contains(QStringLiteral("@version")));
    EXPECT_EQ(list.first()->targetDeviceTypes, QStringList{QStringLiteral("windows")});
    EXPECT_TRUE(m_home->tile(HomeScreen::Notifications)->isVisible());

    // Service notifications keep their order behind the offer.
    auto service = std::make_shared<NotificationModel>();
    service->id = QStringLiteral("n1");
    // The arguments are the service list, the running version, the latest version and the creation
    // time; the time 42 comes back as the text "42" in the new first entry.
    const auto merged = HomeScreen::withUpdateNotification({service}, QStringLiteral("1.0.0"),
                                                           QStringLiteral("1.4.2"), 42);
    ASSERT_EQ(merged.size(), 2);
    EXPECT_EQ(merged.at(1)->id, QStringLiteral("n1"));
    EXPECT_EQ(merged.at(0)->createdAt, QStringLiteral("42"));
}

// The time zone is fixed to UTC because the date is cut at midnight: 1735689600 is exactly
// 2025-01-01 00:00:00 there, and one second less still belongs to 2024-12-31. An empty value means
// no limit, while text that is not a number gives "Unknown".
TEST_F(HomeScreenTest, ExpiryTexts)
{
    qputenv("TZ", "UTC");
    tzset();
    EXPECT_EQ(HomeScreen::expiryText(QString()), QStringLiteral("Unlimited"));
    EXPECT_EQ(HomeScreen::expiryText(QStringLiteral("never")), QStringLiteral("Unknown"));
    EXPECT_EQ(HomeScreen::expiryText(QStringLiteral("1735689600")), QStringLiteral("2025-01-01"));
    EXPECT_EQ(HomeScreen::expiryText(QStringLiteral("1735689599")), QStringLiteral("2024-12-31"));
}

TEST_F(HomeScreenTest, ActivePlaylistBlockAndExpiry)
{
    // The fixture's home screen was built before these were registered, so a second one is created
    // after them and replaces it; m_home is not used from here on.
    auto &registry = ServiceRegistry::instance();
    registry.registerLazySingleton<PlayListBloc>([] { return new PlayListBloc(); });
    registry.registerLazySingleton<UserBloc>([] { return new UserBloc(); });
    // A fresh screen listens to the state holders registered now.
    auto *home = new HomeScreen();
    m_nav->replaceAll(home);
    EXPECT_TRUE(home->playlistText().isEmpty());

    auto first = std::make_shared<PlayListModel>();
    first->id = QStringLiteral("p1");
    first->title = QStringLiteral("Living Room");
    auto second = std::make_shared<PlayListModel>();
    second->id = QStringLiteral("p2");
    second->title = QStringLiteral("Sports");
    locator<PlayListBloc>().updatePlayLists({first, second});
    testsupport::spin(20);
    EXPECT_TRUE(home->playlistText().isEmpty()); // no current playlist yet

    // Having playlists is not enough: the block stays empty until one of them is selected, and
    // then shows the title of p2, not of the first in the list.
    locator<PlayListBloc>().selectPlayList(QStringLiteral("p2"), true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !home->playlistText().isEmpty(); }));
    EXPECT_EQ(home->playlistText(), QStringLiteral("Current Playlist : Sports"));
    EXPECT_EQ(home->playlistExpiry(), QStringLiteral("Unlimited"));

    qputenv("TZ", "UTC");
    tzset();
    // The expiry comes from the user state alone; no playlist changes here, yet the text must move
    // from "Unlimited" to the date.
    locator<UserBloc>().updateExpired(QStringLiteral("1735689600"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return home->playlistExpiry() == QStringLiteral("2025-01-01"); }));
}

// Needs no window, since the conversion is a static function. A creation time may be milliseconds
// since 1970, so 1735689600000 is January 1, or ISO text; anything else gives an empty string.
TEST(NotificationDrawer, DatesFromMillisecondsOrIsoText)
{
    qputenv("TZ", "UTC");
    tzset();
    EXPECT_EQ(NotificationListModel::dateText(QStringLiteral("1735689600000")), QStringLiteral("Jan 01"));
    EXPECT_EQ(NotificationListModel::dateText(QStringLiteral("2026-11-02T10:00:00.000Z")), QStringLiteral("Nov 02"));
    EXPECT_EQ(NotificationListModel::dateText(QStringLiteral("yesterday")), QString());
}

// With no service notifications, the single row is the update offer.
TEST_F(HomeScreenTest, DrawerListsNotificationsAndClearAllReadsThem)
{
    AppValues::latestAppVersion = QStringLiteral("1.1.0");
    m_home->refresh();
    m_home->activate(HomeScreen::Notifications);
    auto *drawer = qobject_cast<NotiListWidget *>(m_nav->top());
    ASSERT_NE(drawer, nullptr);
    ASSERT_NE(drawer->list(), nullptr);
    EXPECT_EQ(drawer->list()->model()->rowCount(), 1);
    ASSERT_NE(drawer->clearButton(), nullptr);

    // Choosing the entry closes the drawer and opens the offer with its two buttons.
    QTest::keyClick(drawer, Qt::Key_Return);
    auto *dialog = qobject_cast<AlertDialog *>(m_nav->top());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->titleLabel()->text(), QStringLiteral("New version is available now"));
    QStringList buttons;
    for (NormalBtn *b : dialog->findChildren<NormalBtn *>())
        buttons << b->label();
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("Download exe File"), QStringLiteral("Update from Store")}));
    // Depth 1 after closing the dialog shows that the drawer had already left the stack when the
    // entry was chosen.
    dialog->closePage();
    EXPECT_EQ(m_nav->depth(), 1);
}

// Reload must work even while a page opened from the home screen is on top. It replaces the whole
// stack: the depth goes from 2 to 1 and the splash is the page that remains, so the home screen is
// gone too.
TEST_F(HomeScreenTest, ReloadStartsAgainFromTheSplash)
{
    Page *splash = nullptr;
    PageFactory::setCreator(PageKind::Splash, [&splash](const PageRoute &) -> Page * { return splash = new Page(); });
    PageFactory::setCreator(PageKind::Contents, [](const PageRoute &) -> Page * { return new Page(); });
    m_home->activate(HomeScreen::LiveTv);
    ASSERT_EQ(m_nav->depth(), 2);
    m_home->activate(HomeScreen::Reload);
    EXPECT_EQ(m_nav->depth(), 1);
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(m_nav->top(), splash);
}

TEST_F(HomeScreenTest, DrawerAndUpdateOfferWorkFromTheKeyboard)
{
    AppValues::latestAppVersion = QStringLiteral("1.1.0");
    m_home->refresh();
    m_home->activate(HomeScreen::Notifications);
    auto *drawer = qobject_cast<NotiListWidget *>(m_nav->top());
    ASSERT_NE(drawer, nullptr);
    QWidget *clear = drawer->clearButton();
    // Asks the window for its focused child, which does not depend on the window being active.
    EXPECT_EQ(m_window->focusWidget(), drawer->list());
    press(Qt::Key_Down); // the only row: Down goes on to "Clear all"
    EXPECT_EQ(m_window->focusWidget(), clear);
    press(Qt::Key_Up);
    EXPECT_EQ(m_window->focusWidget(), drawer->list());
    press(Qt::Key_Tab);
    EXPECT_EQ(m_window->focusWidget(), clear);
    // The list and the button form a closed ring for Tab, so the focus cannot leave the drawer for
    // the tiles behind it.
    press(Qt::Key_Tab);
    EXPECT_EQ(m_window->focusWidget(), drawer->list());

    press(Qt::Key_Return);
    auto *dialog = qobject_cast<AlertDialog *>(m_nav->top());
    ASSERT_NE(dialog, nullptr);
    const QList<NormalBtn *> buttons = dialog->findChildren<NormalBtn *>();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(m_window->focusWidget(), buttons[0]);
    press(Qt::Key_Down);
    EXPECT_EQ(m_window->focusWidget(), buttons[1]);
    press(Qt::Key_Escape);
    EXPECT_EQ(m_nav->depth(), 1);
}

TEST_F(HomeScreenTest, TabWithNothingFocusedFocusesLiveTvLikeAnArrow)
{
    ASSERT_EQ(m_home->current(), -1);
    press(Qt::Key_Tab);
    EXPECT_EQ(m_home->current(), HomeScreen::LiveTv);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == m_home->tile(HomeScreen::LiveTv); }, 10000));
}

TEST_F(HomeScreenTest, RightToLeftKeysFollowTheMirroredScreen)
{
    m_home->setLayoutDirection(Qt::RightToLeft);
    testsupport::spin(10);
    // Gives the horizontal centre of a tile in home screen coordinates, so that positions of
    // different tiles can be compared.
    const auto screenX = [this](int index) {
        QWidget *t = m_home->tile(index);
        return t->mapTo(m_home, QPoint(t->width() / 2, 0)).x();
    };
    ASSERT_GT(screenX(HomeScreen::LiveTv), screenX(HomeScreen::Movies)) << "the grid is mirrored";
    // Left and Right swap their meaning with the layout: from Live TV, Left now leads to Movies,
    // and Right is the end of the row.
    const struct {
        int from;
        Qt::Key key;
        int to;
    } cases[] = {
        {HomeScreen::LiveTv, Qt::Key_Left, HomeScreen::Movies},
        {HomeScreen::Movies, Qt::Key_Right, HomeScreen::LiveTv},
        {HomeScreen::LiveTv, Qt::Key_Right, HomeScreen::LiveTv},
        {HomeScreen::Favorites, Qt::Key_Left, HomeScreen::Playlists},
        {HomeScreen::Series, Qt::Key_Down, HomeScreen::Playlists}, // Up and Down are unchanged
    };
    for (const auto &c : cases) {
        focusTile(c.from);
        press(c.key);
        EXPECT_EQ(m_home->current(), c.to) << c.from << " " << c.key;
        // Both Left rows lead to another tile, so the strict comparison holds; it ties the chain
        // to what is seen on the screen.
        if (c.key == Qt::Key_Left) {
            EXPECT_LT(screenX(c.to), screenX(c.from)) << "Left moves left on the screen";
        }
    }
}

TEST_F(HomeScreenTest, HighlightFollowsThePointerAfterADialogCloses)
{
    // QCursor::setPos() takes screen coordinates, so the centre is converted from the tile's own.
    const auto centreOf = [this](int index) {
        QWidget *t = m_home->tile(index);
        return t->mapToGlobal(t->rect().center());
    };
    // Each case: how the tile was focused, where the pointer is when the dialog closes, and
    // which tile is highlighted afterwards.
    const struct {
        bool byPointer;
        int pointerOver; // -1: over no tile
        int expected;
    } cases[] = {
        {true, -1, -1},
        {true, HomeScreen::Series, HomeScreen::Series},
        {false, -1, HomeScreen::Account},
        {false, HomeScreen::Movies, HomeScreen::Movies},
    };
    for (const auto &c : cases) {
        // Parks the pointer outside the window, so that its place in the previous case cannot
        // highlight a tile in this one.
        QCursor::setPos(0, 0);
        testsupport::spin(10);
        if (c.byPointer) {
            QTest::mouseMove(m_home->tile(HomeScreen::Account));
            ASSERT_TRUE(QTest::qWaitFor([&] { return m_home->current() == HomeScreen::Account; }, 10000));
            QTest::mouseClick(m_home->tile(HomeScreen::Account), Qt::LeftButton);
        } else {
            focusTile(HomeScreen::Account);
            press(Qt::Key_Return);
        }
        auto *dialog = qobject_cast<AlertDialog *>(m_nav->top());
        ASSERT_NE(dialog, nullptr);
        // The pointer moves while the dialog is still open, so the home screen has to work out the
        // highlight when the dialog closes.
        QCursor::setPos(c.pointerOver >= 0 ? centreOf(c.pointerOver) : m_home->mapToGlobal(QPoint(3, m_home->height() - 3)));
        testsupport::spin(10);
        press(Qt::Key_Escape);
        ASSERT_EQ(m_nav->depth(), 1);
        EXPECT_EQ(m_home->current(), c.expected) << c.byPointer << " " << c.pointerOver;
    }
}
