#pragma once

#include <QString>
#include <QUrl>

// Opens web pages from service data in the system browser. Only http and https addresses are
// opened: anything else (file:, javascript:, custom handlers) is refused.
namespace UrlLauncher {

bool isAllowedWebUrl(const QUrl &url);
// True when the browser was asked to open the page.
bool openWebUrl(const QUrl &url);
// mailto: and chat links built by the program itself (support contacts), never service URLs.
bool openContactUrl(const QUrl &url);

} // namespace UrlLauncher
