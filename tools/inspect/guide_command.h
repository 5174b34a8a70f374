#pragma once

#include <QStringList>

// tarvik-inspect guide FILE|URL [--playlist FILE]: reads an XMLTV guide as the player does and
// prints its channels, programme counts, the window kept, any fault, and which playlist channels
// match and by what. `arguments` are those after "guide". Returns the exit code.
int inspectGuide(const QStringList &arguments);
