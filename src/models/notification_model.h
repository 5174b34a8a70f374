#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// A message from the device service. An empty targetDeviceTypes means every device type.
struct NotificationModel {
    QString id;
    QString title = QStringLiteral("Unknown");
    QString message;
    QStringList targetDeviceTypes;
    QString createdAt;

    static std::shared_ptr<NotificationModel> fromJson(const QJsonObject &json);
};

using NotificationModelPtr = std::shared_ptr<NotificationModel>;
using NotificationModelList = QList<NotificationModelPtr>;
