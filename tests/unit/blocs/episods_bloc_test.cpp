/*
 * Tests the building of seasons and episodes from a series' JSON details, then the bloc that
 * loads, selects and marks them. The builder tests pass stored marks in directly; the bloc tests
 * put them in the data box and let the load read them. Three id forms matter throughout:
 * series-episode for favourites and watched, series:episode for resume, and the bare series id for
 * the watched series list. Bloc results are awaited before the state is read, apart from clear(),
 * which takes effect at once.
 */
#include "../playlist/device_test_env.h"
#include "blocs/episods/episods_builder.h"
#include "state_recorder.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

using E = EpisodsProcessStatus;

// Builds a new record on each call. Its title and icon serve as fallbacks for episodes and seasons
// that bring none of their own.
ContentModelPtr series()
{
    auto s = std::make_shared<ContentModel>();
    s->id = QStringLiteral("77");
    s->title = QStringLiteral("Harbour");
    s->icon = QStringLiteral("https://img.example/harbour.jpg");
    return s;
}

// The season is a JSON value so that it can be a number or text. Keys in extra replace the
// defaults, because insert() overwrites an existing key.
QJsonObject episode(const QString &id, const QJsonValue &season, const QJsonObject &extra = {})
{
    QJsonObject e{{QStringLiteral("id"), id}, {QStringLiteral("season"), season}, {QStringLiteral("episode_num"), id}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        e.insert(it.key(), it.value());
    return e;
}

// Season 1 is declared and used, season 9 is declared without episodes, and season 2 is left
// undeclared, so its title and cover must come from fallbacks.
QJsonArray declaredSeasons()
{
    return QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("First")},
                                  {QStringLiteral("season_number"), 1},
                                  {QStringLiteral("cover"), QStringLiteral("https://img.example/s1.jpg")}},
                      QJsonObject{{QStringLiteral("name"), QStringLiteral("Unused")},
                                  {QStringLiteral("season_number"), 9}}};
}

// Episode 101 brings a title, overview and picture; 102 has none of them and exercises the
// fallbacks.
QJsonArray seasonOne()
{
    return QJsonArray{
        episode("101", 1, {{QStringLiteral("title"), QStringLiteral("Pilot")},
                           {QStringLiteral("info"), QJsonObject{{QStringLiteral("overview"), QStringLiteral("Begins")},
                                                                {QStringLiteral("movie_image"), QStringLiteral("p.jpg")}}}}),
        episode("102", 1),
    };
}

// The season is text here and a number in season one; both have to be accepted.
QJsonArray seasonTwo() { return QJsonArray{episode("201", QStringLiteral("2"))}; }

QStringList titles(const EpisodModelList &list)
{
    QStringList out;
    for (const auto &e : list)
        out.append(e->title);
    return out;
}

TEST(EpisodsBuilder, BothEpisodeShapesGiveTheSameSeasonsWithMarks)
{
    // Here the seasons are keyed by number and in the list form below they are nested arrays.
    // QJsonObject keeps its keys sorted, so "1" is read before "2" although it is written second.
    const QJsonObject mapForm{{QStringLiteral("seasons"), declaredSeasons()},
                              {QStringLiteral("episodes"),
                               QJsonObject{{QStringLiteral("2"), seasonTwo()}, {QStringLiteral("1"), seasonOne()}}}};
    const QJsonObject listForm{{QStringLiteral("seasons"), declaredSeasons()},
                               {QStringLiteral("episodes"), QJsonArray{seasonOne(), seasonTwo()}}};
    EpisodsMarks marks;
    marks.favorites = {"77-102"};
    // "78-102" has the same episode number under another series and must not mark episode 102 of
    // series 77.
    marks.watched = {"77-101", "78-102"};
    // "77:1" is the start of "77:101" but a different key. Episode 102 has two entries, of which
    // the first, 0.37, counts.
    marks.resume = {"77:1-0.90", "77:102-0.37", "77:102-0.80"};

    for (const QJsonObject &details : {mapForm, listForm}) {
        const auto built = buildEpisods(*series(), details, marks, QStringLiteral("Season"));
        ASSERT_TRUE(built.has_value());
        ASSERT_EQ(built->seasons.size(), 2); // season 9 has no episodes
        EXPECT_EQ(built->seasons[0]->title, QStringLiteral("First"));
        // An undeclared season is named from the label passed in and its number: "Season" and 2
        // give "Season 2".
        EXPECT_EQ(built->seasons[1]->title, QStringLiteral("Season 2"));
        EXPECT_EQ(built->seasons[1]->seasonNumber, QStringLiteral("2"));
        EXPECT_EQ(built->seasons[1]->cover, QStringLiteral("https://img.example/harbour.jpg"));
        ASSERT_EQ(built->episods.size(), 3);
        // Untitled episodes are named after the series title and their number, as in
        // "Harbour-102".
        EXPECT_EQ(titles(built->episods), (QStringList{"Pilot", "Harbour-102", "Harbour-201"}));

        const EpisodModel &pilot = *built->episods[0];
        const EpisodModel &second = *built->episods[1];
        const EpisodModel &third = *built->episods[2];
        EXPECT_EQ(pilot.seriesId, QStringLiteral("77"));
        EXPECT_EQ(pilot.overview, QStringLiteral("Begins"));
        EXPECT_EQ(pilot.icon, QStringLiteral("p.jpg"));
        EXPECT_TRUE(pilot.watched);
        EXPECT_FALSE(pilot.liked);
        // Stays at zero because the entry for 77:1 does not belong to episode 101.
        EXPECT_EQ(pilot.progress, 0.0);
        // without "info": no overview, the declared season's cover, else the series picture
        EXPECT_EQ(second.overview, QString());
        EXPECT_EQ(second.icon, QStringLiteral("https://img.example/s1.jpg"));
        EXPECT_TRUE(second.liked);
        EXPECT_FALSE(second.watched);
        EXPECT_DOUBLE_EQ(second.progress, 0.37);
        // Season 2 has no declared cover, so the picture falls through to that of the series.
        EXPECT_EQ(third.icon, QStringLiteral("https://img.example/harbour.jpg"));
        EXPECT_EQ(third.season, QStringLiteral("2"));
    }
}

TEST(EpisodsBuilder, MalformedDetailsFail)
{
    // One wrong shape per entry: episodes as text, a season that is no array, a season key that is
    // no number, an episode that is no object and a declared season that is no object. Each fails
    // the whole build and gives no partial result.
    const QList<QJsonObject> bad{
        {{QStringLiteral("episodes"), QStringLiteral("text")}},
        {{QStringLiteral("episodes"), QJsonObject{{QStringLiteral("1"), QStringLiteral("x")}}}},
        {{QStringLiteral("episodes"), QJsonObject{{QStringLiteral("x"), seasonTwo()}}}}, // no number for a new season
        {{QStringLiteral("episodes"), QJsonObject{{QStringLiteral("1"), QJsonArray{42}}}}},
        {{QStringLiteral("seasons"), QJsonArray{QStringLiteral("x")}}},
    };
    for (const QJsonObject &details : bad)
        EXPECT_FALSE(buildEpisods(*series(), details, {}, QStringLiteral("Season")).has_value());
    // Absent keys are no error: empty details give a valid result without seasons.
    const auto empty = buildEpisods(*series(), {}, {}, QStringLiteral("Season"));
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->seasons.isEmpty());
}

class EpisodsBlocTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        env.openDataBox(QStringLiteral("p1"));
        // The mode is global to the process, so it is reset here to keep the M3U test from
        // affecting those that run after it.
        AppValues::m3uMode = false;
    }
    EpisodsBloc &bloc() { return locator<EpisodsBloc>(); }
    const EpisodsState &state() { return bloc().state(); }
    void load()
    {
        const QJsonObject details{{QStringLiteral("seasons"), declaredSeasons()},
                                  {QStringLiteral("episodes"), QJsonArray{seasonOne(), seasonTwo()}}};
        bloc().loadEpisods(series(), details);
        // Tests that call load() again or go on from here rely on LOADED having been reached, with
        // episodes 101, 102 and 201 at indexes 0, 1 and 2.
        ASSERT_TRUE(waitUntil([&] { return state().status == E::LOADED; }));
    }

    DeviceTestEnv env;
};

TEST_F(EpisodsBlocTest, LoadReadsTheStoredMarks)
{
    // Marks go into the box before load(), as they are applied while the episodes are built.
    env.storage().saveStringData("continue-watch-episods", "77:201-0.25");
    env.storage().saveStringData("favorite-episods", "77-101");
    StateRecorder<EpisodsBloc, EpisodsState> recorder(bloc());
    load();
    EXPECT_EQ(recorder.statuses<E>(), (QList<E>{E::LOADING, E::LOADED}));
    EXPECT_TRUE(state().episods[0]->liked);
    EXPECT_DOUBLE_EQ(state().episods[2]->progress, 0.25);

    // A number in place of the episodes fails the build, and the FAILED state no longer shows the
    // episodes loaded before.
    bloc().loadEpisods(series(), QJsonObject{{QStringLiteral("episodes"), 3}});
    ASSERT_TRUE(waitUntil([&] { return state().status == E::FAILED; }));
    EXPECT_TRUE(state().episods.isEmpty());
}

TEST_F(EpisodsBlocTest, M3uModePublishesTheRecordsOwnSeasons)
{
    AppValues::m3uMode = true;
    auto s = series();
    s->seasons = {std::make_shared<SeasonModel>()};
    s->episods = {std::make_shared<EpisodModel>(), std::make_shared<EpisodModel>()};
    // The details are empty on purpose: in this mode the lists come from the record, so one season
    // and two episodes still appear.
    bloc().loadEpisods(s, {});
    ASSERT_TRUE(waitUntil([&] { return state().status == E::LOADED; }));
    // The lists hold shared pointers, so equality means that the very same objects were published.
    EXPECT_EQ(state().seasons, s->seasons);
    EXPECT_EQ(state().episods, s->episods);
}

TEST_F(EpisodsBlocTest, SelectionPublishesOnlyChanges)
{
    load();
    StateRecorder<EpisodsBloc, EpisodsState> recorder(bloc());
    // Season 0 is selected after a load, so this call adds nothing to the recorded statuses.
    bloc().selectEpisod(true, 0); // already selected
    bloc().selectEpisod(false, 1);
    ASSERT_TRUE(waitUntil([&] { return state().status == E::SELECTED_EPISOD; }));
    bloc().selectEpisod(true, 1);
    ASSERT_TRUE(waitUntil([&] { return state().status == E::SELECTED_SEASON; }));
    EXPECT_EQ(recorder.statuses<E>(),
              (QList<E>{E::SELECT_EPISOD, E::SELECTED_EPISOD, E::SELECT_SEASON, E::SELECTED_SEASON}));
    EXPECT_EQ(state().selectedSeasonIndex, 1);
    // Episode 1 was selected a moment ago; changing the season resets it to -1.
    EXPECT_EQ(state().selectedEpisodIndex, -1);

    bloc().clear();
    EXPECT_EQ(state().status, E::INIT);
    EXPECT_TRUE(state().episods.isEmpty());
    // The cleared state goes back to season 0, not to -1 as the episode index does.
    EXPECT_EQ(state().selectedSeasonIndex, 0);
}

TEST_F(EpisodsBlocTest, WatchingTheFirstEpisodeMarksTheSeriesOnce)
{
    load();
    int contentChanges = 0;
    // Counts publications of the other bloc, which is how marking the series becomes visible from
    // here.
    QObject::connect(&locator<ContentBloc>(), &BlocBase::changed, [&] { ++contentChanges; });

    bloc().watched(QStringLiteral("77-101"));
    ASSERT_TRUE(waitUntil([&] { return state().status == E::WATCHED; }));
    EXPECT_TRUE(state().episods[0]->watched);
    EXPECT_EQ(env.items("watched-episods"), QStringList{"77-101"});
    // With no earlier episode of series 77 in the history, watching 77-101 also stores the bare
    // series id.
    ASSERT_TRUE(waitUntil([&] { return env.items("watched-series") == QStringList{"77"}; }));
    const int afterFirst = contentChanges;
    EXPECT_GT(afterFirst, 0);

    env.storage().saveStringData("watched-series", QString()); // the episode history alone is enough
    // The history already holds 77-101, so this episode must not mark the series again, even with
    // the watched series list emptied.
    bloc().watched(QStringLiteral("77-102"));
    ASSERT_TRUE(waitUntil([&] { return state().episods[1]->watched; }));
    // Gives a late change in the content bloc time to arrive before the counter is compared.
    testsupport::spin(30);
    EXPECT_EQ(contentChanges, afterFirst);
    // The latest watched episode stands first.
    EXPECT_EQ(env.items("watched-episods"), (QStringList{"77-102", "77-101"}));
}

TEST_F(EpisodsBlocTest, ResumeIsStoredThenPublished)
{
    load();
    bool storedFirst = false;
    // Looks at the store at the moment WATCHED is published, so the flag stays false if the state
    // came before the write.
    StateRecorder<EpisodsBloc, EpisodsState> recorder(bloc(), [&](const EpisodsState &s) {
        if (s.status == E::WATCHED)
            storedFirst = env.items("continue-watch-episods") == QStringList{"77:201-0.42"};
    });
    // Takes the colon form of the id, unlike watched(), and stores it with the fraction as
    // "77:201-0.42". Episode 201 sits at index 2.
    bloc().addToContinueEpisods(QStringLiteral("77:201"), 0.42);
    ASSERT_TRUE(waitUntil([&] { return state().status == E::WATCHED; }));
    EXPECT_TRUE(storedFirst);
    EXPECT_DOUBLE_EQ(state().episods[2]->progress, 0.42);
}

} // namespace
