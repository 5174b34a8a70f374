#include "shared/utils/stall_watchdog.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct Reports {
    std::mutex mutex;
    std::vector<StallWatchdog::Stall> stalls;

    StallWatchdog::Report collector()
    {
        return [this](const StallWatchdog::Stall &stall) {
            std::lock_guard lock(mutex);
            stalls.push_back(stall);
        };
    }
    size_t count()
    {
        std::lock_guard lock(mutex);
        return stalls.size();
    }
};

// The event loop turns for a while so the watchdog sees beats before and after.
void spin(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

TEST(StallWatchdog, ReportsABlockedEventLoopOnceWithItsStack)
{
    Reports reports;
    {
        StallWatchdog watchdog(300, reports.collector());
        spin(200);
        std::this_thread::sleep_for(std::chrono::milliseconds(1200)); // a blocking call on the UI thread
        spin(300);
        ASSERT_TRUE(QTest::qWaitFor([&] { return reports.count() > 0; }, 10000));
        spin(200);
    }
    ASSERT_EQ(reports.count(), 1u);
    const StallWatchdog::Stall &stall = reports.stalls.front();
    EXPECT_GT(stall.blockedMs, 300);
    EXPECT_GE(stall.wallMs, stall.blockedMs);
#ifdef __linux__
    // The frames are the stuck thread's: the test binary itself is among them.
    EXPECT_TRUE(stall.stack.contains(QStringLiteral("stall_watchdog_test"))) << qPrintable(stall.stack);
    EXPECT_GT(stall.stack.count(QLatin1Char('\n')), 3);
#endif
}

// Work handed out in short slices keeps the loop turning: however long it takes in all, nothing
// is reported.
TEST(StallWatchdog, StaysQuietWhileTheLoopKeepsTurning)
{
    Reports reports;
    {
        StallWatchdog watchdog(300, reports.collector());
        for (int i = 0; i < 20; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            spin(20);
        }
    }
    EXPECT_EQ(reports.count(), 0u);
}
