#include "shared/utils/pending_work.h"

#include "shared/net/http_client.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <qcoro/qcorotimer.h>

namespace {

int g_pending = 0;

void runEventLoopFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

PendingWork::PendingWork()
{
    ++g_pending;
}

PendingWork::~PendingWork()
{
    --g_pending;
}

int PendingWork::count()
{
    return g_pending;
}

QCoro::Task<void> waitMs(int ms)
{
    const PendingWork pending;
    // Precise: a coarse timer may fire up to 5 % early.
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(ms);
    co_await qCoro(timer).waitForTimeout();
}

void finishPendingWork(int maxMs)
{
    QElapsedTimer clock;
    clock.start();
    bool hadWork = false;
    while (clock.elapsed() < maxMs) {
        HttpClient::abortAll();
        if (g_pending == 0 && HttpClient::pendingRequests() == 0) {
            if (!hadWork)
                return;
            // What the ended work handed to worker threads comes back through the event loop.
            runEventLoopFor(100);
            hadWork = false;
            continue;
        }
        hadWork = true;
        runEventLoopFor(10);
    }
}
