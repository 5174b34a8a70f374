#pragma once

#include "models/category_model.h"
#include "models/channel_model.h"
#include "models/content_model.h"
#include "models/program_model.h"

#include <QString>

#include <optional>

// Declaration order is ours; only the names matter to readers.
enum class ContentProcessStatus {
    INIT,
    LOADING,
    LOADED,
    FAILED,
    SEARCH,
    SEARCHED,
    LIKE,
    LIKED,
    WATCH,
    WATCHED,
    CLEAR,
    CLEARED,
    SELECTED_CATEGORY,
    SELECTED_CONTENT,
    UPDATE_PROGRAMS,
    UPDATED_PROGRAMS,
    SELECT_PROGRAM,
    SELECTED_PROGRAM,
};

// "ContentProcessStatus." followed by the value's name.
QString toString(ContentProcessStatus status);

// Everything the active playlist offers. Lists hold shared records; marks change on the records
// in place, so a new list object with the same records is how a mark change is published.
struct ContentState {
    ContentProcessStatus status = ContentProcessStatus::INIT;
    CategoryModelList movieCategories;
    CategoryModelList seriesCategories;
    CategoryModelList channelCategories;
    ContentModelList movies;
    ContentModelList series;
    ChannelModelList channels;
    QString searchTitle;        // first search box: filters items
    QString secondSearchTitle;  // second search box: filters categories
    int selectedChannelCategoryIndex = -1;
    int selectedChannelIndex = -1;
    std::optional<ProgramModelList> programs; // catch-up view
    int selectedProgramIndex = -1;

    // Lists compare element by element by record identity. secondSearchTitle, programs and
    // selectedProgramIndex take no part, which is why their handlers publish a transitional
    // status first.
    bool operator==(const ContentState &other) const
    {
        return status == other.status && movieCategories == other.movieCategories
            && seriesCategories == other.seriesCategories && channelCategories == other.channelCategories
            && movies == other.movies && series == other.series && channels == other.channels
            && searchTitle == other.searchTitle && selectedChannelCategoryIndex == other.selectedChannelCategoryIndex
            && selectedChannelIndex == other.selectedChannelIndex;
    }
};
