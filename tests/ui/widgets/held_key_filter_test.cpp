#include "shared/widgets/held_key_filter.h"

#include "shared/widgets/navigator.h"
#include "shared/widgets/page.h"
#include "test_support.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

// A page that counts the presses it is given.
class CountingPage : public Page
{
public:
    QList<int> presses;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        presses.append(event->key());
        event->accept();
    }
};

class HeldKeyFilterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(640, 480);
        m_nav = new Navigator(m_window.get());
        m_nav->resize(m_window->size());
        m_page = new CountingPage();
        m_nav->push(m_page);
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        QApplication::setActiveWindow(m_window.get());
        m_page->setFocus();
        HeldKeyFilter::instance().clear();
        testsupport::spin(10);
    }

    // Key events as the windowing system delivers them: to the window, not to a widget.
    void down(Qt::Key key, bool autoRepeat = false)
    {
        QTest::simulateEvent(m_window->windowHandle(), true, key, Qt::NoModifier, QString(), autoRepeat);
    }
    void up(Qt::Key key) { QTest::sendKeyEvent(QTest::Release, m_window->windowHandle(), key, QString(), Qt::NoModifier); }

    std::unique_ptr<QWidget> m_window;
    Navigator *m_nav = nullptr;
    CountingPage *m_page = nullptr;
};

} // namespace

TEST_F(HeldKeyFilterTest, PressesWithoutReleaseReachThePageOnce)
{
    for (Qt::Key key : {Qt::Key_Right, Qt::Key_Escape, Qt::Key_Return}) {
        m_page->presses.clear();
        for (int i = 0; i < 5; ++i)
            down(key);
        EXPECT_EQ(m_page->presses, QList<int>{key}) << key;
        up(key);
        down(key);
        up(key);
        EXPECT_EQ(m_page->presses, (QList<int>{key, key})) << key;
    }
}

TEST_F(HeldKeyFilterTest, AutoRepeatFlagAloneIsDroppedAndOtherKeysStillPass)
{
    down(Qt::Key_Down, true);
    EXPECT_TRUE(m_page->presses.isEmpty());
    up(Qt::Key_Down);

    // Holding one key does not block another.
    down(Qt::Key_Right);
    down(Qt::Key_Down);
    down(Qt::Key_Right);
    EXPECT_EQ(m_page->presses, (QList<int>{Qt::Key_Right, Qt::Key_Down}));
    EXPECT_EQ(HeldKeyFilter::instance().heldKeyCount(), 2);
}

TEST_F(HeldKeyFilterTest, ALostReleaseDoesNotBlockTheKeyAfterTheWindowLosesTheKeyboard)
{
    down(Qt::Key_Right);
    QEvent deactivate(QEvent::WindowDeactivate);
    QCoreApplication::sendEvent(m_window.get(), &deactivate);
    down(Qt::Key_Right);
    EXPECT_EQ(m_page->presses, (QList<int>{Qt::Key_Right, Qt::Key_Right}));
}

TEST_F(HeldKeyFilterTest, TextFieldsKeepRepeatedCharactersButNotRepeatedNavigation)
{
    auto *field = new QLineEdit(m_page);
    field->show();
    field->setFocus();
    testsupport::spin(10);
    for (int i = 0; i < 3; ++i)
        QTest::sendKeyEvent(QTest::Press, m_window->windowHandle(), Qt::Key_A, QStringLiteral("a"), Qt::NoModifier);
    EXPECT_EQ(field->text(), QStringLiteral("aaa"));
    for (int i = 0; i < 3; ++i)
        down(Qt::Key_Escape);
    EXPECT_EQ(m_page->presses, QList<int>{Qt::Key_Escape}); // the field passes Escape to its page once
}

namespace {

// A key event as the window system hands it to the window, with its server time stamp.
void sendStamped(QWindow *window, QEvent::Type type, Qt::Key key, quint64 stamp)
{
    QKeyEvent event(type, key, Qt::NoModifier);
    event.setTimestamp(stamp);
    QCoreApplication::sendEvent(window, &event);
}

} // namespace

TEST_F(HeldKeyFilterTest, AReleaseAndPressSharingTheirTimeStampAreTheServersRepeat)
{
    QWindow *window = m_window->windowHandle();
    // Held for 1 s: after 660 ms the server repeats every 40 ms, each repeat a release and a press
    // with one stamp, which Qt did not see queued together.
    sendStamped(window, QEvent::KeyPress, Qt::Key_Right, 1000);
    for (quint64 t = 1660; t < 2000; t += 40) {
        sendStamped(window, QEvent::KeyRelease, Qt::Key_Right, t);
        sendStamped(window, QEvent::KeyPress, Qt::Key_Right, t);
    }
    sendStamped(window, QEvent::KeyRelease, Qt::Key_Right, 2010);
    EXPECT_EQ(m_page->presses, QList<int>{Qt::Key_Right});

    // Pressed again later, and clicked twice within one millisecond: each press counts.
    sendStamped(window, QEvent::KeyPress, Qt::Key_Right, 2500);
    sendStamped(window, QEvent::KeyRelease, Qt::Key_Right, 2500);
    sendStamped(window, QEvent::KeyPress, Qt::Key_Right, 2500);
    sendStamped(window, QEvent::KeyRelease, Qt::Key_Right, 2501);
    EXPECT_EQ(m_page->presses, (QList<int>{Qt::Key_Right, Qt::Key_Right, Qt::Key_Right}));

    // A press the program took 40 ms to handle, and the next click in the release's millisecond:
    // too soon for a server's first repeat, so it counts.
    sendStamped(window, QEvent::KeyPress, Qt::Key_Right, 3000);
    sendStamped(window, QEvent::KeyRelease, Qt::Key_Right, 3040);
    sendStamped(window, QEvent::KeyPress, Qt::Key_Right, 3040);
    sendStamped(window, QEvent::KeyRelease, Qt::Key_Right, 3041);
    EXPECT_EQ(m_page->presses.size(), 5);
}
