#pragma once

#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

// The installer update offered by the update notification.
namespace UpdateDownloader {

// "TarvikPlayer-v" + version + ".exe".
QString installerFileName(const QString &version);
// The configured download address with "TarvikPlayer.exe" replaced by the versioned file name;
// invalid when no address is configured.
QUrl installerUrl(const QString &version);

// Where the system runs installers (Windows): downloads the installer to the temporary folder, checks its signature, runs it and
// succeeds when it exits with 0, then opens the download page. Elsewhere nothing is downloaded or
// run: the download address opens in the browser. Failures are silent; true on success.
QCoro::Task<bool> downloadAndRun(QString version);

} // namespace UpdateDownloader
