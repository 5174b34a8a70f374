/*
 * Checks that a delayed focus request takes effect only if its widget can still use it when the
 * delay ends. Each case opens a page, calls focusLater(), changes something while the request is
 * pending, and looks at the focus after the delay. Further tests cover a custom move that replaces
 * the default one, and labels that must show markup as plain text.
 */
#include "shared/widgets/focus_later.h"

#include "shared/widgets/navigator.h"
#include "shared/widgets/page.h"
#include "shared/widgets/plain_text_labels.h"
#include "test_support.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>

namespace {

// A page that reports itself as an overlay, so the cases cover both an ordinary page and a dialog
// opening on top.
class Dialog : public Page
{
public:
    bool isOverlay() const override { return true; }
};

class FocusLaterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(640, 480);
        m_nav = new Navigator(m_window.get());
        m_nav->resize(m_window->size());
        m_nav->push(new Page()); // home
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        // hasFocus() is true only in the active window, so the window has to be exposed and
        // activated before focus can be checked.
        QApplication::setActiveWindow(m_window.get());
    }

    std::unique_ptr<QWidget> m_window;
    Navigator *m_nav = nullptr;
};

} // namespace

TEST_F(FocusLaterTest, TheFocusMovesOnlyWhileItsPageIsOnTopAndShown)
{
    const struct {
        const char *what;
        // Runs between the request and the end of its delay.
        std::function<void(Navigator *, Page *, QLineEdit *)> meanwhile;
        bool focused;
    } cases[] = {
        {"nothing happens meanwhile", [](Navigator *, Page *, QLineEdit *) {}, true},
        {"a page opens over it", [](Navigator *nav, Page *, QLineEdit *) { nav->push(new Page()); }, false},
        {"a dialog opens over it", [](Navigator *nav, Page *, QLineEdit *) { nav->push(new Dialog()); }, false},
        {"its page closes", [](Navigator *, Page *page, QLineEdit *) { page->closePage(); }, false},
        {"the widget is hidden", [](Navigator *, Page *, QLineEdit *field) { field->hide(); }, false},
        {"the widget is deleted", [](Navigator *, Page *, QLineEdit *field) { delete field; }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto *page = new Page();
        auto *layout = new QVBoxLayout(page);
        auto *other = new QLineEdit(page);
        auto *field = new QLineEdit(page);
        layout->addWidget(other);
        layout->addWidget(field);
        m_nav->push(page);
        testsupport::spin(20);
        // Starts with the focus on the other field, so focus on the target can only come from the
        // delayed request.
        other->setFocus();
        // Turns null in the case that deletes the field, so the checks below never touch a dead
        // widget.
        QPointer<QLineEdit> target(field);
        focusLater(field);
        c.meanwhile(m_nav, page, field);
        testsupport::spin(AppStyle::focusDelayMs + 150);
        EXPECT_EQ(target && target->hasFocus(), c.focused);
        if (!c.focused) {
            QWidget *focus = QApplication::focusWidget();
            EXPECT_TRUE(!focus || !target || focus != target.data());
        }
        // Closes whatever the case left open, down to the home page; when the page closed itself
        // the depth is already 1.
        while (m_nav->depth() > 1)
            m_nav->pop();
        testsupport::spin(20);
    }
}

TEST_F(FocusLaterTest, TheMoveRunsInsteadOfTheDefaultFocus)
{
    auto *page = new Page();
    auto *field = new QLineEdit(page);
    m_nav->push(page);
    int runs = 0;
    // With a move given, it must run exactly once and the field itself must not receive the focus.
    focusLater(field, [&] { ++runs; });
    testsupport::spin(AppStyle::focusDelayMs + 150);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(field->hasFocus());
}

TEST_F(FocusLaterTest, LabelsShowServiceTextsAsPlainText)
{
    // A playlist name as the service may send it.
    const QString name = QStringLiteral("<b>Sports</b><img src=\"file:///etc/hostname\" width=\"400\">");
    auto *page = new Page();
    // No text format is set here. QLabel's default, AutoText, would render this name as rich text,
    // so the format check proves that plain text was applied by the time the page is shown.
    auto *label = new QLabel(name, page);
    m_nav->push(page);
    testsupport::spin(20);
    ASSERT_TRUE(label->isVisible());
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    // Shown as it was written: every character of the markup takes its room.
    EXPECT_GE(label->sizeHint().width(), QFontMetrics(label->font()).horizontalAdvance(name));
}
