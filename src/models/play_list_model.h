#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>

// A playlist of this device, as the device service lists it.
struct PlayListModel {
    QString id;
    QString url;
    QString title = QStringLiteral("Unknown");
    bool pinProtected = false;
    bool demo = false;

    // nullptr when "url" is not a JSON string or a flag is not a bool.
    static std::shared_ptr<PlayListModel> fromJson(const QJsonObject &json);
};

using PlayListModelPtr = std::shared_ptr<PlayListModel>;
using PlayListModelList = QList<PlayListModelPtr>;
