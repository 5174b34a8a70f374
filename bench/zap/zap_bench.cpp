// Zap time of live MPEG-TS channels served over loopback, to the first rendered frame:
//   (a) cold: a new engine instance opens a channel;
//   (b) switch: a playing instance opens the next channel.
// The same run measures a minimal program that drives libmpv directly with the same options,
// rendering through the same render API with no interface, and the memory of the instance after
// 10 and after 100 switches. The minimal program presents its frames in a bare OpenGL window.
//
// Usage: zap_bench [channel.ts [seconds]]   (run under xvfb-run or on a desktop)
// Without a file, two 30-second channels are generated with ffmpeg.

#include "media_fixture.h"
#include "bench_support.h"
#include "minimal_libmpv.h"
#include "media_server.h"

#include "platform/media/media_init.h"
#include "platform/media/mpv_player.h"
#include "platform/media/video_view.h"
#include "shared/config/app_values.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QOpenGLContext>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <mpv/client.h>
#include <mpv/render_gl.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using zapref::median;
using zapref::prepareVideoProcess;
using zapref::residentKiB;
using zapref::spinUntil;

constexpr int kRuns = 20;
using zapref::kHeight;
using zapref::kWidth;
using zapref::MinimalRig;

// ---------------------------------------------------------------- the player's own stack

class WrapperRig
{
public:
    WrapperRig()
    {
        m_window.resize(kWidth, kHeight);
        auto *layout = new QVBoxLayout(&m_window);
        layout->setContentsMargins(0, 0, 0, 0);
        m_view = new VideoView(&m_window);
        layout->addWidget(m_view);
        m_window.show();
        spinUntil([&] { return m_view->isVisible(); });
        QObject::connect(m_view, &VideoView::frameRendered, [this] {
            if (m_loaded && m_firstFrameMs < 0)
                m_firstFrameMs = m_clock.nsecsElapsed() / 1e6;
        });
    }

    // Milliseconds from the open to the first frame drawn once the new media's playback started.
    double zap(MpvPlayer *engine, const QString &url)
    {
        m_loaded = false;
        m_firstFrameMs = -1;
        m_clock.start();
        engine->open(url, AppConstants::USER_AGENT);
        if (!spinUntil([&] { return m_firstFrameMs >= 0; }))
            return -1;
        return m_firstFrameMs;
    }

    double cold(const QString &url)
    {
        m_loaded = false;
        m_firstFrameMs = -1;
        m_clock.start();
        auto engine = std::make_unique<MpvPlayer>(MpvPlayer::Buffer::own);
        watch(engine.get());
        m_view->setEngine(engine.get());
        engine->open(url, AppConstants::USER_AGENT);
        const bool ok = spinUntil([&] { return m_firstFrameMs >= 0; });
        const double ms = m_firstFrameMs;
        m_view->setEngine(nullptr);
        engine.reset();
        // Let the engine finish outside the measured time, as the minimal program does.
        MpvPlayer::waitForDisposals();
        return ok ? ms : -1;
    }

    void watch(MpvPlayer *engine)
    {
        QObject::connect(engine, &MpvPlayer::playbackStarted, engine, [this] { m_loaded = true; });
    }

    VideoView *view() const { return m_view; }

private:
    QWidget m_window;
    VideoView *m_view = nullptr;
    QElapsedTimer m_clock;
    bool m_loaded = false;
    double m_firstFrameMs = -1;
};

void report(const char *name, const std::vector<double> &player, const std::vector<double> &minimal, double target)
{
    const double p = median(player);
    const double m = median(minimal);
    // A side that never reached a frame (-1) is no figure at all.
    const bool measured = p > 0 && m > 0;
    const double ratio = measured ? p / m : 0;
    std::printf("%-28s player %8.1f ms   libmpv alone %8.1f ms   ratio %.2f (target <= %.1f) %s\n", name, p, m,
                ratio, target, measured && ratio <= target ? "ok" : "MISSED");
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (!prepareVideoProcess("zap_bench"))
        return 1;

    QTemporaryDir dir;
    QString channelA;
    QString channelB;
    double seconds = 30.0;
    if (argc > 1) {
        const QFileInfo input(QString::fromLocal8Bit(argv[1]));
        channelA = channelB = input.fileName();
        if (argc > 2)
            seconds = QString::fromLocal8Bit(argv[2]).toDouble();
        QFile::link(input.absoluteFilePath(), dir.path() + u'/' + channelA);
    } else {
        channelA = QStringLiteral("one.ts");
        channelB = QStringLiteral("two.ts");
        if (!mediafixture::makeLive(dir.path(), channelA, seconds, 0)
            || !mediafixture::makeLive(dir.path(), channelB, seconds, 120)) {
            std::fprintf(stderr, "zap_bench: ffmpeg could not generate the channels\n");
            return 1;
        }
    }
    MediaServer server(dir.path(), seconds);
    if (!server.start())
        return 1;
    int serial = 0;
    auto channel = [&](int i) {
        // A distinct address each time, alternating between the two channels.
        return server.url(QStringLiteral("live/%1?zap=%2").arg(i % 2 ? channelB : channelA).arg(++serial));
    };

    std::vector<double> coldPlayer, coldMinimal, zapPlayer, zapMinimal;
    {
        MinimalRig minimal;
        WrapperRig wrapper;
        // One warm-up each so that libraries and disk caches are loaded for both sides alike.
        minimal.cold(channel(0).toUtf8());
        wrapper.cold(channel(0));
        for (int i = 0; i < kRuns; ++i) {
            coldMinimal.push_back(minimal.cold(channel(i).toUtf8()));
            coldPlayer.push_back(wrapper.cold(channel(i)));
        }

        minimal.create(MpvPlayer::Buffer::shared);
        minimal.zap(channel(0).toUtf8());
        MpvPlayer engine(MpvPlayer::Buffer::shared);
        wrapper.watch(&engine);
        wrapper.view()->setEngine(&engine);
        wrapper.zap(&engine, channel(0));
        for (int i = 1; i <= kRuns; ++i) {
            zapMinimal.push_back(minimal.zap(channel(i).toUtf8()));
            zapPlayer.push_back(wrapper.zap(&engine, channel(i)));
        }
        minimal.close();

        // Memory of a playing instance over 100 switches, against its own noise.
        wrapper.view()->setEngine(nullptr);
        MpvPlayer fresh(MpvPlayer::Buffer::shared);
        wrapper.watch(&fresh);
        wrapper.view()->setEngine(&fresh);
        std::vector<double> memory;
        for (int i = 1; i <= 100; ++i) {
            wrapper.zap(&fresh, channel(i));
            if (i >= 10)
                memory.push_back(double(residentKiB()));
        }

        const auto failures = [](const std::vector<double> &v) { return std::count(v.begin(), v.end(), -1.0); };
        std::printf("zap_bench: %d runs each, %dx%d view, channels %s / %s (%.0f s, looped)\n", kRuns, kWidth,
                    kHeight, qPrintable(channelA), qPrintable(channelB), seconds);
        report("(a) cold open, new instance", coldPlayer, coldMinimal, 1.2);
        report("(b) channel switch", zapPlayer, zapMinimal, 1.3);
        zapref::reportMemoryGrowth("memory of a playing instance", memory);
        const auto failed = failures(coldPlayer) + failures(coldMinimal) + failures(zapPlayer) + failures(zapMinimal);
        if (failed)
            std::printf("%lld opens did not reach a frame within 20 s\n", static_cast<long long>(failed));
        wrapper.view()->setEngine(nullptr);
    }
    MpvPlayer::waitForDisposals();
    server.stop();
    return 0;
}
