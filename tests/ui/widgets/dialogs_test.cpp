/*
 * Checks the yes/no, alert, toast and progress dialogs by opening them on a real navigator and
 * sending them clicks and keys. The show functions find the navigator through
 * Navigator::setMain(), so the fixture registers one before each test and clears it afterwards. A
 * test opens a dialog, picks it up as the navigator's top page, acts on it and then reads what the
 * callbacks recorded. A stack depth of 1 means that only the home page is left, and so that the
 * dialog has closed.
 */
#include "shared/widgets/app_dialogs.h"
#include "shared/widgets/navigator.h"
#include "shared/widgets/normal_btn.h"
#include "test_support.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Each test gets a fresh 1280 x 720 window holding a navigator with one empty home page, so every
// dialog starts from depth 1.
class DialogsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(1280, 720);
        m_nav = new Navigator(m_window.get());
        // No layout manages the navigator, so it is given the window's size by hand.
        m_nav->resize(m_window->size());
        Navigator::setMain(m_nav);
        m_nav->replaceAll(new Page());
        m_window->show();
    }
    void TearDown() override
    {
        // The navigator is a child of the window and is deleted with it, so m_nav must not be used
        // after this line.
        m_window.reset();
        Navigator::setMain(nullptr);
    }

    std::unique_ptr<QWidget> m_window;
    Navigator *m_nav = nullptr;
};

} // namespace

TEST_F(DialogsTest, NoRunsCancelBeforeClosingAndYesRunsAfterClosing)
{
    QStringList log;
    // Tells at the moment of the call whether the dialog is still the top page. The bool is
    // formatted as 1 or 0, so "open=1" in the log means that the callback ran before closing and
    // "open=0" that it ran after.
    auto dialogOnStack = [this] { return qobject_cast<YesNoDialog *>(m_nav->top()) != nullptr; };
    showYesNoAlertDialog([&] { log << QStringLiteral("yes, open=%1").arg(dialogOnStack()); },
                         QStringLiteral("message"), QStringLiteral("title"), 250,
                         [&] { log << QStringLiteral("cancel, open=%1").arg(dialogOnStack()); });
    auto *dialog = qobject_cast<YesNoDialog *>(m_nav->top());
    ASSERT_NE(dialog, nullptr);
    // "Yes" sits on the left, "No" on the right.
    EXPECT_LT(dialog->yesButton()->x(), dialog->noButton()->x());
    QTest::mouseClick(dialog->noButton(), Qt::LeftButton);
    EXPECT_EQ(log, QStringList{QStringLiteral("cancel, open=1")});
    EXPECT_EQ(m_nav->depth(), 1);

    log.clear();
    showYesNoAlertDialog([&] { log << QStringLiteral("yes, open=%1").arg(dialogOnStack()); },
                         QStringLiteral("message"), QStringLiteral("title"), 250,
                         [&] { log << QStringLiteral("cancel"); });
    // The first dialog has closed, so the pointer must be fetched again for the new one.
    dialog = qobject_cast<YesNoDialog *>(m_nav->top());
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->yesButton(), Qt::LeftButton);
    EXPECT_EQ(log, QStringList{QStringLiteral("yes, open=0")});
    EXPECT_EQ(m_nav->depth(), 1);
}

TEST_F(DialogsTest, YesNoAnswersOnceAndNoWithoutCancelJustCloses)
{
    int yes = 0;
    showYesNoAlertDialog([&] { ++yes; }, QStringLiteral("m"), QStringLiteral("t"), 250);
    auto *dialog = qobject_cast<YesNoDialog *>(m_nav->top());
    ASSERT_NE(dialog, nullptr);
    dialog->answerYes();
    // The second answer reaches a dialog that has already closed; the count must stay at 1, and
    // the closed object must outlive the first call.
    dialog->answerYes();
    EXPECT_EQ(yes, 1);

    showYesNoAlertDialog([&] { ++yes; }, QStringLiteral("m"), QStringLiteral("t"), 250);
    dialog = qobject_cast<YesNoDialog *>(m_nav->top());
    ASSERT_NE(dialog, nullptr);
    // No cancel callback was passed, so Escape has nothing to run and only closes. The yes count
    // stays at the 1 left from the first half.
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_EQ(m_nav->depth(), 1);
    EXPECT_EQ(yes, 1);
}

TEST_F(DialogsTest, AlertClosesOnAClickOutsideOnly)
{
    auto *content = new QLabel(QStringLiteral("body"));
    bool closed = false;
    // The lambda captures nothing and takes its data as parameters, because parameters are copied
    // into the coroutine's frame while captures would die with the temporary lambda at the end of
    // this statement. The body runs at once up to co_await, so the dialog is open when the call
    // returns, and the flag is set only when the dialog's task finishes.
    [](bool *closed, QWidget *content) -> QCoro::Task<void> {
        QCoro::Task<void> shown = showAlertDialog(content, QStringLiteral("Account"), 370, 600);
        co_await shown;
        *closed = true;
    }(&closed, content);
    auto *dialog = qobject_cast<AlertDialog *>(m_nav->top());
    ASSERT_NE(dialog, nullptr);
    const QRect box = dialog->boxRect();
    // The size arguments are height first, then width: 370 and 600 give a box 600 wide and 370
    // high.
    EXPECT_EQ(box.size(), QSize(600, 370));
    EXPECT_EQ(dialog->titleLabel()->text(), QStringLiteral("Account"));
    EXPECT_TRUE(dialog->titleLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_TRUE(box.contains(content->mapTo(dialog, QPoint(1, 1))));

    // Both clicks go to the dialog page, which covers more than the box: the first hits the middle
    // of the box and must leave it open, the second lands near the page's corner. The flag is read
    // right after each click, so the waiting coroutine has to resume during the closing click.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, box.center());
    EXPECT_FALSE(closed);
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(closed);
    EXPECT_EQ(m_nav->depth(), 1);
}

TEST_F(DialogsTest, AlertShrinksToASmallWindow)
{
    m_window->resize(700, 500);
    // Asks for 900 high and 1200 wide, neither of which fits in the 700 x 500 window.
    showAlertDialog(new QWidget(), QStringLiteral("t"), 900, 1200);
    auto *dialog = qobject_cast<AlertDialog *>(m_nav->top());
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->rect().contains(dialog->boxRect()));
}

TEST_F(DialogsTest, ToastSitsNearTheMiddleAndGoesAway)
{
    showToast(QStringLiteral("Copied"));
    QWidget *toast = nullptr;
    // findChildren() also returns deeper descendants, so the filter keeps visible direct children
    // of the window and leaves out the navigator; what remains is the toast.
    for (QWidget *w : m_window->findChildren<QWidget *>()) {
        if (w->isVisible() && w->parentWidget() == m_window.get() && w != m_nav)
            toast = w;
    }
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->width(), 300);
    // With a width of 300 in a 1280 window, x has to be 490, since 490 + 150 = 640. In the
    // vertical check, QRect::bottom() is the last row inside the rectangle, hence the extra 1; the
    // expected gap is 360 - 30 = 330.
    EXPECT_EQ(toast->x() + toast->width() / 2, m_window->width() / 2);
    // Bottom edge at half the height minus 30 from the window's bottom.
    EXPECT_EQ(m_window->height() - toast->geometry().bottom() - 1, m_window->height() / 2 - 30);
    // The guarded pointer turns null when the widget is deleted, so the wait proves that the toast
    // is destroyed and not merely hidden.
    QPointer<QWidget> guard(toast);
    EXPECT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 10000));
}

TEST_F(DialogsTest, ProgressingIsClosedByItsCaller)
{
    DialogPage *progress = showProgressing();
    EXPECT_EQ(m_nav->top(), progress);
    progress->closePage();
    EXPECT_EQ(m_nav->depth(), 1);
}

namespace {

// Sends a key to whatever has the focus in the window, as the keyboard would.
void pressIn(QWidget *window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // QWidget::focusWidget() names the window's focus child even when the window is not active, so
    // the key tests do not depend on activation.
    QWidget *target = window->focusWidget() ? window->focusWidget() : window;
    QTest::keyClick(target, Qt::Key(key), modifiers);
}

} // namespace

TEST_F(DialogsTest, KeyboardReachesEveryButtonOfAnAlert)
{
    QStringList tapped;
    auto *content = new QWidget();
    auto *column = new QVBoxLayout(content);
    QList<NormalBtn *> buttons;
    for (const QString &name : {QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")}) {
        auto *b = new NormalBtn(name, content);
        // The name is captured by value because the loop variable is gone by the time a button is
        // tapped.
        b->setOnTap([&tapped, name] { tapped << name; });
        column->addWidget(b);
        buttons << b;
    }
    showAlertDialog(content, QStringLiteral("t"), 400, 500);
    auto *dialog = qobject_cast<AlertDialog *>(m_nav->top());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->focusStops(), (QList<QWidget *>{buttons[0], buttons[1], buttons[2]}));
    EXPECT_EQ(m_window->focusWidget(), buttons[0]) << "one button has the focus when the dialog opens";

    // Each step: key, modifiers, which button has the focus afterwards.
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        int focused;
    } steps[] = {
        {Qt::Key_Down, {}, 1},  {Qt::Key_Right, {}, 2}, {Qt::Key_Down, {}, 2}, // arrows stop at the end
        {Qt::Key_Up, {}, 1},    {Qt::Key_Left, {}, 0},  {Qt::Key_Up, {}, 0},
        {Qt::Key_Tab, {}, 1},   {Qt::Key_Tab, {}, 2},   {Qt::Key_Tab, {}, 0}, // Tab wraps
        {Qt::Key_Tab, Qt::ShiftModifier, 2}, {Qt::Key_Backtab, {}, 1},
    };
    // The steps form one chain, each starting from the focus the last one left. Shift+Tab and
    // Backtab are both tried, as either can stand for stepping back; from button 0 they lead to 2
    // and then to 1.
    for (const auto &step : steps) {
        pressIn(m_window.get(), step.key, step.modifiers);
        EXPECT_EQ(m_window->focusWidget(), buttons[step.focused]) << "key " << step.key;
    }
    // The chain ended on button 1, so Return must tap "second" and nothing else.
    pressIn(m_window.get(), Qt::Key_Return);
    EXPECT_EQ(tapped, QStringList{QStringLiteral("second")});
    pressIn(m_window.get(), Qt::Key_Escape);
    EXPECT_EQ(m_nav->depth(), 1);
}

TEST_F(DialogsTest, YesNoOpensOnYesAndTheKeysChooseAnswers)
{
    int yes = 0;
    int no = 0;
    // Each case: the keys pressed after opening, then which answer Enter gives.
    const struct {
        QList<int> keys;
        bool yesExpected;
    } cases[] = {
        {{}, true},
        {{Qt::Key_Right}, false},
        {{Qt::Key_Right, Qt::Key_Left}, true},
        {{Qt::Key_Tab}, false},
        {{Qt::Key_Tab, Qt::Key_Tab}, true},
        {{Qt::Key_Down}, true}, // one row: Up and Down stay
    };
    for (const auto &c : cases) {
        // The counters start again for each case because every case opens a new dialog and expects
        // exactly one answer. For example, Right moves from Yes to No, so Return gives yes = 0 and
        // no = 1.
        yes = no = 0;
        showYesNoAlertDialog([&] { ++yes; }, QStringLiteral("m"), QStringLiteral("t"), 250, [&] { ++no; });
        auto *dialog = qobject_cast<YesNoDialog *>(m_nav->top());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(m_window->focusWidget(), dialog->yesButton());
        for (int key : c.keys)
            pressIn(m_window.get(), key);
        pressIn(m_window.get(), Qt::Key_Return);
        EXPECT_EQ(yes, c.yesExpected ? 1 : 0) << c.keys.size();
        EXPECT_EQ(no, c.yesExpected ? 0 : 1) << c.keys.size();
        EXPECT_EQ(m_nav->depth(), 1);
    }
}

TEST_F(DialogsTest, InitialFocusCanBeChosenAndSurvivesANestedDialog)
{
    auto *content = new QWidget();
    auto *column = new QVBoxLayout(content);
    auto *a = new NormalBtn(QStringLiteral("a"), content);
    auto *b = new NormalBtn(QStringLiteral("b"), content);
    column->addWidget(a);
    column->addWidget(b);
    // Built directly instead of through showAlertDialog(), so that the initial focus can be chosen
    // before the push opens the dialog.
    auto *dialog = new AlertDialog(content, QStringLiteral("t"), 300, 400, {});
    dialog->setInitialFocus(b);
    m_nav->push(dialog);
    EXPECT_EQ(m_window->focusWidget(), b);
    // Moves the focus off the chosen button, so that the last check can tell a restored focus (a)
    // from the initial one being applied again (b).
    pressIn(m_window.get(), Qt::Key_Up);
    EXPECT_EQ(m_window->focusWidget(), a);

    showYesNoAlertDialog([] {}, QStringLiteral("m"), QStringLiteral("t"), 250);
    pressIn(m_window.get(), Qt::Key_Escape);
    EXPECT_EQ(m_nav->top(), dialog);
    EXPECT_EQ(m_window->focusWidget(), a) << "the focus stays where the user left it";
}
