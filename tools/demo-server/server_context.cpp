/*
 * Supplies the server's time by reading the system clock on each call.
 */
#include "server_context.h"

#include <QDateTime>

qint64 ServerContext::now() const
{
    return QDateTime::currentSecsSinceEpoch();
}
