#include "platform/system/url_opener.h"

#include <string>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>

namespace UrlOpener {

bool open(const QUrl &url)
{
    const std::wstring address = url.toString(QUrl::FullyEncoded).toStdWString();
    // The shell's "open" verb: the program registered for the address's scheme.
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32;
}

} // namespace UrlOpener
