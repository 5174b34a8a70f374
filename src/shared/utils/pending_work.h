#pragma once

#include <qcoro/qcorotask.h>

// Work in flight that a run lets end before the services it uses go away: the program's short
// waits (a redraw settling, a state shown for a moment) and the longer jobs that hold a
// PendingWork for as long as they run. Network requests are counted by the HTTP client.
// Threading: UI thread only.
class PendingWork
{
public:
    PendingWork();
    ~PendingWork();
    PendingWork(const PendingWork &) = delete;
    PendingWork &operator=(const PendingWork &) = delete;

    // Waits and jobs not yet ended.
    static int count();
};

// A short wait that counts as pending work.
QCoro::Task<void> waitMs(int ms);

// Lets what is in flight end: requests are ended as a dropped connection would end them, waits
// run out, jobs end, and whatever they start in turn is finished too. Returns once nothing is
// pending, or after maxMs. Runs the event loop meanwhile; for the end of a run.
void finishPendingWork(int maxMs = 5000);
