#pragma once

#include "models/lazy_string.h"

#include <QJsonObject>
#include <QList>

#include <memory>

// One episode of a series. liked, watched and progress are marked in place by the state holders.
struct EpisodModel {
    LazyString id;
    LazyString seriesId;
    LazyString title = QStringLiteral("Unknown");
    LazyString icon;
    LazyString season = QStringLiteral("1");
    LazyString extension = QStringLiteral("mp4");
    LazyString overview;
    LazyString m3uUrl;
    LazyString httpHeaders; // M3U only: "Name: value" lines joined by "\n", as on ChannelModel
    bool liked = false;
    bool watched = false;
    double progress = 0.0; // watched fraction, 0 to 1

    // nullptr when "liked"/"watched" is not a bool or "progress" not a number.
    static std::shared_ptr<EpisodModel> fromJson(const QJsonObject &json);
};

using EpisodModelPtr = std::shared_ptr<EpisodModel>;
using EpisodModelList = QList<EpisodModelPtr>;
