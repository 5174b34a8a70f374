#include "platform/system/sound_messages.h"

#include <cstdlib>

#ifdef __linux__
#include <dlfcn.h>
#endif

namespace {

#ifdef __linux__
// alsa-lib's snd_lib_error_handler_t.
using AlsaErrorHandler = void (*)(const char *file, int line, const char *function, int err, const char *fmt, ...);

void dropAlsaMessage(const char *, int, const char *, int, const char *, ...)
{
}
#endif

} // namespace

namespace SoundMessages {

void silence()
{
    // PipeWire's client library reads its log level when the engine starts it; a level the user
    // set for debugging stays.
    setenv("PIPEWIRE_DEBUG", "0", 0);
#ifdef __linux__
    // alsa-lib prints its errors through a replaceable handler. The engine links it, so it is
    // loaded already where it exists; looked up at run time, the program needs no ALSA itself.
    void *alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_NOLOAD);
    if (!alsa)
        return;
    using SetHandler = int (*)(AlsaErrorHandler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
        set(&dropAlsaMessage);
    dlclose(alsa);
#endif
}

} // namespace SoundMessages
