/*
 * Runs PowerShell's signature query and the installer as child processes, awaited in coroutines so
 * that the UI thread stays free. run does not look at the signature itself, so that order is up to
 * the caller.
 */
#include "platform/system/installer.h"

#include <QDir>
#include <QProcess>

#include <memory>

#include <qcoro/qcoroprocess.h>

namespace Installer {

namespace {

QString systemProgram(const QString &relative)
{
    // The system's own copy, not whatever the search path finds first.
    const QString systemRoot = qEnvironmentVariable("SystemRoot", QStringLiteral("C:\\Windows"));
    return QDir(systemRoot).filePath(relative);
}

} // namespace

bool runsInstallers()
{
    return true;
}

// Authenticode through PowerShell: the installer must carry a valid signature.
QCoro::Task<bool> signatureIsValid(QString path)
{
    // Held by the coroutine frame, so the process object survives each await and is destroyed on
    // every return. The path is taken by value for the same reason.
    auto process = std::make_unique<QProcess>();
    process->setProgram(systemProgram(QStringLiteral("System32/WindowsPowerShell/v1.0/powershell.exe")));
    process->setArguments({QStringLiteral("-NoProfile"), QStringLiteral("-NonInteractive"), QStringLiteral("-Command"),
                           QStringLiteral("(Get-AuthenticodeSignature -LiteralPath $args[0]).Status -eq 'Valid'"), path});
    const bool started = co_await qCoro(*process).start();
    if (!started)
        co_return false;
    co_await qCoro(*process).waitForFinished(-1);
    // A comparison that yields false also exits with 0, so the printed text has to decide;
    // trimming drops the line end.
    co_return process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0
        && process->readAllStandardOutput().trimmed() == "True";
}

QCoro::Task<bool> run(QString path)
{
    auto installer = std::make_unique<QProcess>();
    installer->setProgram(path);
    const bool started = co_await qCoro(*installer).start();
    if (!started)
        co_return false;
    // No time limit, because the user may leave the installer open for as long as they like.
    co_await qCoro(*installer).waitForFinished(-1);
    co_return installer->exitStatus() == QProcess::NormalExit && installer->exitCode() == 0;
}

} // namespace Installer
