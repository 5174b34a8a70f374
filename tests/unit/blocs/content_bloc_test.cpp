/*
 * Drives ContentBloc against a fake playlist service and real key-value boxes, checking both the
 * statuses it publishes and what ends up in the store. A test calls a handler, waits until the
 * state or a record shows the result, then compares the recorder's status list, the shared records
 * and the stored text. Handlers that finish later need such a wait, while programme and selection
 * changes are checked straight after the call. Records are shared pointers, so a test can hold one
 * and watch its marks change.
 */
#include "../playlist/device_test_env.h"
#include "../playlist/fake_device_service.h"
#include "state_recorder.h"

#include <gtest/gtest.h>

namespace {

using S = ContentProcessStatus;
using Recorder = StateRecorder<ContentBloc, ContentState>;

// Gives each test its own environment and fake service. The bloc comes from the locator and is not
// a member, so tests reach it through bloc(), and state() reads the current state afresh on each
// call.
class ContentBlocTest : public ::testing::Test
{
protected:
    ContentBloc &bloc() { return locator<ContentBloc>(); }
    const ContentState &state() { return bloc().state(); }

    // Loads the fake M3U playlist into the holder with the data box of p1 open.
    void loadPlaylist()
    {
        // The box has to be open before loading, since the marks tested later are read from and
        // written to it. The ASSERT macros return from the enclosing function, which is why this
        // helper returns void.
        env.openDataBox(QStringLiteral("p1"));
        testsupport::await(bloc().loadContents(service.m3uUrl()));
        ASSERT_TRUE(waitUntil([&] { return state().status == S::LOADED; }));
        ASSERT_EQ(state().movies.size(), 1);
        ASSERT_EQ(state().channels.size(), 1);
        ASSERT_EQ(state().series.size(), 1);
    }

    // Declared before the service, so it is built first and destroyed last.
    DeviceTestEnv env;
    FakeDeviceService service;
};

TEST_F(ContentBlocTest, ProgrammeChangesReachListenersThoughOutsideEquality)
{
    Recorder recorder(bloc());
    const ProgramModelList first{std::make_shared<ProgramModel>()};
    const ProgramModelList second{std::make_shared<ProgramModel>(), std::make_shared<ProgramModel>()};
    bloc().updatePrograms(first);
    bloc().selectProgram(0);
    bloc().updatePrograms(second);
    // No wait is needed here, because each programme call has published its start and end status
    // by the time it returns.
    EXPECT_EQ(recorder.statuses<S>(),
              (QList<S>{S::UPDATE_PROGRAMS, S::UPDATED_PROGRAMS, S::SELECT_PROGRAM, S::SELECTED_PROGRAM,
                        S::UPDATE_PROGRAMS, S::UPDATED_PROGRAMS}));
    EXPECT_EQ(*state().programs, second);
    // Row 0 was selected before the second update, so a new programme list drops the selection
    // back to -1.
    EXPECT_EQ(state().selectedProgramIndex, -1);

    // a repeated selection publishes nothing
    recorder.states.clear();
    // Four calls give two statuses: the repeats of category 1 and channel 4 are dropped. The flag
    // picks category (true) or channel (false).
    bloc().selectChannel(true, 1);
    bloc().selectChannel(true, 1);
    bloc().selectChannel(false, 4);
    bloc().selectChannel(false, 4);
    EXPECT_EQ(recorder.statuses<S>(), (QList<S>{S::SELECTED_CATEGORY, S::SELECTED_CONTENT}));
}

TEST_F(ContentBlocTest, ConcurrentHandlersInterleaveAndBuildOnTheCurrentState)
{
    Recorder recorder(bloc());
    bloc().searchTitle(true, QStringLiteral("news"));
    bloc().selectChannel(true, 3); // runs while the search waits
    bloc().selectChannel(false, 2);
    ASSERT_TRUE(waitUntil([&] { return state().status == S::SEARCHED; }));
    // SEARCHED comes last although the search was started first, which proves that both selections
    // ran during its wait.
    EXPECT_EQ(recorder.statuses<S>(), (QList<S>{S::SEARCH, S::SELECTED_CATEGORY, S::SELECTED_CONTENT, S::SEARCHED}));
    EXPECT_EQ(state().searchTitle, QStringLiteral("news"));
    // The finished search still carries 3 and 2. Had it published a copy of the state taken at its
    // start, both selections would be lost.
    EXPECT_EQ(state().selectedChannelCategoryIndex, 3);
    EXPECT_EQ(state().selectedChannelIndex, 2);

    bloc().searchTitle(false, QStringLiteral("sport"));
    // Waits on the text and not on the status, which is already SEARCHED from the first search and
    // would end the wait at once.
    ASSERT_TRUE(waitUntil([&] { return state().secondSearchTitle == QStringLiteral("sport"); }));
    // Clearing the second search leaves the first title and the channel selection alone; clearing
    // the first one below resets both indexes to -1.
    bloc().clearSearch(false);
    ASSERT_TRUE(waitUntil([&] { return state().secondSearchTitle.isEmpty(); }));
    EXPECT_EQ(state().searchTitle, QStringLiteral("news"));
    EXPECT_EQ(state().selectedChannelIndex, 2);

    bloc().clearSearch(true);
    ASSERT_TRUE(waitUntil([&] { return state().searchTitle.isEmpty(); }));
    EXPECT_EQ(state().selectedChannelCategoryIndex, -1);
    EXPECT_EQ(state().selectedChannelIndex, -1);
}

TEST_F(ContentBlocTest, LoadingEmptiesFirstThenPublishesPrunedLists)
{
    // Gives the state a selection and a search title beforehand, so the load has something to keep
    // and something to empty.
    bloc().selectChannel(true, 2);
    bloc().searchTitle(true, QStringLiteral("old"));
    ASSERT_TRUE(waitUntil([&] { return state().status == S::SEARCHED; }));

    Recorder recorder(bloc());
    loadPlaylist();
    ASSERT_EQ(recorder.statuses<S>(), (QList<S>{S::LOADING, S::LOADED}));
    // Refers to an element inside the recorder's list, so it must not be used after the clear()
    // further down.
    const ContentState &loading = recorder.states.first();
    EXPECT_TRUE(loading.movies.isEmpty() && loading.channels.isEmpty() && loading.channelCategories.isEmpty());
    EXPECT_TRUE(loading.searchTitle.isEmpty());
    // The search title is emptied by the load, but the category index set above survives it.
    EXPECT_EQ(loading.selectedChannelCategoryIndex, 2);

    // the M3U categories head with the pinned ones; every other one is used by a record
    QStringList channelCategories;
    for (const auto &c : state().channelCategories)
        channelCategories.append(c->id);
    EXPECT_EQ(channelCategories, (QStringList{"recent", "all", "favorites", "News"}));

    // a second load starts empty again and keeps the selection
    recorder.states.clear();
    testsupport::await(bloc().loadContents(service.m3uUrl()));
    // Counts publications because the status is still LOADED from the first load; the two expected
    // are LOADING and LOADED.
    ASSERT_TRUE(waitUntil([&] { return recorder.states.size() == 2; }));
    EXPECT_TRUE(recorder.states.first().channels.isEmpty());
    EXPECT_EQ(recorder.states.last().status, S::LOADED);
}

TEST_F(ContentBlocTest, MarksAreWrittenToTheStoreBeforeTheStateChanges)
{
    loadPlaylist();
    const ContentModelPtr movie = state().movies.first();
    const ChannelModelPtr channel = state().channels.first();
    const QString movieId = movie->id;
    const QString channelId = channel->id;

    QStringList storedWhenPublished;
    // Copies three stored lists at the moment a state is published, as favourites|watched
    // channels|resume entries. If the bloc published before writing, the copy would lack the new
    // id.
    Recorder recorder(bloc(), [&](const ContentState &s) {
        if (s.status == S::LIKED || s.status == S::WATCHED)
            storedWhenPublished.append(env.items("favorite-movies").join(',') + QLatin1Char('|')
                                       + env.items("watched-channels").join(',') + QLatin1Char('|')
                                       + env.items("continue-watch-movies").join(','));
    });

    bloc().liked(ContentsType::movie, movieId, true);
    ASSERT_TRUE(waitUntil([&] { return state().status == S::LIKED; }));
    EXPECT_TRUE(movie->liked); // the shared record itself
    EXPECT_EQ(state().movies.first(), movie);
    // The two trailing bars stand for empty watched and resume lists.
    EXPECT_EQ(storedWhenPublished.last(), movieId + QStringLiteral("||"));

    bloc().watched(ContentsType::channel, channelId);
    ASSERT_TRUE(waitUntil([&] { return state().status == S::WATCHED; }));
    EXPECT_TRUE(channel->watched);
    EXPECT_EQ(storedWhenPublished.last(), movieId + QLatin1Char('|') + channelId + QLatin1Char('|'));

    bloc().addToContinueMovies(movieId, 0.35);
    // Waits on the record itself, as the status stays WATCHED through this call and tells nothing.
    ASSERT_TRUE(waitUntil([&] { return movie->progress == 0.35; }));
    EXPECT_EQ(state().status, S::WATCHED);
    // A resume entry is the id, a dash and the fraction, so 0.35 is stored as "-0.35" after the
    // id.
    EXPECT_EQ(env.items("continue-watch-movies"), QStringList{movieId + QStringLiteral("-0.35")});

    bloc().removeFromContinueMovies(movieId);
    ASSERT_TRUE(waitUntil([&] { return movie->progress == 0.0; }));
    EXPECT_TRUE(env.items("continue-watch-movies").isEmpty());

    // episodes and unknown ids: the store changes, nothing follows LIKE
    recorder.states.clear();
    bloc().liked(ContentsType::episod, QStringLiteral("Show-2"), true);
    bloc().liked(ContentsType::movie, QStringLiteral("no-such-movie"), true);
    // Waits for the second call's write, which shows that an id without a record is still stored.
    ASSERT_TRUE(waitUntil([&] { return env.data("favorite-movies").contains(QStringLiteral("no-such-movie")); }));
    // A missing publication cannot be waited for, so the event loop gets some time in which a
    // stray LIKED would show up.
    testsupport::spin(50);
    EXPECT_EQ(env.items("favorite-episods"), QStringList{"Show-2"});
    // The two calls together leave a single LIKE.
    EXPECT_EQ(recorder.statuses<S>(), QList<S>{S::LIKE});
}

TEST_F(ContentBlocTest, ClearingHistoryPerKindKeepsFavourites)
{
    loadPlaylist();
    const ContentModelPtr movie = state().movies.first();
    const ContentModelPtr series = state().series.first();
    const ChannelModelPtr channel = state().channels.first();
    const QString m = movie->id, s = series->id, c = channel->id;
    // Sets all marks by hand, so that a later false or zero must come from the clearing.
    for (const auto &record : {movie, series}) {
        record->watched = true;
        record->liked = true;
        record->progress = 0.5;
    }
    channel->watched = true;
    channel->liked = true;
    // Most lists mix an entry of the loaded record with a foreign one, so the checks can tell
    // removing one id from wiping the whole list.
    env.storage().saveStringData("continue-watch-movies", m + "-0.50,77-0.20");
    env.storage().saveStringData("watched-movies", "77," + m);
    env.storage().saveStringData("favorite-movies", m);
    env.storage().saveStringData("watched-episods", s + "-2," + "Other-5");
    env.storage().saveStringData("continue-watch-episods", s + ":2-0.40");
    env.storage().saveStringData("watched-series", s + ",Other");
    env.storage().saveStringData("watched-channels", c + ",9");

    bloc().clearLocalContent(ContentsType::movie, {m});
    ASSERT_TRUE(waitUntil([&] { return state().status == S::CLEARED; }));
    EXPECT_EQ(env.data("continue-watch-movies"), QStringLiteral("77-0.20"));
    EXPECT_EQ(env.data("watched-movies"), QStringLiteral("77"));
    EXPECT_EQ(env.data("favorite-movies"), m);
    EXPECT_FALSE(movie->watched);
    EXPECT_EQ(movie->progress, 0.0);
    EXPECT_TRUE(movie->liked);
    EXPECT_TRUE(series->watched); // other kinds untouched

    bloc().clearLocalContent(ContentsType::series, {s});
    // The status is already CLEARED from the movie step, so the record's own flag signals the end
    // of this one.
    ASSERT_TRUE(waitUntil([&] { return !series->watched; }));
    // The entry with the series id before the dash goes, and "Other-5" stays.
    EXPECT_EQ(env.data("watched-episods"), QStringLiteral("Other-5"));
    EXPECT_EQ(env.data("watched-series"), QStringLiteral("Other"));
    // The stored resume entry of the episode survives, although the progress on the series record
    // is reset.
    EXPECT_EQ(env.data("continue-watch-episods"), s + ":2-0.40");
    EXPECT_EQ(series->progress, 0.0);
    EXPECT_TRUE(series->liked);

    bloc().clearLocalContent(ContentsType::channel, {c});
    ASSERT_TRUE(waitUntil([&] { return !channel->watched; }));
    EXPECT_EQ(env.data("watched-channels"), QStringLiteral("9"));
    EXPECT_TRUE(channel->liked);
    EXPECT_EQ(state().status, S::CLEARED);
}

TEST_F(ContentBlocTest, ClearingEverythingErasesTheCoreBoxAndEveryPlaylistBox)
{
    auto p1 = std::make_shared<PlayListModel>();
    p1->id = QStringLiteral("p1");
    auto p2 = std::make_shared<PlayListModel>();
    p2->id = QStringLiteral("p2");
    // Registers both playlists, as the full clearing has to reach p2 while p1 is the open box.
    locator<PlayListBloc>().updatePlayLists({p1, p2});
    // Fills p2 first, because loadPlaylist() switches to p1 and the later writes must land there.
    env.openDataBox(QStringLiteral("p2"));
    env.storage().saveStringData("favorite-channels", "5");
    loadPlaylist(); // p1 active from here on
    env.storage().saveStringData("favorite-movies", "1");
    env.storage().saveStringData("saved-m3u-data", "#EXTM3U");
    env.storage().saveCoreData("language-code", "de");
    env.storage().saveCoreData("lock-code", "1234");
    const ContentModelPtr movie = state().movies.first();
    const ChannelModelPtr channel = state().channels.first();
    movie->liked = movie->watched = true;
    movie->progress = 0.3;
    channel->liked = channel->watched = true;

    // The kind none with an empty id list asks for everything to be erased, favourites and core
    // settings included.
    bloc().clearLocalContent(ContentsType::none, {});
    ASSERT_TRUE(waitUntil([&] { return state().status == S::CLEARED; }));
    EXPECT_TRUE(env.core("language-code").isEmpty());
    EXPECT_TRUE(env.core("lock-code").isEmpty());
    EXPECT_TRUE(env.data("favorite-movies").isEmpty());
    EXPECT_TRUE(env.data("saved-m3u-data").isEmpty());
    EXPECT_FALSE(movie->liked || movie->watched || channel->liked || channel->watched);
    EXPECT_EQ(movie->progress, 0.0);
    // Reads go to the open box, so p2 has to be opened again before its favourites can be checked.
    env.openDataBox(QStringLiteral("p2"));
    EXPECT_TRUE(env.data("favorite-channels").isEmpty());
}

} // namespace
