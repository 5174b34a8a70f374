/*
 * Plain record of one season, handed around by shared pointer; its fields, the season number
 * included, are text.
 */
#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>

struct SeasonModel {
    QString title = QStringLiteral("Unknown");
    QString cover;
    QString seasonNumber;

    static std::shared_ptr<SeasonModel> fromJson(const QJsonObject &json);
};

using SeasonModelPtr = std::shared_ptr<SeasonModel>;
using SeasonModelList = QList<SeasonModelPtr>;
