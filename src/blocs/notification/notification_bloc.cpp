/*
 * Holds the notification list and publishes a new state whenever it is replaced or items are read.
 * Reading runs as a coroutine: it announces SELECT, awaits the repository, then edits the list
 * held at that moment.
 */
#include "blocs/notification/notification_bloc.h"

#include "repositories/util/util_repository.h"
#include "shared/config/service_registry.h"

#include <QPointer>

// An absent list gives an empty one, and null entries are dropped along with the match, so the
// result holds no nulls.
NotificationModelList NotificationBloc::without(const std::optional<NotificationModelList> &list, const QString &id)
{
    NotificationModelList out;
    if (!list)
        return out;
    for (const auto &notification : *list) {
        if (notification && notification->id != id)
            out.append(notification);
    }
    return out;
}

void NotificationBloc::updateNotifications(const NotificationModelList &notifications)
{
    NotificationState next = state();
    next.status = NotiProcessStatus::UPDATED;
    next.notifications = notifications;
    emitState(next);
}

void NotificationBloc::read(const QString &id)
{
    onRead(id);
}

void NotificationBloc::readAll()
{
    onReadAll();
}

// The id is taken by value because a reference could dangle once the coroutine suspends.
QCoro::Task<void> NotificationBloc::onRead(QString id)
{
    QPointer<NotificationBloc> self(this);
    NotificationState next = state();
    next.status = NotiProcessStatus::SELECT;
    emitState(next);
    co_await locator<UtilRepository>().readNoti(false, id);
    if (!self)
        co_return;
    // Fetched again so that an update arriving during the wait is not overwritten by the earlier
    // copy.
    next = state();
    next.status = NotiProcessStatus::READ;
    next.notifications = without(next.notifications, id);
    emitState(next);
}

QCoro::Task<void> NotificationBloc::onReadAll()
{
    QPointer<NotificationBloc> self(this);
    NotificationState next = state();
    next.status = NotiProcessStatus::SELECT;
    emitState(next);
    co_await locator<UtilRepository>().readNoti(true);
    if (!self)
        co_return;
    next = state();
    next.status = NotiProcessStatus::READ_ALL;
    next.notifications = NotificationModelList();
    emitState(next);
}
