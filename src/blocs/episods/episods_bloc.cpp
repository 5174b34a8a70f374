/*
 * Drives the state of the open series: apart from clear(), each public call starts a coroutine
 * that publishes an in-progress status, does its work and emits the outcome. Steps copy state(),
 * change the copy and emit it, so fields they leave alone carry over. Episodes come from
 * buildEpisods, fed with marks from StorageRepository, or in M3U mode straight from the series
 * record. New marks go out through PlayerRepository and are then set on the matching episode in
 * the state.
 */
#include "blocs/episods/episods_bloc.h"

#include "blocs/content/content_bloc.h"
#include "blocs/episods/episods_builder.h"
#include "l10n/app_localizations.h"
#include "repositories/player/player_repository.h"
#include "repositories/storage/storage_repository.h"
#include "shared/config/app_values.h"
#include "shared/config/service_registry.h"
#include "shared/utils/pending_work.h"

#include <QPointer>

namespace {

QStringList nonEmpty(const QStringList &list)
{
    QStringList out;
    for (const QString &item : list) {
        if (!item.isEmpty())
            out.append(item);
    }
    return out;
}

} // namespace

void EpisodsBloc::publish(EpisodsProcessStatus status)
{
    EpisodsState next = state();
    next.status = status;
    emitState(std::move(next));
}

void EpisodsBloc::loadEpisods(const ContentModelPtr &series, const QJsonObject &details)
{
    onLoadEpisods(series, details);
}

// Nothing is awaited here, so the handler has run to its end when loadEpisods returns. The
// selected season and episode indexes stay as they were; clear() is what puts them back to 0 and
// -1.
QCoro::Task<void> EpisodsBloc::onLoadEpisods(ContentModelPtr series, QJsonObject details)
{
    EpisodsState next = state();
    next.status = EpisodsProcessStatus::LOADING;
    // Emptied before any check, so a failed load ends with empty lists: publish changes the status
    // alone.
    next.seasons = {};
    next.episods = {};
    emitState(next);

    if (!series) {
        publish(EpisodsProcessStatus::FAILED);
        co_return;
    }
    if (AppValues::m3uMode) {
        next = state();
        next.status = EpisodsProcessStatus::LOADED;
        next.seasons = series->seasons;
        next.episods = series->episods;
        emitState(next);
        co_return;
    }

    const StorageRepository &storage = locator<StorageRepository>();
    EpisodsMarks marks;
    marks.favorites = nonEmpty(storage.getListData(QString::fromLatin1(StorageKeys::favoriteEpisods)));
    marks.watched = nonEmpty(storage.getListData(QString::fromLatin1(StorageKeys::watchedEpisods)));
    // Kept as one comma-separated text, unlike the two lists above.
    marks.resume = storage.getStringData(QString::fromLatin1(StorageKeys::continueWatchEpisods)).split(QLatin1Char(','));

    const auto built = buildEpisods(*series, details, marks, appLocalizations().text(u"season"));
    if (!built) {
        publish(EpisodsProcessStatus::FAILED);
        co_return;
    }
    next = state();
    next.status = EpisodsProcessStatus::LOADED;
    next.seasons = built->seasons;
    next.episods = built->episods;
    emitState(next);
}

void EpisodsBloc::clear()
{
    EpisodsState next = state();
    next.status = EpisodsProcessStatus::INIT;
    next.seasons = {};
    next.episods = {};
    next.selectedSeasonIndex = 0;
    next.selectedEpisodIndex = -1;
    emitState(next);
}

void EpisodsBloc::selectEpisod(bool isSeason, int index)
{
    onSelectEpisod(isSeason, index);
}

QCoro::Task<void> EpisodsBloc::onSelectEpisod(bool isSeason, int index)
{
    QPointer<EpisodsBloc> self(this);
    if (isSeason ? index == state().selectedSeasonIndex : index == state().selectedEpisodIndex)
        co_return;
    publish(isSeason ? EpisodsProcessStatus::SELECT_SEASON : EpisodsProcessStatus::SELECT_EPISOD);
    // The wait returns to the event loop, where the bloc may be destroyed or its state changed,
    // hence the self check and the fresh state() after it.
    co_await waitMs(10);
    if (!self)
        co_return;
    EpisodsState next = state();
    if (isSeason) {
        next.status = EpisodsProcessStatus::SELECTED_SEASON;
        next.selectedSeasonIndex = index;
        next.selectedEpisodIndex = -1;
    } else {
        next.status = EpisodsProcessStatus::SELECTED_EPISOD;
        next.selectedEpisodIndex = index;
    }
    emitState(next);
}

void EpisodsBloc::watched(const QString &key)
{
    onWatched(key);
}

QCoro::Task<void> EpisodsBloc::onWatched(QString key)
{
    QPointer<EpisodsBloc> self(this);
    publish(EpisodsProcessStatus::WATCH);
    // Key "12-345" gives series 12 and episode 345. The episode part runs from the first "-" to
    // the end, so it may contain further dashes.
    const QString seriesId = key.section(QLatin1Char('-'), 0, 0);
    const QString episodId = key.section(QLatin1Char('-'), 1);

    const StorageRepository &storage = locator<StorageRepository>();
    const QStringList watchedSeries = storage.getWatchedContents(ContentsType::series);
    const QStringList watchedEpisods = storage.getWatchedContents(ContentsType::episod);
    // Must be worked out before the key is stored below: a stored "12-345" would itself make
    // series 12 look started, and ContentBloc would not be told. One earlier entry such as "12-7"
    // is enough, even if the series itself is not in the watched list.
    const bool seriesStarted =
        watchedSeries.contains(seriesId)
        || std::any_of(watchedEpisods.cbegin(), watchedEpisods.cend(),
                       [&](const QString &entry) { return entry.section(QLatin1Char('-'), 0, 0) == seriesId; });
    if (!seriesStarted)
        locator<ContentBloc>().watched(ContentsType::series, seriesId);

    co_await locator<PlayerRepository>().watched(ContentsType::episod, key);
    if (!self)
        co_return;
    EpisodsState next = state();
    for (const auto &episod : next.episods) {
        if (episod && episod->id == episodId) {
            // The list holds pointers, so this changes the record shared with the current state,
            // not a copy.
            episod->watched = true;
            next.status = EpisodsProcessStatus::WATCHED;
            emitState(next);
            co_return;
        }
    }
}

void EpisodsBloc::addToContinueEpisods(const QString &key, double progress)
{
    onAddToContinueEpisods(key, progress);
}

// The key is taken by value because it is read again after the await, when the caller's string may
// be gone.
QCoro::Task<void> EpisodsBloc::onAddToContinueEpisods(QString key, double progress)
{
    QPointer<EpisodsBloc> self(this);
    publish(EpisodsProcessStatus::WATCH);
    co_await locator<PlayerRepository>().saveToContinueWatching(ContentsType::episod, key, progress);
    if (!self)
        co_return;
    // The last part after ":", so "12:345" gives 345; watched keys use "-" instead.
    const QString episodId = key.section(QLatin1Char(':'), -1);
    EpisodsState next = state();
    for (const auto &episod : next.episods) {
        if (episod && episod->id == episodId) {
            episod->progress = progress;
            next.status = EpisodsProcessStatus::WATCHED;
            emitState(next);
            co_return;
        }
    }
}
