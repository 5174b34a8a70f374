#pragma once

#include "blocs/bloc_base.h"
#include "models/notification_model.h"

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

enum class NotiProcessStatus { INIT, UPDATED, SELECT, READ, READ_ALL };

struct NotificationState {
    NotiProcessStatus status = NotiProcessStatus::INIT;
    // The unread notifications meant for this device; absent until the first update.
    std::optional<NotificationModelList> notifications;

    bool operator==(const NotificationState &other) const = default;
};

// The device service's unread notifications.
// Public API:
//   state(), changed()
//   updateNotifications(list)  UPDATED with the list
//   read(id)                   SELECT; records the id in "read-notifications"; READ with the
//                              list without that notification
//   readAll()                  SELECT; records every listed id; READ_ALL with an empty list
class NotificationBloc : public Bloc<NotificationState>
{
public:
    NotificationBloc() = default;

    void updateNotifications(const NotificationModelList &notifications);
    void read(const QString &id);
    void readAll();

    // The list without the notifications whose id is the given one.
    static NotificationModelList without(const std::optional<NotificationModelList> &list, const QString &id);

private:
    QCoro::Task<void> onRead(QString id);
    QCoro::Task<void> onReadAll();
};
