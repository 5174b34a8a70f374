#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>

// A film in a cast member's credits; icon is the poster's full address.
struct CastMovieModel {
    QString id;
    QString title;
    QString icon;
    QString overview;
    QString releaseDate;
    QString key;
    QString rating = QStringLiteral("0.0");

    static std::shared_ptr<CastMovieModel> fromJson(const QJsonObject &json);
};

using CastMovieModelPtr = std::shared_ptr<CastMovieModel>;
using CastMovieModelList = QList<CastMovieModelPtr>;
