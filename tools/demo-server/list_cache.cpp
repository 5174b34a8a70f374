/*
 * Builds each body once per key. The first get() starts the build on the global thread pool, later
 * ones queue their callbacks, and the finished signal stores the body and runs the queue.
 */
#include "list_cache.h"

#include <QFutureWatcher>
#include <QtConcurrentRun>

void ListCache::get(const QString &key, std::function<QByteArray()> build, Done done)
{
    const auto ready = m_ready.constFind(key);
    if (ready != m_ready.constEnd()) {
        done(*ready);
        return;
    }
    // Read before the append, which creates the entry and would make every build look started.
    const bool started = m_waiting.contains(key);
    m_waiting[key].append(std::move(done));
    if (started)
        return;
    auto *watcher = new QFutureWatcher<QByteArray>(this);
    connect(watcher, &QFutureWatcher<QByteArray>::finished, this, [this, watcher, key] {
        const QByteArray body = watcher->result();
        watcher->deleteLater();
        m_ready.insert(key, body);
        // The queue is detached and the body stored before any callback runs, so a callback may
        // call get() for the same key.
        const auto waiting = m_waiting.take(key);
        for (const Done &d : waiting) {
            if (d)
                d(body);
        }
    });
    watcher->setFuture(QtConcurrent::run(std::move(build)));
}

void ListCache::warm(const QString &key, std::function<QByteArray()> build)
{
    get(key, std::move(build), nullptr);
}
