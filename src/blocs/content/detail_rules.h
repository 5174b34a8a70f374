#pragma once

#include "models/channel_model.h"
#include "models/content_model.h"
#include "models/contents_type.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <vector>

class TitleIndex;

// Rules of the movie, series and search pages that need no window.
namespace DetailRules {

// What a details answer adds to a page. Reading stops at the first value of the wrong type:
// `failed` is set and the values read before it are kept.
struct Details {
    QString description;
    QString trailerId;
    QString backdrop;
    QString releaseDate;
    QString genre;
    QString director;
    bool hasInfo = false;
    bool failed = false;
};

// `listTrailer` and `listBackdrop` come from the list record; an "info" object replaces the
// trailer even when it has none. Series read "cover" and "director", movies "cover_big".
Details readDetails(const QJsonObject &response, ContentsType kind, const QString &listTrailer,
                    const QString &listBackdrop);

// The watch page of a trailer id; invalid when the id is empty. The id only ever becomes the
// value of "v", so no id can turn the address into another site or scheme.
QUrl trailerUrl(const QString &trailerId);

// A library rating on the five-star scale: the rating halved, 0 when it is not a number.
double starValue(const QString &rating);
// Full, half and empty stars for a five-star value (rounded to the nearest half).
struct Stars {
    int full = 0;
    bool half = false;
};
Stars stars(double value);

// "added" (Unix seconds) as "dd/MM/yyyy" in local time; empty when it is not a number.
QString dateAddedText(const QString &added);

// Episodes of the season with that number, in list order.
EpisodModelList episodesOfSeason(const EpisodModelList &episods, const QString &seasonNumber);

// Where the series page starts: the newest resume entry of the series picks season and episode.
struct ResumePick {
    int season = -1;
    int episode = -1;
};
ResumePick resumePick(const QStringList &resumeEntries, const QString &seriesId, const SeasonModelList &seasons,
                      const EpisodModelList &episods);

// "Resume - S02E07" or "Play - S01E01" (the texts before the dash come from the caller).
QString playLabel(const QString &resumeText, const QString &playText, const SeasonModelList &seasons,
                  const EpisodModelList &seasonEpisods, int seasonIndex, int episodIndex);

// Height of the season picker's panel.
int seasonPickerHeight(int seasons);

// Search page results: rows into the state's lists, in their order.
struct SearchRows {
    std::vector<int> channels;
    std::vector<int> movies;
    std::vector<int> series;
};
// In search mode an empty query gives nothing; in favourites mode liked items, narrowed by the
// query when there is one.
SearchRows searchRows(bool favorites, const QString &query, const ChannelModelList &channels,
                      TitleIndex &channelIndex, const ContentModelList &movies, TitleIndex &movieIndex,
                      const ContentModelList &series, TitleIndex &seriesIndex);

} // namespace DetailRules
