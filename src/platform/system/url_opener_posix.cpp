#include "platform/system/url_opener.h"

#include <QDesktopServices>

namespace UrlOpener {

// Qt asks the desktop (the portal or xdg-open) for the program that handles the address.
bool open(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

} // namespace UrlOpener
