#pragma once

#include <QString>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

namespace testsupport {

// Runs the event loop until the task completes and returns its result.
template <typename T>
T await(QCoro::Task<T> &&task)
{
    return QCoro::waitFor(std::move(task));
}

inline void await(QCoro::Task<void> &&task)
{
    QCoro::waitFor(std::move(task));
}

// Spins the event loop for the given time.
void spin(int ms);

// Path of a file under the source tree.
QString sourcePath(const QString &relative);

} // namespace testsupport
