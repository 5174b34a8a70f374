/*
 * Copies a holder's state whenever it emits changed, so a test can check intermediate states that
 * later ones overwrite. onState runs after the append and therefore finds its own state already in
 * the list.
 */
#pragma once

#include "blocs/bloc_base.h"

#include <QList>

#include <functional>

// Records every published state of a holder, as listeners see them.
template <typename Holder, typename State>
class StateRecorder
{
public:
    explicit StateRecorder(Holder &holder, std::function<void(const State &)> onState = {})
    {
        m_connection = QObject::connect(&holder, &BlocBase::changed, [this, &holder, onState] {
            states.append(holder.state());
            if (onState)
                onState(holder.state());
        });
    }
    // The lambda captures this without a receiver object, so Qt would keep calling it after the
    // recorder is gone.
    ~StateRecorder() { QObject::disconnect(m_connection); }

    template <typename Status>
    QList<Status> statuses() const
    {
        QList<Status> out;
        for (const State &state : states)
            out.append(state.status);
        return out;
    }

    QList<State> states;

private:
    QMetaObject::Connection m_connection;
};
