/*
 * Drives the setting dialogs with key presses and mouse clicks, then checks what reached storage,
 * the running app values or the test service. Each test shows a dialog's content with open(), acts
 * on it, and in most cases waits with closed() before it reads stored values. The depth of the
 * navigation stack tells the state: 1 without a dialog, 2 with one, 3 with the colour picker above
 * it. AppValues, AppConstants::USER_AGENT, the language and the located blocs outlive a single
 * test, so tests set what they depend on or put it back.
 */
#include "setting_test_env.h"

#include "l10n/app_localizations.h"
#include "shared/widgets/app_dialogs.h"
#include "shared/widgets/normal_btn.h"
#include "shared/widgets/normal_input_widget.h"
#include "shared/widgets/text_btn.h"
#include "views/setting/check_list_view.h"
#include "views/setting/color_wheel.h"
#include "views/setting/setting_automatic_widget.h"
#include "views/setting/setting_clear_widget.h"
#include "views/setting/setting_contact_widget.h"
#include "views/setting/setting_language_widget.h"
#include "views/setting/setting_live_widget.h"
#include "views/setting/setting_picture_widget.h"
#include "views/setting/setting_subtitle_widget.h"
#include "views/setting/setting_theme_widget.h"
#include "views/setting/setting_user_agent_widget.h"
#include "views/setting/toggle_switch.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSlider>
#include <gtest/gtest.h>

namespace {

// Hands back the same pointer with its concrete type, so a test can go straight to accessors such
// as okButton(). No test deletes the widget or touches it once its dialog has closed.
template <typename W>
W *open(W *content, int height = 600)
{
    showAlertDialog(content, QStringLiteral("Dialog"), height, 600);
    return content;
}

// Runs the event loop for up to ten seconds until only the base page is left. It returns false on
// a timeout, so callers wrap it in ASSERT_TRUE and stop instead of reading storage too early.
bool closed(SettingTestEnv &t)
{
    return QTest::qWaitFor([&] { return t.nav->depth() == 1; }, 10000);
}

} // namespace

TEST(LiveDialog, DefaultsKeysStopAtTheLastRowAndOkWrites)
{
    SettingTestEnv t;
    // The two switches start from opposite values. After OK the stored "1" and "0" then show that
    // neither switch wrote into the other's key.
    AppValues::channelAutoPlay = true;
    AppValues::showArchiveIcon = false;
    auto *w = open(new SettingLiveWidget(), 650);
    // Focus arrives through the event loop. A key sent before row 0 has it would not start from
    // the first row.
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.window->focusWidget() == w->row(0); }, 10000));
    // Nothing stored: the default format and the default sort are checked.
    EXPECT_TRUE(w->row(0)->isChecked());
    // The rows of both groups share one index: row 0 belongs to the stream format, rows 3 and 5 to
    // the sort. One row in each group is checked, so two are checked at once.
    EXPECT_TRUE(w->row(3)->isChecked());
    EXPECT_TRUE(w->autoPlaySwitch()->isOn());
    // Five presses lead from row 0 to row 5; the other three must change nothing.
    for (int i = 0; i < 8; ++i)
        t.press(Qt::Key_Down);
    EXPECT_EQ(w->currentRow(), 5); // "Order by Z-A", the sixth row
    EXPECT_TRUE(w->autoPlaySwitch()->isOn()); // keys never reach the switches
    QTest::mouseClick(w->okButton(), Qt::LeftButton);
    ASSERT_TRUE(closed(t));
    // OK writes all four keys even when nothing was changed. The sort is still "default" although
    // the keys stopped on the Z-A row, because moving to a row does not choose it.
    EXPECT_EQ(t.env.core("stream-format"), QStringLiteral("0"));
    EXPECT_EQ(t.env.core("sort-channel-type"), QStringLiteral("default"));
    EXPECT_EQ(t.env.core("channel-auto-play"), QStringLiteral("1"));
    EXPECT_EQ(t.env.core("visible-archive-icon"), QStringLiteral("0"));

    // Enter chooses the current row; a click chooses without moving it; the switch by pointer.
    w = open(new SettingLiveWidget(), 650);
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.window->focusWidget() == w->row(0); }, 10000));
    t.press(Qt::Key_Down);
    t.press(Qt::Key_Return);
    QTest::mouseClick(w->row(5), Qt::LeftButton);
    EXPECT_EQ(w->currentRow(), 1);
    // The first round stored "0" for this switch, so one click turns it on.
    QTest::mouseClick(w->archiveSwitch(), Qt::LeftButton);
    QTest::mouseClick(w->okButton(), Qt::LeftButton);
    ASSERT_TRUE(closed(t));
    // Enter on row 1 gave format "1" and the click on row 5 gave "z-a". The choice in one group
    // leaves the choice in the other alone.
    EXPECT_EQ(t.env.core("stream-format"), QStringLiteral("1"));
    EXPECT_EQ(t.env.core("sort-channel-type"), QStringLiteral("z-a"));
    EXPECT_EQ(t.env.core("visible-archive-icon"), QStringLiteral("1"));
    // OK also updates the running value, not only the stored one.
    EXPECT_TRUE(AppValues::showArchiveIcon);
}

TEST(ChoiceDialogs, OpenOnTheStoredValueAndCancelWritesNothing)
{
    SettingTestEnv t;
    auto *automatic = open(new SettingAutomaticWidget(), 400);
    EXPECT_EQ(automatic->currentRow(), 1); // nothing stored: every day
    EXPECT_TRUE(automatic->row(1)->isChecked());
    // Row 0 differs from the row the dialog opened on, so a write made by Cancel would show up in
    // storage.
    automatic->chooseRow(0);
    QTest::mouseClick(automatic->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(closed(t));
    // A null and an empty QString compare equal, so this holds for a missing key as well as an
    // empty value.
    EXPECT_EQ(t.env.core("content-update-period"), QString());

    // Stored before the dialog is built, because the dialog takes its starting row from storage.
    // Row 1 is "24-hour" and row 0 is "12-hour".
    t.env.storage().saveCoreData(QStringLiteral("time-format"), QStringLiteral("24-hour"));
    auto *time = open(new SettingTimeWidget(), 330);
    EXPECT_EQ(time->currentRow(), 1);
    time->chooseRow(0);
    QTest::mouseClick(time->okButton(), Qt::LeftButton);
    ASSERT_TRUE(closed(t));
    EXPECT_EQ(t.env.core("time-format"), QStringLiteral("12-hour"));
}

TEST(LanguageDialog, BrasilIsStoredLowerCasedAndCheckedAgain)
{
    SettingTestEnv t;
    // Counts the runs of the dialog's callback: none when OK is refused, exactly one when a
    // language is applied.
    int applied = 0;
    auto *w = open(new SettingLanguageWidget([&] { ++applied; }));
    QTest::mouseClick(w->okButton(), Qt::LeftButton); // nothing chosen: nothing happens
    EXPECT_EQ(t.nav->depth(), 2);
    EXPECT_EQ(applied, 0);
    QTest::mouseClick(w->row(2), Qt::LeftButton);
    QTest::mouseClick(w->okButton(), Qt::LeftButton);
    ASSERT_TRUE(closed(t));
    EXPECT_EQ(applied, 1);
    // The stored code is polled, so the test does not rely on the write being finished when the
    // dialog closes.
    ASSERT_TRUE(waitUntil([&] { return t.env.core("language-code") == QLatin1String("pt_br"); }));
    w = open(new SettingLanguageWidget({}));
    // The lower-cased "pt_br" has to lead back to row 2, both as the chosen row and as the row the
    // keys start from.
    EXPECT_EQ(w->chosenRow(), 2);
    EXPECT_EQ(w->currentRow(), 2);
    Page::of(w)->closePage();
    // The language is shared by the whole process. Left in Portuguese, it would break later tests
    // that compare English texts, such as the contact dialog's messages.
    setAppLanguage(QStringLiteral("en"));
}

TEST(UserAgentDialog, EmptyUnchangedAndControlCharactersKeepItOpen)
{
    SettingTestEnv t;
    // The user agent is read back with data() from this opened box, while most other settings here
    // are read with core().
    t.env.openDataBox(QStringLiteral("p1"));
    AppConstants::USER_AGENT = QStringLiteral("Tarvik Player");
    auto *w = open(new SettingUserAgentWidget(), 400);
    // All three texts keep the dialog open, but for different reasons. The unchanged text is valid
    // and simply not accepted; the empty one and the one with a line break also mark the input as
    // invalid. In an HTTP request a line break ends a header, so the rest of that text would count
    // as another header.
    const struct {
        QString text;
        bool valid;
    } refused[] = {
        {QStringLiteral("Tarvik Player"), true},
        {QString(), false},
        {QStringLiteral("VLC/3.0\nX-Forwarded-For: 1.2.3.4"), false},
    };
    for (const auto &c : refused) {
        w->input()->field()->setText(c.text);
        QTest::mouseClick(w->okButton(), Qt::LeftButton);
        EXPECT_EQ(t.nav->depth(), 2) << qPrintable(c.text);
        EXPECT_EQ(w->input()->isValid(), c.valid) << qPrintable(c.text);
    }
    // Checked once after the loop: none of the three attempts may have written anything.
    EXPECT_EQ(t.env.data("user-agent"), QString());
    w->input()->field()->setText(QStringLiteral("VLC/3.0.18"));
    // The last refused text left the input marked as invalid. Setting a new text has to clear that
    // mark before OK is pressed.
    EXPECT_TRUE(w->input()->isValid());
    QTest::mouseClick(w->okButton(), Qt::LeftButton);
    ASSERT_TRUE(closed(t));
    EXPECT_EQ(t.env.data("user-agent"), QStringLiteral("VLC/3.0.18"));
    // The running value changes together with the stored one.
    EXPECT_EQ(AppConstants::USER_AGENT, QStringLiteral("VLC/3.0.18"));
    // Puts the shared value back, since it stays in memory after this test.
    AppConstants::USER_AGENT = QStringLiteral("Tarvik Player");
}

TEST(SubtitleDialog, LowSizeOpensAtTheMinimumAndColoursFollowThePicker)
{
    SettingTestEnv t;
    t.env.storage().saveCoreData(QStringLiteral("subtitle-size"), QStringLiteral("10"));
    auto *w = open(new SettingSubtitleWidget());
    // The stored 10 lies below the slider's lower end, so the slider shows 20.
    EXPECT_EQ(w->sizeSlider()->value(), 20);
    EXPECT_EQ(w->backgroundColor(), QColor::fromRgba(0xDE000000u));
    // The picker changes the swatch and the preview at once; cancel brings the colour back.
    w->pickColor(false);
    // The picker opens as a page of its own above the subtitle dialog, so it is now the top
    // content. The argument false above selects the text colour rather than the background.
    auto *picker = t.topContent<ColorPickerWidget>();
    ASSERT_NE(picker, nullptr);
    const QRect wheel = picker->wheel()->rect();
    // The point lies 20 pixels in from the right edge, well away from the centre. For a wheel 300
    // wide it is (280, 150).
    QTest::mouseClick(picker->wheel(), Qt::LeftButton, Qt::NoModifier, QPoint(wheel.width() - 20, wheel.width() / 2));
    // Nothing has been confirmed yet, so this shows that the dialog follows the picker while it is
    // open.
    EXPECT_NE(w->textColor(), QColor(Qt::white));
    const QColor picked = w->textColor();
    // Takes the first NormalBtn on the picker's page as its confirm button, so this line depends
    // on the order in which the page's buttons are created.
    t.nav->top()->findChildren<NormalBtn *>().first()->activate(); // confirm
    // Only the picker goes away and the subtitle dialog stays. closed() would wait here for a
    // depth of 1 and time out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.nav->depth() == 2; }, 10000));
    EXPECT_EQ(w->textColor(), picked);
    QTest::mouseClick(w->enableSwitch(), Qt::LeftButton);
    QTest::mouseClick(w->okButton(), Qt::LeftButton);
    ASSERT_TRUE(closed(t));
    EXPECT_EQ(t.env.core("subtitle-size"), QStringLiteral("10")); // the slider did not move
    EXPECT_EQ(t.env.core("subtitle-enabled"), QStringLiteral("0"));
    // Colours are stored as the decimal text of an unsigned 32-bit ARGB value. 0xDE000000 becomes
    // "3724541952", which is too large for a signed 32-bit integer.
    EXPECT_EQ(t.env.core("subtitle-color"), QString::number(quint32(picked.rgba())));
    EXPECT_EQ(t.env.core("subtitle-background-color"), QString::number(0xDE000000u));
}

// The slider shows steps of ten; OK keeps a size chosen in the player unless the slider moved.
// Stored numbers of any size open the slider at its nearest end.
TEST(SubtitleDialog, OkWritesTheSizeOnlyWhenTheSliderMoved)
{
    // A stored 44.0 shows as 40 and stays 44.0 without a key press. One Right moves the slider
    // from 40 to 50 and saves "50.0", counted from the slider and not from 44. 28.0 shows as 30,
    // the nearest step. No int can hold 1e300 or -1e300, so the limits 100 and 20 have to be
    // applied before any conversion; in C++ converting such a double to int is undefined.
    const struct {
        const char *stored;
        int shown;         // the slider's value when the dialog opens
        int rightPresses;  // on the slider before OK
        const char *saved;
    } cases[] = {
        {"44.0", 40, 0, "44.0"},
        {"28.0", 30, 0, "28.0"},
        {"44.0", 40, 1, "50.0"},
        {"1e300", 100, 0, "1e300"},
        {"-1e300", 20, 1, "30.0"},
    };
    // Each row gets a new environment and a new dialog, so a size saved by one row cannot become
    // the starting value of the next.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        SettingTestEnv t;
        t.env.storage().saveCoreData(QStringLiteral("subtitle-size"), QString::fromLatin1(c.stored));
        auto *w = open(new SettingSubtitleWidget());
        EXPECT_EQ(w->sizeSlider()->value(), c.shown);
        ASSERT_TRUE(QTest::qWaitFor([&] { return t.window->focusWidget() == w->enableSwitch(); }, 10000));
        t.press(Qt::Key_Down);
        // Must hold before Right is pressed, because only the slider turns that key into a new
        // size.
        ASSERT_EQ(t.window->focusWidget(), w->sizeSlider());
        for (int i = 0; i < c.rightPresses; ++i)
            t.press(Qt::Key_Right);
        QTest::mouseClick(w->okButton(), Qt::LeftButton);
        ASSERT_TRUE(closed(t));
        EXPECT_EQ(t.env.core("subtitle-size"), QString::fromLatin1(c.saved));
    }
}

TEST(PictureDialog, HugeStoredSizeOpensAtTheTop)
{
    SettingTestEnv t;
    t.env.storage().saveCoreData(QStringLiteral("pip-size"), QStringLiteral("1e300"));
    auto *w = open(new SettingPictureWidget());
    // 600 is the upper end of this slider. As with the subtitle size, a number too large for an
    // int must still open the dialog.
    EXPECT_EQ(w->sizeSlider()->value(), 600);
}

// Every way out of the colour picker but OK gives the colour back.
TEST(SubtitleDialog, ColourPickerRestoresOnEveryWayOutButOk)
{
    enum class Way { Ok, Cancel, Escape, ClickOutside };
    const struct {
        Way way;
        bool kept;
    } cases[] = {{Way::Ok, true}, {Way::Cancel, false}, {Way::Escape, false}, {Way::ClickOutside, false}};
    for (const auto &c : cases) {
        // A failure names the way out by its position in the enum, so 3 means ClickOutside.
        SCOPED_TRACE(int(c.way));
        SettingTestEnv t;
        auto *w = open(new SettingSubtitleWidget());
        const QColor start = w->textColor();
        w->pickColor(false);
        auto *picker = t.topContent<ColorPickerWidget>();
        ASSERT_NE(picker, nullptr);
        // The wheel must have the focus first, because the arrow keys change the colour only while
        // it does.
        ASSERT_TRUE(QTest::qWaitFor([&] { return t.window->focusWidget() == picker->wheel(); }, 10000));
        t.press(Qt::Key_Right); // another hue, more saturated
        t.press(Qt::Key_Up);
        const QColor picked = w->textColor();
        // If the keys had left the colour as it was, a kept and a restored colour would look the
        // same and the cases below would prove nothing.
        ASSERT_NE(picked, start);
        auto *dialog = qobject_cast<DialogPage *>(t.nav->top());
        ASSERT_NE(dialog, nullptr);
        switch (c.way) {
        case Way::Ok:
            // Tab leaves the wheel for the OK button. The arrow keys could not do this, since the
            // wheel uses them for the colour.
            t.press(Qt::Key_Tab);
            t.press(Qt::Key_Return);
            break;
        case Way::Cancel:
            t.press(Qt::Key_Tab);
            // Tab stops at OK first; Right then moves along the row of buttons to Cancel.
            t.press(Qt::Key_Right);
            t.press(Qt::Key_Return);
            break;
        case Way::Escape:
            t.press(Qt::Key_Escape);
            break;
        case Way::ClickOutside:
            // A point near the page's top left corner, outside the dialog's panel. The click goes
            // to the whole page, not to the content.
            QTest::mouseClick(dialog, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
            break;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return t.nav->depth() == 2; }, 10000));
        // The colour may return a little after the page has gone, so it is polled. The check that
        // follows repeats the comparison to print both colours on a failure.
        EXPECT_TRUE(QTest::qWaitFor([&] { return w->textColor() == (c.kept ? picked : start); }, 10000));
        EXPECT_EQ(w->textColor(), c.kept ? picked : start);
    }
}

// One focus rule in every dialog: Down/Up and Tab through the stops (Tab wraps), Left/Right
// between the buttons of a row; a slider keeps Left/Right and a text field its cursor keys.
TEST(DialogKeys, OneRuleWithSlidersAndFieldsKeepingTheirArrows)
{
    SettingTestEnv t;
    auto *w = open(new SettingSubtitleWidget());
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.window->focusWidget() == w->enableSwitch(); }, 10000));
    const int size = w->sizeSlider()->value();
    QWidget *cancel = nullptr;
    // Finds Cancel as the NormalBtn that is not OK. This works as long as the dialog has just
    // these two buttons of that type.
    for (NormalBtn *b : t.nav->top()->findChildren<NormalBtn *>()) {
        if (b != w->okButton())
            cancel = b;
    }
    ASSERT_NE(cancel, nullptr);
    // Each step: the key, the stop that has the focus afterwards.
    const struct {
        Qt::Key key;
        QWidget *focused;
    } steps[] = {
        {Qt::Key_Up, w->enableSwitch()},       // arrows stop at the ends
        {Qt::Key_Down, w->sizeSlider()},
        {Qt::Key_Right, w->sizeSlider()},      // the slider's own
        {Qt::Key_Down, w->colorSwatch()},
        {Qt::Key_Tab, w->backgroundSwatch()},
        {Qt::Key_Down, w->okButton()},
        {Qt::Key_Right, cancel},               // along the row of buttons
        {Qt::Key_Right, cancel},
        {Qt::Key_Left, w->okButton()},
        {Qt::Key_Down, cancel},
        {Qt::Key_Down, cancel},
        {Qt::Key_Tab, w->enableSwitch()},      // Tab wraps
        {Qt::Key_Backtab, cancel},
    };
    // The steps form one chain: each key starts from the stop where the step before left the
    // focus. Adding, removing or moving a step changes what the later ones must expect.
    for (const auto &step : steps) {
        t.press(step.key);
        EXPECT_EQ(t.window->focusWidget(), step.focused) << "key " << step.key;
    }
    // Of the Right presses only the first reached the slider, so it moved by one step of ten. The
    // later ones moved between the buttons.
    EXPECT_EQ(w->sizeSlider()->value(), size + 10);

    // A text field keeps Left and Right for its cursor.
    t.press(Qt::Key_Escape);
    ASSERT_TRUE(closed(t));
    open(new SettingUserAgentWidget());
    QLineEdit *field = t.nav->top()->findChild<QLineEdit *>();
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.window->focusWidget() == field; }, 10000));
    // setText() leaves the cursor behind the last letter, at 5 for "agent", so one Left brings it
    // to 4.
    field->setText(QStringLiteral("agent"));
    t.press(Qt::Key_Left);
    EXPECT_EQ(t.window->focusWidget(), field);
    EXPECT_EQ(field->cursorPosition(), 4);
    t.press(Qt::Key_Down);
    // A single-line field has no use for Down, so that key still follows the common focus rule.
    EXPECT_NE(t.window->focusWidget(), field);
}

TEST(PictureDialog, BottomLeftWritesThree)
{
    SettingTestEnv t;
    auto *w = open(new SettingPictureWidget(), 350);
    // Nothing is stored, so these are the defaults: position 0 and size 400.
    EXPECT_EQ(w->position(), 0);
    EXPECT_EQ(w->sizeSlider()->value(), 400);
    QTest::mouseClick(w->positionTile(3), Qt::LeftButton);
    w->sizeSlider()->setValue(550);
    QTest::mouseClick(w->okButton(), Qt::LeftButton);
    ASSERT_TRUE(closed(t));
    EXPECT_EQ(t.env.core("pip-position"), QStringLiteral("3"));
    // The size is stored with a decimal part although the slider holds whole numbers; the position
    // is stored as a plain integer.
    EXPECT_EQ(t.env.core("pip-size"), QStringLiteral("550.0"));
}

TEST(ClearDialog, ListsOnlyWatchedItemsAndSelectAllClearsThem)
{
    SettingTestEnv t;
    t.env.openDataBox(QStringLiteral("p1"));
    // Fills the bloc from the playlist of the test service. The ids and watched marks below need
    // loaded contents.
    testsupport::await(locator<ContentBloc>().loadContents(t.service.m3uUrl()));
    ASSERT_TRUE(waitUntil([] { return locator<ContentBloc>().state().status == ContentProcessStatus::LOADED; }));
    const ContentState &state = locator<ContentBloc>().state();
    ASSERT_FALSE(state.movies.isEmpty());
    // Kept as a separate string, so the later checks do not depend on the movie object staying in
    // the state.
    const QString movieId = state.movies.first()->id.toString();
    locator<ContentBloc>().watched(ContentsType::movie, movieId);
    // The mark is set through the event loop. The dialog is opened only after both marks are
    // visible in the state.
    ASSERT_TRUE(waitUntil([&] { return locator<ContentBloc>().state().movies.first()->watched; }));
    // A watched channel must not show up in the movie list.
    locator<ContentBloc>().watched(ContentsType::channel, state.channels.first()->id.toString());
    ASSERT_TRUE(waitUntil([&] { return locator<ContentBloc>().state().channels.first()->watched; }));

    auto *w = open(new SettingClearWidget(ContentsType::movie));
    ASSERT_EQ(w->list()->checkModel()->rowCount(), 1);
    EXPECT_EQ(w->list()->checkModel()->rows().front().id, movieId);
    // The button's label tells what the next click does: it offers to select all while items are
    // unselected, and to clear the selection once all are selected.
    EXPECT_EQ(w->allButton()->label(), appLocalizations().text(u"select_all").toUpper());
    QTest::mouseClick(w->allButton(), Qt::LeftButton);
    EXPECT_EQ(w->allButton()->label(), appLocalizations().text(u"clear_all").toUpper());
    QTest::mouseClick(w->okButton(), Qt::LeftButton);
    ASSERT_TRUE(closed(t));
    ASSERT_TRUE(waitUntil([&] { return !locator<ContentBloc>().state().movies.first()->watched; }));
    EXPECT_FALSE(t.env.items("watched-movies").contains(movieId));
    // Clearing movies removes the mark from the state and from storage, and must leave the watched
    // channel alone.
    EXPECT_TRUE(locator<ContentBloc>().state().channels.first()->watched);
}

TEST(ContactDialog, ValidationOrderAndAFailureKeepsTheTexts)
{
    SettingTestEnv t;
    auto *w = open(new SettingContactWidget(), 550);
    // The checks run in the order name, email, message and stop at the first failure, so one field
    // at most is marked. In the first row the email is empty too, yet it still counts as valid.
    // "ann@example" fails for want of a dot in the domain, and three spaces count as an empty
    // message.
    const struct {
        const char *name, *email, *message;
        const char *toast;
        bool nameValid, emailValid, messageValid;
    } cases[] = {
        {"", "", "", "Please enter your name", false, true, true},
        {"Ann", "", "", "Please enter your email", true, false, true},
        {"Ann", "ann@example", "", "Email is invalid", true, false, true},
        {"Ann", "ann@example.com", "   ", "Please enter your message", true, true, false},
    };
    // All rows use the same dialog, so a mark has to go away again: the first row marks the name
    // and the second expects it to be valid.
    for (const auto &c : cases) {
        w->nameInput()->field()->setText(QString::fromLatin1(c.name));
        w->emailInput()->field()->setText(QString::fromLatin1(c.email));
        w->messageInput()->setPlainText(QString::fromLatin1(c.message));
        QTest::mouseClick(w->sendButton(), Qt::LeftButton);
        EXPECT_EQ(w->lastMessage(), QString::fromLatin1(c.toast));
        EXPECT_EQ(w->nameInput()->isValid(), c.nameValid) << c.toast;
        EXPECT_EQ(w->emailInput()->isValid(), c.emailValid) << c.toast;
        EXPECT_EQ(w->isMessageValid(), c.messageValid) << c.toast;
    }
    // The service cannot be reached: the dialog stays with what was typed.
    AppValues::apiUrl = QStringLiteral("http://127.0.0.1:1/api/");
    // The name and email are still the valid ones from the last row, so this message is all that
    // is needed to get past the checks and try to send.
    w->messageInput()->setPlainText(QStringLiteral("  It stutters.  "));
    QTest::mouseClick(w->sendButton(), Qt::LeftButton);
    // This wait is longer than the others because it lasts until the network request has failed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->lastMessage() == QLatin1String("Failed to send message to support"); }, 30000));
    EXPECT_EQ(t.nav->top(), Page::of(w));
    // The outer spaces are still there: trimming must not change what the user sees in the field.
    EXPECT_EQ(w->messageInput()->toPlainText(), QStringLiteral("  It stutters.  "));
    EXPECT_EQ(w->nameInput()->text(), QStringLiteral("Ann"));

    // Long texts stop at their limits.
    w->messageInput()->setPlainText(QString(400, QLatin1Char('x')));
    EXPECT_EQ(w->messageInput()->toPlainText().size(), 300);
    w->nameInput()->field()->setText(QString(150, QLatin1Char('n')));
    EXPECT_EQ(w->nameInput()->text().size(), 100);
}

TEST(ContactDialog, SentTextsAreTrimmedAndSuccessCloses)
{
    SettingTestEnv t;
    auto *w = open(new SettingContactWidget(), 550);
    w->nameInput()->field()->setText(QStringLiteral("  Ann "));
    w->emailInput()->field()->setText(QStringLiteral(" ann@example.com"));
    w->subjectInput()->field()->setText(QStringLiteral("Sound"));
    w->messageInput()->setPlainText(QStringLiteral("\nNo sound on channel 5 \n"));
    QTest::mouseClick(w->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(closed(t));
    // Exactly one request may arrive for one click.
    ASSERT_TRUE(waitUntil([&] { return t.service.count(QStringLiteral("add_contact_us")) == 1; }));
    const QJsonObject sent = t.service.lastPayload(QStringLiteral("add_contact_us"));
    EXPECT_EQ(sent.value(QLatin1String("name")).toString(), QStringLiteral("Ann"));
    EXPECT_EQ(sent.value(QLatin1String("email")).toString(), QStringLiteral("ann@example.com"));
    EXPECT_EQ(sent.value(QLatin1String("subject")).toString(), QStringLiteral("Sound"));
    // Only the ends are trimmed: the line breaks and the outer space go, the spaces between the
    // words stay.
    EXPECT_EQ(sent.value(QLatin1String("message")).toString(), QStringLiteral("No sound on channel 5"));
}

TEST(ThemeDialog, ArrowsMoveTheSelectionAndEnterApplies)
{
    SettingTestEnv t;
    ThemeModelList themes;
    for (const char *id : {"t1", "t2", "t3"}) {
        auto theme = std::make_shared<ThemeModel>();
        theme->id = QString::fromLatin1(id);
        theme->name = theme->id.toUpper();
        theme->image = QStringLiteral("http://127.0.0.1:9/") + theme->id + QStringLiteral(".png");
        theme->dialogColor = QStringLiteral("#336699");
        themes.append(theme);
    }
    // Stored before the themes are loaded, so that "t2", at index 1, becomes the current theme and
    // the dialog opens on it.
    t.env.storage().saveCoreData(QStringLiteral("theme-current-id"), QStringLiteral("t2"));
    locator<ThemeBloc>().loadThemes(themes);
    ASSERT_TRUE(waitUntil([] { return locator<ThemeBloc>().state().status == ThemeProcessStatus::LOADED; }));
    auto *w = open(new SettingThemeWidget(), 350);
    EXPECT_EQ(w->selection(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.window->focusWidget() == w->card(1); }, 10000));
    t.press(Qt::Key_Right);
    t.press(Qt::Key_Right); // no card past the last
    EXPECT_EQ(w->selection(), 2);
    // From index 2 the two presses lead over 1 to 0.
    t.press(Qt::Key_Left);
    t.press(Qt::Key_Left);
    EXPECT_EQ(w->selection(), 0);
    // A click only moves the selection; the dialog stays open until Enter applies it.
    QTest::mouseClick(w->card(2), Qt::LeftButton);
    EXPECT_EQ(w->selection(), 2);
    t.press(Qt::Key_Return);
    ASSERT_TRUE(closed(t));
    // The bloc takes over the new theme through the event loop, so its state is polled before the
    // stored id is compared.
    ASSERT_TRUE(waitUntil([] { return locator<ThemeBloc>().state().currentThemeId == QLatin1String("t3"); }));
    EXPECT_EQ(t.env.core("theme-current-id"), QStringLiteral("t3"));
}
