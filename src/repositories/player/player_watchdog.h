#pragma once

#include "repositories/player/player_engine.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

// What a player surface shows about its stream.
enum class PlayerStatus { none, buffering, playing, error };

// The two counters every control bar shares: retries of a stream that does not start and
// seconds spent buffering. Skip, back, the completion of an episode and a channel change in the
// live channels screen set both to 0 (reset()).
struct PlayerCounters {
    int retries = 0;
    int bufferingSeconds = 0;

    void reset()
    {
        retries = 0;
        bufferingSeconds = 0;
    }
    // The one pair of the process. UI thread only.
    static PlayerCounters &shared();
};

// What the engine reports at one watchdog tick.
struct WatchdogSample {
    bool stopped = false;   // paused by the user or ended
    bool playing = false;
    bool buffering = false;
    double duration = 0.0;  // seconds
};

struct WatchdogStep {
    PlayerStatus status = PlayerStatus::none;
    bool retry = false;     // the host's retry action is to run
};

// The source of the one-second ticks; tests drive a fake one by hand.
class WatchdogClock
{
public:
    virtual ~WatchdogClock() = default;
    virtual void start(std::function<void()> tick) = 0;
    virtual void stop() = 0;
};

// A QTimer firing once per second.
std::unique_ptr<WatchdogClock> makeSecondClock();

// Turns a stalled stream into retries and finally into `error`.
//
// Every tick, unless stopped: a playing engine whose duration is 100 ms or less counts as still
// buffering (live streams report their duration only once data flows); a playing one resets the
// counters and is `playing`. An engine neither playing nor buffering is retried through the host
// up to three times, then `error`. Each buffering tick adds a second; the 22nd ends in `error`.
// `error` stays until the counters are reset and a later tick finds the engine playing.
//
// Threading: UI thread. The engine may go away at any time (a tick then does nothing).
class PlayerWatchdog : public QObject
{
    Q_OBJECT
public:
    static constexpr int maxBufferingSeconds = 21;
    static constexpr int maxRetries = 3;
    static constexpr double liveDurationFloor = 0.1;

    explicit PlayerWatchdog(PlayerEngine *engine, std::unique_ptr<WatchdogClock> clock = makeSecondClock(),
                            PlayerCounters &counters = PlayerCounters::shared(), QObject *parent = nullptr);
    ~PlayerWatchdog() override;

    // One tick of the rule, on plain values; changes the counters.
    static WatchdogStep step(PlayerStatus current, const WatchdogSample &sample, PlayerCounters &counters);

    void start();
    void stop();
    bool isRunning() const { return m_running; }

    PlayerStatus status() const { return m_status; }
    void setStatus(PlayerStatus status);
    bool stopped() const { return m_stopped; }
    void setStopped(bool stopped) { m_stopped = stopped; }
    PlayerCounters &counters() const { return m_counters; }

    // One tick now (the clock calls it). A fault inside is swallowed: the next tick runs.
    void tick();

signals:
    void statusChanged(PlayerStatus status);
    // The host should reopen or redraw the stream.
    void retryRequested();
    // After every tick, so that the owner redraws.
    void ticked();

private:
    QPointer<PlayerEngine> m_engine;
    std::unique_ptr<WatchdogClock> m_clock;
    PlayerCounters &m_counters;
    PlayerStatus m_status = PlayerStatus::none;
    bool m_stopped = false;
    bool m_running = false;
};
