#pragma once

#include "models/lazy_string.h"
#include "models/program_model.h"

#include <QJsonObject>
#include <QList>

#include <memory>

// A live channel. Shared by reference: the content state marks liked/watched in place and the
// live channels screen sets programs/currentProgram; nothing else changes after creation.
struct ChannelModel {
    LazyString id;
    LazyString title = QStringLiteral("Unknown");
    LazyString icon;
    LazyString extension = QStringLiteral("ts");
    LazyString categoryId;
    LazyString m3uUrl;
    // M3U only: the guide's channel id and the catch-up attributes as the playlist gives them
    // (an entry's own, else the playlist header's).
    LazyString tvgId;
    LazyString catchupType;
    LazyString catchupDays;
    LazyString catchupSource;
    // M3U only: request headers this stream needs, "Name: value" lines joined by "\n" (names
    // are tokens and values hold no control character, so the lines split safely).
    LazyString httpHeaders;
    ProgramModelList programs;
    ProgramModelPtr currentProgram;
    bool tvArchive = false; // beside the other flags: one padded word for the three
    bool liked = false;
    bool watched = false;

    // nullptr when "liked" or "watched" holds something other than a bool.
    static std::shared_ptr<ChannelModel> fromJson(const QJsonObject &json);
};

using ChannelModelPtr = std::shared_ptr<ChannelModel>;
using ChannelModelList = QList<ChannelModelPtr>;
