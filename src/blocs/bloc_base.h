#pragma once

#include <QObject>

#include <utility>

// Common shape of every state holder: one current state, one `changed` signal.
// Screens read state() and listen to changed(); they change a holder only through its public
// operations. Each operation starts its handler at once as a coroutine; handlers interleave at
// their waits and read state() whenever they build the next state, never a copy taken earlier.
// Threading: UI thread only. Lifetime: process-wide singletons; handlers guard `this` across
// every wait, so a holder destroyed in a test never sees a late handler touch it.
class BlocBase : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    // A new state was published; read it with state().
    void changed();
};

template <typename State>
class Bloc : public BlocBase
{
public:
    const State &state() const { return m_state; }

protected:
    // Publishes a state unless it equals the current one (the very first delivery always goes
    // out). The state's operator== decides, so fields outside equality never publish alone.
    void emitState(State next)
    {
        if (m_delivered && next == m_state)
            return;
        m_state = std::move(next);
        m_delivered = true;
        emit changed();
    }

private:
    State m_state{};
    bool m_delivered = false;
};
