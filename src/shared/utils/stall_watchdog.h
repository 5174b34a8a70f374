#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <thread>

class QTimer;

// Notices when the thread it was created on stops turning its event loop for longer than a
// threshold and reports it from a thread of its own, with the stuck thread's stack (taken while
// it is stuck) where the system allows. Time the stuck thread spent waiting for a processor (a
// busy machine rather than a blocking call) is not counted, nor, from 100 ms of standing still
// on, the longest time any other thread of the process waited for one (the thread it most likely
// waits for, starved). As those waits are known only once the threads run again, a stall is
// judged when the loop turns again, or 5 s later than the threshold if it does not.
// Threading: create and destroy on the watched thread, which must run an event loop; the report
// runs on the watchdog's own thread, once per stall.
class StallWatchdog : public QObject
{
    Q_OBJECT
public:
    struct Stall {
        qint64 blockedMs = 0; // wall time minus the time spent waiting for a processor
        qint64 wallMs = 0;
        QString stack; // one frame per line; empty where the system cannot tell
    };
    using Report = std::function<void(const Stall &)>;

    StallWatchdog(int thresholdMs, Report report, QObject *parent = nullptr);
    ~StallWatchdog() override;

    // Writes a stall as a few plain lines on standard error.
    static void writeToStandardError(const Stall &stall);

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    QTimer *m_beat;
    std::thread m_thread;
};
