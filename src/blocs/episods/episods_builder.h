#pragma once

#include "models/content_model.h"
#include "models/episod_model.h"
#include "models/season_model.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// Turns a provider's series details into season and episode records with the user's marks.
// Pure: the caller reads the history lists and the localized season word.
struct EpisodsMarks {
    QStringList favorites;  // "favorite-episods": series id "-" episode id
    QStringList watched;    // "watched-episods": same form
    QStringList resume;     // "continue-watch-episods": series id ":" episode id "-" fraction
};

struct EpisodsBuildResult {
    SeasonModelList seasons;
    EpisodModelList episods;
};

// details["episodes"] is either a map from season number to that season's episodes or a list of
// such lists (keyed by the "season" of each list's first episode). Seasons come in ascending
// number order; declared seasons without episodes are left out. Nothing when an episode does not
// build or the details have an unexpected shape.
std::optional<EpisodsBuildResult> buildEpisods(const ContentModel &series, const QJsonObject &details,
                                               const EpisodsMarks &marks, const QString &seasonWord);
