#include "shared/utils/stall_watchdog.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

#ifdef __linux__
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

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

#ifdef __linux__
// The UI thread waits for a thread of its own (a worker scaling an image, the media engine) that a
// busy machine keeps from running: that wait is the machine's, and nothing is reported.
TEST(StallWatchdog, StaysQuietWhileTheThreadItWaitsForIsStarved)
{
    // One processor for the whole test: three busy threads and a helper of the lowest priority.
    cpu_set_t saved;
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    Reports reports;
    qint64 helperWallMs = 0;
    {
        StallWatchdog watchdog(400, reports.collector());
        spin(200);
        std::atomic<bool> stop{false};
        std::vector<std::thread> busy;
        for (int i = 0; i < 3; ++i)
            busy.emplace_back([&stop] {
                while (!stop.load(std::memory_order_relaxed)) {
                }
            });
        // The helper stays, as a pool's worker or the media engine's thread does.
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
        bool leave = false;
        const auto start = std::chrono::steady_clock::now();
        std::thread helper([&] {
            setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 19);
            // 20 ms of its own processor time, which it gets only now and then, and at least a
            // second in all: how starved it is depends on the priority the test runs at (under
            // `nice` the busy threads' edge is smaller).
            timespec cpu{};
            do {
                clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
            } while ((cpu.tv_sec == 0 && cpu.tv_nsec < 20'000'000)
                     || std::chrono::steady_clock::now() - start < std::chrono::seconds(1));
            std::unique_lock lock(mutex);
            done = true;
            changed.notify_all();
            changed.wait(lock, [&] { return leave; });
        });
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return done; }); // the UI thread waits for it
        }
        helperWallMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                           .count();
        stop = true;
        for (std::thread &t : busy)
            t.join();
        spin(500);
        {
            std::lock_guard lock(mutex);
            leave = true;
        }
        changed.notify_all();
        helper.join();
    }
    sched_setaffinity(0, sizeof saved, &saved);
    // The loop stood still far longer than the threshold, all of it waiting for the starved helper.
    ASSERT_GT(helperWallMs, 800);
    EXPECT_EQ(reports.count(), 0u) << "blocked " << reports.stalls.front().blockedMs << " ms of "
                                   << reports.stalls.front().wallMs << " ms, helper " << helperWallMs << " ms:\n"
                                   << qPrintable(reports.stalls.front().stack);
}
#endif
