#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

// One audio or subtitle track as the engine lists it. Every list starts with the two choices
// id "auto" (the engine picks) and id "no" (none), then the stream's own tracks in stream order.
struct MediaTrack {
    QString id;
    QString title;
    QString language;
    bool selected = false; // the engine plays (or shows) this track now

    bool operator==(const MediaTrack &other) const = default;
};

using MediaTrackList = QList<MediaTrack>;

// One media engine instance: opens one stream at a time and reports its state.
//
// Threading: create, use and destroy on the UI thread only. Every signal is emitted on the UI
// thread, from the event loop (never from inside a call on this interface), so a slot may call
// back into the engine or delete its own view; it must not delete the engine it is handling a
// signal of except through deleteLater() or dispose().
//
// Lifetime: the owner decides. The contents shell owns one shared instance and lends it (raw or
// QPointer) to the live players; the movie, episode and catch-up players own their own instance
// and dispose it when they close. dispose() may be called at any moment, also while a stream is
// still opening; it releases the picture of any bound video view, stops every signal and lets the
// engine finish in the background. After dispose() every call is a harmless no-op and the getters
// report an idle engine. Destroying the object disposes it.
//
// Readers report the state the engine last announced, except the track lists, which ask the
// engine at once (a brief call; they are read rarely).
class PlayerEngine : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~PlayerEngine() override = default;

    // Opens a stream address from a provider or a playlist, with the user agent as the stream
    // requests' user-agent header field, replacing whatever was open. httpHeaders are the
    // stream's own request headers ("Name: value" lines, see StreamHeaders), for this stream
    // only; a User-Agent among them wins over userAgent. Only network addresses with the
    // playable schemes are accepted (http, https, rtmp, rtmps, rtsp, rtp, udp, mms, mmsh, srt);
    // anything else (file://, bare paths, engine-internal protocols) is refused without touching
    // the engine and false is returned. Returns true when the open was started; playback starts
    // by itself, also after a pause or the end of the previous media (call pause() after opening
    // to keep it paused). Success of the stream itself shows later in playing()/buffering().
    virtual bool open(const QString &url, const QString &userAgent, const QString &httpHeaders = QString()) = 0;
    // Opens a local file that the user picked. The only way a local file is ever read.
    virtual bool openLocalFile(const QString &path) = 0;
    // Stops and unloads the current media; currentUrl() becomes empty.
    virtual void stop() = 0;

    virtual void play() = 0;      // also restarts from the beginning after the end was reached
    virtual void pause() = 0;
    virtual void toggle() = 0;
    virtual void seek(double seconds) = 0; // absolute; clamped by the engine

    virtual double volume() const = 0;     // engine scale: 0..200, 100 = unchanged
    virtual void setVolume(double volume) = 0;
    virtual double rate() const = 0;
    virtual void setRate(double rate) = 0;
    // true: the current media repeats when it ends (no completion); false: it plays once.
    virtual bool loop() const = 0;
    virtual void setLoop(bool loop) = 0;

    virtual MediaTrackList audioTracks() const = 0;
    virtual MediaTrackList subtitleTracks() const = 0;
    // Id of the selected track ("auto", "no" or a track id); "auto" after every open.
    virtual QString currentAudioTrack() const = 0;
    virtual QString currentSubtitleTrack() const = 0;
    virtual void setAudioTrack(const QString &id) = 0;
    virtual void setSubtitleTrack(const QString &id) = 0;

    virtual double position() const = 0;   // seconds
    // Seconds; 0 while unknown. For a live stream it is the engine's running estimate of what it
    // has received, above zero once the stream plays.
    virtual double duration() const = 0;
    virtual double buffered() const = 0;   // seconds of media read ahead of the position
    // The stream is opening or its cache ran dry; playback continues by itself when data arrives.
    virtual bool buffering() const = 0;
    // Media is loaded, not paused and not at its end.
    virtual bool playing() const = 0;
    // The end of the media was reached (cleared by the next open, seek or play).
    virtual bool completed() const = 0;
    // The address given to the last open, empty when nothing is open or the open failed.
    virtual QString currentUrl() const = 0;
    virtual int videoWidth() const = 0;    // 0 while unknown
    virtual int videoHeight() const = 0;
    // Current subtitle text (for views that draw subtitles themselves), empty when none.
    virtual QString subtitleText() const = 0;
    // What the engine said about the last stream that failed to open or broke off (newest last),
    // empty when it said nothing or the stream is fine. Cleared when a new stream starts opening.
    virtual QStringList failureMessages() const { return {}; }

signals:
    void positionChanged(double seconds);
    void durationChanged(double seconds);
    void bufferingChanged(bool buffering);
    void playingChanged(bool playing);
    // The end of the media was reached (not emitted while loop is on).
    void completedChanged(bool completed);
    void tracksChanged();
    void videoSizeChanged(int width, int height);
    void subtitleTextChanged(const QString &text);
    void volumeChanged(double volume);
    // The stream could not be opened or broke off with an error.
    void openFailed(const QString &url);
};
