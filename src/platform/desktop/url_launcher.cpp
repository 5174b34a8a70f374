/*
 * Filters addresses by scheme before they reach the system's opener; a refused one gives false and
 * opens nothing.
 */
#include "platform/desktop/url_launcher.h"

#include "platform/system/url_opener.h"

namespace UrlLauncher {

bool isAllowedWebUrl(const QUrl &url)
{
    // A web scheme alone is not enough: an address without a host is refused too.
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool openWebUrl(const QUrl &url)
{
    if (!isAllowedWebUrl(url))
        return false;
    return UrlOpener::open(url);
}

bool openContactUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    // mailto: addresses have no host and would fail isAllowedWebUrl(), so the scheme alone admits
    // them.
    if (scheme == QLatin1String("mailto") || scheme == QLatin1String("viber") || isAllowedWebUrl(url))
        return UrlOpener::open(url);
    return false;
}

} // namespace UrlLauncher
