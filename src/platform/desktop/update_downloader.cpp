/*
 * Derives a versioned installer address and carries the update through as a coroutine. Each step
 * of downloadAndRun() gates the next: a valid address, a finished download, a valid signature, a
 * successful run. The first one that fails ends it with false.
 */
#include "platform/desktop/update_downloader.h"

#include "platform/desktop/url_launcher.h"
#include "platform/system/installer.h"
#include "shared/config/app_values.h"
#include "shared/net/http_client.h"

#include <QDir>
#include <QStandardPaths>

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
    // An address that does not contain this file name stays as it is, whatever the version.
    address.replace(QStringLiteral("TarvikPlayer.exe"), installerFileName(version));
    const QUrl url(address);
    // A refused address comes back as an invalid QUrl, so the caller needs only isValid().
    return UrlLauncher::isAllowedWebUrl(url) ? url : QUrl();
}

QCoro::Task<bool> downloadAndRun(QString version)
{
    const QUrl url = installerUrl(version);
    if (!url.isValid())
        co_return false;
    if (!Installer::runsInstallers()) {
        // Nothing foreign is run here: the browser shows the download instead.
        co_return UrlLauncher::openWebUrl(url);
    }
    const QString path = QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
                             .filePath(installerFileName(version));
    HttpClient http;
    const bool downloaded = co_await http.download(url, path);
    if (!downloaded)
        co_return false;
    // Has to come before run(), which would otherwise start a file with an unchecked signature.
    const bool signedOk = co_await Installer::signatureIsValid(path);
    if (!signedOk)
        co_return false;
    const bool installed = co_await Installer::run(path);
    if (!installed)
        co_return false;
    UrlLauncher::openWebUrl(url);
    co_return true;
}

} // namespace UpdateDownloader
