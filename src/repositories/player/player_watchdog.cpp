/*
 * Polls a player engine through a one-second clock and turns what it sees into a status and retry
 * requests. The clock calls tick(), which samples the engine, lets step() decide on plain values,
 * publishes the status through setStatus() and then asks the host for a retry if one is due. The
 * counters are held by reference and are the process-wide pair by default, so watchdogs built that
 * way share one budget of retries and buffering seconds.
 */
#include "repositories/player/player_watchdog.h"

#include <QTimer>

#include <exception>

namespace {

class SecondClock final : public WatchdogClock
{
public:
    SecondClock() { m_timer.setInterval(1000); }
    void start(std::function<void()> tick) override
    {
        // Drops the callback of an earlier start(); otherwise each timeout would run both the old
        // and the new one.
        m_timer.disconnect();
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, std::move(tick));
        m_timer.start();
    }
    void stop() override { m_timer.stop(); }

private:
    QTimer m_timer;
};

} // namespace

PlayerCounters &PlayerCounters::shared()
{
    static PlayerCounters counters;
    return counters;
}

std::unique_ptr<WatchdogClock> makeSecondClock()
{
    return std::make_unique<SecondClock>();
}

PlayerWatchdog::PlayerWatchdog(PlayerEngine *engine, std::unique_ptr<WatchdogClock> clock, PlayerCounters &counters,
                               QObject *parent)
    : QObject(parent)
    , m_engine(engine)
    , m_clock(std::move(clock))
    , m_counters(counters)
{
    if (engine) {
        connect(engine, &PlayerEngine::bufferingChanged, this, [this](bool buffering) {
            if (buffering)
                setStatus(PlayerStatus::buffering);
        });
    }
}

PlayerWatchdog::~PlayerWatchdog()
{
    stop();
}

WatchdogStep PlayerWatchdog::step(PlayerStatus current, const WatchdogSample &sample, PlayerCounters &counters)
{
    WatchdogStep result{current, false};
    if (sample.stopped)
        return result;
    const auto bufferingStep = [&] {
        // With 20 seconds counted, this tick makes it 21 and still reports buffering; the next one
        // finds 21 and reports error.
        if (counters.bufferingSeconds < maxBufferingSeconds) {
            ++counters.bufferingSeconds;
            result.status = PlayerStatus::buffering;
        } else {
            result.status = PlayerStatus::error;
        }
    };
    if (sample.playing) {
        if (sample.duration <= liveDurationFloor) {
            bufferingStep();
        } else {
            counters.reset();
            result.status = PlayerStatus::playing;
        }
    } else if (sample.buffering) {
        bufferingStep();
    } else if (current != PlayerStatus::error) {
        if (counters.retries >= maxRetries) {
            result.status = PlayerStatus::error;
        } else {
            // Clearing the seconds gives the new attempt its full buffering allowance. Retries 0,
            // 1 and 2 lead here; the next idle tick finds 3 and ends in error.
            counters.bufferingSeconds = 0;
            ++counters.retries;
            result.retry = true;
        }
    }
    return result;
}

void PlayerWatchdog::start()
{
    if (m_running || !m_clock)
        return;
    m_running = true;
    m_clock->start([this] { tick(); });
}

void PlayerWatchdog::stop()
{
    if (!m_running)
        return;
    m_running = false;
    if (m_clock)
        m_clock->stop();
}

void PlayerWatchdog::setStatus(PlayerStatus status)
{
    if (status == m_status)
        return;
    m_status = status;
    emit statusChanged(status);
}

void PlayerWatchdog::tick()
{
    PlayerEngine *engine = m_engine.data();
    if (!engine)
        return;
    // A slot on any of these signals may delete this object, so the guard is tested before members
    // are used again.
    QPointer<PlayerWatchdog> guard(this);
    try {
        const WatchdogSample sample{m_stopped, engine->playing(), engine->buffering(), engine->duration()};
        const WatchdogStep result = step(m_status, sample, m_counters);
        setStatus(result.status);
        if (guard && result.retry)
            emit retryRequested();
    } catch (const std::exception &) {
        // A failing tick is skipped; the next one runs as usual.
    }
    if (guard)
        emit ticked();
}
