// Helper process for the store tests.
//   write DIR NAME FIRST   puts and removes keys forever, printing each finished operation's
//                          number on its own line
//   open DIR NAME          tries to open the box and prints "ok" or the error
#include "store/box.h"

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace {

// Operation n: every 11th removes a key, the others put a value of varying size.
QString keyOf(quint64 n)
{
    return QStringLiteral("k%1").arg(n % 37);
}

QString valueOf(quint64 n)
{
    return QStringLiteral("v%1:").arg(n) + QString((n * 7919) % 3000, QLatin1Char('x'));
}

void report(quint64 n)
{
    const QByteArray line = QByteArray::number(n) + '\n';
    // Nothing to do when the parent stopped listening.
    [[maybe_unused]] const ssize_t written = ::write(1, line.constData(), size_t(line.size()));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4)
        return 64;
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString dir = QString::fromLocal8Bit(argv[2]);
    const QString name = QString::fromLocal8Bit(argv[3]);
    Box::OpenResult opened = Box::openSync(name, dir);
    if (mode == QLatin1String("open")) {
        std::printf("%s\n", opened.box ? "ok" : qPrintable(opened.error));
        return opened.box ? 0 : 1;
    }
    if (mode != QLatin1String("write") || argc < 5 || !opened.box)
        return 2;
    for (quint64 n = std::strtoull(argv[4], nullptr, 10);; ++n) {
        const BoxStatus status = n % 11 == 0 ? opened.box->remove(BoxKey::fromString(keyOf(n)))
                                             : opened.box->put(keyOf(n), valueOf(n));
        if (!status)
            return 3;
        report(n);
    }
}
