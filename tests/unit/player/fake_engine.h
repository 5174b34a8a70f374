/*
 * Stands in for a player engine and a watchdog clock, so tests can run playback code without media
 * or real time. The engine is a set of public fields: a test writes the state that the getters
 * report, and control calls store their value or leave a trace in a list or counter. Nothing
 * progresses by itself: play() is counted, but playing() changes only when the test sets the flag
 * or calls complete(). The clock runs its stored callback inside tick(), on the caller's thread.
 */
#pragma once

#include "repositories/player/player_engine.h"
#include "repositories/player/player_watchdog.h"

#include <QList>
#include <QStringList>

#include <functional>

// An engine whose state the test sets; records what is asked of it.
class FakeEngine : public PlayerEngine
{
public:
    bool isPlaying = false;
    bool isBuffering = false;
    bool isCompleted = false;
    bool isLooping = false;
    double pos = 0;
    double dur = 0;
    double vol = 100;
    double speed = 1;
    int width = 0;
    int height = 0;
    QString url;
    MediaTrackList audio, subs;
    QString audioId = QStringLiteral("auto"), subId = QStringLiteral("auto");
    QStringList failure;
    // Holds addresses from open() and openLocalFile() alike, in call order; stop() leaves it as it
    // is.
    QStringList opened;
    QList<double> seeks;
    int toggles = 0;
    int plays = 0;
    int pauses = 0;

    bool open(const QString &address, const QString &, const QString & = QString()) override
    {
        opened.append(address);
        url = address;
        return true;
    }
    bool openLocalFile(const QString &path) override
    {
        opened.append(path);
        url = path;
        return true;
    }
    void stop() override { url.clear(); }
    void play() override { ++plays; }
    void pause() override { ++pauses; }
    void toggle() override { ++toggles; }
    void seek(double seconds) override
    {
        seeks.append(seconds);
        pos = seconds;
    }
    double volume() const override { return vol; }
    void setVolume(double volume) override
    {
        vol = volume;
        emit volumeChanged(volume);
    }
    double rate() const override { return speed; }
    void setRate(double rate) override { speed = rate; }
    bool loop() const override { return isLooping; }
    void setLoop(bool loop) override { isLooping = loop; }
    MediaTrackList audioTracks() const override { return audio; }
    MediaTrackList subtitleTracks() const override { return subs; }
    QString currentAudioTrack() const override { return audioId; }
    QString currentSubtitleTrack() const override { return subId; }
    void setAudioTrack(const QString &id) override { audioId = id; }
    void setSubtitleTrack(const QString &id) override { subId = id; }
    double position() const override { return pos; }
    double duration() const override { return dur; }
    double buffered() const override { return 0; }
    bool buffering() const override { return isBuffering; }
    bool playing() const override { return isPlaying; }
    bool completed() const override { return isCompleted; }
    QString currentUrl() const override { return url; }
    int videoWidth() const override { return width; }
    int videoHeight() const override { return height; }
    QString subtitleText() const override { return {}; }
    QStringList failureMessages() const override { return failure; }

    void complete()
    {
        // Both flags change before the signal goes out, so a slot that asks completed() or
        // playing() already sees the finished state.
        isCompleted = true;
        isPlaying = false;
        emit completedChanged(true);
    }
};

// Ticks only when the test says so.
class FakeClock : public WatchdogClock
{
public:
    // Writes its own address to *self, so a test can still reach a clock that something else owns,
    // for as long as the clock lives.
    explicit FakeClock(FakeClock **self = nullptr)
    {
        if (self)
            *self = this;
    }
    void start(std::function<void()> tick) override
    {
        m_tick = std::move(tick);
        running = true;
    }
    void stop() override { running = false; }
    void tick(int times = 1)
    {
        // running is read before each call, so a callback that calls stop() ends the burst:
        // tick(5) with a stop in the second call runs two.
        for (int i = 0; i < times && running && m_tick; ++i)
            m_tick();
    }
    bool running = false;

private:
    std::function<void()> m_tick;
};
