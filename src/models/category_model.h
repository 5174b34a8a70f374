#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>

// A category of one content kind. The ids "all", "favorites", "recent" and "continue-watching"
// are synthetic: the lists put them in front and they are never pruned or hidden.
struct CategoryModel {
    QString id;
    QString title = QStringLiteral("Unknown");

    static std::shared_ptr<CategoryModel> fromJson(const QJsonObject &json);
};

using CategoryModelPtr = std::shared_ptr<CategoryModel>;
using CategoryModelList = QList<CategoryModelPtr>;
