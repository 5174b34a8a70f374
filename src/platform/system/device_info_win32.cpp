#include "platform/system/device_info.h"

#include <QDir>
#include <QProcess>

#include <memory>

#include <qcoro/qcoroprocess.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace DeviceInfo {

QCoro::Task<std::optional<QString>> networkListing()
{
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
    co_return QString::fromLocal8Bit(process->readAllStandardOutput());
}

QString machineId()
{
    // The 64-bit view: a 32-bit build would otherwise read a redirected key without the value.
    wchar_t value[128] = {};
    DWORD size = sizeof value;
    const LSTATUS status = RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", L"MachineGuid",
                                        RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, value, &size);
    if (status != ERROR_SUCCESS)
        return QString();
    return QString::fromWCharArray(value).trimmed();
}

} // namespace DeviceInfo
