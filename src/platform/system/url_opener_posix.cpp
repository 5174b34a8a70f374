#include "platform/system/url_opener.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QThreadPool>

namespace UrlOpener {

bool open(const QUrl &url)
{
    if (!url.isValid())
        return false;
    // Starting a program forks this process and waits until the child runs, which on a busy
    // machine takes far longer than a frame: xdg-open (what Qt runs itself outside a sandbox) is
    // started from a worker thread, with the address as one argument and no shell.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return QDesktopServices::openUrl(url); // Qt's own search for a browser
    const QString address = url.toString(QUrl::FullyEncoded);
    QThreadPool::globalInstance()->start([opener, address] { QProcess::startDetached(opener, {address}); });
    return true;
}

} // namespace UrlOpener
