#pragma once

#include "models/cast_model.h"
#include "models/cast_movie_model.h"
#include "models/category_model.h"
#include "models/channel_model.h"
#include "models/content_model.h"
#include "models/contents_type.h"
#include "models/program_model.h"
#include "repositories/content/guide_repository.h"
#include "repositories/content/m3u_parser.h"
#include "shared/net/http_client.h"

#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

// The programme guide of one channel. isEmpty() is the empty result: no "epg_listings" or an
// error. Otherwise programs are in the provider's order and currentProgram is the first one on
// air now (start < now < end, in seconds), or null.
struct ProgramGuide {
    bool hasListings = false;
    ProgramModelList programs;
    ProgramModelPtr currentProgram;
    bool isEmpty() const { return !hasListings; }
};

// Reads the active Xtream Codes account (whatever AppValues::xtreamApiUrl holds at the moment of
// each call), caches its six lists in the active playlist's data box, parses M3U playlists and
// looks up cast members on The Movie Database.
//
// Every operation is a coroutine that never fails towards its caller: network errors, time-outs,
// HTML or otherwise malformed bodies and records that do not convert all end in the empty result
// named below. Nothing is logged.
//
// Threading: call from the UI thread (it reads the store there). Decoding big lists and parsing
// M3U text run on QtConcurrent worker threads and are awaited, so the UI thread never blocks on
// them; results are delivered back on the UI thread. Records come back shared (std::shared_ptr)
// and the caller may mark liked/watched/progress in place.
// Lifetime: a process-wide lazy singleton; it keeps no state between calls besides its client.
class ContentRepository
{
public:
    ContentRepository(); // connect, send and receive time-outs of 180 s
    explicit ContentRepository(const HttpOptions &options);
    ~ContentRepository();

    // Categories of movie, series or channel, headed by the three synthetic ones. Any other
    // kind or an error gives an empty list (no synthetic categories either); an empty but
    // successful answer gives the synthetic categories alone.
    QCoro::Task<CategoryModelList> getCategories(ContentsType kind);
    // Movies or series (other kinds: empty), with liked/watched and, for movies, the resume
    // fraction from the playlist store.
    QCoro::Task<ContentModelList> getContents(ContentsType kind);
    // Live channels with liked/watched. The answer must come with a JSON content type.
    QCoro::Task<ChannelModelList> getChannels();
    // The provider's details object of a movie (kind movie) or a series (any other kind),
    // unchanged; an empty object on error.
    QCoro::Task<QJsonObject> getDetails(ContentsType kind, const QString &id);
    // The programme guide of a channel with times corrected by AppValues::serverTimeOffset.
    QCoro::Task<ProgramGuide> getPrograms(const QString &channelId);
    // The same for a channel record: in M3U mode from the playlist's XMLTV guide (waiting for
    // it while it is being prepared), otherwise as above by the channel's id.
    QCoro::Task<ProgramGuide> getPrograms(ChannelModelPtr channel);

    // Empties the six cached lists and the cached M3U text of the active data box; the M3U
    // guide is downloaded again at the next load (its cache stays until the new one is written).
    void clearLocalContentsData();
    // Removes the guide caches of every playlist (the cache wipe).
    void clearGuideCaches();
    // The XMLTV guide of the active M3U playlist.
    GuideRepository &guide() { return *m_guide; }

    // The cache decision for one list: the cached JSON text (UTF-8) when it may be used,
    // otherwise empty (and, when the list is due, the shared update date is set to this hour).
    QByteArray getSavedData(ContentsType kind, bool categories);

    // Downloads the playlist once (kept under "saved-m3u-data") and sorts it into six lists.
    // A failed download gives ok == false and empty lists.
    QCoro::Task<M3uContents> parseM3U(const QString &url);

    // Cast of a movie by its TMDB id, in the order received; empty on any error.
    QCoro::Task<CastModelList> getCasts(const QString &tmdbId);
    // Films of a cast member by TMDB person id, in the order received; empty on any error.
    QCoro::Task<CastMovieModelList> getMoviesOfCast(const QString &personId);

    // The guide mapping on its own: listings parsed as local time plus offsetSeconds, the
    // programme on air at nowSeconds. Empty on any malformed listing.
    static ProgramGuide parsePrograms(const QJsonObject &body, qint64 offsetSeconds, qint64 nowSeconds);

    // Body cap for the small documents (details, guide, cast).
    static constexpr qint64 smallBodyBytes = 32ll * 1024 * 1024;

private:
    HttpClient m_client;
    std::unique_ptr<GuideRepository> m_guide;

    QCoro::Task<QJsonObject> getObject(const QString &url);
    void prepareGuide(M3uContents &contents);
};
