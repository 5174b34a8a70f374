#include "shared/utils/stall_watchdog.h"

#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

#ifdef __linux__
#include <csignal>
#include <dirent.h>
#include <execinfo.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

constexpr int kBeatMs = 50;
constexpr int kCheckMs = 25;
// How long the loop must stand still before the other threads' waits are noted.
constexpr qint64 kHelperBaselineNs = 100'000'000;
// How long past the threshold a stall that has not ended is judged as it stands.
constexpr int kGiveUpMs = 5000;

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

#ifdef __linux__
// The stuck thread writes its own stack when asked by signal: only it can walk its frames.
constexpr int kMaxFrames = 64;
void *g_frames[kMaxFrames];
std::atomic<int> g_frameCount{-1};

void captureStack(int)
{
    g_frameCount.store(backtrace(g_frames, kMaxFrames), std::memory_order_release);
}

int stackSignal()
{
    return SIGRTMIN + 5;
}

void installStackHandler()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // backtrace() loads its unwinder on first use; do that here, not inside the handler.
        void *warm[2];
        backtrace(warm, 2);
        struct sigaction action = {};
        action.sa_handler = captureStack;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(stackSignal(), &action, nullptr);
    });
}

// Nanoseconds the thread has waited in the run queue so far, or -1 when unknown.
qint64 runQueueWaitNs(pid_t tid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/schedstat", int(tid));
    FILE *file = std::fopen(path, "r");
    if (!file)
        return -1;
    unsigned long long running = 0;
    unsigned long long waiting = 0;
    const int read = std::fscanf(file, "%llu %llu", &running, &waiting);
    std::fclose(file);
    return read == 2 ? qint64(waiting) : -1;
}

// Run-queue waits of this process's threads but `skip` and `self`.
std::map<pid_t, qint64> otherThreadWaits(pid_t skip, pid_t self)
{
    std::map<pid_t, qint64> waits;
    DIR *dir = opendir("/proc/self/task");
    if (!dir)
        return waits;
    while (const dirent *entry = readdir(dir)) {
        const pid_t tid = pid_t(std::atoi(entry->d_name));
        if (tid <= 0 || tid == skip || tid == self)
            continue;
        if (const qint64 waited = runQueueWaitNs(tid); waited >= 0)
            waits[tid] = waited;
    }
    closedir(dir);
    return waits;
}
#endif

} // namespace

struct StallWatchdog::Shared {
    int thresholdMs = 500;
    Report report;
    std::atomic<quint64> beats{0};
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
#ifdef __linux__
    pthread_t watched{};
    pid_t watchedTid = 0;
#endif

    QString stackOfWatched()
    {
#ifdef __linux__
        g_frameCount.store(-1, std::memory_order_release);
        if (pthread_kill(watched, stackSignal()) != 0)
            return QString();
        const qint64 deadline = nowNs() + 1'000'000'000LL;
        int count = -1;
        while ((count = g_frameCount.load(std::memory_order_acquire)) < 0 && nowNs() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (count <= 0)
            return QString();
        QString text;
        char **names = backtrace_symbols(g_frames, count);
        for (int i = 0; i < count; ++i)
            text += QStringLiteral("  #%1 %2\n").arg(i).arg(names ? QString::fromLocal8Bit(names[i])
                                                              : QStringLiteral("0x%1").arg(quintptr(g_frames[i]), 0, 16));
        std::free(names);
        return text;
#else
        return QString();
#endif
    }

    // The longest any other thread of the process waited for a processor since `before`.
    qint64 longestOtherWaitNs(const std::map<pid_t, qint64> &before) const
    {
        qint64 longest = 0;
#ifdef __linux__
        for (const auto &[tid, waited] : otherThreadWaits(watchedTid, pid_t(syscall(SYS_gettid)))) {
            const auto it = before.find(tid);
            // A thread started since then waited within the still time.
            longest = std::max(longest, waited - (it == before.end() ? 0 : it->second));
        }
#else
        Q_UNUSED(before);
#endif
        return longest;
    }

    void run()
    {
        quint64 seenBeats = beats.load();
        qint64 beatAt = nowNs();
        qint64 waitAtBeat = waitedNs();
        bool reported = false;
        // A stuck UI thread often waits for a thread of its own (image scaling, the media engine);
        // on a busy machine that thread waits for a processor, which is the machine, not a block.
        // A thread's waits are added up only once it runs again, so a stall is judged when the
        // loop turns again (its stack is taken while it lasts), or after kGiveUpMs more.
        std::map<pid_t, qint64> othersAtStill;
        bool othersNoted = false;
        bool pending = false;
        QString pendingStack;
        std::unique_lock lock(mutex);
        auto judge = [&](qint64 wallNs) {
            const qint64 waited = waitAtBeat >= 0 ? std::max<qint64>(0, waitedNs() - waitAtBeat) : 0;
            const qint64 others = othersNoted ? std::min(wallNs - waited, longestOtherWaitNs(othersAtStill)) : 0;
            // The beat itself is due only every kBeatMs.
            Stall stall;
            stall.blockedMs = (wallNs - waited - others) / 1'000'000 - kBeatMs;
            stall.wallMs = wallNs / 1'000'000;
            stall.stack = pendingStack;
            pending = false;
            reported = true;
            if (stall.blockedMs > thresholdMs && report) {
                lock.unlock();
                report(stall);
                lock.lock();
            }
        };
        while (!wake.wait_for(lock, std::chrono::milliseconds(kCheckMs), [this] { return stop; })) {
            const quint64 current = beats.load();
            const qint64 wallNs = nowNs() - beatAt;
            if (current != seenBeats) {
                if (pending)
                    judge(wallNs);
                seenBeats = current;
                beatAt = nowNs();
                waitAtBeat = waitedNs();
                reported = false;
                othersNoted = false;
                continue;
            }
            if (pending && wallNs > qint64(thresholdMs + kGiveUpMs) * 1'000'000)
                judge(wallNs);
            if (reported || pending)
                continue;
            if (!othersNoted && wallNs > kHelperBaselineNs) {
#ifdef __linux__
                othersAtStill = otherThreadWaits(watchedTid, pid_t(syscall(SYS_gettid)));
#endif
                othersNoted = true;
            }
            const qint64 waited = waitAtBeat >= 0 ? std::max<qint64>(0, waitedNs() - waitAtBeat) : 0;
            if ((wallNs - waited) / 1'000'000 - kBeatMs <= thresholdMs)
                continue;
            pending = true;
            lock.unlock();
            pendingStack = stackOfWatched();
            lock.lock();
        }
    }

    qint64 waitedNs() const
    {
#ifdef __linux__
        return runQueueWaitNs(watchedTid);
#else
        return -1;
#endif
    }
};

StallWatchdog::StallWatchdog(int thresholdMs, Report report, QObject *parent)
    : QObject(parent)
    , m_shared(std::make_shared<Shared>())
    , m_beat(new QTimer(this))
{
    m_shared->thresholdMs = thresholdMs;
    m_shared->report = std::move(report);
#ifdef __linux__
    installStackHandler();
    m_shared->watched = pthread_self();
    m_shared->watchedTid = pid_t(syscall(SYS_gettid));
#endif
    m_beat->setInterval(kBeatMs);
    connect(m_beat, &QTimer::timeout, this, [shared = m_shared] { shared->beats.fetch_add(1); });
    m_beat->start();
    m_thread = std::thread([shared = m_shared] { shared->run(); });
}

StallWatchdog::~StallWatchdog()
{
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->stop = true;
    }
    m_shared->wake.notify_all();
    m_thread.join();
}

void StallWatchdog::writeToStandardError(const Stall &stall)
{
    std::fprintf(stderr, "Tarvik Player: UI thread blocked for %lld ms (%lld ms wall)\n%s", qint64(stall.blockedMs),
                 qint64(stall.wallMs), qPrintable(stall.stack));
    std::fflush(stderr);
}
