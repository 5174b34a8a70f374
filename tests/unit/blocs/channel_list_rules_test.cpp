/*
 * Tests the pure rules behind the channel screens: which categories and channels are shown, in
 * what order, which row is selected, and when a PIN is asked. Most tests are tables of named cases
 * run over one small set of categories and channels, with results reduced to id lists for easy
 * comparison. A ChannelIndex is built from the channel list first and then passed to the rules, so
 * it has to match the list in use. The later tests cover the programme preview, the catch-up days,
 * and the lists and grid moves of the archive screen.
 */
#include "blocs/content/channel_list_rules.h"
#include "repositories/util/parental_gate.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace ChannelListRules;

namespace {

CategoryModelPtr category(const QString &id, const QString &title)
{
    auto c = std::make_shared<CategoryModel>();
    c->id = id;
    c->title = title;
    return c;
}

ChannelModelPtr channel(const QString &id, const QString &title, const QString &categoryId, bool liked = false,
                        bool watched = false)
{
    auto c = std::make_shared<ChannelModel>();
    c->id = id;
    c->title = title;
    c->categoryId = categoryId;
    c->liked = liked;
    c->watched = watched;
    return c;
}

QStringList idsOf(const CategoryModelList &list)
{
    QStringList ids;
    for (const auto &c : list)
        ids.append(c->id);
    return ids;
}

// Channel ids are converted to text here, whereas category ids are strings already.
QStringList idsOf(const ChannelModelList &list)
{
    QStringList ids;
    for (const auto &c : list)
        ids.append(c->id.toString());
    return ids;
}

// Fixed categories first, as the provider lists come.
CategoryModelList categories()
{
    // The row numbers matter in the tables below: recent is 0, all 1, favorites 2, News 3, Sports
    // 4 and XXX Premium 5.
    return {category("recent", "recent"), category("all", "all"), category("favorites", "favorites"),
            category("10", "News"), category("20", "Sports"), category("30", "XXX Premium")};
}

ChannelModelList channels()
{
    // Channels 1 and 5 are liked and 3 has been watched. The mixed case of the titles matters for
    // sorting and searching.
    return {channel("1", "CNN", "10", true), channel("2", "bbc one", "10"), channel("3", "ESPN", "20", false, true),
            channel("4", "Adult One", "30"), channel("5", "Arte", "10", true), channel("6", "Eurosport", "20")};
}

} // namespace

TEST(ChannelListRules, CategoriesFollowStoredOrderSearchAndHiddenIds)
{
    const QStringList provider{"recent", "all", "favorites", "10", "20", "30"};
    const QStringList adultFirst{"recent", "all", "favorites", "30", "20", "10"};
    // Puts the adult category before the other provider ones, so that a search for "p" lists it
    // first.
    const struct {
        const char *what;
        // A stored order is used only if it holds exactly the current ids; one id too few or too
        // many brings back the provider order.
        QStringList stored;
        QString categorySearch;
        QSet<QString> hidden;
        // The row selected before, or -1 for none. From -1 the 'all' row is chosen if shown,
        // otherwise the first one that is not adult.
        int index;
        QStringList shown;
        // The full order, including rows that a search or the hidden set keeps off the screen.
        // Searching "SPO" shows only "20", yet the order still has all six ids.
        QStringList order;
        // The row after correction. With two categories hidden, index 4 lies past the four rows
        // left and becomes 0. When the search "p" lists "30" and "20", row 0 is adult, so 1 is
        // taken instead.
        int correctedIndex;
        // The id of the category on screen, which wins over the index if it is still shown.
        // Searching "o" leaves favorites and Sports, so keeping "20" turns index 4 into 1.
        QString keep = {};
    } cases[] = {
        {"no stored order: provider order, 'all' selected", {}, "", {}, -1, provider, provider, 1},
        {"stored order with the same ids is used",
         {"recent", "all", "favorites", "30", "20", "10"}, "", {}, -1,
         {"recent", "all", "favorites", "30", "20", "10"}, {"recent", "all", "favorites", "30", "20", "10"}, 1},
        {"stored order lacking a current id is ignored",
         {"recent", "all", "favorites", "20", "10"}, "", {}, -1, provider, provider, 1},
        {"stored order naming an unknown id is ignored",
         {"recent", "all", "favorites", "20", "10", "99"}, "", {}, -1, provider, provider, 1},
        {"category search keeps matching names and selects the first", {}, "SPO", {}, -1,
         {"20"}, provider, 0},
        {"hidden categories are dropped", {}, "", {"30", "10"}, 4, {"recent", "all", "favorites", "20"}, provider, 0},
        {"an index inside the list stays", {}, "", {}, 3, provider, provider, 3},
        {"a search keeps the shown category by id", {}, "o", {}, 4, {"favorites", "20"}, provider, 1, "20"},
        {"a new order keeps the shown category by id", {"recent", "all", "favorites", "20", "10", "30"}, "", {}, 4,
         {"recent", "all", "favorites", "20", "10", "30"}, {"recent", "all", "favorites", "20", "10", "30"}, 4, "10"},
        {"searched away, the index falls past the end: the adult first row is passed over", adultFirst, "p", {}, 4,
         {"30", "20"}, adultFirst, 1, "10"},
        {"searched away, only an adult category left: none is selected", {}, "xxx", {}, 4, {"30"}, provider, -1, "10"},
        {"a search from no selection: the adult first row is passed over", adultFirst, "p", {}, -1, {"30", "20"},
         adultFirst, 1},
        {"a chosen adult index stays (it was unlocked)", {}, "", {}, 5, provider, provider, 5},
    };
    // One index serves all the cases, because the channels stay the same and only the category
    // input varies.
    const ChannelIndex index(channels());
    for (const auto &c : cases) {
        Input input;
        input.categories = categories();
        input.storedOrder = c.stored;
        input.categorySearch = c.categorySearch;
        input.hiddenCategoryIds = c.hidden;
        input.categoryIndex = c.index;
        input.keepCategoryId = c.keep;
        input.sortType = "default";
        const Result result = recompute(input, index);
        EXPECT_EQ(idsOf(result.categories), c.shown) << c.what;
        EXPECT_EQ(result.categoryOrder, c.order) << c.what;
        EXPECT_EQ(result.categoryIndex, c.correctedIndex) << c.what;
        // A result of -1 comes with no category and no channels. Leaving here also keeps -1 from
        // being used as a row below.
        if (c.correctedIndex < 0) {
            EXPECT_FALSE(result.selectedCategory) << c.what;
            EXPECT_TRUE(result.channels.isEmpty()) << c.what;
            continue;
        }
        ASSERT_TRUE(result.selectedCategory) << c.what;
        // The index counts rows of the shown list, not of the full order.
        EXPECT_EQ(result.selectedCategory->id, c.shown[c.correctedIndex]) << c.what;
    }
}

TEST(ChannelListRules, OneCategorySelectsItselfAndNoCategoryLeavesNothing)
{
    const ChannelIndex index(channels());
    Input one;
    // With a single category no index or sort type needs to be set: row 0 is selected and its
    // channels come in provider order.
    one.categories = {category("10", "News")};
    Result result = recompute(one, index);
    EXPECT_EQ(result.categoryIndex, 0);
    EXPECT_EQ(idsOf(result.channels), (QStringList{"1", "2", "5"}));

    // An empty input is valid and gives the same "nothing selected" result as a list with only an
    // adult match.
    Input none;
    result = recompute(none, index);
    EXPECT_EQ(result.categoryIndex, -1);
    EXPECT_FALSE(result.selectedCategory);
    EXPECT_TRUE(result.channels.isEmpty());
}

TEST(ChannelListRules, ChannelsOfEachCategorySearchedAndSorted)
{
    const struct {
        const char *what;
        QString category;
        QString search;
        QString sort;
        // Recently watched ids in the order to show them. Ids that no longer belong to a channel
        // are skipped, and sorting does not touch this list.
        QStringList recent;
        // Lower-cased, the titles sort as adult one, arte, bbc one, cnn, espn, eurosport, which
        // gives 4, 5, 2, 1, 3, 6 for 'a-z'. In category 10, 'z-a' gives cnn, bbc one, arte, so 1,
        // 2, 5.
        QStringList expected;
    } cases[] = {
        {"'all' keeps every channel, hidden categories too", "all", "", "default", {}, {"1", "2", "3", "4", "5", "6"}},
        {"'favorites' keeps the liked ones", "favorites", "", "default", {}, {"1", "5"}},
        {"own category in provider order", "10", "", "default", {}, {"1", "2", "5"}},
        {"search is case-insensitive", "all", "BB", "default", {}, {"2"}},
        {"'a-z' by lower-cased name", "all", "", "a-z", {}, {"4", "5", "2", "1", "3", "6"}},
        {"'z-a' by lower-cased name", "all", "", "z-a", {}, {"6", "3", "1", "2", "5", "4"}},
        {"sorting a small category", "10", "", "z-a", {}, {"1", "2", "5"}},
        {"'recent' keeps recency under 'z-a' and skips lost ids", "recent", "", "z-a", {"3", "gone", "1", "6"},
         {"3", "1", "6"}},
        {"'recent' is searched too", "recent", "sp", "a-z", {"3", "1", "6"}, {"3", "6"}},
        {"a search matching nothing", "20", "zzz", "default", {}, {}},
    };
    const ChannelIndex index(channels());
    for (const auto &c : cases)
        EXPECT_EQ(idsOf(channelsOf(c.category, c.search, c.recent, c.sort, index)), c.expected) << c.what;
}

TEST(ChannelListRules, EqualNamesKeepProviderOrderInBothSorts)
{
    const ChannelIndex index({channel("a", "Same", "1"), channel("b", "same", "1"), channel("c", "Other", "1")});
    EXPECT_EQ(idsOf(channelsOf("all", "", {}, "a-z", index)), (QStringList{"c", "a", "b"}));
    // 'z-a' is not simply 'a-z' reversed, which would put b before a. Equal names stay in provider
    // order in both directions.
    EXPECT_EQ(idsOf(channelsOf("all", "", {}, "z-a", index)), (QStringList{"a", "b", "c"}));
}

TEST(ChannelListRules, IndexKnowsCountsRepeatsAndWhetherItIsStale)
{
    ChannelModelList list = channels();
    // Repeats id "1" in another category, so the list has seven rows but six different ids.
    list.append(channel("1", "CNN again", "20"));
    const ChannelIndex index(list);
    // A repeated id leads to its first row, 0, not to the added row 6.
    EXPECT_EQ(index.firstRowOf("1"), 0);
    EXPECT_EQ(index.firstRowOf("nope"), -1);
    EXPECT_EQ(countFor("all", index), 7);
    EXPECT_EQ(countFor("favorites", index), 2);
    // Counts the channels marked as watched, which is only channel 3.
    EXPECT_EQ(countFor("recent", index), 1);
    // Channels 3 and 6 plus the repeated "1": a repeat is counted in the category it is listed
    // under.
    EXPECT_EQ(countFor("20", index), 3);
    EXPECT_EQ(countFor("missing", index), 0);

    EXPECT_TRUE(index.matches(list));
    ChannelModelList sameRecords = list;
    // Gives the copy its own storage while it still points to the same records, so the match must
    // depend on the records and not on the list's memory.
    sameRecords.detach();
    EXPECT_TRUE(index.matches(sameRecords));
    ChannelModelList other = list;
    // A new record makes the index stale, even with the same id, title and category.
    other[2] = channel("3", "ESPN", "20");
    EXPECT_FALSE(index.matches(other));
}

// The index built ahead on a worker thread is the one handed out for that list; another list
// gets an index of its own, and a copy holding the same records keeps the prepared one.
TEST(ChannelListRules, SharedIndexIsPreparedAheadForTheListInUse)
{
    const ChannelModelList list = channels();
    prepareSharedIndex(list);
    // Usable right after the preparation was started; the caller does not have to wait for it
    // separately.
    const ChannelIndexPtr prepared = sharedIndex(list);
    ASSERT_TRUE(prepared);
    EXPECT_TRUE(prepared->matches(list));
    EXPECT_EQ(countFor("10", *prepared), 3);

    ChannelModelList copy = list;
    copy.detach();
    // Compares the pointers: the copy must get the very same index, not an equal one built again.
    EXPECT_EQ(sharedIndex(copy), prepared);

    ChannelModelList other = channels();
    // Takes away Eurosport, so category "20" keeps one channel and the new index can be told from
    // the first by its counts.
    other.removeLast();
    prepareSharedIndex(other);
    const ChannelIndexPtr next = sharedIndex(other);
    ASSERT_TRUE(next);
    EXPECT_NE(next, prepared);
    EXPECT_TRUE(next->matches(other));
    EXPECT_EQ(countFor("20", *next), 1);
    // Asked for a list nobody prepared, it is built on the spot.
    EXPECT_TRUE(sharedIndex(list)->matches(list));
}

TEST(ChannelListRules, TheDraggedRowTakesTheTargetRow)
{
    const QStringList order{"recent", "all", "favorites", "a", "b", "c", "d"};
    const struct {
        const char *what;
        QStringList shown;
        // Both are rows of the shown list, which can be shorter than the full order. With 'b'
        // hidden, a move from 3 to 4 drags 'a' onto 'c', and the full order becomes b, c, a, d
        // after the fixed rows.
        int from, to;
        QStringList expected;
    } cases[] = {
        {"whole list, downwards: the target's position", order, 3, 5, {"recent", "all", "favorites", "b", "c", "a", "d"}},
        {"whole list, upwards", order, 6, 3, {"recent", "all", "favorites", "d", "a", "b", "c"}},
        {"'b' hidden, downwards: 'a' goes just after 'c'", {"recent", "all", "favorites", "a", "c", "d"}, 3, 4,
         {"recent", "all", "favorites", "b", "c", "a", "d"}},
        {"'b' hidden, upwards: 'd' goes just before 'a'", {"recent", "all", "favorites", "a", "c", "d"}, 5, 3,
         {"recent", "all", "favorites", "d", "a", "b", "c"}},
        {"searched list 'a','d', downwards", {"a", "d"}, 0, 1, {"recent", "all", "favorites", "b", "c", "d", "a"}},
        {"searched list 'a','d', upwards", {"a", "d"}, 1, 0, {"recent", "all", "favorites", "d", "a", "b", "c"}},
        {"out of range leaves the order", order, 3, 9, order},
        {"dropping on itself leaves the order", order, 4, 4, order},
    };
    for (const auto &c : cases) {
        const QStringList moved = reorderCategories(order, c.shown, c.from, c.to);
        EXPECT_EQ(moved, c.expected) << c.what;
        // An unchanged order has no move to verify, and a target such as row 9 does not exist in
        // the shown list.
        if (moved == order)
            continue;
        // Shown again in the new order, the dragged id sits on the target's row.
        QStringList shownAfter;
        // Reduces the new full order to the rows on screen. For the shown pair a, d with 'a'
        // dragged down, b, c, d, a becomes d, a, and 'a' sits on row 1 as asked.
        for (const QString &id : moved) {
            if (c.shown.contains(id))
                shownAfter.append(id);
        }
        EXPECT_EQ(shownAfter.indexOf(c.shown[c.from]), c.to) << c.what;
    }
}

TEST(ChannelListRules, PinAndRecentRulesForChannels)
{
    const auto news = category("10", "News");
    const auto xxx = category("30", "XXX Premium");
    const auto sussex = category("40", "Sussex");
    // Asking for a PIN and recording are not plain opposites. Inside the unlocked adult category
    // no PIN is asked again, yet the channel still stays out of the recent list.
    const struct {
        const char *what;
        QString selected;
        // Null when the channel's category is unknown; the rules then have only the channel's name
        // to go by.
        CategoryModelPtr own;
        QString title;
        bool needsPin;
        bool recorded;
    } cases[] = {
        {"plain channel", "All", news, "CNN", false, true},
        {"adult own category from 'all'", "All", xxx, "Hot", true, false},
        {"adult name in a plain category", "News", news, "Adult One", true, false},
        {"inside the unlocked adult category", "XXX Premium", xxx, "Hot", false, false},
        {"'Sussex' is not adult", "All", sussex, "Sussex Live", false, true},
        {"unknown own category: the name still asks", "All", nullptr, "porn tv", true, false},
        {"adult own category from 'favorites'", "favorites", xxx, "Hot", true, false},
    };
    for (const auto &c : cases) {
        // A missing category is passed as an empty title. "Sussex" contains an adult word only as
        // part of a longer one, so it must not trigger the gate.
        const ParentalGate::Opening opening{c.own ? c.own->title : QString(), c.title, c.selected};
        EXPECT_EQ(ParentalGate::needsPin(opening), c.needsPin) << c.what;
        EXPECT_EQ(mayRecordRecent(c.selected, c.own, c.title), c.recorded) << c.what;
    }
}

TEST(ChannelListRules, PreviewProgrammesStartAtTheOneOnAir)
{
    ProgramModelList programs;
    // Makes 15 programmes of 100 seconds without gaps: number i runs from 1000 + 100 * i to 1100 +
    // 100 * i, so the last one ends at 2500.
    for (int i = 0; i < 15; ++i) {
        auto p = std::make_shared<ProgramModel>();
        p->start = QString::number(1000 + i * 100);
        p->end = QString::number(1100 + i * 100);
        programs.append(p);
    }
    // 1250 lies between 1200 and 1300, the times of programme 2.
    EXPECT_EQ(programOnAir(programs, 1250), programs[2]);
    // At 1200 programme 1 ends and programme 2 starts; both ends are exclusive, so none is on air.
    EXPECT_EQ(programOnAir(programs, 1200), nullptr) << "a boundary second belongs to neither";
    EXPECT_EQ(programOnAir(programs, 99999), nullptr);
    EXPECT_EQ(programsFromCurrent(programs, programs[2], 10), programs.mid(2, 10));
    // Ten are asked for, but from number 12 only 12, 13 and 14 are left.
    EXPECT_EQ(programsFromCurrent(programs, programs[12], 10).size(), 3);
    // A programme that is not in the list gives an empty result, not the list from its start.
    EXPECT_TRUE(programsFromCurrent(programs, std::make_shared<ProgramModel>(), 10).isEmpty());
}

namespace {

// Stores start and end as text holding seconds since the epoch, the form the rules read. A length
// of 120 minutes puts the end 7200 seconds after the start.
ProgramModelPtr programAt(const QDateTime &start, int minutes, bool archive = true)
{
    auto p = std::make_shared<ProgramModel>();
    p->start = QString::number(start.toSecsSinceEpoch());
    p->end = QString::number(start.addSecs(minutes * 60).toSecsSinceEpoch());
    p->hasArchive = archive;
    return p;
}

} // namespace

TEST(CatchUpRules, DaysAndTheProgrammeOnAirSinceBeforeMidnight)
{
    const QDate today(2026, 12, 15);
    // Half past midnight, so the programme from 23:00 to 01:00 is on air although it began the day
    // before.
    const QDateTime now(today, QTime(0, 30));
    const ProgramModelList programs{
        programAt(QDateTime(today.addDays(-1), QTime(20, 0)), 60),
        programAt(QDateTime(today.addDays(-1), QTime(23, 0)), 120), // on air across midnight
        programAt(QDateTime(today, QTime(1, 0)), 60),
        programAt(QDateTime(today, QTime(2, 0)), 60),
        programAt(QDateTime(today.addDays(1), QTime(9, 0)), 60),
    };
    const QStringList found = CatchUpRules::days(programs);
    // Five programmes fall on three dates, and each date is listed once.
    EXPECT_EQ(found, (QStringList{"2026-12-14", "2026-12-15", "2026-12-16"}));
    EXPECT_EQ(CatchUpRules::initialDay(found, "2026-12-15"), 1);
    EXPECT_EQ(CatchUpRules::initialDay(found, "2027-01-01"), 0) << "no today: the first day";

    const qint64 nowSeconds = now.toSecsSinceEpoch();
    // The programme on air is added in front of the day's own ones, although it started on the
    // 14th.
    EXPECT_EQ(CatchUpRules::programsOfDay(programs, "2026-12-15", nowSeconds),
              (ProgramModelList{programs[1], programs[2], programs[3]}));
    // On its own start day it is listed once, in its place after the one at 20:00.
    EXPECT_EQ(CatchUpRules::programsOfDay(programs, "2026-12-14", nowSeconds),
              (ProgramModelList{programs[0], programs[1]}));
    EXPECT_EQ(CatchUpRules::programsOfDay(programs, "2026-12-16", nowSeconds),
              (ProgramModelList{programs[1], programs[4]}))
        << "the programme on air heads every day's list";
}

TEST(CatchUpRules, BrokenOrEmptyGuides)
{
    // Times that are not numbers leave the programme without a date, so it appears under no day. A
    // null entry is skipped the same way.
    auto broken = std::make_shared<ProgramModel>();
    broken->start = "soon";
    broken->end = "later";
    EXPECT_TRUE(CatchUpRules::days({}).isEmpty());
    EXPECT_TRUE(CatchUpRules::days({broken, nullptr}).isEmpty());
    EXPECT_TRUE(CatchUpRules::programsOfDay({broken}, "2026-12-15", 100).isEmpty());
    // Without any days the result is still 0, so a caller cannot take it as proof that a first day
    // exists.
    EXPECT_EQ(CatchUpRules::initialDay({}, "2026-12-15"), 0);
}

TEST(ReplyRules, CategoriesWithArchivedChannelsOnly)
{
    // Builds a channel as above and marks it as having an archive; those made directly by
    // channel() serve as the ones without.
    auto archived = [](const QString &id, const QString &category) {
        auto c = channel(id, "Ch " + id, category);
        c->tvArchive = true;
        return c;
    };
    const CategoryModelList categories{category("recent", "recent"), category("all", "all"),
                                       category("10", "News"), category("20", "Sports"), category("30", "Music"),
                                       category("40", "Movies")};
    const ChannelModelList channels{archived("1", "10"), archived("2", "10"), channel("3", "Plain", "20"),
                                    archived("4", "30"), archived("5", "40")};
    const struct {
        const char *what;
        QSet<QString> hidden;
        QString search;
        QStringList ids;
        // Runs parallel to the ids: entry i is the number of archived channels in category i.
        QList<int> counts;
    } cases[] = {
        {"fixed categories and one without archive are left out", {}, "", {"10", "30", "40"}, {2, 1, 1}},
        {"hidden categories are left out", {"30"}, "", {"10", "40"}, {2, 1}},
        {"search by lower-cased name", {}, "MU", {"30"}, {1}},
    };
    for (const auto &c : cases) {
        const auto result = ReplyRules::archivedCategories(categories, channels, c.hidden, c.search);
        EXPECT_EQ(idsOf(result.categories), c.ids) << c.what;
        EXPECT_EQ(result.counts, c.counts) << c.what;
    }
    EXPECT_EQ(idsOf(ReplyRules::archivedChannels(channels, "10")), (QStringList{"1", "2"}));
    EXPECT_TRUE(ReplyRules::archivedChannels(channels, "20").isEmpty());
    // Finds channel 3 although it has no archive: the search looks at names only and leaves the
    // archive filter to archivedChannels().
    EXPECT_EQ(idsOf(ReplyRules::searched(channels, "PLA")), (QStringList{"3"}));
}

TEST(ReplyRules, GridMoves)
{
    const struct {
        // Without a valid focus, as with -1 or 7 of 5, a move goes to item 0, whatever its
        // direction. A move that would leave the grid stays put: 3 + 2 = 5 is past the last item
        // 4, so 3 remains. An empty grid gives -1.
        int focused, delta, count, expected;
    } cases[] = {
        {-1, 2, 5, 0}, {-1, -2, 5, 0}, {7, 1, 5, 0}, {0, 2, 5, 2}, {3, 2, 5, 3}, {1, -2, 5, 1},
        {4, 1, 5, 4}, {2, -1, 5, 1}, {-1, 3, 0, -1}, {0, 3, 4, 3},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ReplyRules::gridMove(c.focused, c.delta, c.count), c.expected)
            << c.focused << " by " << c.delta << " of " << c.count;
}
