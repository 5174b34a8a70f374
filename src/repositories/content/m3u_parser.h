#pragma once

#include "models/category_model.h"
#include "models/channel_model.h"
#include "models/content_model.h"
#include "models/stream_headers.h"
#include "repositories/content/content_marks.h"

#include <QByteArray>
#include <QStringList>

#include <memory>

// The user's marks an M3U playlist needs, read once before the pass. Episodes are keyed
// series id "-" entry id.
struct M3uMarks {
    IdSet favoriteMovies, watchedMovies;
    IdSet favoriteSeries, watchedSeries;
    IdSet favoriteEpisods, watchedEpisods;
    IdSet favoriteChannels, watchedChannels;
};

// The six lists of a playlist. ok is false for the empty result of a failed load.
struct M3uContents {
    bool ok = false;
    CategoryModelList movieCategories;
    CategoryModelList seriesCategories;
    CategoryModelList channelCategories;
    ContentModelList movies;
    ContentModelList series; // each with its seasons and episods
    ChannelModelList channels;
    // Programme guides the playlist's header names ("url-tvg", "x-tvg-url", "tvg-url"), each
    // address once, in order of appearance.
    QStringList guideUrls;
};

// What a pass left out and why, for people looking into a playlist. Offsets are byte positions
// in the text: of the "#EXTINF:" line, or of the line at fault.
struct M3uReport {
    enum SkipReason { NoAddress, UnplayableAddress, NoSeasonMarker };
    struct Skipped {
        qint64 id;
        SkipReason reason;
        qsizetype offset;
    };
    struct DroppedHeader {
        qint64 id;
        QString name;
        StreamHeaders::Fault fault;
        qsizetype offset;
    };
    QList<Skipped> skipped;
    QList<DroppedHeader> droppedHeaders;
};

// Sorts an M3U playlist into channels, movies and series episodes by the shape of each stream
// address, in one pass over the text. Text fields stay views into the playlist buffer, which
// every record keeps alive. Pure and thread-safe; meant to run on a worker thread.
namespace M3uParser {

// Texts of at least parallelFromBytes are parsed in two halves side by side. A report, when
// given, collects the skipped entries and refused headers in the order of the text.
M3uContents parse(std::shared_ptr<const QByteArray> text, const M3uMarks &marks,
    qsizetype parallelFromBytes = 4 * 1024 * 1024, M3uReport *report = nullptr);

} // namespace M3uParser

// The synthetic categories that head every non-empty category list.
namespace SyntheticCategories {
void prependMovie(CategoryModelList &list);
void prependSeriesOrChannel(CategoryModelList &list);
} // namespace SyntheticCategories
