// Holding a key through a real X server: the server's own auto-repeat, driven by XTest through
// xdotool, reaches the page once.

#include "shared/widgets/navigator.h"
#include "shared/widgets/page.h"
#include "test_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Tallies the Right key alone, so another key arriving from the X server cannot disturb the count.
// Every press is accepted, which stops Qt from offering it to the parent widgets.
class CountingPage : public Page
{
public:
    int rights = 0;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Right)
            ++rights;
        event->accept();
    }
};

// Blocks for up to 10 s without running the event loop, so key events sent meanwhile wait until
// the loop next runs. A failed start, a timeout, a crash and a non-zero exit code each give false.
bool xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Keeps the event loop running for that long, as the program does while a key is held.
void holdFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

TEST(HeldKeysX11, AKeyHeldThroughTheServerPressesOnce)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "needs a real X server";
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        << "xdotool is installed by scripts/install-deps.sh";
    ASSERT_TRUE(xdotool({QStringLiteral("version")}));

    QWidget window;
    window.resize(640, 480);
    auto *nav = new Navigator(&window);
    nav->resize(window.size());
    auto *page = new CountingPage();
    nav->push(page);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The server sends keys to the window holding its input focus, so that is set first; Qt then
    // needs an active window and a focused page to route them.
    ASSERT_TRUE(xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window.winId())}));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    page->setFocus();
    testsupport::spin(50);

    const struct {
        // With a first-repeat delay of 660 ms, for instance, 300 ms ends before any repeat, while
        // the longer holds contain many.
        int holdMs;
    } holds[] = {{300}, {1500}, {2500}};
    int expected = 0;
    for (const auto &hold : holds) {
        SCOPED_TRACE(hold.holdMs);
        ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QStringLiteral("Right")}));
        holdFor(hold.holdMs);
        ASSERT_TRUE(xdotool({QStringLiteral("keyup"), QStringLiteral("Right")}));
        holdFor(200);
        ++expected;
        EXPECT_EQ(page->rights, expected);
    }
}
