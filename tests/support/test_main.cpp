#include <QApplication>
#include <QByteArray>
#include <clocale>
#include <gtest/gtest.h>

#include "shared/utils/pending_work.h"

#include <csignal>
#include <dlfcn.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Display tests run side by side; on one X server without a window manager the newest window
// takes the keyboard activation from the others, and their key presses go nowhere. So each
// display test process gets an X server of its own (Xvfb picks a free display number itself).
// Falls back to the inherited display when Xvfb cannot start. Returns the server's process id.
pid_t startOwnDisplay()
{
    if (qgetenv("TARVIK_TEST") != "1" || qEnvironmentVariableIsEmpty("DISPLAY"))
        return 0;
    int fds[2];
    if (pipe(fds) != 0)
        return 0;
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return 0;
    }
    if (pid == 0) {
        close(fds[0]);
        prctl(PR_SET_PDEATHSIG, SIGTERM); // never outlive a crashed test
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
               static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    char buffer[16];
    ssize_t n;
    while (number.find('\n') == std::string::npos && (n = read(fds[0], buffer, sizeof buffer)) > 0)
        number.append(buffer, size_t(n));
    close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == ' '))
        number.pop_back();
    if (number.empty()) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return 0;
    }
    qputenv("DISPLAY", QByteArray(":") + QByteArray::fromStdString(number));
    return pid;
}

#ifdef TARVIK_SANITIZED_BUILD
// LeakSanitizer cannot name a library unloaded before its report, so the software OpenGL
// driver's blocks (suppressed by the driver's name) would come out as an unknown module's.
// Loaded here for good, the driver stays when the last GL context lets it go.
void keepOpenGlDriverLoaded()
{
    for (const char *path : {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "/usr/lib64/dri/swrast_dri.so",
                             "/usr/lib/dri/swrast_dri.so"}) {
        if (dlopen(path, RTLD_LAZY | RTLD_NODELETE))
            return;
    }
}
#endif

} // namespace

// Every test binary gets a QApplication so that event loops, timers and widgets work; without a
// display the offscreen platform is used, GL tests run under xvfb-run and set their own.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the cases (test discovery) needs no application, and so no display.
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    const pid_t display = startOwnDisplay();
#ifdef TARVIK_SANITIZED_BUILD
    keepOpenGlDriverLoaded();
#endif
    int result;
    {
        QApplication app(argc, argv);
        std::setlocale(LC_NUMERIC, "C");
        result = RUN_ALL_TESTS();
        // What the last test left in flight ends before the application goes, so the leak
        // check sees only frames that could never end.
        finishPendingWork();
    }
    // The application has let go of the server before it goes.
    if (display > 0) {
        kill(display, SIGTERM);
        waitpid(display, nullptr, 0);
    }
    return result;
}
