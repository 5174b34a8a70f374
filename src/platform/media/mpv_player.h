#pragma once

#include "repositories/player/player_engine.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <optional>
#include <cstdint>

struct mpv_handle;
struct mpv_event;
class VideoView;

// The libmpv engine behind every player. One instance per player surface; see PlayerEngine for
// the threading and lifetime rules.
//
// The engine has no window of its own: video is decoded into the null output until a VideoView
// binds to it, and is then drawn by that view through the OpenGL render API. Events from libmpv
// are drained on the UI thread after a queued wakeup; libmpv is never called from its callbacks.
class MpvPlayer final : public PlayerEngine
{
    Q_OBJECT
public:
    // The two demuxer buffer configurations.
    enum class Buffer {
        shared, // the contents shell's instance lent to the live players: 64 MiB
        own,    // a player's own instance: 32 MiB
    };
    static qint64 bufferBytes(Buffer buffer);

    // Network protocols the engine may use, for the stream itself and anything it opens inside
    // (playlists, segments, keys). Local files are added only for openLocalFile().
    static QString protocolWhitelist(bool withLocalFiles);
    // Whether an address from a provider or playlist may be opened by open().
    static bool isAllowedStreamUrl(const QString &url);
    // The address as the engine gets it: trailing blanks and control characters (a carriage
    // return from a CRLF playlist) cut off, spaces percent-encoded. Empty when its scheme is not
    // one the engine may open.
    static QString streamUrlToOpen(const QString &url);

    explicit MpvPlayer(Buffer buffer, QObject *parent = nullptr);
    ~MpvPlayer() override;

    // Unbinds the view, stops all signals and terminates the engine on a worker thread (libmpv
    // may block while a stream is still opening). Safe at any moment and more than once.
    void dispose();
    bool isDisposed() const { return m_mpv == nullptr; }
    // Whether libmpv came up; false when it could not be created (then every call is a no-op).
    bool isValid() const { return m_mpv != nullptr; }

    // Waits until every disposed engine has finished terminating; for the end of the process and
    // for tests. Returns false on time-out.
    static bool waitForDisposals(int timeoutMs = 30000);

    bool open(const QString &url, const QString &userAgent, const QString &httpHeaders = QString()) override;
    bool openLocalFile(const QString &path) override;
    void stop() override;
    void play() override;
    void pause() override;
    void toggle() override;
    void seek(double seconds) override;
    double volume() const override { return m_volume; }
    void setVolume(double volume) override;
    double rate() const override { return m_rate; }
    void setRate(double rate) override;
    bool loop() const override { return m_loop; }
    void setLoop(bool loop) override;
    MediaTrackList audioTracks() const override;
    MediaTrackList subtitleTracks() const override;
    QString currentAudioTrack() const override { return m_audioTrack; }
    QString currentSubtitleTrack() const override { return m_subtitleTrack; }
    void setAudioTrack(const QString &id) override;
    void setSubtitleTrack(const QString &id) override;
    double position() const override { return m_position; }
    double duration() const override { return m_duration; }
    double buffered() const override;
    bool buffering() const override;
    bool playing() const override;
    bool completed() const override { return m_eof; }
    QString currentUrl() const override { return m_url; }
    int videoWidth() const override { return m_width; }
    int videoHeight() const override { return m_height; }
    QString subtitleText() const override { return m_subText; }

    // The last error the engine reported, for diagnostics; never logged.
    QString lastError() const { return m_lastError; }
    QStringList failureMessages() const override { return m_failure; }

signals:
    // The engine has read the new media's header and is starting its decoders.
    void mediaLoaded();
    // A new stream's playback started (its first frame and audio are ready).
    void playbackStarted();

private:
    friend class VideoView;
    mpv_handle *handle() const { return m_mpv; }
    // The view that draws this engine's picture, or nullptr. Binding a view releases the
    // previous one's picture: libmpv serves one render context per engine.
    void bindView(VideoView *view);
    void unbindView(VideoView *view);
    // Switches the engine's video output between drawing for a view and discarding frames.
    void setVideoOutputEnabled(bool enabled);

    // The view's render context exists now (or never will): a load waiting for it goes ahead.
    void pictureReady();

    // A loadfile command's arguments, kept while the load waits for the view's render context.
    struct PendingLoad {
        QByteArray target;
        QByteArray agent;
        QByteArray referrer;
        QByteArray fields;
        QByteArray whitelist;
    };
    bool load(const QString &url, const QString &userAgent, const QString &httpHeaders, bool localFile);
    // Sends the loadfile command; the playlist entry id, -1 when unknown, kLoadRefused.
    int64_t issueLoad(const PendingLoad &load);
    void issuePendingLoad();
    // Whether the bound view is still waiting for its OpenGL context.
    bool waitsForPicture() const;
    // Clears what the engine would carry over from the previous stream into the next one.
    void startsFresh();
    void scheduleDrain();
    void drainEvents();
    void handleEvent(const mpv_event &event);
    void handlePropertyChange(const mpv_event &event);
    void resetMediaState();
    void setProperty(const char *name, const QString &value);
    void setFlag(const char *name, bool value);
    void setDouble(const char *name, double value);
    void command(std::initializer_list<const char *> args);
    void updateActivity();

    static void onWakeup(void *ctx);

    mpv_handle *m_mpv = nullptr;
    std::atomic<bool> m_drainQueued{false};
    QPointer<VideoView> m_view;

    bool awaitingLoad() const { return m_entryFirst >= 0 && !m_loaded; }
    bool ownsEntry(int64_t id) const
    {
        return !m_pendingLoad && m_entryFirst >= 0 && id >= m_entryFirst && id <= m_entryLast;
    }
    // A load waiting for the view (the entry fields hold 0 meanwhile: opening, no entry yet).
    std::optional<PendingLoad> m_pendingLoad;

    // Playlist entries of the media we opened (more than one when the address was a playlist).
    int64_t m_entryFirst = -1;
    int64_t m_entryLast = -1;
    QString m_url;
    bool m_opening = false;        // between open and the first playback restart
    bool m_started = false;        // the engine started our entry (its start event arrived)
    bool m_loaded = false;
    bool m_paused = false;
    bool m_pausedForCache = false;
    double m_buffered = 0.0;        // seconds read ahead, as the engine last announced
    quint64 m_durationRequest = 0;  // the duration asked for at the last load, until it answers
    bool m_eof = false;
    bool m_loop = false;
    double m_volume = 100.0;
    double m_rate = 1.0;
    double m_position = 0.0;
    double m_duration = 0.0;
    int m_width = 0;
    int m_height = 0;
    QString m_subText;
    QString m_audioTrack = QStringLiteral("auto");
    QString m_subtitleTrack = QStringLiteral("auto");
    void readTracks() const;
    mutable MediaTrackList m_audioTracks;
    mutable MediaTrackList m_subtitleTracks;
    QString m_lastError;
    static constexpr int kKeptMessages = 8;
    QStringList m_messages;  // of the stream now opening or playing
    QStringList m_failure;   // of the last stream that failed
    bool m_lastPlaying = false;
    bool m_lastBuffering = false;
};
