#pragma once

#include <QUrl>

// Hands an address to the system: the browser for web pages, the mail or chat program for
// "mailto" and chat links. Callers decide which addresses may be opened.
namespace UrlOpener {

// True when the system accepted the address.
bool open(const QUrl &url);

} // namespace UrlOpener
