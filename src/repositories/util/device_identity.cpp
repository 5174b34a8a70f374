#include "repositories/util/device_identity.h"

#include <QByteArray>
#include <QDir>
#include <QProcess>
#include <QStringList>
#include <QSysInfo>

#include <memory>

#include <qcoro/qcoroprocess.h>

namespace DeviceIdentity {

std::optional<QString> macFromIpconfigListing(const QString &listing)
{
    const QStringList raw = listing.split(QLatin1Char('\n'));
    QStringList lines;
    lines.reserve(raw.size());
    for (const QString &line : raw)
        lines.append(line.trimmed());

    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!lines[i].startsWith(QLatin1String("Ethernet adapter Ethernet")))
            continue;
        // Only the first matching adapter counts; its walk may run into the next adapter's lines.
        for (qsizetype j = i + 1; j < lines.size(); ++j) {
            const QString &line = lines[j];
            if (!line.startsWith(QLatin1String("Physical Address")) && !line.startsWith(QLatin1String("MAC Address")))
                continue;
            const QStringList pieces = line.split(QLatin1Char(':'));
            if (pieces.size() < 2)
                return std::nullopt;
            QString value = pieces[1].trimmed();
            value.replace(QLatin1Char('-'), QLatin1Char(':'));
            return value;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> macFromIpconfig()
{
#ifdef Q_OS_WIN
    auto process = std::make_unique<QProcess>();
    // The system's own copy, not whatever "ipconfig" the search path finds first.
    const QString systemRoot = qEnvironmentVariable("SystemRoot", QStringLiteral("C:\\Windows"));
    process->setProgram(QDir(systemRoot).filePath(QStringLiteral("System32/ipconfig.exe")));
    process->setArguments({QStringLiteral("/all")});
    process->setProcessChannelMode(QProcess::SeparateChannels);
    const bool started = co_await qCoro(*process).start();
    if (!started)
        co_return std::nullopt;
    const bool finished = co_await qCoro(*process).waitForFinished(30000);
    if (!finished || process->exitStatus() != QProcess::NormalExit || process->exitCode() != 0)
        co_return std::nullopt;
    // ipconfig writes in the console's code page.
    co_return macFromIpconfigListing(QString::fromLocal8Bit(process->readAllStandardOutput()));
#else
    co_return std::nullopt;
#endif
}

QString machineId()
{
    // Reads the machine GUID on Windows and /etc/machine-id (or D-Bus's copy) on Linux.
    QString id = QString::fromLatin1(QSysInfo::machineUniqueId());
    id.remove(QLatin1Char('{'));
    id.remove(QLatin1Char('}'));
    return id.trimmed();
}

} // namespace DeviceIdentity
