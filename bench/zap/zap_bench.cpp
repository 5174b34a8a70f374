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

constexpr int kRuns = 20;
constexpr int kWidth = 1280;
constexpr int kHeight = 720;

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

qint64 residentKiB(bool trimmed)
{
    if (trimmed)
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

bool spinUntil(const std::function<bool()> &done, int timeoutMs = 20000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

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

// ---------------------------------------------------------------- libmpv alone

class MinimalRig
{
public:
    MinimalRig()
    {
        m_surface.setSurfaceType(QSurface::OpenGLSurface);
        m_surface.resize(kWidth, kHeight);
        m_surface.show();
        m_context.create();
        m_context.makeCurrent(&m_surface);
    }
    ~MinimalRig()
    {
        close();
        m_context.doneCurrent();
    }

    // The same options as the player's engine, with the picture drawn through the render API.
    void create(MpvPlayer::Buffer buffer = MpvPlayer::Buffer::own)
    {
        m_context.makeCurrent(&m_surface);
        m_mpv = mpv_create();
        const QByteArray whitelist = "protocol_whitelist=[" + MpvPlayer::protocolWhitelist(false).toLatin1() + "]";
        const QByteArray bytes = QByteArray::number(MpvPlayer::bufferBytes(buffer));
        const std::pair<const char *, QByteArray> options[] = {
            {"vo", "libmpv"}, {"terminal", "no"}, {"config", "no"}, {"msg-level", "all=error"},
            {"ytdl", "no"}, {"load-scripts", "no"}, {"load-stats-overlay", "no"}, {"load-osd-console", "no"},
            {"load-auto-profiles", "no"}, {"ao", "pipewire,pulse,alsa"}, {"osc", "no"}, {"input-default-bindings", "no"},
            {"input-vo-keyboard", "no"}, {"force-window", "no"}, {"idle", "yes"}, {"keep-open", "yes"},
            {"volume-max", "200"}, {"demuxer-max-bytes", bytes}, {"demuxer-max-back-bytes", bytes},
            {"stream-lavf-o", whitelist}, {"demuxer-lavf-o", whitelist}, {"sub-visibility", "no"},
            {"sub-auto", "no"}, {"audio-file-auto", "no"}, {"gpu-hwdec-interop", "no"},
            {"audio-fallback-to-null", "yes"},
        };
        for (const auto &[name, value] : options)
            mpv_set_option_string(m_mpv, name, value.constData());
        mpv_initialize(m_mpv);
        mpv_request_log_messages(m_mpv, "error");
        mpv_set_wakeup_callback(m_mpv, &MinimalRig::wake, this);
        mpv_opengl_init_params glInit{[](void *, const char *name) -> void * {
                                          return reinterpret_cast<void *>(
                                              QOpenGLContext::currentContext()->getProcAddress(name));
                                      },
                                      nullptr};
        char api[] = MPV_RENDER_API_TYPE_OPENGL;
        mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, api},
                                     {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glInit},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        mpv_render_context_create(&m_render, m_mpv, params);
        mpv_render_context_set_update_callback(m_render, &MinimalRig::wakeRender, this);
    }

    void close()
    {
        m_context.makeCurrent(&m_surface);
        if (m_render) {
            mpv_render_context_free(m_render);
            m_render = nullptr;
        }
        if (m_mpv) {
            mpv_terminate_destroy(m_mpv);
            m_mpv = nullptr;
        }
    }

    double cold(const QByteArray &url)
    {
        QElapsedTimer clock;
        clock.start();
        create();
        const bool ok = load(url);
        const double ms = clock.nsecsElapsed() / 1e6;
        close();
        return ok ? ms : -1;
    }

    double zap(const QByteArray &url)
    {
        QElapsedTimer clock;
        clock.start();
        return load(url) ? clock.nsecsElapsed() / 1e6 : -1;
    }

private:
    bool load(const QByteArray &url)
    {
        m_context.makeCurrent(&m_surface);
        // The same per-file options as the player: user agent and the protocol whitelist.
        const QByteArray ua = AppConstants::USER_AGENT.toUtf8();
        const QByteArray whitelist = "protocol_whitelist=[" + MpvPlayer::protocolWhitelist(false).toLatin1() + "]";
        mpv_node optionValues[] = {{{.string = const_cast<char *>(ua.constData())}, MPV_FORMAT_STRING},
                                   {{.string = const_cast<char *>(whitelist.constData())}, MPV_FORMAT_STRING},
                                   {{.string = const_cast<char *>(whitelist.constData())}, MPV_FORMAT_STRING}};
        char *optionKeys[] = {const_cast<char *>("user-agent"), const_cast<char *>("stream-lavf-o"),
                              const_cast<char *>("demuxer-lavf-o")};
        mpv_node_list optionList{3, optionValues, optionKeys};
        mpv_node args[4];
        args[0] = {{.string = const_cast<char *>("loadfile")}, MPV_FORMAT_STRING};
        args[1] = {{.string = const_cast<char *>(url.constData())}, MPV_FORMAT_STRING};
        args[2] = {{.string = const_cast<char *>("replace")}, MPV_FORMAT_STRING};
        args[3] = {{.list = &optionList}, MPV_FORMAT_NODE_MAP};
        char *keys[] = {const_cast<char *>("name"), const_cast<char *>("url"), const_cast<char *>("flags"),
                        const_cast<char *>("options")};
        mpv_node_list argList{4, args, keys};
        mpv_node command{{.list = &argList}, MPV_FORMAT_NODE_MAP};
        mpv_node result{};
        if (mpv_command_node(m_mpv, &command, &result) < 0)
            return false;
        mpv_free_node_contents(&result);

        bool loaded = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            {
                std::unique_lock lock(m_mutex);
                m_cv.wait_for(lock, std::chrono::milliseconds(50), [&] { return m_events || m_frames; });
                m_events = false;
                m_frames = false;
            }
            while (true) {
                mpv_event *event = mpv_wait_event(m_mpv, 0);
                if (event->event_id == MPV_EVENT_NONE)
                    break;
                if (event->event_id == MPV_EVENT_PLAYBACK_RESTART)
                    loaded = true;
                else if (event->event_id == MPV_EVENT_END_FILE
                         && static_cast<mpv_event_end_file *>(event->data)->reason == MPV_END_FILE_REASON_ERROR)
                    return false;
            }
            if (mpv_render_context_update(m_render) & MPV_RENDER_UPDATE_FRAME) {
                mpv_opengl_fbo fbo{int(m_context.defaultFramebufferObject()), kWidth, kHeight, 0};
                int flip = 1;
                mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
                                             {MPV_RENDER_PARAM_FLIP_Y, &flip},
                                             {MPV_RENDER_PARAM_INVALID, nullptr}};
                mpv_render_context_render(m_render, params);
                m_context.swapBuffers(&m_surface);
                if (loaded)
                    return true;
            }
        }
        return false;
    }

    static void wake(void *self)
    {
        auto *rig = static_cast<MinimalRig *>(self);
        std::lock_guard lock(rig->m_mutex);
        rig->m_events = true;
        rig->m_cv.notify_one();
    }
    static void wakeRender(void *self)
    {
        auto *rig = static_cast<MinimalRig *>(self);
        std::lock_guard lock(rig->m_mutex);
        rig->m_frames = true;
        rig->m_cv.notify_one();
    }

    QOpenGLContext m_context;
    QWindow m_surface; // a bare window: the picture is presented, but there is no interface

    mpv_handle *m_mpv = nullptr;
    mpv_render_context *m_render = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_events = false;
    bool m_frames = false;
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
    initMediaEngine();
    QString reason;
    if (!VideoView::canCreateOpenGLContext(&reason)) {
        std::fprintf(stderr, "zap_bench: %s Run it under xvfb-run or on a desktop.\n", qPrintable(reason));
        return 1;
    }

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

        // Memory of a playing instance: after 10 switches and after 100.
        wrapper.view()->setEngine(nullptr);
        MpvPlayer fresh(MpvPlayer::Buffer::shared);
        wrapper.watch(&fresh);
        wrapper.view()->setEngine(&fresh);
        for (int i = 0; i < 10; ++i)
            wrapper.zap(&fresh, channel(i));
        const qint64 after10 = residentKiB(false);
        const qint64 after10Trimmed = residentKiB(true);
        for (int i = 10; i < 100; ++i)
            wrapper.zap(&fresh, channel(i));
        const qint64 after100 = residentKiB(false);
        const qint64 after100Trimmed = residentKiB(true);

        const auto failures = [](const std::vector<double> &v) { return std::count(v.begin(), v.end(), -1.0); };
        std::printf("zap_bench: %d runs each, %dx%d view, channels %s / %s (%.0f s, looped)\n", kRuns, kWidth,
                    kHeight, qPrintable(channelA), qPrintable(channelB), seconds);
        report("(a) cold open, new instance", coldPlayer, coldMinimal, 1.2);
        report("(b) channel switch", zapPlayer, zapMinimal, 1.3);
        std::printf("memory after 10 switches %lld KiB (%lld KiB trimmed), after 100 %lld KiB (%lld KiB trimmed) %s\n",
                    after10, after10Trimmed, after100, after100Trimmed,
                    after100Trimmed <= after10Trimmed ? "ok" : "GREW");
        const auto failed = failures(coldPlayer) + failures(coldMinimal) + failures(zapPlayer) + failures(zapMinimal);
        if (failed)
            std::printf("%lld opens did not reach a frame within 20 s\n", static_cast<long long>(failed));
        wrapper.view()->setEngine(nullptr);
    }
    MpvPlayer::waitForDisposals();
    server.stop();
    return 0;
}
