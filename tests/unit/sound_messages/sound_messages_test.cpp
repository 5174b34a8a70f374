/*
 * Checks that SoundMessages::silence() keeps ALSA's error lines off standard error without muting
 * the program's own, and that it respects an existing PipeWire log level. ALSA is loaded at run
 * time, so a system without it skips that part.
 */
#include "platform/system/sound_messages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

// What `action` writes on standard error.
template <typename Action>
std::string standardErrorOf(Action action)
{
    char path[] = "/tmp/sound-messages-XXXXXX";
    const int file = mkstemp(path);
    // Flushing before and after the switch keeps earlier text out of the file and the action's
    // text in it.
    std::fflush(stderr);
    const int saved = dup(2);
    dup2(file, 2);
    action();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::string text;
    // Writing through the duplicated descriptor moved the shared file offset to the end, so
    // reading must rewind first.
    lseek(file, 0, SEEK_SET);
    char buffer[4096];
    for (ssize_t n; (n = read(file, buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(n));
    close(file);
    unlink(path);
    return text;
}

// Opens a sound device that does not exist, as the engine's audio output does on a machine
// without a card.
void openMissingDevice(void *alsa)
{
    using Open = int (*)(void **, const char *, int, int);
    using Close = int (*)(void *);
    auto open = reinterpret_cast<Open>(dlsym(alsa, "snd_pcm_open"));
    auto close = reinterpret_cast<Close>(dlsym(alsa, "snd_pcm_close"));
    ASSERT_TRUE(open && close);
    void *pcm = nullptr;
    if (open(&pcm, "hw:99,0", 0 /* playback */, 0) == 0)
        close(pcm);
}

} // namespace

// The capture before silence() proves that the missing card really provokes output; without it, an
// empty result afterwards would show nothing.
TEST(SoundMessages, AlsaErrorsStayOffStandardErrorAndOurOwnStayOn)
{
    void *alsa = dlopen("libasound.so.2", RTLD_NOW);
    if (!alsa)
        GTEST_SKIP() << "no ALSA library on this system";
    const std::string before = standardErrorOf([&] { openMissingDevice(alsa); });
    ASSERT_NE(before.find("ALSA lib"), std::string::npos) << "ALSA printed nothing for a missing card";

    SoundMessages::silence();
    const std::string after = standardErrorOf([&] {
        openMissingDevice(alsa);
        std::fprintf(stderr, "Tarvik Player: own line\n");
    });
    EXPECT_EQ(after, "Tarvik Player: own line\n");
    dlclose(alsa);
}

TEST(SoundMessages, PipeWireLogLevelKeepsWhatTheUserSet)
{
    setenv("PIPEWIRE_DEBUG", "3", 1);
    SoundMessages::silence();
    EXPECT_STREQ(std::getenv("PIPEWIRE_DEBUG"), "3");
    unsetenv("PIPEWIRE_DEBUG");
    // With the variable now unset, silence() supplies its own default of "0".
    SoundMessages::silence();
    EXPECT_STREQ(std::getenv("PIPEWIRE_DEBUG"), "0");
}
