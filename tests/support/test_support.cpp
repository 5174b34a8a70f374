/*
 * Keeps Qt events flowing for a fixed time, and builds paths below the source folder set at
 * compile time.
 */
#include "test_support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace testsupport {

void spin(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

QString sourcePath(const QString &relative)
{
    return QStringLiteral(TARVIK_SOURCE_DIR "/") + relative;
}

} // namespace testsupport
