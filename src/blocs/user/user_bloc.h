#pragma once

#include "blocs/bloc_base.h"

#include <QString>

#include <qcoro/qcorotask.h>

enum class UserProcessStatus { INIT, EXPIRE_UPDATE, EXPIRE_UPDATED };

// The active Xtream account's expiry.
struct UserState {
    UserProcessStatus status = UserProcessStatus::INIT;
    // The provider's "exp_date": seconds since the epoch as text; empty means no expiry.
    QString expireAt;

    bool operator==(const UserState &other) const = default;
};

// Holds the account expiry the login reports; the home screen shows it.
// Public API:
//   state()                 current UserState
//   changed()               emitted after every published state
//   updateExpired(text)     publishes EXPIRE_UPDATE, then 50 ms later EXPIRE_UPDATED with expireAt
class UserBloc : public Bloc<UserState>
{
public:
    UserBloc() = default;

    void updateExpired(const QString &expireAt);

private:
    QCoro::Task<void> onUpdateExpired(QString expireAt);
};
