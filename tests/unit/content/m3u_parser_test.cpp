/*
 * Builds small playlists in memory, runs them through M3uParser::parse and checks the records,
 * ids, categories and marks that come back. Most tests go through the local parse() helper, many
 * with text written by entry(). An entry's position in the playlist, counted over all kinds and
 * including skipped entries, is the id of a movie or channel and part of an episode's mark.
 * Several tests parse the same text both in one pass and split, and expect the same results. The
 * lifetime tests call the parser directly, so that they control who holds the text. The last test
 * covers the StreamHeaders functions alone.
 */
#include "repositories/content/m3u_parser.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// The default threshold of 1 << 30 keeps these small texts in one pass; 0 asks for the split
// parse. The shared pointer made here ends with the call, so the returned records have to keep the
// text alive themselves.
M3uContents parse(const QByteArray &text, const M3uMarks &marks = {}, qsizetype parallelFrom = 1 << 30)
{
    return M3uParser::parse(std::make_shared<const QByteArray>(text), marks, parallelFrom);
}

QByteArray entry(const QByteArray &name, const QByteArray &group, const QByteArray &url)
{
    return "#EXTINF:-1 tvg-name=\"" + name + "\" tvg-logo=\"http://logo/" + name + ".png\" group-title=\"" + group
        + "\"," + name + "\n" + url + "\n";
}

QStringList ids(const CategoryModelList &list)
{
    QStringList out;
    for (const auto &c : list)
        out << c->id;
    return out;
}

} // namespace

TEST(M3uParser, PlaylistWithoutTvgAttributesIsParsedLikeAnyOther)
{
    const M3uContents r = parse("#EXTM3U\n#EXTINF:-1,News\nhttp://h/live/1.ts\n");
    EXPECT_TRUE(r.ok);
    ASSERT_EQ(r.channels.size(), 1);
    EXPECT_EQ(r.channels[0]->title.toString(), "News");
    EXPECT_EQ(ids(r.channelCategories), (QStringList{"recent", "all", "favorites", "Uncategorized"}));
    // A kind without records gets no categories, not even the built-in ones.
    EXPECT_TRUE(r.movies.isEmpty() && r.series.isEmpty() && r.movieCategories.isEmpty());
}

TEST(M3uParser, ClassifiesByAddressInOrder)
{
    // A has "vod" in its host and /series/ in its path and must end up a movie, so the vod check
    // has to come before the series one. D has no /movie/ path; type==movie== in the query is
    // enough.
    const QByteArray text = "#EXTM3U\n" + entry("A", "G", "http://vodhost.example/series/u/p/1.mp4") // "vod" wins
        + entry("B S01 E01", "G", "http://h/series/u/p/2.mp4") + entry("C", "G", "http://h/movie/u/p/3.mkv")
        + entry("D", "G", "http://h/play?type==movie==&id=4") + entry("E", "G", "http://h/live/u/p/5.ts");
    const M3uContents r = parse(text);
    ASSERT_EQ(r.movies.size(), 3);
    EXPECT_EQ(r.movies[0]->title.toString(), "A");
    EXPECT_EQ(r.movies[1]->title.toString(), "C");
    EXPECT_EQ(r.movies[2]->title.toString(), "D");
    ASSERT_EQ(r.series.size(), 1);
    ASSERT_EQ(r.channels.size(), 1);
    // E is the fifth entry, so its id is 4 although it is the first channel.
    EXPECT_EQ(r.channels[0]->id.toString(), "4");
    EXPECT_EQ(r.channels[0]->extension.toString(), "ts");
    EXPECT_FALSE(r.channels[0]->tvArchive);
    EXPECT_EQ(r.channels[0]->icon.toString(), "http://logo/E.png");
}

TEST(M3uParser, SkippedEntriesKeepTheirPositionsAsIds)
{
    // The first literal has no newline, so the second #EXTINF follows on the same line and still
    // starts an entry of its own. That numbers OneLine 0, NoUrl 1, the episode without a season 2
    // and Kept 3.
    const QByteArray text = "#EXTM3U\n"
                            "#EXTINF:-1 tvg-name=\"OneLine\"" // a single line: skipped
                            "#EXTINF:-1 tvg-name=\"NoUrl\"\nnot an address\n"
                            "#EXTINF:-1 tvg-name=\"Show E01\" group-title=\"S\"\nhttp://h/series/1.mp4\n" // no S00
        + entry("Kept", "G", "http://h/live/9.ts");
    const M3uContents r = parse(text);
    ASSERT_EQ(r.channels.size(), 1);
    EXPECT_EQ(r.channels[0]->id.toString(), "3");
    EXPECT_TRUE(r.series.isEmpty());
}

TEST(M3uParser, AddressIsTheFirstLineThatIsNeitherEmptyNorADirective)
{
    struct Row {
        const char *lines; // after "#EXTINF:-1,A\n"
        const char *address; // nullptr: the entry is skipped
    };
    // Blank lines and lines starting with # are passed over; the next line decides, even when it
    // is not playable and a good address follows. Surrounding whitespace, a byte order mark and
    // the part from "|" on do not belong to the address, and the scheme may be in upper case. In
    // the byte order mark row the escape \xBF ends because r is not a hex digit; an address
    // starting with a to f would need a separate literal.
    const Row rows[] = {
        {"http://h/live/1.ts\n", "http://h/live/1.ts"},
        {"http://h/live/1.ts \r\n", "http://h/live/1.ts"},
        {"#EXTVLCOPT:http-referrer=https://r.example/\nhttp://h/live/1.ts\n", "http://h/live/1.ts"},
        {"\n \t\n#EXTGRP:x\r\n\nHTTPS://h/live/1.ts\nhttp://h/live/2.ts\n", "HTTPS://h/live/1.ts"},
        {"\xEF\xBB\xBFrtmp://h/app/stream\n", "rtmp://h/app/stream"},
        {"udp://@239.0.0.1:1234", "udp://@239.0.0.1:1234"}, // the text's last line
        {"http://h/live/1.ts|User-Agent=x\n", "http://h/live/1.ts"},
        {"ftp://h/x.ts\nhttp://h/live/1.ts\n", nullptr}, // the first address decides
        {"not an address\n", nullptr},
        {"javascript:alert(1)\n", nullptr},
        {"#EXTVLCOPT:http-user-agent=https://not.an.address/\n", nullptr},
        {"", nullptr},
    };
    for (const Row &row : rows) {
        const QByteArray text = QByteArray("#EXTM3U\n#EXTINF:-1,A\n") + row.lines;
        const M3uContents r = parse(text);
        if (!row.address) {
            EXPECT_TRUE(r.channels.isEmpty() && r.movies.isEmpty()) << row.lines;
            continue;
        }
        ASSERT_EQ(r.channels.size(), 1) << row.lines;
        EXPECT_EQ(r.channels[0]->m3uUrl.toString(), QString::fromUtf8(row.address)) << row.lines;
    }
}

TEST(M3uParser, CategoriesPerKindAndSyntheticOnlyForNonEmptyLists)
{
    // N1 and M1 share one group text, yet channels cut it at the first comma and movies keep it
    // whole: "News" against "News,Local". The last entry names News again and adds no second
    // category, and the empty group of N2 becomes Uncategorized.
    const QByteArray text = "#EXTM3U\n" + entry("N1", "News,Local", "http://h/live/1.ts")
        + entry("M1", "News,Local", "http://h/movie/1.mp4") + entry("N2", "", "http://h/live/2.ts")
        + entry("N3", "Sport", "http://h/live/3.ts") + entry("N=4", "News", "http://h/live/4.ts");
    const M3uContents r = parse(text);
    EXPECT_EQ(ids(r.channelCategories),
        (QStringList{"recent", "all", "favorites", "News", "Uncategorized", "Sport"}));
    EXPECT_EQ(r.channelCategories[0]->title, "Recently Viewed");
    EXPECT_EQ(ids(r.movieCategories), (QStringList{"continue-watching", "all", "favorites", "News,Local"}));
    EXPECT_EQ(r.movieCategories[0]->title, "Resume to Watch");
    EXPECT_TRUE(r.seriesCategories.isEmpty());
    EXPECT_EQ(r.channels[0]->categoryId.toString(), "News");
    // Index 3 counts channels alone, so M1 is left out and this is N=4, whose title loses the "=".
    EXPECT_EQ(r.channels[3]->title.toString(), "N4");
}

TEST(M3uParser, SeriesGroupingSeasonsAndTitles)
{
    // Entries 0 to 3 and 5 belong to Show, and entry 4 breaks the run, which makes three series
    // records. The group "Series, HD" is cut at its comma and falls together with "Series".
    const QByteArray text = "#EXTM3U\n" + entry("Show S10 E03", "Series, HD", "http://h/series/u/p/0.mp4")
        + entry("Show S01 E01", "Series", "http://h/series/u/p/1.mp4")
        + entry("Show S01 E02", "Series", "http://h/series/u/p/2.mp4")
        + entry("Show S02 E01", "Series", "http://h/series/u/p/3.mp4")
        + entry("Other-Show S01 E01", "Series", "http://h/series/u/p/4.mp4")
        + entry("Show S01 E03", "Series", "http://h/series/u/p/5.mp4");
    M3uMarks marks;
    marks.favoriteSeries = IdSet(QStringList{"Show"});
    // An episode's mark is its series id, a dash and its position: Show-2 is the third entry, S01
    // E02.
    marks.watchedEpisods = IdSet(QStringList{"Show-2"});
    const M3uContents r = parse(text, marks);
    ASSERT_EQ(r.series.size(), 3);
    const ContentModel &show = *r.series[0];
    // The title is the text before the season marker with its space left on, while the id drops
    // spaces and dashes, so a series mark must say "Show".
    EXPECT_EQ(show.title.toString(), "Show ");
    EXPECT_EQ(show.id.toString(), "Show");
    EXPECT_TRUE(show.liked);
    EXPECT_TRUE(show.icon.isEmpty());
    EXPECT_TRUE(show.m3uUrl.isEmpty());
    ASSERT_EQ(show.seasons.size(), 3); // S10, S01 (twice in a row, once), S02
    EXPECT_EQ(show.seasons[0]->title, "Season 10");
    EXPECT_EQ(show.seasons[0]->seasonNumber, "10");
    EXPECT_EQ(show.seasons[1]->seasonNumber, "1");
    EXPECT_EQ(show.seasons[2]->seasonNumber, "2");
    ASSERT_EQ(show.episods.size(), 4);
    EXPECT_EQ(show.episods[0]->season.toString(), "10");
    EXPECT_EQ(show.episods[0]->title.toString(), "Show S10 E03");
    EXPECT_EQ(show.episods[0]->extension.toString(), "mp4");
    EXPECT_EQ(show.episods[0]->seriesId.toString(), "Show");
    EXPECT_TRUE(show.episods[2]->watched);
    EXPECT_FALSE(show.episods[1]->watched);
    EXPECT_EQ(r.series[1]->id.toString(), "OtherShow");
    // The same series again after another one is a second record with the same id.
    EXPECT_EQ(r.series[2]->id.toString(), "Show");
    EXPECT_EQ(r.series[2]->episods.size(), 1);
    EXPECT_EQ(ids(r.seriesCategories), (QStringList{"recent", "all", "favorites", "Series"}));
}

TEST(M3uParser, SeasonsListedAsTheyChange)
{
    const QByteArray text = "#EXTM3U\n" + entry("X S01 E1", "S", "http://h/series/1.mp4")
        + entry("X S01 E2", "S", "http://h/series/2.mp4") + entry("X S02 E1", "S", "http://h/series/3.mp4")
        + entry("X S01 E3", "S", "http://h/series/4.mp4");
    const M3uContents r = parse(text);
    ASSERT_EQ(r.series.size(), 1);
    QStringList numbers;
    for (const auto &s : r.series[0]->seasons)
        numbers << s->seasonNumber;
    // A season is added when its number differs from the previous episode's, not when it is new to
    // the series: episodes in seasons 1, 1, 2, 1 list 1, 2, 1.
    EXPECT_EQ(numbers, (QStringList{"1", "2", "1"}));
}

TEST(M3uParser, MarksComeFromTheUserLists)
{
    const QByteArray text = "#EXTM3U\n" + entry("M", "G", "http://h/movie/1.mp4") + entry("C", "G", "http://h/live/2.ts");
    M3uMarks marks;
    marks.favoriteMovies = IdSet(QStringList{"0"});
    marks.watchedChannels = IdSet(QStringList{"1"});
    const M3uContents r = parse(text, marks);
    ASSERT_EQ(r.movies.size(), 1);
    EXPECT_TRUE(r.movies[0]->liked);
    EXPECT_FALSE(r.movies[0]->watched);
    // Unlike channels and episodes, a movie leaves the extension empty even though its address
    // ends in .mp4.
    EXPECT_EQ(r.movies[0]->extension.toString(), "");
    EXPECT_EQ(r.movies[0]->rating.toString(), "0.0");
    ASSERT_EQ(r.channels.size(), 1);
    EXPECT_TRUE(r.channels[0]->watched);
    EXPECT_FALSE(r.channels[0]->liked);
}

TEST(M3uParser, SplitParseMatchesOnePass)
{
    // Series runs of varying length so that one crosses the middle of the text, mixed with
    // movies and channels whose categories first appear in the second half.
    QByteArray text = "#EXTM3U\n";
    // Multiples of 7 become movies and the remaining multiples of 5 channels, so 35 is a movie.
    // The series name changes every 23 entries, and the season steps through 0, 1 and 2 every 4.
    for (int i = 0; i < 400; ++i) {
        const QByteArray n = QByteArray::number(i);
        if (i % 7 == 0)
            text += entry("Movie " + n, "Movies " + QByteArray::number(i / 50), "http://h/movie/" + n + ".mp4");
        else if (i % 5 == 0)
            text += entry("Chan " + n, "Ch " + QByteArray::number(i / 60) + ",x", "http://h/live/" + n + ".ts");
        else
            text += entry("Show" + QByteArray::number(i / 23) + " S0" + QByteArray::number((i / 4) % 3) + " E1", "S",
                "http://h/series/" + n + ".mp4");
    }
    M3uMarks marks;
    // 232 / 23 is 10 and 391 / 23 is 17, and neither number divides by 7 or 5, so both marks name
    // real episodes. Both lie in the later half of the 400 entries, where a split parse that
    // restarted its count would miss them.
    marks.favoriteEpisods = IdSet(QStringList{"Show10-232", "Show17-391"});
    const M3uContents one = parse(text, marks);
    const M3uContents two = parse(text, marks, 0);
    auto titles = [](const auto &list) {
        QStringList out;
        for (const auto &m : list)
            out << m->id.toString() + "/" + m->title.toString() + "/" + m->categoryId.toString();
        return out;
    };
    // Writes each series as its id, season numbers and episode ids, with * after a liked episode,
    // so one comparison covers grouping, seasons and marks.
    auto shape = [](const ContentModelList &series) {
        QStringList out;
        for (const auto &s : series) {
            QStringList part{s->id.toString()};
            for (const auto &season : s->seasons)
                part << season->seasonNumber;
            for (const auto &e : s->episods)
                part << e->id.toString() + (e->liked ? "*" : "");
            out << part.join(',');
        }
        return out;
    };
    EXPECT_EQ(titles(one.movies), titles(two.movies));
    EXPECT_EQ(titles(one.channels), titles(two.channels));
    EXPECT_EQ(shape(one.series), shape(two.series));
    EXPECT_EQ(ids(one.movieCategories), ids(two.movieCategories));
    EXPECT_EQ(ids(one.channelCategories), ids(two.channelCategories));
    EXPECT_EQ(ids(one.seriesCategories), ids(two.seriesCategories));
    // An episode's own id is the bare position, so the mark Show10-232 shows up as 232*. The comma
    // in front ties the match to a whole id.
    EXPECT_TRUE(shape(one.series).join(';').contains(",232*"));
    EXPECT_TRUE(shape(two.series).join(';').contains(",391*"));
}

TEST(M3uParser, GroupsThatDecodeAlikeAreOneCategoryHoweverTheTextIsSplit)
{
    // Bytes 0xFF and 0xF7 are both invalid UTF-8 and decode to the same replacement character.
    const QByteArray text = "#EXTM3U\n"
                            "#EXTINF:-1 tvg-name=\"A\" group-title=\"G\xFF\",A\nhttp://h/live/1.ts\n"
                            "#EXTINF:-1 tvg-name=\"B\" group-title=\"G\xF7\",B\nhttp://h/live/2.ts\n";
    const M3uContents one = parse(text);
    const M3uContents two = parse(text, {}, 0);
    ASSERT_EQ(one.channels.size(), 2);
    ASSERT_EQ(two.channels.size(), 2);
    // Telling groups apart by their raw bytes, within one pass or between the halves, would list
    // the same visible name twice.
    EXPECT_EQ(ids(one.channelCategories), ids(two.channelCategories));
    EXPECT_EQ(one.channelCategories.size(), 4); // three synthetic ones and the group
    EXPECT_EQ(one.channels[0]->categoryId.toString(), one.channels[1]->categoryId.toString());
}

TEST(M3uParser, RecordsOutliveTheCallersBuffer)
{
    ChannelModelPtr kept;
    {
        auto text = std::make_shared<const QByteArray>("#EXTM3U\n" + entry("Keep", "G", "http://h/live/1.ts"));
        // value(0) gives a null pointer for an empty list, which the ASSERT_TRUE below reports,
        // whereas indexing would be out of range.
        kept = M3uParser::parse(text, {}).channels.value(0);
    }
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->title.toString(), "Keep");
    EXPECT_EQ(kept->m3uUrl.toString(), "http://h/live/1.ts");
}

TEST(M3uParser, RecordsAreDestroyedWithTheLastPointerToTheirList)
{
    // What records own (here a programme list, as the live page sets it) goes with them: with
    // the list while one record is held, and with that record once it is dropped.
    std::weak_ptr<ProgramModel> onHeld, onDropped;
    ChannelModelPtr held;
    {
        auto text = std::make_shared<const QByteArray>("#EXTM3U\n" + entry("One", "G", "http://h/live/1.ts")
            + entry("Two", "G", "http://h/live/2.ts"));
        M3uContents contents = M3uParser::parse(text, {});
        ASSERT_EQ(contents.channels.size(), 2);
        auto a = std::make_shared<ProgramModel>();
        auto b = std::make_shared<ProgramModel>();
        // The weak pointers watch without owning. Once a, b and contents leave the block, only a
        // surviving record can keep a programme alive.
        onHeld = a;
        onDropped = b;
        contents.channels[0]->programs = {a};
        contents.channels[1]->currentProgram = b;
        held = contents.channels[0];
    }
    EXPECT_FALSE(onHeld.expired());
    EXPECT_EQ(held->title.toString(), "One");
    held.reset();
    EXPECT_TRUE(onHeld.expired());
    EXPECT_TRUE(onDropped.expired());
}

TEST(M3uParser, TheTextGoesWithTheLastRecordOfAnyKind)
{
    // Series hold their seasons and episodes: those links must not keep the list's memory (and
    // the text) alive once nothing outside holds a record. Both ways through the parser.
    for (const qsizetype parallelFrom : {qsizetype(1) << 30, qsizetype(1)}) {
        SCOPED_TRACE(parallelFrom);
        std::weak_ptr<const QByteArray> weakText;
        EpisodModelPtr episode;
        {
            auto text = std::make_shared<const QByteArray>("#EXTM3U\n" + entry("One", "G", "http://h/live/1.ts")
                + entry("Film", "G", "http://h/movie/2.mp4") + entry("Show S01 E01", "G", "http://h/series/3.mp4")
                + entry("Show S01 E02", "G", "http://h/series/4.mp4") + entry("Show S02 E01", "G", "http://h/series/5.mp4"));
            weakText = text;
            const M3uContents contents = M3uParser::parse(text, {}, parallelFrom);
            ASSERT_EQ(contents.series.size(), 1);
            ASSERT_EQ(contents.series[0]->episods.size(), 3);
            EXPECT_EQ(contents.series[0]->seasons.size(), 2);
            episode = contents.series[0]->episods[1];
        }
        // ASSERT stops the test before the title is read, since the title needs the text to be
        // alive.
        ASSERT_FALSE(weakText.expired()); // the episode still points into it
        EXPECT_EQ(episode->title.toString(), "Show S01 E02");
        episode.reset();
        EXPECT_TRUE(weakText.expired());
    }
}

TEST(M3uParser, AttributesFollowTheFirstMatchOfEachExpressionAndTheNameFallsBackToTheTitle)
{
    // In the third line tvg-name runs to the next quote and gives "a tvg-logo=", so the title is
    // "a tvg-logo" while the logo is still b. In the fourth, xtvg-logo contains tvg-logo and comes
    // first, so the icon is L2. In the tenth the quote is not closed, so no free comma is found
    // and the title is Unknown.
    const QByteArray lines[] = {
        R"(-1 tvg-name="A" tvg-logo="L" group-title="G",Title)",
        R"(-1 group-title="G" tvg-logo="L" tvg-name="A")",
        R"(-1 tvg-name="a tvg-logo="b" group-title="c")", // a value may hold another key
        R"(-1 tvg-name="A" tvg-name="B" xtvg-logo="L2" tvg-logo="L3")",
        R"(-1 tvg-name="" group-title="" tvg-logo="unclosed)",
        R"(-1 tvg-name=A tvg-logo= "x" group-title="News, "Local"")",
        R"(-1 ,tvg-name="after the comma")",
        R"(-1 tvg-name="" group-title="A, B",  Real = Title  )",
        R"(-1 tvg-id="x" tvg-logo="L",)",
        R"(-1 group-title="unclosed, Title)",
        R"(-1 tvg-name=A,B,C)",
        R"(-1 tvg-name="very long name with many words to cross several blocks of sixteen bytes" tvg-logo="http://logo.example/a/b/c/d/e/f.png" group-title="Group name, with comma")",
    };
    // These expressions restate the parser's rules, and the expected values are computed from each
    // line, so a new line can be added without writing its results.
    const QRegularExpression name(QStringLiteral("tvg-name=\"([^\"]*)\""));
    const QRegularExpression logo(QStringLiteral("tvg-logo=\"([^\"]*)\""));
    const QRegularExpression group(QStringLiteral("group-title=\"([^\"]*)\""));
    // Without a tvg-name, the title after the first comma outside quotes.
    const QRegularExpression afterComma(QStringLiteral("^(?:[^\",]|\"[^\"]*\")*,(.*)$"));
    for (const QByteArray &line : lines) {
        const M3uContents r = parse("#EXTM3U\n#EXTINF:" + line + "\nhttp://h/live/1.ts\n");
        ASSERT_EQ(r.channels.size(), 1) << line.constData();
        const QString text = QString::fromUtf8(line);
        QString n = name.match(text).captured(1);
        // A missing tvg-name and an empty one both capture nothing, so both fall back to the
        // title.
        if (n.isEmpty())
            n = afterComma.match(text).captured(1).trimmed();
        // Runs after trimming, so "Real = Title" keeps both inner spaces once the sign is gone.
        n.remove('='); // channel titles drop "="
        QString g = group.match(text).captured(1);
        g = g.isEmpty() ? QStringLiteral("Uncategorized") : g.left(g.indexOf(',') < 0 ? g.size() : g.indexOf(','));
        EXPECT_EQ(r.channels[0]->title.toString(), n.isEmpty() ? QStringLiteral("Unknown") : n) << line.constData();
        EXPECT_EQ(r.channels[0]->icon.toString(), logo.match(text).captured(1)) << line.constData();
        EXPECT_EQ(r.channels[0]->categoryId.toString(), g) << line.constData();
    }
}

TEST(M3uParser, GuideIdsAndCatchUpFallBackToThePlaylistHeader)
{
    // The three guide attributes are joined into one list, split at commas and trimmed, and an
    // address already listed is not added again, so b.xml appears once.
    const QByteArray text
        = "#EXTM3U url-tvg=\"http://g/a.xml, http://g/b.xml\" x-tvg-url=\"http://g/b.xml,http://g/c.xml\" "
          "tvg-url=\" http://g/d.xml \" catchup=\"default\" catchup-days=\"3\" catchup-source=\"?utc={utc}\"\n"
          "#EXTINF:-1 tvg-id=\"one.de\" tvg-name=\"One\",One\nhttp://h/live/1.ts\n"
          "#EXTINF:-1 tvg-name=\"Two\" catchup-type=\"flussonic\" catchup-days=\"7\" "
          "catchup-source=\"/{start}\",Two\nhttp://h/live/2.ts\n"
          "#EXTINF:-1 tvg-name=\"Three\" x-tvg-id=\"no\" catchup=\"shift\",Three\nhttp://h/live/3.ts\n";
    // Both ways are run because the header stands at the very start of the text, yet channels in
    // the later part of a split need its defaults too.
    for (const qsizetype parallelFrom : {qsizetype(1) << 30, qsizetype(0)}) {
        const M3uContents r = parse(text, {}, parallelFrom);
        EXPECT_EQ(r.guideUrls, QStringList({"http://g/a.xml", "http://g/b.xml", "http://g/c.xml", "http://g/d.xml"}));
        ASSERT_EQ(r.channels.size(), 3);
        // Each catch-up field falls back on its own: Three sets its type to shift and still takes
        // days and source from the header. Two sets all three, with catchup-type read like
        // catchup. The x-tvg-id of Three is not taken for a tvg-id, so its guide id stays empty.
        const QStringList expected[] = {
            {"one.de", "default", "3", "?utc={utc}"},
            {"", "flussonic", "7", "/{start}"},
            {"", "shift", "3", "?utc={utc}"},
        };
        for (int i = 0; i < 3; ++i) {
            const ChannelModel &c = *r.channels[i];
            EXPECT_EQ(QStringList({c.tvgId.toString(), c.catchupType.toString(), c.catchupDays.toString(),
                          c.catchupSource.toString()}),
                expected[i])
                << i;
        }
    }
}

TEST(StreamHeaders, OnlySafeHeadersGoInAndComeBackOut)
{
    struct Row {
        const char *name;
        const char *value;
        StreamHeaders::Fault fault;
    };
    // Punctuation in a value is accepted, but a name may not be empty or hold a space, a colon or
    // a non-ASCII letter. A tab counts as a control character too. A line break in a value would
    // begin another header line in the joined text, which has one header per line.
    const Row rows[] = {
        {"X-Token", "a b,c;d=\"e\"", StreamHeaders::Fault::None},
        {"Bad Name", "x", StreamHeaders::Fault::BadName},
        {"Na:me", "x", StreamHeaders::Fault::BadName},
        {"", "x", StreamHeaders::Fault::BadName},
        {"N\xC3\xA4me", "x", StreamHeaders::Fault::BadName},
        {"X-A", "line\r\nX-Evil: 1", StreamHeaders::Fault::ControlInValue},
        {"X-B", "nul\x01", StreamHeaders::Fault::ControlInValue},
        {"X-C", "tab\there", StreamHeaders::Fault::ControlInValue},
    };
    for (const Row &row : rows)
        EXPECT_EQ(StreamHeaders::check(QString::fromUtf8(row.name), QString::fromUtf8(row.value)), row.fault) << row.name;

    // Names of one header in its many spellings are one header; a later value replaces it.
    StreamHeaders::HeaderList headers;
    StreamHeaders::set(headers, QStringLiteral("http-user-agent"), QStringLiteral("A/1"));
    StreamHeaders::set(headers, QStringLiteral("referrer"), QStringLiteral("https://r/"));
    StreamHeaders::set(headers, QStringLiteral("USER-AGENT"), QStringLiteral("B/2"));
    // An empty value adds no header, which is why X-Empty is missing from the joined text.
    StreamHeaders::set(headers, QStringLiteral("X-Empty"), QString());
    // B/2 replaces A/1 in place, so User-Agent still stands before Referer.
    const QString joined = StreamHeaders::join(headers);
    EXPECT_EQ(joined, QStringLiteral("User-Agent: B/2\nReferer: https://r/"));
    EXPECT_EQ(StreamHeaders::split(joined), headers);
    // Text that did not come through set() is checked again on the way out.
    EXPECT_EQ(StreamHeaders::split(QStringLiteral("A: 1\nBad Name: 2\nno colon\nB: 3\r")),
        (StreamHeaders::HeaderList{{QStringLiteral("A"), QStringLiteral("1")}}));
}
