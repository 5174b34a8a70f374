/*
 * Tests the setting menu: how focus moves between its tiles, what a tile opens, and what the menu
 * shows afterwards. MenuFixture pushes a new SettingScreen on the stack, so the menu is at depth 2
 * and a page or dialog opened from it at depth 3. Tests that open something wait until the menu is
 * on top again before they go on. Page creators and the language are shared by the process, so the
 * fixture resets both when it ends.
 */
#include "setting_test_env.h"

#include "l10n/app_localizations.h"
#include "shared/widgets/app_dialogs.h"
#include "shared/widgets/icon_btn.h"
#include "shared/widgets/normal_btn.h"
#include "shared/widgets/text_btn.h"
#include "views/page_factory.h"
#include "views/setting/setting_contact_widget.h"
#include "views/setting/setting_language_widget.h"
#include "views/setting/setting_screen.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <gtest/gtest.h>

namespace {

// The menu on a fresh stack; the first layout focuses tile 0.
struct MenuFixture {
    // Uses EXPECT_TRUE because the ASSERT macros of GoogleTest return from the function and do not
    // compile in a constructor.
    MenuFixture()
    {
        menu = new SettingScreen();
        t.nav->push(menu);
        EXPECT_TRUE(QTest::qWaitFor([&] { return t.window->focusWidget() == menu->tile(0); }, 10000));
    }
    // Runs while the environment still exists, since members are destroyed after this body. A
    // creator set by a test holds references to that test's local variables, so it must not stay
    // registered.
    ~MenuFixture()
    {
        PageFactory::resetCreators();
        setAppLanguage(QStringLiteral("en"));
    }
    // Puts a test on a known tile. Taking the focus updates current() at once, without the event
    // loop. A failed ASSERT leaves only this helper, not the calling test.
    void focusTile(int index)
    {
        menu->tile(index)->setFocus(Qt::OtherFocusReason);
        ASSERT_EQ(menu->current(), index);
    }
    SettingTestEnv t;
    SettingScreen *menu = nullptr;
};

} // namespace

TEST(SettingMenu, KeysFollowTheListsAndTab)
{
    MenuFixture f;
    // Down runs through 0, 1, 10, 13 and 16 and stops there, so the tiles are not simply visited
    // by index. Right leads from 1 over 4 to 8, and Left from 8 back to 4. Tab does go to the next
    // index, but stops at 17 and does not wrap as it does in the dialogs.
    const struct {
        int from;
        Qt::Key key;
        int to;
    } cases[] = {
        {0, Qt::Key_Down, 1},   {1, Qt::Key_Down, 10},  {10, Qt::Key_Down, 13}, {13, Qt::Key_Down, 16},
        {16, Qt::Key_Down, 16}, {1, Qt::Key_Right, 4},  {4, Qt::Key_Right, 8},  {9, Qt::Key_Right, 9},
        {16, Qt::Key_Right, 17}, {9, Qt::Key_Down, 12}, {10, Qt::Key_Up, 1},    {16, Qt::Key_Tab, 17},
        {17, Qt::Key_Tab, 17},  {5, Qt::Key_Tab, 6},    {8, Qt::Key_Left, 4},
    };
    // Each row sets its own starting tile, so rows can be added or moved freely.
    for (const auto &c : cases) {
        f.focusTile(c.from);
        f.t.press(c.key);
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.t.window->focusWidget() == f.menu->tile(c.to); }, 10000))
            << c.from << " key " << c.key << " expected " << c.to << " got " << f.menu->current();
        EXPECT_EQ(f.menu->current(), c.to);
    }
}

TEST(SettingMenu, FirstKeyAfterThePointerLeftOnlyFocusesTileZero)
{
    MenuFixture f;
    f.focusTile(7);
    f.menu->changeFocus(-1); // what leaving a tile with the pointer does
    // -1 means that no tile is current.
    EXPECT_EQ(f.menu->current(), -1);
    // This key is used up by giving tile 0 the focus; it moves neither on from tile 7 nor on from
    // tile 0.
    f.t.press(Qt::Key_Right);
    EXPECT_EQ(f.menu->current(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.t.window->focusWidget() == f.menu->tile(0); }, 10000));
    // Asked again after the wait has run the event loop, in case a late focus event moved the
    // selection on.
    EXPECT_EQ(f.menu->current(), 0); // nothing more than that
}

TEST(SettingMenu, RightToLeftSwapsLeftAndRight)
{
    MenuFixture f;
    f.menu->setLayoutDirection(Qt::RightToLeft);
    f.focusTile(1);
    // Left now does what Right does in a left-to-right layout: it leads from tile 1 to tile 4.
    f.t.press(Qt::Key_Left);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.menu->current() == 4; }, 10000));
    f.t.press(Qt::Key_Right);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.menu->current() == 1; }, 10000));
}

TEST(SettingMenu, EnterOnPlaylistsOpensThatPageAndEscapeComesBack)
{
    MenuFixture f;
    Page *opened = nullptr;
    // Puts an empty Page in place of the playlists page and remembers it, so the test can tell
    // which page was opened.
    PageFactory::setCreator(PageKind::Playlists, [&](const PageRoute &) {
        opened = new Page();
        return opened;
    });
    f.focusTile(2);
    f.t.press(Qt::Key_Return);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(f.t.nav->top(), opened);
    f.t.press(Qt::Key_Return); // a second Enter opens nothing more
    // Base page, menu and opened page make three.
    EXPECT_EQ(f.t.nav->depth(), 3);
    QTest::keyClick(opened, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.t.nav->top() == f.menu; }, 10000));
    // The menu has to accept input again after the return, with the focus on the tile that opened
    // the page.
    EXPECT_TRUE(f.menu->navigationAllowed());
    EXPECT_EQ(f.t.window->focusWidget(), f.menu->tile(2));
}

TEST(SettingMenu, LanguageDialogRedrawsTheMenu)
{
    MenuFixture f;
    f.focusTile(1);
    f.t.press(Qt::Key_Return);
    auto *dialog = f.t.topContent<SettingLanguageWidget>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->chosenRow(), -1); // nothing stored yet
    // Deutsch is row 13: down from the first row, choose it, OK.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.t.window->focusWidget() == dialog->row(0); }, 10000));
    // Calls moveTo() instead of sending keys: 13 steps lead from row 0 to row 13. Moving chooses
    // nothing; the Space below does that.
    for (int i = 0; i < 13; ++i)
        dialog->moveTo(dialog->currentRow() + 1);
    f.t.press(Qt::Key_Space);
    EXPECT_EQ(dialog->chosenRow(), 13);
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.t.nav->top() == f.menu; }, 10000));
    // The expected labels come from the German table itself, so a reworded translation does not
    // break the test.
    const AppLocalizations *german = lookupAppLocalizations(QStringLiteral("de")).table;
    ASSERT_NE(german, nullptr);
    EXPECT_EQ(f.menu->tile(1)->label(), german->text(u"change_language"));
    // Checking a second tile shows that more than the language tile was redrawn.
    EXPECT_EQ(f.menu->tile(17)->label(), german->text(u"contact_us"));
    EXPECT_EQ(f.t.env.core("language-code"), QStringLiteral("de"));
}

TEST(SettingMenu, ContactButtonsOnlyForConfiguredContacts)
{
    MenuFixture f;
    const struct {
        const char *whatsapp, *telegram, *email, *viber;
        int buttons;
    } cases[] = {
        {"+44 20 7946", "tarvik", "help@example.com", "", 3},
        {"", "", "", "", 0},
        {"123", "", "", "456", 2},
    };
    for (const auto &c : cases) {
        // The contacts are set before the dialog opens, and each row opens a new one. The third
        // row has WhatsApp and Viber only, so it expects 2 buttons.
        AppValues::supportWhatsapp = QString::fromLatin1(c.whatsapp);
        AppValues::supportTelegram = QString::fromLatin1(c.telegram);
        AppValues::supportEmail = QString::fromLatin1(c.email);
        AppValues::supportViber = QString::fromLatin1(c.viber);
        f.menu->onClick(17);
        auto *dialog = qobject_cast<AlertDialog *>(f.t.nav->top());
        ASSERT_NE(dialog, nullptr);
        ASSERT_NE(dialog->findChild<SettingContactWidget *>(), nullptr);
        int buttons = 0;
        // The buttons are found by object name, which is the file name of their picture.
        for (const char *asset : {"contact_whatsapp.png", "contact_tele.png", "contact_mail.png", "contact_viber.svg"})
            buttons += dialog->findChild<QWidget *>(QString::fromLatin1(asset)) ? 1 : 0;
        EXPECT_EQ(buttons, c.buttons) << c.whatsapp << c.telegram << c.email << c.viber;
        // The first character of an empty C string is 0, so the right side is true just when a
        // Viber contact is set.
        EXPECT_EQ(dialog->findChild<QWidget *>(QStringLiteral("contact_viber.svg")) != nullptr, *c.viber != 0);
        dialog->closePage();
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.t.nav->top() == f.menu; }, 10000));
    }
}

TEST(SettingMenu, ClearCacheAfterConfirmation)
{
    MenuFixture f;
    f.t.env.storage().saveCoreData(QStringLiteral("lock-code"), QStringLiteral("1234"));
    // "No" has to come first: once "yes" has cleared the data, there would be no stored code left
    // to show that "no" keeps it.
    for (const bool yes : {false, true}) {
        f.menu->onClick(9);
        auto *dialog = qobject_cast<YesNoDialog *>(f.t.nav->top());
        ASSERT_NE(dialog, nullptr);
        QTest::mouseClick(yes ? dialog->yesButton() : dialog->noButton(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.t.nav->top() == f.menu; }, 10000));
        if (yes) {
            ASSERT_TRUE(waitUntil([&] { return f.t.env.core("lock-code").isEmpty(); }));
        } else {
            EXPECT_EQ(f.t.env.core("lock-code"), QStringLiteral("1234"));
        }
    }
    EXPECT_EQ(f.t.nav->depth(), 2); // no restart
}

TEST(SettingMenu, FooterShowsIdentityAndVersion)
{
    SettingTestEnv t;
    // Set before the screen is built. MenuFixture creates the environment and the menu in one go
    // and leaves no place for this, so the test builds both itself.
    AppValues::macAddress = QStringLiteral("00:1A:2B:3C:4D:5E");
    AppValues::deviceKey = QStringLiteral("123456");
    AppValues::appVersion = QStringLiteral("2.4.0");
    auto *menu = new SettingScreen();
    t.nav->push(menu);
    EXPECT_TRUE(menu->footerText().contains(QStringLiteral("Mac Address : 00:1A:2B:3C:4D:5E"))) << qPrintable(menu->footerText());
    EXPECT_TRUE(menu->footerText().contains(QStringLiteral("Device Key : 123456")));
    EXPECT_TRUE(menu->footerText().contains(QStringLiteral("Version : 2.4.0")));
}
