/*
 * Pins what a grid of titles shows and how it is steered: the sort orders, category filters,
 * counts, badge texts, title search and key moves. Many tests start from sample(), change a few
 * fields, build a TitleIndex over that list and pass both to gridRows(). The result is a list of
 * row numbers, which idsOf() turns back into ids so that failures are readable. The TitleIndex
 * tests compare a long-lived index with fresh ones, and the key tests run a table of positions
 * through GridKeys::move().
 */
#include "blocs/content/grid_rules.h"
#include "blocs/content/title_index.h"

#include <gtest/gtest.h>

namespace {

// The defaults put a title in category 10 with a date and rating of zero, so a test names just the
// fields it is about. Dates and ratings are passed as text, which lets a test supply values that
// are not numbers.
ContentModelPtr title(const QString &id, const QString &name, const QString &added = "0", const QString &rating = "0",
                      const QString &categoryId = "10")
{
    auto m = std::make_shared<ContentModel>();
    m->id = id;
    m->title = name;
    m->added = added;
    m->rating = rating;
    m->categoryId = categoryId;
    return m;
}

// Without a name the id doubles as the title, which is enough for tests that look at ids alone.
CategoryModelPtr category(const QString &id, const QString &name = QString())
{
    auto c = std::make_shared<CategoryModel>();
    c->id = id;
    c->title = name.isEmpty() ? id : name;
    return c;
}

// Keeps the order of the rows, so comparing the result checks sorting as well as membership. The
// rows must come from this same list, since they are used as positions in it without a check.
QStringList idsOf(const ContentModelList &list, const std::vector<int> &rows)
{
    QStringList out;
    for (int row : rows)
        out << list[row]->id.toString();
    return out;
}

QStringList idsOf(const CategoryModelList &list)
{
    QStringList out;
    for (const auto &c : list)
        out << c->id;
    return out;
}

// Titles chosen so that every order differs; "b" and "B" fold to the same key, "x" has no date,
// "y" a date that is not a number, "z" an empty rating.
ContentModelList sample()
{
    return {title("a", "banana", "300", "7"),  title("b", "Apple", "100", "9.5"), title("c", "apple", "200", "abc"),
            title("x", "cherry", "", "8"),     title("y", "Date", "soon", "1"),   title("z", "Elder", "250", "")};
}

TEST(GridRules, FiveOrders)
{
    const ContentModelList list = sample();
    struct Case {
        int order;
        // Z-A is not the A-Z list reversed: "b" and "c" have equal folded titles and stay in
        // provider order both ways. Sorting has to be stable in the descending direction too;
        // flipping the ascending result would put "c" first.
        QStringList expected;
    } cases[] = {
        // newest first; missing and non-numeric dates count as 0 and keep their provider order
        {GridRules::ByAdded, {"a", "z", "c", "b", "x", "y"}},
        {GridRules::ByNumber, {"a", "b", "c", "x", "y", "z"}},
        // highest first; "abc" and "" count as 0
        {GridRules::ByRating, {"b", "x", "a", "y", "c", "z"}},
        // lower-cased titles; "Apple" and "apple" are equal and keep their provider order
        {GridRules::AToZ, {"b", "c", "a", "x", "y", "z"}},
        {GridRules::ZToA, {"z", "y", "x", "a", "b", "c"}},
    };
    for (const auto &c : cases) {
        // Every order gets a new index, so no case can lean on what an earlier one left behind in
        // it.
        TitleIndex index(list);
        EXPECT_EQ(idsOf(list, GridRules::gridRows(list, index, "all", "", c.order, "")), c.expected) << c.order;
    }
}

TEST(GridRules, CategoryMembershipAndSearch)
{
    ContentModelList list = sample();
    // The special categories depend on one field apiece: "favorites" on liked, "recent" on watched
    // and "continue-watching" on progress. Each change below therefore moves one title into, or
    // out of, exactly one group under test.
    list[0]->liked = true;
    list[2]->watched = true;
    list[3]->progress = 0.4;
    list[4]->categoryId = QString("11");
    // Progress this small still counts as started, although a bar drawn in tenths would show
    // nothing for it.
    list[5]->progress = 0.0001;
    TitleIndex index(list);
    struct Case {
        QString category;
        QString search;
        // Category and search narrow together: "10" with "APP" leaves "Apple" and "apple",
        // whatever their case. "an" finds "banana" alone.
        QStringList expected;
    } cases[] = {
        {"all", "", {"a", "b", "c", "x", "y", "z"}},
        {"favorites", "", {"a"}},
        {"recent", "", {"c"}},
        {"continue-watching", "", {"x", "z"}},
        {"11", "", {"y"}},
        {"10", "APP", {"b", "c"}},
        {"all", "an", {"a"}},
        {"all", "nothing", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(idsOf(list, GridRules::gridRows(list, index, c.category, c.search, GridRules::ByNumber, "")),
                  c.expected)
            << c.category.toStdString() << "/" << c.search.toStdString();
}

TEST(GridRules, LastWatchedComesFirstOnlyInResumeAndRecent)
{
    ContentModelList list = sample();
    // With progress and the watched flag on every title, both special grids hold the full list,
    // and just the order is left to check.
    for (const auto &m : list) {
        m->progress = 0.5;
        m->watched = true;
    }
    TitleIndex index(list);
    // "x" would sort fifth by date; whatever the order it heads the resume and recent grids
    for (int order = 0; order < GridRules::OrderCount; ++order) {
        EXPECT_EQ(idsOf(list, GridRules::gridRows(list, index, "continue-watching", "", order, "x")).first(), "x");
        EXPECT_EQ(idsOf(list, GridRules::gridRows(list, index, "recent", "", order, "x")).first(), "x");
    }
    // The last watched id has no effect in an ordinary category: "a", the newest, stays first.
    EXPECT_EQ(idsOf(list, GridRules::gridRows(list, index, "all", "", GridRules::ByAdded, "x")).first(), "a");
    // shown rows only: a search that hides "x" keeps the order
    EXPECT_EQ(idsOf(list, GridRules::gridRows(list, index, "continue-watching", "app", GridRules::ByNumber, "x")),
              (QStringList{"b", "c"}));
}

TEST(GridRules, LastWatchedIdFromResumeEntries)
{
    // Entries are newest first. The id ends at the dash for a movie, "42-0.35", and at the colon
    // for a series, "9:301-0.50", where the episode follows; the flag says which form to expect.
    EXPECT_EQ(GridRules::lastWatchedId({"42-0.35", "7-0.10"}, false), "42");
    EXPECT_EQ(GridRules::lastWatchedId({"9:301-0.50", "42:1-0.10"}, true), "9");
    // A list with one empty string is what splitting an empty text yields in Qt, so it must count
    // as no entry, like the empty list after it.
    EXPECT_EQ(GridRules::lastWatchedId({""}, false), "");
    EXPECT_EQ(GridRules::lastWatchedId({}, true), "");
}

TEST(GridRules, StoredCategoryOrderOnlyWhenSameSet)
{
    const CategoryModelList categories{category("all"), category("10"), category("11")};
    // Receives the ids in the order really used, whether the stored order was accepted or the
    // provider's was taken.
    QStringList order;
    EXPECT_EQ(idsOf(GridRules::orderedCategories(categories, {"11", "all", "10"}, &order)),
              (QStringList{"11", "all", "10"}));
    EXPECT_EQ(order, (QStringList{"11", "all", "10"}));
    // a provider set that changed since the order was stored: ignored
    EXPECT_EQ(idsOf(GridRules::orderedCategories(categories, {"11", "all", "12"}, &order)),
              (QStringList{"all", "10", "11"}));
    // The stored list had the right length but held "12" in place of "10", so comparing sizes
    // would not be enough. The output is overwritten too and does not keep the order from the
    // first call.
    EXPECT_EQ(order, (QStringList{"all", "10", "11"}));
    EXPECT_EQ(idsOf(GridRules::orderedCategories(categories, {""}, &order)), (QStringList{"all", "10", "11"}));
}

TEST(GridRules, HiddenAndSearchedCategoriesAndTheIndexChosen)
{
    const CategoryModelList categories{category("all", "All"), category("favorites", "Favorites"),
                                       category("10", "Action"), category("11", "Adult Drama"), category("12", "Kids")};
    EXPECT_EQ(idsOf(GridRules::visibleCategories(categories, "", {"11", "12"})), (QStringList{"all", "favorites", "10"}));
    // "AC" matches "Action" without regard to case; "Adult Drama" does not contain it.
    EXPECT_EQ(idsOf(GridRules::visibleCategories(categories, "AC", {})), (QStringList{"10"}));
    // Hiding still applies during a search: "Adult Drama" contains an "a" but stays out because
    // its id is hidden.
    EXPECT_EQ(idsOf(GridRules::visibleCategories(categories, "a", {"11"})), (QStringList{"all", "favorites", "10"}));

    // With nothing chosen (-1) the second category is taken, but the first during a search or when
    // there is just one. An index past the end falls back to 0, and an empty list gives -1
    // whatever the index was.
    struct Case {
        int index, count;
        bool searching;
        int expected;
    } cases[] = {{-1, 5, false, 1}, {-1, 5, true, 0}, {-1, 1, false, 0}, {3, 5, false, 3},
                 {7, 5, false, 0},  {2, 0, false, -1}, {-1, 0, false, -1}};
    for (const auto &c : cases)
        EXPECT_EQ(GridRules::resolvedCategoryIndex(c.index, c.count, c.searching), c.expected)
            << c.index << "," << c.count << "," << c.searching;
}

TEST(GridRules, CountsPerCategory)
{
    ContentModelList list = sample();
    list[0]->liked = true;
    list[1]->liked = true;
    list[2]->progress = 0.2;
    list[4]->categoryId = QString("11");
    // Special categories overlap with the provider's own, so the counts do not add up to the
    // number of titles. "10" has five because "y" was moved to "11", and an id that no title uses
    // still gets a count of 0.
    const auto counts = GridRules::categoryCounts(
        list, {category("all"), category("favorites"), category("continue-watching"), category("recent"),
               category("10"), category("11"), category("99")});
    EXPECT_EQ(counts.value("all"), 6);
    EXPECT_EQ(counts.value("favorites"), 2);
    EXPECT_EQ(counts.value("continue-watching"), 1);
    EXPECT_EQ(counts.value("recent"), 0);
    EXPECT_EQ(counts.value("10"), 5);
    EXPECT_EQ(counts.value("11"), 1);
    EXPECT_EQ(counts.value("99"), 0);
}

TEST(GridRules, BadgeTextAndProgressBar)
{
    EXPECT_EQ(GridRules::ratingText("7"), "7.0");
    // 8.25 is exact in binary, so this is a true tie and it must go up; a formatter that rounds
    // ties to even would give 8.2.
    EXPECT_EQ(GridRules::ratingText("8.25"), "8.3");
    EXPECT_EQ(GridRules::ratingText("n/a"), "0.0");
    EXPECT_EQ(GridRules::ratingText(""), "0.0");
    EXPECT_EQ(GridRules::progressTenths(0.0), 0);
    EXPECT_EQ(GridRules::progressTenths(0.09), 0);
    // Tenths are cut off, not rounded: 0.37 fills three and 0.09 none. Values above 1 stop at ten.
    EXPECT_EQ(GridRules::progressTenths(0.37), 3);
    EXPECT_EQ(GridRules::progressTenths(1.0), 10);
    EXPECT_EQ(GridRules::progressTenths(3.0), 10);
}

TEST(TitleIndex, NarrowingGivesTheSameRowsAsAFreshSearch)
{
    ContentModelList list;
    const QStringList names{"World News 24", "N E W S", "news at ten", "Newsroom", "Ünïcode NEWS", "Sports"};
    for (int i = 0; i < names.size(); ++i)
        list << title(QString::number(i), names[i]);
    TitleIndex typed(list);
    // One index takes the whole sequence, as when a user types and deletes. Longer queries can
    // reuse the earlier rows, but going from "news" back to "ne", or on to "s", must bring back
    // rows that the previous query had dropped.
    for (const QString query : {"n", "ne", "new", "news", "NEWS ", "news", "ne", "s"}) {
        TitleIndex fresh(list);
        EXPECT_EQ(typed.search(query), fresh.search(query)) << query.toStdString();
    }
    // "N E W S" and "Sports" are missing, so these rows also show that the comparison above did
    // not pass on two equally wrong results.
    EXPECT_EQ(idsOf(list, typed.search("NEWS")), (QStringList{"0", "2", "3", "4"}));
    EXPECT_TRUE(typed.matches(list));
    ContentModelList other = list;
    // A changed list no longer matches the index, because rows are positions and could point at
    // other titles or past the end.
    other.removeLast();
    EXPECT_FALSE(typed.matches(other));
}

// Latin-1 catalogues are held one byte per character, others in UTF-16: both must find the same
// rows and keep the same A-Z order, also when the first wider title comes late in the list.
TEST(TitleIndex, LatinOneAndWiderTitlesSearchAndSortAlike)
{
    // The queries include single characters and text outside Latin-1 as well as whole words.
    // Accents count, so "é" does not find "Cafe", while case does not, so "café" finds "CAFÉ". "α"
    // over Latin-1 titles must find nothing and not match some byte it was cut down to.
    struct Case {
        const char *name;
        QStringList titles;
        const char *query;
        QStringList rows;
    } cases[] = {
        {"plain", {"Alpha", "beta", "Gamma"}, "a", {"0", "1", "2"}},
        {"one letter in some titles", {"Alpha", "Beta", "Omega"}, "l", {"0"}},
        {"one digit", {"Room 101", "Apollo 13", "Zero"}, "3", {"1"}},
        {"one upper-case letter typed", {"Xanadu", "box", "Yes"}, "X", {"0", "1"}},
        {"one letter beyond a-z", {"Café", "Cafe", "é"}, "é", {"0", "2"}},
        {"accented Latin-1", {"Café Noir", "cafe", "CAFÉ"}, "café", {"0", "2"}},
        {"query beyond Latin-1 over Latin-1 titles", {"Alpha", "Beta"}, "α", {}},
        {"wider title last", {"Alpha", "Beta", "Ωmega alpha"}, "alpha", {"0", "2"}},
        {"wider title first", {"Ωmega", "ωmega two", "Omega"}, "ωmega", {"0", "1"}},
        {"wider query", {"Alpha", "Ωmega", "Beta"}, "ω", {"1"}},
    };
    for (const Case &c : cases) {
        ContentModelList list;
        for (int i = 0; i < c.titles.size(); ++i)
            list << title(QString::number(i), c.titles[i]);
        TitleIndex index(list);
        EXPECT_EQ(idsOf(list, index.search(QString::fromUtf8(c.query))), c.rows) << c.name;
        // A-Z ranks follow the code points of the folded titles.
        for (int a = 0; a < list.size(); ++a) {
            // Each pair is compared in both directions and each title with itself, so the ranks
            // must agree on equality as well as on order.
            for (int b = 0; b < list.size(); ++b) {
                // QString compares by code unit and not by locale here, which places "café" after
                // "cafe".
                const int order = c.titles[a].toLower().compare(c.titles[b].toLower());
                EXPECT_EQ(index.alphabeticRank(a) < index.alphabeticRank(b), order < 0) << c.name << a << b;
                EXPECT_EQ(index.alphabeticRank(a) == index.alphabeticRank(b), order == 0) << c.name << a << b;
            }
        }
    }
}

TEST(GridKeys, MovesFromThePaneAndTheGrid)
{
    using GridKeys::Key;
    using K = GridKeys::Move::Kind;
    struct Case {
        const char *name;
        // The values are: focus in the category pane, chosen category, chosen tile, tiles per row,
        // number of categories, number of tiles. With five per row, Down from tile 2 gives 7. From
        // tile 7 it would give 12, past the last index 11, so the selection stays even though a
        // shorter last row exists.
        GridKeys::Where where;
        Key key;
        K kind;
        int index;
        // True for the Up and Down moves that change a selection, in the pane and in the grid.
        // Sideways moves, Enter, Back and moves that lead nowhere have it false.
        bool pin;
    } cases[] = {
        {"pane down from none", {true, -1, -1, 5, 4, 12}, Key::Down, K::SelectCategory, 0, true},
        {"pane down", {true, 1, -1, 5, 4, 12}, Key::Down, K::SelectCategory, 2, true},
        {"pane down at end", {true, 3, -1, 5, 4, 12}, Key::Down, K::None, -1, false},
        {"pane up", {true, 2, -1, 5, 4, 12}, Key::Up, K::SelectCategory, 1, true},
        {"pane up at top", {true, 0, -1, 5, 4, 12}, Key::Up, K::None, -1, false},
        {"pane right to grid", {true, 1, -1, 5, 4, 12}, Key::Right, K::SelectTile, 0, false},
        {"pane right empty grid", {true, 1, -1, 5, 4, 0}, Key::Right, K::None, -1, false},
        {"pane right nothing selected", {true, -1, -1, 5, 4, 12}, Key::Right, K::SelectCategory, 0, false},
        {"pane left", {true, 1, -1, 5, 4, 12}, Key::Left, K::None, -1, false},
        {"pane enter", {true, 1, -1, 5, 4, 12}, Key::Enter, K::None, -1, false},
        {"grid down", {false, 1, 2, 5, 4, 12}, Key::Down, K::SelectTile, 7, true},
        {"grid down last row", {false, 1, 10, 5, 4, 12}, Key::Down, K::None, -1, false},
        {"grid down partial row", {false, 1, 7, 5, 4, 12}, Key::Down, K::None, -1, false},
        {"grid up", {false, 1, 7, 6, 4, 12}, Key::Up, K::SelectTile, 1, true},
        {"grid up first row", {false, 1, 3, 5, 4, 12}, Key::Up, K::None, -1, false},
        {"grid right", {false, 1, 4, 5, 4, 12}, Key::Right, K::SelectTile, 5, false},
        {"grid right last", {false, 1, 11, 5, 4, 12}, Key::Right, K::None, -1, false},
        {"grid left", {false, 1, 6, 5, 4, 12}, Key::Left, K::SelectTile, 5, false},
        {"grid left first column", {false, 2, 5, 5, 4, 12}, Key::Left, K::SelectCategory, 2, false},
        {"grid enter", {false, 2, 5, 5, 4, 12}, Key::Enter, K::Open, 5, false},
        {"grid enter none", {false, 2, -1, 5, 4, 12}, Key::Enter, K::None, -1, false},
        {"escape", {false, 2, 5, 5, 4, 12}, Key::Back, K::Back, -1, false},
    };
    for (const auto &c : cases) {
        const auto m = GridKeys::move(c.where, c.key);
        EXPECT_EQ(m.kind, c.kind) << c.name;
        // None and Back point at nothing, so their index is left unchecked and the -1 in the table
        // is just a filler.
        if (c.kind != K::None && c.kind != K::Back) {
            EXPECT_EQ(m.index, c.index) << c.name;
        }
        EXPECT_EQ(m.pinCheck, c.pin) << c.name;
    }
    // Left from the first column keeps the tile selection
    EXPECT_FALSE(GridKeys::move({false, 2, 5, 5, 4, 12}, Key::Left).resetTiles);
}

} // namespace
