/*
 * Turns user actions and provider replies into new content states for listeners. Slow actions run
 * as coroutines behind plain methods: they emit a working status, await a repository, then copy
 * the state afresh, change it and emit the finished status. Selection, programme updates and
 * clear() work at once, without awaiting. The state's lists hold pointers to records, so a copied
 * state shares its records with the current one, and marks for liked, watched and progress are
 * written into those shared records. The bloc may be destroyed during an await, hence the QPointer
 * tests before its members are used again.
 */
#include "blocs/content/content_bloc.h"

#include "blocs/content/channel_list_rules.h"
#include "blocs/content/content_rules.h"
#include "blocs/playlist/play_list_bloc.h"
#include "repositories/content/content_repository.h"
#include "repositories/player/player_repository.h"
#include "repositories/storage/storage_repository.h"
#include "shared/config/service_registry.h"
#include "shared/utils/pending_work.h"

#include <QPointer>

#include <exception>

namespace {

// Returns the first match as the list's own pointer type, so a change made through it reaches the
// record in the list. Null records are skipped, and no match gives null.
template <typename List>
auto findById(const List &list, const QString &id) -> typename List::value_type
{
    for (const auto &record : list) {
        if (record && record->id == id)
            return record;
    }
    return nullptr;
}

// Applies mark to every movie, series or channel record with that id (a provider may list one id
// more than once); false when there is none (episodes live in the series state).
template <typename List, typename Mark>
bool markEach(const List &list, const QString &id, Mark &mark)
{
    bool any = false;
    for (const auto &record : list) {
        if (record && record->id == id) {
            mark(*record);
            any = true;
        }
    }
    return any;
}

// The kind picks the list to search; a kind without a list here gives false and changes nothing.
// Mark must accept both record types, as channels differ from movies and series, so callers pass
// generic lambdas.
template <typename Mark>
bool markRecord(ContentState &state, ContentsType kind, const QString &id, Mark mark)
{
    switch (kind) {
    case ContentsType::movie:
        return markEach(state.movies, id, mark);
    case ContentsType::series:
        return markEach(state.series, id, mark);
    case ContentsType::channel:
        return markEach(state.channels, id, mark);
    default:
        return false;
    }
}

} // namespace

QString toString(ContentProcessStatus status)
{
    // Indexed by the enum's numeric value, so the names must stay in the enum's order: value 2
    // gives "ContentProcessStatus.LOADED". A new status needs its name at the same position.
    static const char *const names[] = {
        "INIT",  "LOADING", "LOADED",  "FAILED",  "SEARCH",            "SEARCHED",         "LIKE",
        "LIKED", "WATCH",   "WATCHED", "CLEAR",   "CLEARED",           "SELECTED_CATEGORY", "SELECTED_CONTENT",
        "UPDATE_PROGRAMS",  "UPDATED_PROGRAMS",   "SELECT_PROGRAM",    "SELECTED_PROGRAM",
    };
    return QStringLiteral("ContentProcessStatus.") + QLatin1String(names[static_cast<int>(status)]);
}

// Changes nothing but the status, which lets an action announce itself before its data is there.
void ContentBloc::publish(ContentProcessStatus status)
{
    ContentState next = state();
    next.status = status;
    emitState(std::move(next));
}

// The load is started but not awaited, so the returned task is done once the load first suspends.
// The end of the load shows only as the status LOADED or FAILED.
QCoro::Task<void> ContentBloc::loadContents(const QString &m3uUrl)
{
    onLoadContents(m3uUrl);
    co_return;
}

// Takes the text by value: a reference could dangle after the first await, when the caller has
// moved on. The other coroutines here take their texts and lists by value for the same reason.
QCoro::Task<void> ContentBloc::onLoadContents(QString m3uUrl)
{
    QPointer<ContentBloc> self(this);
    {
        // Old lists and both search texts go before the first request, so nothing of the previous
        // playlist shows while loading.
        ContentState next = state();
        next.status = ContentProcessStatus::LOADING;
        next.movieCategories = {};
        next.seriesCategories = {};
        next.channelCategories = {};
        next.movies = {};
        next.series = {};
        next.channels = {};
        next.searchTitle.clear();
        next.secondSearchTitle.clear();
        emitState(std::move(next));
    }

    // Results gather in locals and reach the state in one piece at the end, so listeners never see
    // categories without their contents.
    CategoryModelList movieCategories, seriesCategories, channelCategories;
    ContentModelList movies, series;
    ChannelModelList channels;
    try {
        ContentRepository &repository = locator<ContentRepository>();
        // With a playlist address one parse delivers all six lists; an empty address asks the
        // provider for them one by one.
        if (!m3uUrl.isEmpty()) {
            const M3uContents result = co_await repository.parseM3U(m3uUrl);
            movieCategories = result.movieCategories;
            seriesCategories = result.seriesCategories;
            channelCategories = result.channelCategories;
            movies = result.movies;
            series = result.series;
            channels = result.channels;
        } else {
            // One after the other: the provider limits parallel requests per account.
            movieCategories = co_await repository.getCategories(ContentsType::movie);
            // Leaving here also spares the requests still to come.
            if (!self)
                co_return;
            seriesCategories = co_await repository.getCategories(ContentsType::series);
            if (!self)
                co_return;
            channelCategories = co_await repository.getCategories(ContentsType::channel);
            if (!self)
                co_return;
            movies = co_await repository.getContents(ContentsType::movie);
            if (!self)
                co_return;
            series = co_await repository.getContents(ContentsType::series);
            if (!self)
                co_return;
            channels = co_await repository.getChannels();
        }
        if (!self)
            co_return;

        // Copied only now, so that changes made to other fields during the load survive.
        ContentState next = state();
        next.status = ContentProcessStatus::LOADED;
        // Needs the loaded contents: the categories are pruned against the category ids those
        // contents use.
        next.movieCategories = ContentRules::pruneCategories(movieCategories, ContentRules::usedCategoryIds(movies));
        next.seriesCategories = ContentRules::pruneCategories(seriesCategories, ContentRules::usedCategoryIds(series));
        next.channelCategories =
            ContentRules::pruneCategories(channelCategories, ContentRules::usedCategoryIds(channels));
        next.movies = movies;
        next.series = series;
        next.channels = channels;
        emitState(std::move(next));
        // Gets the same list that went into the state, because an index counts as matching only
        // for the same records in the same order.
        ChannelListRules::prepareSharedIndex(channels);
    } catch (const std::exception &) {
        // After a failed request the lists stay empty as LOADING left them, even if earlier
        // requests had succeeded.
        if (self)
            publish(ContentProcessStatus::FAILED);
    }
}

// Dropping the task is fine: a QCoro coroutine starts at once and runs on without it. SEARCH is
// therefore emitted before this method returns.
void ContentBloc::searchTitle(bool isFirst, const QString &title)
{
    onSearchTitle(isFirst, title);
}

QCoro::Task<void> ContentBloc::onSearchTitle(bool isFirst, QString title)
{
    QPointer<ContentBloc> self(this);
    publish(ContentProcessStatus::SEARCH);
    co_await waitMs(10);
    if (!self)
        co_return;
    // Read again after the wait, so that a change made in between is kept; only the status and one
    // of the two search texts are replaced.
    ContentState next = state();
    next.status = ContentProcessStatus::SEARCHED;
    if (isFirst)
        next.searchTitle = title;
    else
        next.secondSearchTitle = title;
    emitState(std::move(next));
}

void ContentBloc::clearSearch(bool isFirst)
{
    onClearSearch(isFirst);
}

QCoro::Task<void> ContentBloc::onClearSearch(bool isFirst)
{
    QPointer<ContentBloc> self(this);
    publish(ContentProcessStatus::SEARCH);
    co_await waitMs(10);
    if (!self)
        co_return;
    // Sets no status itself: the emitted state is used exactly as clearedSearch() returns it.
    emitState(ContentRules::clearedSearch(state(), isFirst));
}

void ContentBloc::liked(ContentsType contentType, const QString &id, bool liked)
{
    onLiked(contentType, id, liked);
}

QCoro::Task<void> ContentBloc::onLiked(ContentsType contentType, QString id, bool liked)
{
    QPointer<ContentBloc> self(this);
    publish(ContentProcessStatus::LIKE);
    Q_UNUSED(liked);
    PlayerRepository &player = locator<PlayerRepository>();
    // The repository is not told the wanted value, only which record; the outcome is read back
    // with isLiked() below.
    QCoro::Task<bool> toggled = player.liked(contentType, id);
    co_await toggled;
    if (!self)
        co_return;

    // The marks follow what was stored, whatever the caller believed the mark to be.
    const bool stored = player.isLiked(contentType, id);
    ContentState next = state();
    // LIKED follows only when a record in the state's lists took the mark.
    if (!markRecord(next, contentType, id, [stored](auto &record) { record.liked = stored; }))
        co_return;
    next.status = ContentProcessStatus::LIKED;
    emitState(std::move(next));
}

void ContentBloc::watched(ContentsType contentType, const QString &id)
{
    onWatched(contentType, id);
}

QCoro::Task<void> ContentBloc::onWatched(ContentsType contentType, QString id)
{
    QPointer<ContentBloc> self(this);
    publish(ContentProcessStatus::WATCH);
    co_await locator<PlayerRepository>().watched(contentType, id);
    if (!self)
        co_return;

    ContentState next = state();
    // These kinds have a list in the state, so a missing record ends the action without WATCHED.
    // Another kind, such as an episode, has no record here and still reports WATCHED.
    const bool listed = contentType == ContentsType::movie || contentType == ContentsType::series
                        || contentType == ContentsType::channel;
    // The marking stands first in the condition so that it runs for listed kinds too.
    if (!markRecord(next, contentType, id, [](auto &record) { record.watched = true; }) && listed)
        co_return;
    next.status = ContentProcessStatus::WATCHED;
    emitState(std::move(next));
}

void ContentBloc::addToContinueMovies(const QString &id, double progress)
{
    onAddToContinueMovies(id, progress);
}

QCoro::Task<void> ContentBloc::onAddToContinueMovies(QString id, double progress)
{
    QPointer<ContentBloc> self(this);
    publish(ContentProcessStatus::WATCH);
    co_await locator<PlayerRepository>().saveToContinueWatching(ContentsType::movie, id, progress);
    if (!self)
        co_return;
    // The progress is already stored at this point; the lookup only decides whether a loaded movie
    // is updated and WATCHED is emitted.
    ContentState next = state();
    auto movie = findById(next.movies, id);
    if (!movie)
        co_return;
    movie->progress = progress;
    next.status = ContentProcessStatus::WATCHED;
    emitState(std::move(next));
}

void ContentBloc::removeFromContinueMovies(const QString &id)
{
    onRemoveFromContinueMovies(id);
}

QCoro::Task<void> ContentBloc::onRemoveFromContinueMovies(QString id)
{
    QPointer<ContentBloc> self(this);
    publish(ContentProcessStatus::WATCH);
    co_await locator<PlayerRepository>().removeFromContinueWatching(id);
    if (!self)
        co_return;
    ContentState next = state();
    auto movie = findById(next.movies, id);
    if (!movie)
        co_return;
    // Only the progress goes back to zero; the watched mark stays.
    movie->progress = 0.0;
    next.status = ContentProcessStatus::WATCHED;
    emitState(std::move(next));
}

void ContentBloc::clearLocalContent(ContentsType contentType, const QStringList &ids)
{
    onClearLocalContent(contentType, ids);
}

// For movies, series and channels, removes the given ids from storage and resets the marks of
// their records. ContentsType::none clears everything and ignores the ids. Any other kind changes
// no data and just reports CLEARED.
QCoro::Task<void> ContentBloc::onClearLocalContent(ContentsType contentType, QStringList ids)
{
    QPointer<ContentBloc> self(this);
    publish(ContentProcessStatus::CLEAR);
    StorageRepository &storage = locator<StorageRepository>();
    const auto idSet = QSet<QString>(ids.cbegin(), ids.cend());
    // Stays empty for kinds without a single history list, which skips the removal after the
    // switch.
    QString historyKey;

    switch (contentType) {
    case ContentsType::movie: {
        const QString key = QString::fromLatin1(StorageKeys::continueWatchMovies);
        // Continue-watching entries and the watched history are separate stored lists: the first
        // is filtered here, the second after the switch.
        storage.saveListData(key, ContentRules::withoutKeyedEntries(storage.getListData(key), ids));
        for (const auto &movie : state().movies) {
            if (movie && idSet.contains(movie->id.toString())) {
                movie->watched = false;
                movie->progress = 0.0;
            }
        }
        historyKey = QString::fromLatin1(StorageKeys::watchedMovies);
        break;
    }
    case ContentsType::series: {
        const QString key = QString::fromLatin1(StorageKeys::watchedEpisods);
        // The series ids also select what is removed from the stored episodes.
        storage.saveListData(key, ContentRules::withoutKeyedEntries(storage.getListData(key), ids));
        for (const auto &item : state().series) {
            if (item && idSet.contains(item->id.toString())) {
                item->watched = false;
                item->progress = 0.0;
            }
        }
        historyKey = QString::fromLatin1(StorageKeys::watchedSeries);
        break;
    }
    case ContentsType::channel:
        for (const auto &channel : state().channels) {
            if (channel && idSet.contains(channel->id.toString()))
                channel->watched = false;
        }
        historyKey = QString::fromLatin1(StorageKeys::watchedChannels);
        break;
    case ContentsType::none: {
        locator<ContentRepository>().clearGuideCaches();
        co_await storage.clearCoreData();
        if (!self)
            co_return;
        // A copy, since the loop awaits between playlists and the other bloc may emit a new state
        // meanwhile.
        const PlayListState playlists = locator<PlayListBloc>().state();
        if (playlists.playlists) {
            for (const auto &playlist : *playlists.playlists) {
                if (!playlist)
                    continue;
                co_await locator<StorageRepository>().clearDataBoxOf(playlist->id);
                if (!self)
                    co_return;
            }
        }
        // The full clear drops the likes as well, which the single kinds leave alone.
        for (const auto &channel : state().channels) {
            if (channel) {
                channel->watched = false;
                channel->liked = false;
            }
        }
        for (const ContentModelList *list : {&state().movies, &state().series}) {
            for (const auto &item : *list) {
                if (item) {
                    item->watched = false;
                    item->liked = false;
                    item->progress = 0.0;
                }
            }
        }
        break;
    }
    default:
        break;
    }

    if (!historyKey.isEmpty())
        storage.saveListData(historyKey, ContentRules::withoutIds(storage.getListData(historyKey), ids));

    // The marks need no copying into this state, as its lists point to the records reset above.
    ContentState next = state();
    next.status = ContentProcessStatus::CLEARED;
    emitState(std::move(next));
}

void ContentBloc::selectChannel(bool isCategory, int index)
{
    // An empty result means there is nothing to change, and listeners are not notified.
    if (auto next = ContentRules::selectChannel(state(), isCategory, index))
        emitState(std::move(*next));
}

void ContentBloc::updatePrograms(const ProgramModelList &programs)
{
    publish(ContentProcessStatus::UPDATE_PROGRAMS);
    ContentState next = state();
    next.status = ContentProcessStatus::UPDATED_PROGRAMS;
    next.programs = programs;
    // The old index pointed into the previous programme list, so the selection is dropped along
    // with it.
    next.selectedProgramIndex = -1;
    emitState(std::move(next));
}

void ContentBloc::selectProgram(int index)
{
    publish(ContentProcessStatus::SELECT_PROGRAM);
    ContentState next = state();
    next.status = ContentProcessStatus::SELECTED_PROGRAM;
    // Stored as given, without comparing it with the number of programmes.
    next.selectedProgramIndex = index;
    emitState(std::move(next));
}

// Empties the lists in memory and leaves storage alone. Unlike a load, it keeps the search texts.
void ContentBloc::clear()
{
    ContentState next = state();
    next.status = ContentProcessStatus::INIT;
    next.movieCategories = {};
    next.seriesCategories = {};
    next.channelCategories = {};
    next.movies = {};
    next.series = {};
    next.channels = {};
    emitState(std::move(next));
}
