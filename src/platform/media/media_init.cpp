#include "platform/media/media_init.h"

#include <clocale>

void initMediaEngine()
{
    // libmpv refuses to start unless numbers are formatted the C way.
    std::setlocale(LC_NUMERIC, "C");
}
