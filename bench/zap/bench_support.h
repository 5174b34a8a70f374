#pragma once

// What the player benchmarks share besides the reference program: medians, the resident size, an
// event loop run until a condition holds, and the process set-up for drawing video.

#include "platform/media/media_init.h"
#include "platform/media/video_view.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <clocale>
#include <cstdio>
#include <functional>
#include <vector>

namespace zapref {

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// VmRSS in KiB, after handing the allocator's free memory back.
inline qint64 residentKiB()
{
    malloc_trim(0);
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

inline bool spinUntil(const std::function<bool()> &done, int timeoutMs = 20000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// Memory over repeated switches, from the resident size (trimmed) sampled after every switch from
// the 10th on: the noise band is three standard deviations of the first 20 samples (at least
// 1 MiB), growth the median of the last ten minus the median of the first ten. Prints one line;
// true when the growth lies within the band.
inline bool reportMemoryGrowth(const char *name, const std::vector<double> &samples)
{
    if (samples.size() < 20) {
        std::printf("%-34s too few samples (%zu) MISSED\n", name, samples.size());
        return false;
    }
    const std::vector<double> early(samples.begin(), samples.begin() + 20);
    double mean = 0;
    for (double v : early)
        mean += v;
    mean /= double(early.size());
    double variance = 0;
    for (double v : early)
        variance += (v - mean) * (v - mean);
    const double band = std::max(3 * std::sqrt(variance / double(early.size())), 1024.0);
    const double first = median(std::vector<double>(samples.begin(), samples.begin() + 10));
    const double last = median(std::vector<double>(samples.end() - 10, samples.end()));
    const double growth = last - first;
    std::printf("%-34s after 10 %8.0f KiB   after 100 %8.0f KiB   growth %+.0f KiB (noise band %.0f KiB) %s\n", name,
                first, last, growth, band, growth <= band ? "ok" : "MISSED");
    return growth <= band;
}

// After the application object: the engine's process set-up, as the program does it, and the
// OpenGL check; false, with the reason printed, when this display cannot draw video.
inline bool prepareVideoProcess(const char *program)
{
    std::setlocale(LC_NUMERIC, "C");
    initMediaEngine();
    QString reason;
    if (VideoView::canCreateOpenGLContext(&reason))
        return true;
    std::fprintf(stderr, "%s: %s Run it under xvfb-run or on a desktop.\n", program, qPrintable(reason));
    return false;
}

} // namespace zapref
