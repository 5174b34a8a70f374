#pragma once

#include "models/episod_model.h"
#include "models/season_model.h"

enum class EpisodsProcessStatus {
    INIT,
    LOADING,
    LOADED,
    FAILED,
    WATCH,
    WATCHED,
    SELECT_SEASON,
    SELECTED_SEASON,
    SELECT_EPISOD,
    SELECTED_EPISOD,
};

// The seasons and episodes of the open series. An episode belongs to the season whose
// seasonNumber equals its season text; selectedEpisodIndex counts within that season.
struct EpisodsState {
    EpisodsProcessStatus status = EpisodsProcessStatus::INIT;
    SeasonModelList seasons;
    EpisodModelList episods;
    int selectedSeasonIndex = 0;
    int selectedEpisodIndex = -1;

    // The indices take no part: selection publishes a transitional status first.
    bool operator==(const EpisodsState &other) const
    {
        return status == other.status && seasons == other.seasons && episods == other.episods;
    }
};
