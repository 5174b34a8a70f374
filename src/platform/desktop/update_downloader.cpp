#include "platform/desktop/update_downloader.h"

#include "platform/desktop/url_launcher.h"
#include "shared/config/app_values.h"

#ifdef Q_OS_WIN
#include "shared/net/http_client.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

#include <qcoro/qcoroprocess.h>
#endif

namespace UpdateDownloader {

QString installerFileName(const QString &version)
{
    return QStringLiteral("TarvikPlayer-v") + version + QStringLiteral(".exe");
}

QUrl installerUrl(const QString &version)
{
    QString address = AppSettings::installerDownloadUrl;
    if (address.isEmpty())
        return QUrl();
    address.replace(QStringLiteral("TarvikPlayer.exe"), installerFileName(version));
    const QUrl url(address);
    return UrlLauncher::isAllowedWebUrl(url) ? url : QUrl();
}

#ifdef Q_OS_WIN
namespace {

// Authenticode check through PowerShell: the installer must carry a valid signature.
QCoro::Task<bool> signatureIsValid(QString path)
{
    QProcess process;
    process.start(QStringLiteral("powershell"),
                  {QStringLiteral("-NoProfile"), QStringLiteral("-NonInteractive"), QStringLiteral("-Command"),
                   QStringLiteral("(Get-AuthenticodeSignature -LiteralPath $args[0]).Status -eq 'Valid'"), path});
    auto proc = qCoro(process);
    if (!co_await proc.waitForStarted())
        co_return false;
    co_await proc.waitForFinished(-1);
    co_return process.exitCode() == 0 && process.readAllStandardOutput().trimmed() == "True";
}

} // namespace
#endif

QCoro::Task<bool> downloadAndRun(QString version)
{
    const QUrl url = installerUrl(version);
    if (!url.isValid())
        co_return false;
#ifdef Q_OS_WIN
    const QString path = QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
                             .filePath(installerFileName(version));
    HttpClient http;
    if (!co_await http.download(url, path))
        co_return false;
    if (!co_await signatureIsValid(path))
        co_return false;
    QProcess installer;
    installer.setProgram(path);
    auto proc = qCoro(installer);
    installer.start();
    if (!co_await proc.waitForStarted())
        co_return false;
    co_await proc.waitForFinished(-1);
    if (installer.exitStatus() != QProcess::NormalExit || installer.exitCode() != 0)
        co_return false;
    UrlLauncher::openWebUrl(url);
    co_return true;
#else
    // Nothing foreign is run here: the browser shows the download instead.
    co_return UrlLauncher::openWebUrl(url);
#endif
}

} // namespace UpdateDownloader
