/*
 * Times how long libmpv needs from an open to its first drawn frame, with the opens and the
 * drawing on the calling thread. The mpv handle and its render context live between create() and
 * close(). load() sends the loadfile command and then repeats waitAndDraw() until playback has
 * started and a frame is drawn. The callbacks given to libmpv only set flags under a mutex and
 * signal the waiting thread. cold() makes and closes its own instance, while zap() and play() need
 * an earlier create().
 */
#pragma once

// libmpv driven directly with the player's engine options, its picture drawn through the same
// render API into a bare OpenGL window: the reference the player's figures are compared with.
// Header-only so that each zap benchmark measures against the same program.

#include "platform/media/mpv_player.h"
#include "shared/config/app_values.h"

#include <QByteArray>
#include <QOpenGLContext>
#include <QElapsedTimer>
#include <QWindow>

#include <mpv/client.h>
#include <mpv/render_gl.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace zapref {

// Also the size of the benchmark's main window, so both sides draw into windows of equal size.
constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// Holds one mpv instance at a time: create() overwrites both pointers, so a close() must come
// between two create() calls.
class MinimalRig
{
public:
    MinimalRig()
    {
        m_surface.setSurfaceType(QSurface::OpenGLSurface);
        m_surface.resize(kWidth, kHeight);
        // Showing the window creates the native surface that makeCurrent() needs; the surface type
        // has to be set before that.
        m_surface.show();
        m_context.create();
        m_context.makeCurrent(&m_surface);
    }
    ~MinimalRig()
    {
        // Comes before doneCurrent(), because freeing the render context needs its OpenGL context
        // current.
        close();
        m_context.doneCurrent();
    }

    // The same options as the player's engine, with the picture drawn through the render API.
    void create(MpvPlayer::Buffer buffer = MpvPlayer::Buffer::own)
    {
        // The benchmark's own video widgets use other contexts on this thread, so this one is made
        // current again before each use.
        m_context.makeCurrent(&m_surface);
        m_mpv = mpv_create();
        const QByteArray whitelist = "protocol_whitelist=[" + MpvPlayer::protocolWhitelist(false).toLatin1() + "]";
        const QByteArray bytes = QByteArray::number(MpvPlayer::bufferBytes(buffer));
        // Set before mpv_initialize(), as some options are only read there. "idle" keeps the core
        // running with no file until loadfile arrives, and "vo=libmpv" leaves the drawing to the
        // render API.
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
        // libmpv looks up its OpenGL functions through this while the render context is created,
        // so a context must be current by then.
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

    // The render context has to be freed before the handle it was created from. Clearing the
    // pointers makes a second call harmless, as when the destructor runs after cold().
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

    // Milliseconds for a new instance to reach its first frame, or -1 on failure. The time
    // includes create() but not close(): 412,500,000 ns gives 412.5.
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

    // Like cold(), but on the running instance, so only the change of file is timed.
    double zap(const QByteArray &url)
    {
        QElapsedTimer clock;
        clock.start();
        return load(url) ? clock.nsecsElapsed() / 1e6 : -1;
    }

    // Opens the media and keeps drawing every new frame until the given wall time has passed
    // since the open; returns the frames drawn, or -1 when it never started.
    int play(const QByteArray &url, double seconds)
    {
        QElapsedTimer clock;
        clock.start();
        if (!load(url))
            return -1;
        // load() returns true only after drawing a frame, which is counted here.
        int frames = 1;
        // The clock started before load(), so the opening uses up part of the time: with 5 seconds
        // and an open of 0.4, about 4.6 remain for drawing.
        while (clock.nsecsElapsed() < qint64(seconds * 1e9)) {
            if (waitAndDraw() & MPV_RENDER_UPDATE_FRAME)
                ++frames;
        }
        return frames;
    }

private:
    // Waits for the next wakeup (at most 50 ms), drains the events, draws a new frame if there is
    // one; returns the render update flags.
    uint64_t waitAndDraw(bool *loaded = nullptr, bool *failed = nullptr)
    {
        {
            std::unique_lock lock(m_mutex);
            // The flags catch a callback that fired before the wait began. They are cleared before
            // the events are read, so a wakeup arriving meanwhile ends the next wait at once.
            // After a timeout the work below is done all the same.
            m_cv.wait_for(lock, std::chrono::milliseconds(50), [&] { return m_events || m_frames; });
            m_events = false;
            m_frames = false;
        }
        // One wakeup can stand for several events, so the queue is read until it is empty; the
        // timeout of 0 keeps this from blocking.
        while (true) {
            mpv_event *event = mpv_wait_event(m_mpv, 0);
            if (event->event_id == MPV_EVENT_NONE)
                break;
            // play() passes no pointers, hence the null checks. Only an end with an error counts
            // as failed, since replacing a file also ends the old one.
            if (event->event_id == MPV_EVENT_PLAYBACK_RESTART && loaded)
                *loaded = true;
            else if (event->event_id == MPV_EVENT_END_FILE && failed
                     && static_cast<mpv_event_end_file *>(event->data)->reason == MPV_END_FILE_REASON_ERROR)
                *failed = true;
        }
        const uint64_t flags = mpv_render_context_update(m_render);
        if (flags & MPV_RENDER_UPDATE_FRAME) {
            mpv_opengl_fbo fbo{int(m_context.defaultFramebufferObject()), kWidth, kHeight, 0};
            // OpenGL's default framebuffer has its origin at the bottom left, so the picture must
            // be flipped to stand upright.
            int flip = 1;
            mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
                                         {MPV_RENDER_PARAM_FLIP_Y, &flip},
                                         {MPV_RENDER_PARAM_INVALID, nullptr}};
            mpv_render_context_render(m_render, params);
            m_context.swapBuffers(&m_surface);
        }
        return flags;
    }

    bool load(const QByteArray &url)
    {
        m_context.makeCurrent(&m_surface);
        // The same per-file options as the player: user agent and the protocol whitelist.
        const QByteArray ua = AppConstants::USER_AGENT.toUtf8();
        const QByteArray whitelist = "protocol_whitelist=[" + MpvPlayer::protocolWhitelist(false).toLatin1() + "]";
        // The nodes only point into these byte arrays, which therefore have to outlive the command
        // call.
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
        // The result of a successful command belongs to the caller.
        mpv_free_node_contents(&result);

        bool loaded = false;
        bool failed = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline && !failed) {
            // A frame drawn before the restart event may still show the previous file, so it does
            // not count. "loaded" stays set between rounds: a restart in one round and a frame in
            // the next return true.
            if ((waitAndDraw(&loaded, &failed) & MPV_RENDER_UPDATE_FRAME) && loaded)
                return true;
        }
        return false;
    }

    // libmpv may call this from any of its threads and forbids calling its API here, so it only
    // leaves a flag for waitAndDraw().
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
    // Guards m_events and m_frames, which the callbacks set and waitAndDraw() clears.
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_events = false;
    bool m_frames = false;
};


} // namespace zapref
