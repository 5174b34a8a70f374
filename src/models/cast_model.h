#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>

// A cast member from The Movie Database; icon is the portrait's full address.
struct CastModel {
    QString id;
    QString name;
    QString icon;

    static std::shared_ptr<CastModel> fromJson(const QJsonObject &json);
};

using CastModelPtr = std::shared_ptr<CastModel>;
using CastModelList = QList<CastModelPtr>;
