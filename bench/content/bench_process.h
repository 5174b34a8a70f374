/*
 * runProcess forks, executes args and gathers the child's standard output through a pipe before
 * reaping it, while siblingPath builds the path of a program beside the running one.
 */
#pragma once

// Runs a program as a child process and measures its whole-process wall time and peak memory.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

struct ProcessRun {
    bool ok = false;
    double wallMs = 0;
    double peakMb = 0;
    std::string output;
};

inline ProcessRun runProcess(const std::vector<std::string> &args)
{
    ProcessRun run;
    int fds[2];
    if (pipe(fds) != 0)
        return run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        std::vector<char *> argv;
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // The parent must close its write end, or read would never report end of file.
    close(fds[1]);
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        run.output.append(buffer, size_t(n));
    close(fds[0]);
    int status = 0;
    struct rusage usage {};
    // Waiting comes after draining the pipe, since a child blocked on a full pipe would never
    // exit.
    wait4(pid, &status, 0, &usage);
    run.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // Linux reports ru_maxrss in kilobytes.
    run.peakMb = double(usage.ru_maxrss) / 1024.0;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

inline std::string siblingPath(const char *argv0, const char *name)
{
    // "build/a" gives "build/" plus name; a bare "a" gives "./" plus name.
    std::string self = argv0;
    const size_t slash = self.rfind('/');
    return (slash == std::string::npos ? std::string("./") : self.substr(0, slash + 1)) + name;
}
