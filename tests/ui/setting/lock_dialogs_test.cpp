/*
 * Drives the parental control dialogs with simulated keys and clicks: the PIN prompt, the PIN
 * change and the lists of hidden categories. A test opens a dialog on the navigation stack, works
 * its fields and buttons, and then compares the stored values, the requests the fake service
 * received and the stack depth, which is 2 with a dialog open and 1 once it has closed. Dialogs
 * may close and take focus with a delay, so the tests wait for those changes instead of assuming
 * them.
 */
#include "setting_test_env.h"

#include "l10n/app_localizations.h"
#include "repositories/util/util_repository.h"
#include "shared/widgets/app_dialogs.h"
#include "shared/widgets/normal_btn.h"
#include "shared/widgets/normal_input_widget.h"
#include "views/setting/check_list_view.h"
#include "views/setting/lock_category_list_widget.h"
#include "views/setting/pin_code_widget.h"
#include "views/setting/setting_lock_widget.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <gtest/gtest.h>

#include <optional>

namespace {

// Starts the prompt; the result arrives when it closes.
struct PromptRun {
    // Empty while the prompt is open, which lets a test tell a prompt that still waits from one
    // that closed with false.
    std::optional<bool> result;
    int actionRuns = 0;
};

// The coroutine starts at once and runs until the prompt makes it wait, so the caller gets control
// back with the dialog open. The lambda captures nothing, because it is a temporary and its
// captures would be gone when the coroutine resumes; the parameter is kept in the coroutine's
// frame. The result is written through that reference, so run must outlive the prompt.
void startPrompt(PromptRun &run)
{
    [](PromptRun &r) -> QCoro::Task<void> {
        QCoro::Task<bool> prompt = locator<UtilRepository>().showLockAlert([&r] { ++r.actionRuns; });
        r.result = co_await prompt;
    }(run);
}

} // namespace

TEST(PinPrompt, OpensOnlyWithTheExpectedPin)
{
    const struct {
        const char *stored;   // "lock-code"; empty: the default PIN applies
        const char *attempts; // comma-separated, each followed by Enter; "-" ends with Cancel
        bool unlocked;
        int wrongMessages;    // attempts that left the prompt open with the red line
    } cases[] = {
        {"", "7391", true, 0},
        {"", "1234,7391", true, 1},
        {"", "1234,-", false, 1},
        {"12", "7391,12", true, 1},
        {"", "739,-", false, 1}, // a prefix is not the PIN
        {"7a9B", "7a9B", true, 0}, // any four characters: nothing forces digits
        {"Zz-!", "zz-!,Zz-!", true, 1},
    };
    // Traced for {"12", "7391,12"}: the stored PIN replaces the default, so 7391 leaves run.result
    // empty and wrong becomes 1. Then 12 closes the prompt with true, and the action has run once.
    for (const auto &c : cases) {
        // A new environment for each row keeps one row's stored PIN out of the next.
        SettingTestEnv t;
        t.env.storage().saveCoreData(QStringLiteral("lock-code"), QString::fromLatin1(c.stored));
        PromptRun run;
        startPrompt(run);
        auto *pin = t.topContent<PinCodeWidget>();
        ASSERT_NE(pin, nullptr);
        // The field holds the keyboard focus once the prompt is up.
        ASSERT_TRUE(QTest::qWaitFor([&] { return t.window->focusWidget() == pin->input()->field(); }, 10000));
        int wrong = 0;
        for (const QString &attempt : QString::fromLatin1(c.attempts).split(QLatin1Char(','))) {
            if (attempt == QLatin1String("-")) {
                QTest::mouseClick(pin->cancelButton(), Qt::LeftButton);
                break;
            }
            t.type(attempt);
            t.press(Qt::Key_Return);
            // Read without waiting: a correct PIN has to finish the prompt by the time the key
            // press returns, or it would be counted here as a wrong attempt.
            if (!run.result) {
                ++wrong;
                EXPECT_EQ(pin->errorText(), QStringLiteral("Please Introduce Correct PIN")) << c.attempts;
                EXPECT_TRUE(pin->input()->text().isEmpty()) << c.attempts;
            }
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return run.result.has_value(); }, 10000)) << c.attempts;
        EXPECT_EQ(*run.result, c.unlocked) << c.attempts;
        EXPECT_EQ(run.actionRuns, c.unlocked ? 1 : 0) << c.attempts;
        EXPECT_EQ(wrong, c.wrongMessages) << c.attempts;
        EXPECT_EQ(t.nav->depth(), 1) << c.attempts;
    }
}

TEST(PinPrompt, EscapeAndAClickOutsideCloseWithoutUnlocking)
{
    // Both rounds share one environment, so the second also shows that a dismissed prompt can be
    // opened again.
    SettingTestEnv t;
    for (const bool escape : {true, false}) {
        PromptRun run;
        startPrompt(run);
        auto *dialog = qobject_cast<DialogPage *>(t.nav->top());
        ASSERT_NE(dialog, nullptr);
        // The click goes to the dialog page itself, at a corner point outside the prompt's
        // content.
        if (escape)
            t.press(Qt::Key_Escape);
        else
            QTest::mouseClick(dialog, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        ASSERT_TRUE(QTest::qWaitFor([&] { return run.result.has_value(); }, 10000));
        EXPECT_FALSE(*run.result);
        EXPECT_EQ(run.actionRuns, 0);
    }
}

TEST(PinPrompt, KeysReachTheButtons)
{
    SettingTestEnv t;
    PromptRun run;
    startPrompt(run);
    auto *pin = t.topContent<PinCodeWidget>();
    ASSERT_NE(pin, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.window->focusWidget() == pin->input()->field(); }, 10000));
    t.type(QStringLiteral("7391"));
    t.press(Qt::Key_Down);
    EXPECT_EQ(t.window->focusWidget(), pin->okButton());
    t.press(Qt::Key_Right);
    EXPECT_EQ(t.window->focusWidget(), pin->cancelButton());
    // Focus returns from Cancel to OK, so the true result below can come only from Return acting
    // on OK with the PIN typed earlier.
    t.press(Qt::Key_Left);
    t.press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.result.has_value(); }, 10000));
    EXPECT_TRUE(*run.result);
}

TEST(PinPrompt, WithoutAUserInterfaceNothingUnlocks)
{
    DeviceTestEnv env;
    // Without a delegate the prompt cannot be shown. It must then finish by itself with false and
    // leave the action alone.
    locator<UtilRepository>().setUiDelegate(nullptr);
    bool ran = false;
    EXPECT_FALSE(testsupport::await(locator<UtilRepository>().showLockAlert([&] { ran = true; })));
    EXPECT_FALSE(ran);
}

namespace {

// The content lives inside the dialog, so the returned pointer is for use while the dialog is
// open.
SettingLockWidget *openLockDialog()
{
    auto *content = new SettingLockWidget();
    showAlertDialog(content, QStringLiteral("Parental Control"), 550, 550);
    return content;
}

// Overwrites all three fields, so no text from an earlier table row is left behind.
void fill(SettingLockWidget *w, const char *current, const char *newPin, const char *confirmation)
{
    w->currentInput()->field()->setText(QString::fromLatin1(current));
    w->newInput()->field()->setText(QString::fromLatin1(newPin));
    w->confirmInput()->field()->setText(QString::fromLatin1(confirmation));
}

} // namespace

TEST(ChangePin, FailuresMarkTheirFieldsAndKeepTheDialog)
{
    SettingTestEnv t;
    // The rows pin down the order of the checks: current PIN, new PIN, confirmation. With "1111"
    // and two empty fields only the current field is marked, so checking stops at the first
    // failure. A mismatch such as 12 and 21 marks both the new PIN and the confirmation.
    const struct {
        const char *current;
        const char *newPin;
        const char *confirmation;
        const char *message;
        bool currentValid, newValid, confirmValid;
    } cases[] = {
        {"", "12", "12", "Please enter your current password", false, true, true},
        {"1111", "", "", "Current password does not match", false, true, true},
        {"7391", "", "12", "Please enter a new password", true, false, true},
        {"7391", "12", "", "Please confirm new password", true, true, false},
        {"7391", "12", "21", "Password does not match", true, false, false},
    };
    SettingLockWidget *w = openLockDialog();
    // The same dialog serves all rows, so a mark set by one row must be gone when a later row
    // expects that field to be valid.
    for (const auto &c : cases) {
        fill(w, c.current, c.newPin, c.confirmation);
        QTest::mouseClick(w->okButton(), Qt::LeftButton);
        EXPECT_EQ(w->lastMessage(), QString::fromLatin1(c.message));
        EXPECT_EQ(w->currentInput()->isValid(), c.currentValid) << c.message;
        EXPECT_EQ(w->newInput()->isValid(), c.newValid) << c.message;
        EXPECT_EQ(w->confirmInput()->isValid(), c.confirmValid) << c.message;
        EXPECT_EQ(t.nav->depth(), 2) << c.message;
    }
    EXPECT_EQ(t.service.count(QStringLiteral("update_pin")), 0);
    EXPECT_EQ(t.env.core("lock-code"), QString());
}

TEST(ChangePin, StoredOnlyWhenTheServiceAccepts)
{
    for (const bool reachable : {true, false}) {
        SettingTestEnv t;
        // Changed after the environment is set up and before the dialog sends its request, so just
        // the PIN update meets the unreachable address.
        if (!reachable)
            AppValues::apiUrl = QStringLiteral("http://127.0.0.1:1/api/");
        SettingLockWidget *w = openLockDialog();
        QPointer<SettingLockWidget> guard(w);
        fill(w, "7391", "42", "42");
        QTest::mouseClick(w->okButton(), Qt::LeftButton);
        // The dialog closes either way once the service has answered.
        ASSERT_TRUE(QTest::qWaitFor([&] { return t.nav->depth() == 1; }, 30000)) << reachable;
        // The local PIN follows the service. If the update fails, "lock-code" stays empty and
        // getLockCode() goes on returning the default 7391.
        EXPECT_EQ(t.env.core("lock-code"), reachable ? QStringLiteral("42") : QString()) << reachable;
        EXPECT_EQ(locator<UtilRepository>().getLockCode(), reachable ? QStringLiteral("42") : QStringLiteral("7391"));
        if (reachable) {
            EXPECT_EQ(t.service.lastPayload(QStringLiteral("update_pin")).value(QLatin1String("pin")).toString(),
                      QStringLiteral("42"));
        }
    }
}

namespace {

// Loads the fake service's M3U list: channel category "News", movie "Films", series "Shows".
void loadContent(SettingTestEnv &t)
{
    t.env.openDataBox(QStringLiteral("p1"));
    testsupport::await(locator<ContentBloc>().loadContents(t.service.m3uUrl()));
    // A failed ASSERT leaves only this helper, so callers wrap the call in ASSERT_NO_FATAL_FAILURE
    // to end the test too.
    ASSERT_TRUE(waitUntil([] { return locator<ContentBloc>().state().status == ContentProcessStatus::LOADED; }));
}

LockCategoryListWidget *openHiding(ContentsType kind)
{
    auto *content = new LockCategoryListWidget(kind);
    showAlertDialog(content, QStringLiteral("Hide"), 530, 600);
    return content;
}

// Puts label and check state into one string: "News*" is a checked, hidden category and "News" an
// unchecked one.
QStringList labels(const CheckListView *list)
{
    QStringList out;
    for (const auto &row : list->checkModel()->rows())
        out << row.label + (row.checked ? QStringLiteral("*") : QString());
    return out;
}

} // namespace

TEST(HiddenCategories, SelectAllSavesEveryListedIdAndCancelKeepsTheStoredList)
{
    SettingTestEnv t;
    ASSERT_NO_FATAL_FAILURE(loadContent(t));
    // Expected ids come from the loaded state, in its order, because the saved text is compared
    // with them joined by commas. The groups all, recent and favorites are skipped, as the dialog
    // does not list them.
    const QStringList channelIds = [] {
        QStringList ids;
        for (const auto &c : locator<ContentBloc>().state().channelCategories) {
            if (c->id != QLatin1String("all") && c->id != QLatin1String("recent") && c->id != QLatin1String("favorites"))
                ids << c->id;
        }
        return ids;
    }();
    ASSERT_FALSE(channelIds.isEmpty());

    LockCategoryListWidget *w = openHiding(ContentsType::channel);
    EXPECT_EQ(labels(w->list()), QStringList{QStringLiteral("News")}); // synthetic ones left out
    EXPECT_EQ(w->allButton()->label(), appLocalizations().text(u"select_all").toUpper());
    QTest::mouseClick(w->allButton(), Qt::LeftButton);
    EXPECT_EQ(w->allButton()->label(), appLocalizations().text(u"clear_all").toUpper());
    QTest::mouseClick(w->okButton(), Qt::LeftButton);
    // Compared before waiting for the dialog to close, so the list has to be saved within the
    // click itself.
    EXPECT_EQ(t.env.data("locked-channels"), channelIds.join(QLatin1Char(',')));
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.nav->depth() == 1; }, 10000));

    // Opened again: everything is hidden, so the middle button clears. Toggles then Cancel.
    w = openHiding(ContentsType::channel);
    EXPECT_EQ(w->allButton()->label(), appLocalizations().text(u"clear_all").toUpper());
    EXPECT_EQ(labels(w->list()), QStringList{QStringLiteral("News*")});
    QTest::mouseClick(w->allButton(), Qt::LeftButton);
    // Clearing changes only the dialog's own selection. Cancel drops it, and the stored ids stay
    // as the first round saved them.
    EXPECT_TRUE(w->hidden().isEmpty());
    QTest::mouseClick(w->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.nav->depth() == 1; }, 10000));
    EXPECT_EQ(t.env.data("locked-channels"), channelIds.join(QLatin1Char(',')));
}

TEST(HiddenCategories, KeysMoveTheCurrentRowAndToggleIt)
{
    SettingTestEnv t;
    ASSERT_NO_FATAL_FAILURE(loadContent(t));
    // An empty stored list makes the row start unchecked, so the first toggle has to check it.
    t.env.storage().saveStringData(QStringLiteral("locked-movies"), QString());
    LockCategoryListWidget *w = openHiding(ContentsType::movie);
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.window->focusWidget() == w->list(); }, 10000));
    EXPECT_EQ(w->list()->currentRow(), 0);
    t.press(Qt::Key_Up); // never past the first row
    EXPECT_EQ(w->list()->currentRow(), 0);
    t.press(Qt::Key_Space);
    EXPECT_EQ(labels(w->list()), QStringList{QStringLiteral("Films*")});
    t.press(Qt::Key_Return);
    EXPECT_EQ(labels(w->list()), QStringList{QStringLiteral("Films")});
    // The third toggle checks the row again (on, off, on), so there is an id to save.
    t.press(Qt::Key_Return);
    // Tab leaves the list for OK, which saves.
    t.press(Qt::Key_Tab);
    EXPECT_EQ(t.window->focusWidget(), w->okButton());
    t.press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.nav->depth() == 1; }, 10000));
    // The state also holds synthetic groups; the playlist's single movie category is the last
    // entry.
    const QString films = locator<ContentBloc>().state().movieCategories.last()->id;
    EXPECT_EQ(t.env.data("locked-movies"), films);
}
