/*
 * Drives a Navigator through pushing, closing, popping and replacing pages, and checks the stack
 * depth, which pages stay visible, where the focus goes and when a closed page is deleted. A push
 * yields a task that completes once its page has closed; a small coroutine turns that completion
 * into a log line, so the order of closing can be compared as a list. Pages are created with new
 * and handed to the navigator, which disposes of them.
 */
#include "shared/widgets/navigator.h"
#include "shared/widgets/page.h"
#include "test_support.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Runs at once up to co_await, so the page is already on the stack when the caller continues. The
// name is taken by value because the coroutine outlives the call; nav and log must live until the
// page closes.
QCoro::Task<void> pushAndRecord(Navigator *nav, Page *page, QStringList *log, QString name)
{
    QCoro::Task<void> shown = nav->push(page);
    co_await shown;
    log->append(name + QStringLiteral(" closed"));
}

} // namespace

TEST(Navigator, PushCompletesWhenThePageCloses)
{
    Navigator nav;
    nav.resize(800, 600);
    nav.show();
    QStringList log;
    auto *home = new Page();
    nav.replaceAll(home);
    auto *first = new Page();
    pushAndRecord(&nav, first, &log, QStringLiteral("first"));
    EXPECT_EQ(nav.depth(), 2);
    EXPECT_EQ(nav.top(), first);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_FALSE(home->isVisible()); // covered by a full page

    QPointer<Page> guard(first);
    first->closePage();
    // No event loop runs in between, so the waiting coroutine has to resume inside closePage().
    EXPECT_EQ(log, QStringList{QStringLiteral("first closed")});
    EXPECT_EQ(nav.top(), home);
    EXPECT_TRUE(home->isVisible());
    EXPECT_FALSE(guard.isNull()); // deleted later, not at once
    // Delivers just the pending deletions, without running a whole event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
}

TEST(Navigator, EscapeGoesBackButNeverPastTheBottomPage)
{
    Navigator nav;
    nav.resize(800, 600);
    nav.show();
    auto *home = new Page();
    nav.replaceAll(home);
    auto *page = new Page();
    nav.push(page);
    QTest::keyClick(page, Qt::Key_Escape);
    EXPECT_EQ(nav.depth(), 1);
    QTest::keyClick(home, Qt::Key_Escape);
    EXPECT_EQ(nav.depth(), 1);
    EXPECT_EQ(nav.top(), home);
}

TEST(Navigator, ReplaceAllClosesEveryPageTopFirst)
{
    Navigator nav;
    QStringList log;
    nav.replaceAll(new Page());
    pushAndRecord(&nav, new Page(), &log, QStringLiteral("a"));
    pushAndRecord(&nav, new Page(), &log, QStringLiteral("b"));
    auto *fresh = new Page();
    nav.replaceAll(fresh);
    EXPECT_EQ(log, (QStringList{QStringLiteral("b closed"), QStringLiteral("a closed")}));
    EXPECT_EQ(nav.depth(), 1);
    EXPECT_EQ(nav.top(), fresh);
}

TEST(Navigator, OverlaysKeepThePageBelowVisibleAndFocusReturns)
{
    class Overlay : public Page
    {
    public:
        bool isOverlay() const override { return true; }
    };
    QWidget window;
    window.resize(800, 600);
    auto *nav = new Navigator(&window);
    nav->resize(800, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);
    auto *home = new Page();
    auto *child = new QWidget(home);
    child->setFocusPolicy(Qt::StrongFocus);
    nav->replaceAll(home);
    // The focus sits on a child, not on the page itself, so pop() has to restore the exact widget
    // that had it.
    child->setFocus();
    auto *overlay = new Overlay();
    nav->push(overlay);
    EXPECT_TRUE(home->isVisible());
    EXPECT_TRUE(overlay->hasFocus());
    nav->pop();
    EXPECT_TRUE(child->hasFocus());
}

TEST(Navigator, AfterFirstLayoutRunsOnceWithItsSize)
{
    class Probe : public Page
    {
    public:
        QList<QSize> sizes;

    protected:
        void afterFirstLayout() override { sizes << size(); }
    };
    Navigator nav;
    nav.resize(640, 480);
    nav.show();
    auto *probe = new Probe();
    nav.replaceAll(probe);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !probe->sizes.isEmpty(); }));
    // Covering and uncovering the probe hides and shows it again; a second callback would add a
    // second size to the list.
    nav.push(new Page());
    nav.pop();
    testsupport::spin(20);
    EXPECT_EQ(probe->sizes, QList<QSize>{QSize(640, 480)});
}
