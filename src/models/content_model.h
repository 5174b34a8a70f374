#pragma once

#include "models/episod_model.h"
#include "models/lazy_string.h"
#include "models/season_model.h"

#include <QJsonObject>
#include <QList>

#include <memory>

// A movie or a series. liked, watched and progress are marked in place by the state holders.
// seasons/episods are filled only for series from an M3U playlist.
struct ContentModel {
    LazyString id;
    LazyString categoryId;
    LazyString title = QStringLiteral("Unknown");
    LazyString icon;
    LazyString rating = QStringLiteral("0.0");
    LazyString extension;
    LazyString added = QStringLiteral("0");
    LazyString m3uUrl;
    LazyString httpHeaders; // M3U only: "Name: value" lines joined by "\n", as on ChannelModel
    LazyString trailer;
    LazyString tmdb;
    bool liked = false;
    bool watched = false;
    double progress = 0.0; // watched fraction of a movie, 0 to 1
    SeasonModelList seasons;
    EpisodModelList episods;

    // nullptr when "rating" is present but not a string, "liked"/"watched" not a bool or
    // "progress" not a number.
    static std::shared_ptr<ContentModel> fromJson(const QJsonObject &json);
};

using ContentModelPtr = std::shared_ptr<ContentModel>;
using ContentModelList = QList<ContentModelPtr>;
