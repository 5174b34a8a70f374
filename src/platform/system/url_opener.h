#pragma once

#include <QUrl>

// Hands an address to the system: the browser for web pages, the mail or chat program for
// "mailto" and chat links. Callers decide which addresses may be opened.
namespace UrlOpener {

// True when the system accepted the address, or (where starting the handler takes a while)
// when it was handed on to be opened in the background.
bool open(const QUrl &url);

} // namespace UrlOpener
