/*
 * Publishes a new expiry in two steps around a short wait; until the second step the state keeps
 * the old expiry text.
 */
#include "blocs/user/user_bloc.h"

#include "shared/utils/pending_work.h"

#include <QPointer>

void UserBloc::updateExpired(const QString &expireAt)
{
    onUpdateExpired(expireAt);
}

QCoro::Task<void> UserBloc::onUpdateExpired(QString expireAt)
{
    QPointer<UserBloc> self(this);
    UserState next = state();
    next.status = UserProcessStatus::EXPIRE_UPDATE;
    emitState(next);
    co_await waitMs(50);
    // Stops if the bloc was destroyed during the wait.
    if (!self)
        co_return;
    next = state();
    next.status = UserProcessStatus::EXPIRE_UPDATED;
    next.expireAt = expireAt;
    emitState(next);
}
