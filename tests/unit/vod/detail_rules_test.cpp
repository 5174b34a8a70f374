/*
 * Pins the rules behind a title's detail page and the global search with small literal inputs.
 * JSON bodies go through readDetails() and are checked for what was read and whether reading
 * failed; ratings, dates and trailer ids go through small converters. For a series, hand-made
 * season and episode models feed resumePick(), whose two positions are the kind of values
 * playLabel() turns into the button text. Search rows are positions in the three lists passed in,
 * so each list travels with the TitleIndex built from it.
 */
#include "blocs/content/detail_rules.h"
#include "blocs/content/title_index.h"

#include <QDateTime>
#include <QUrlQuery>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// QJsonDocument gives a null document for text that does not parse, and its object() is empty. A
// typo in a literal therefore shows up as "no info" in the test and not as a parse error.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

TEST(DetailRules, MovieDetailsAndFallbacks)
{
    // no info: the list's data stays
    auto d = DetailRules::readDetails({}, ContentsType::movie, "listTrailer", "poster.jpg");
    // An empty answer is neither read nor failed: the two flags are separate, and the values
    // passed in from the list stay in place.
    EXPECT_FALSE(d.hasInfo);
    EXPECT_FALSE(d.failed);
    EXPECT_EQ(d.trailerId, "listTrailer");
    EXPECT_EQ(d.backdrop, "poster.jpg");

    d = DetailRules::readDetails(json(R"({"info":{"plot":"P","cover_big":"big.jpg","releaseDate":"2020","genre":"G"}})"),
                                 ContentsType::movie, "listTrailer", "poster.jpg");
    EXPECT_TRUE(d.hasInfo);
    EXPECT_FALSE(d.failed);
    EXPECT_EQ(d.description, "P");
    EXPECT_EQ(d.trailerId, ""); // no youtube_trailer hides the button even with a list id
    EXPECT_EQ(d.backdrop, "big.jpg");
    EXPECT_EQ(d.releaseDate, "2020");
    EXPECT_EQ(d.genre, "G");

    // description wins over plot; a numeric cover is taken in its text form
    d = DetailRules::readDetails(
        json(R"({"info":{"description":"D","plot":"P","youtube_trailer":"abc","cover_big":12,"releasedate":"2019"}})"),
        ContentsType::movie, "", "poster.jpg");
    EXPECT_EQ(d.description, "D");
    EXPECT_EQ(d.trailerId, "abc");
    EXPECT_EQ(d.backdrop, "12");
    EXPECT_EQ(d.releaseDate, "2019");
}

TEST(DetailRules, WrongTypesFailAndKeepWhatWasReadBefore)
{
    // The wrong type sits in a different field per row, to show how far reading gets. With a
    // numeric genre the description, trailer and release date are already in place; with an array
    // as description nothing is.
    struct Case {
        const char *body;
        QString description, trailer, releaseDate;
    } cases[] = {
        {R"({"info":{"description":"D","youtube_trailer":"t","releasedate":"R","genre":5}})", "D", "t", "R"},
        {R"({"info":{"description":"D","youtube_trailer":7}})", "D", "", ""},
        {R"({"info":{"description":["x"]}})", "", "", ""},
        {R"({"info":{"description":"D","youtube_trailer":"t","releasedate":false}})", "D", "t", ""},
    };
    for (const auto &c : cases) {
        const auto d = DetailRules::readDetails(json(c.body), ContentsType::movie, "", "");
        // The body is streamed into the message because the loop would otherwise not tell which
        // row failed.
        EXPECT_TRUE(d.failed) << c.body;
        EXPECT_EQ(d.description, c.description) << c.body;
        EXPECT_EQ(d.trailerId, c.trailer) << c.body;
        EXPECT_EQ(d.releaseDate, c.releaseDate) << c.body;
    }
    // a series reads "cover" and "director"; a numeric director fails
    auto d = DetailRules::readDetails(json(R"({"info":{"cover":"c.jpg","cover_big":"b.jpg","director":"Dir"}})"),
                                      ContentsType::series, "", "");
    EXPECT_FALSE(d.failed);
    // Both cover keys are present, so "c.jpg" proves that a series does not take "cover_big", the
    // key the movie cases above are read from.
    EXPECT_EQ(d.backdrop, "c.jpg");
    EXPECT_EQ(d.director, "Dir");
    d = DetailRules::readDetails(json(R"({"info":{"director":3}})"), ContentsType::series, "", "");
    // Numbers are not treated alike: a movie's numeric cover_big became "12" above, but a numeric
    // director counts as a failure.
    EXPECT_TRUE(d.failed);
}

TEST(DetailRules, TrailerAddressOnlyEverTheWatchPage)
{
    // Without an id there is no page to open, so the result is an invalid QUrl and not a watch
    // address with an empty "v".
    EXPECT_FALSE(DetailRules::trailerUrl("").isValid());
    EXPECT_EQ(DetailRules::trailerUrl("dQw4w9WgXcQ").toString(), "https://www.youtube.com/watch?v=dQw4w9WgXcQ");
    // These ids hold characters with a meaning in an address: "&" starts another parameter, "#" a
    // fragment, "//" a host and "javascript:" a scheme. They must stay data inside "v".
    for (const QString id : {"a&list=1", "x#y", "//evil.example/", "javascript:alert(1)", "a b"}) {
        const QUrl url = DetailRules::trailerUrl(id);
        EXPECT_EQ(url.scheme(), "https") << id.toStdString();
        EXPECT_EQ(url.host(), "www.youtube.com") << id.toStdString();
        EXPECT_EQ(url.path(), "/watch") << id.toStdString();
        EXPECT_TRUE(url.fragment().isEmpty()) << id.toStdString();
        // Decoding fully undoes the percent-encoding, so "a&list=1" has to come back whole and not
        // as "a" plus a second parameter.
        EXPECT_EQ(QUrlQuery(url).queryItemValue("v", QUrl::FullyDecoded), id) << id.toStdString();
    }
}

TEST(DetailRules, StarsAndDateAdded)
{
    // Ratings run to ten and stars to five, so "7" becomes 3.5. Empty or non-numeric text counts
    // as 0.
    EXPECT_DOUBLE_EQ(DetailRules::starValue("7"), 3.5);
    EXPECT_DOUBLE_EQ(DetailRules::starValue(""), 0);
    EXPECT_DOUBLE_EQ(DetailRules::starValue("n/a"), 0);
    // The values fit rounding to the nearest half: 4.7 goes to 4.5, four full stars and a half,
    // and 4.8 goes to 5. Values outside 0 to 5 are clamped, so 9 shows five stars and -1 none.
    struct Case {
        double value;
        int full;
        bool half;
    } cases[] = {{3.5, 3, true}, {0, 0, false}, {4.8, 5, false}, {4.7, 4, true}, {9, 5, false}, {-1, 0, false}};
    for (const auto &c : cases) {
        const auto s = DetailRules::stars(c.value);
        EXPECT_EQ(s.full, c.full) << c.value;
        EXPECT_EQ(s.half, c.half) << c.value;
    }
    // The expected text is made with the same local-time conversion, so the test holds in whatever
    // time zone it runs; a fixed "01/01/1970" would fail west of UTC.
    EXPECT_EQ(DetailRules::dateAddedText("0"), QDateTime::fromSecsSinceEpoch(0).toString("dd/MM/yyyy"));
    EXPECT_EQ(DetailRules::dateAddedText("1600000000"),
              QDateTime::fromSecsSinceEpoch(1600000000).toString("dd/MM/yyyy"));
    EXPECT_EQ(DetailRules::dateAddedText("yesterday"), "");
}

SeasonModelPtr season(const QString &number)
{
    auto s = std::make_shared<SeasonModel>();
    s->seasonNumber = number;
    s->title = "Season " + number;
    return s;
}

// The season text ties an episode to its season. No episode number is set, so the "E07" expected
// further down cannot come from one.
EpisodModelPtr episod(const QString &id, const QString &seasonNumber)
{
    auto e = std::make_shared<EpisodModel>();
    e->id = id;
    e->season = seasonNumber;
    return e;
}

TEST(DetailRules, SeriesResumePickAndLabel)
{
    const SeasonModelList seasons{season("1"), season("2")};
    EpisodModelList episods;
    // Ids are the season digit followed by the episode: 11 to 13, then 21 to 28. The entry
    // "5:27-0.40" thus names series 5 and the seventh episode of season 2.
    for (int i = 1; i <= 3; ++i)
        episods << episod(QString("1%1").arg(i), "1");
    for (int i = 1; i <= 8; ++i)
        episods << episod(QString("2%1").arg(i), "2");

    struct Case {
        const char *name;
        QStringList entries;
        // Both are zero-based positions, with -1 for no pick. The episode counts within its
        // season: id 27 is at position 9 of the whole list but at 6 in season 2.
        int season, episode;
    } cases[] = {
        {"none", {}, -1, -1},
        {"seventh of season 2", {"5:27-0.40"}, 1, 6},
        {"newest of this series wins", {"9:11-0.1", "5:12-0.30", "5:27-0.40"}, 0, 1},
        {"unknown episode", {"5:99-0.30", "5:27-0.40"}, -1, -1},
        {"other series only", {"55:27-0.40"}, -1, -1},
        {"malformed", {"5", "5:27-0.4"}, -1, -1},
    };
    for (const auto &c : cases) {
        // The first entry of the series decides. "5:99" names an unknown episode and ends in no
        // pick although a usable entry follows, and "55:27" must not pass for series 5 by sharing
        // its first digit.
        const auto pick = DetailRules::resumePick(c.entries, "5", seasons, episods);
        EXPECT_EQ(pick.season, c.season) << c.name;
        EXPECT_EQ(pick.episode, c.episode) << c.name;
    }

    const auto season2 = DetailRules::episodesOfSeason(episods, "2");
    EXPECT_EQ(season2.size(), 8);
    // Positions 1 and 6 are shown one higher and padded to two digits, giving S02E07.
    EXPECT_EQ(DetailRules::playLabel("Resume", "Play", seasons, season2, 1, 6), "Resume - S02E07");
    // another season chosen: the episode selection is gone and the label falls back
    EXPECT_EQ(DetailRules::playLabel("Resume", "Play", seasons, season2, 1, -1), "Play - S01E01");
    EXPECT_EQ(DetailRules::playLabel("Resume", "Play", {}, {}, 0, -1), "Play - S01E01");
    // The height grows with the number of seasons up to a ceiling of 300, which three seasons
    // already reach.
    EXPECT_EQ(DetailRules::seasonPickerHeight(1), 170);
    EXPECT_EQ(DetailRules::seasonPickerHeight(3), 300);
    EXPECT_EQ(DetailRules::seasonPickerHeight(10), 300);
}

TEST(DetailRules, SearchRowsMergeTheThreeKinds)
{
    ChannelModelList channels;
    // "N E W S" must not be found by "NEWS": the search takes a run of characters as typed and
    // does not skip spaces.
    for (const QString t : {"World News 24", "N E W S", "Fav Sports"}) {
        auto c = std::make_shared<ChannelModel>();
        c->title = t;
        channels << c;
    }
    channels[2]->liked = true;
    ContentModelList movies, series;
    for (const QString t : {"News Movie", "Other"}) {
        auto m = std::make_shared<ContentModel>();
        m->title = t;
        movies << m;
    }
    auto s = std::make_shared<ContentModel>();
    s->title = QString("The Newsroom");
    s->liked = true;
    series << s;
    // The indexes are built once the lists are complete, since the rows they give are positions in
    // those lists.
    TitleIndex ci(channels), mi(movies), si(series);

    auto rows = DetailRules::searchRows(false, "", channels, ci, movies, mi, series, si);
    // An empty query lists nothing here, while with the first argument true it lists the liked
    // entries, as the third call shows.
    EXPECT_TRUE(rows.channels.empty() && rows.movies.empty() && rows.series.empty());
    rows = DetailRules::searchRows(false, "NEWS", channels, ci, movies, mi, series, si);
    EXPECT_EQ(rows.channels, std::vector<int>{0});
    EXPECT_EQ(rows.movies, std::vector<int>{0});
    EXPECT_EQ(rows.series, std::vector<int>{0});
    rows = DetailRules::searchRows(true, "", channels, ci, movies, mi, series, si);
    EXPECT_EQ(rows.channels, std::vector<int>{2});
    EXPECT_TRUE(rows.movies.empty());
    EXPECT_EQ(rows.series, std::vector<int>{0});
    // Both filters apply together: "Fav Sports" is liked and matches, while the liked series "The
    // Newsroom" does not match "sport" and drops out.
    rows = DetailRules::searchRows(true, "sport", channels, ci, movies, mi, series, si);
    EXPECT_EQ(rows.channels, std::vector<int>{2});
    EXPECT_TRUE(rows.series.empty());
}

} // namespace
