/*
 * Checks the pure rules behind the content state, with no bloc, store or event loop: pruning
 * categories, matching a search, selecting a channel, clearing a search and editing or reading
 * history entries. Each rule takes plain values and returns a result, so the tests feed literals
 * and compare. The last test covers state equality, which decides whether two states count as
 * different.
 */
#include "blocs/content/content_rules.h"

#include <gtest/gtest.h>

namespace {

CategoryModelPtr category(const QString &id)
{
    auto c = std::make_shared<CategoryModel>();
    c->id = id;
    return c;
}

ContentModelPtr movie(const QString &id, const QString &categoryId)
{
    auto m = std::make_shared<ContentModel>();
    m->id = id;
    m->categoryId = categoryId;
    return m;
}

// Turns the list into ids, since comparing the lists themselves would compare pointers.
QStringList ids(const CategoryModelList &list)
{
    QStringList out;
    for (const auto &c : list)
        out.append(c->id);
    return out;
}

TEST(ContentRules, PruningKeepsPinnedAndUsedCategoriesInOrder)
{
    const CategoryModelList categories{category("continue-watching"), category("all"), category("favorites"),
                                       category("recent"), category("10"), category("11"), category("12")};
    // Categories 12 and 10 are used and 11 is not, so 11 goes. The result has 10 before 12,
    // following the category list and not the order of the movies.
    const ContentModelList movies{movie("1", "12"), movie("2", "10"), movie("3", "12")};
    EXPECT_EQ(ids(ContentRules::pruneCategories(categories, ContentRules::usedCategoryIds(movies))),
              (QStringList{"continue-watching", "all", "favorites", "recent", "10", "12"}));
    // no items at all: the pinned ones stay
    EXPECT_EQ(ids(ContentRules::pruneCategories(categories, {})),
              (QStringList{"continue-watching", "all", "favorites", "recent"}));
    // Pinned categories are kept when present but not added to an empty list.
    EXPECT_TRUE(ContentRules::pruneCategories({}, ContentRules::usedCategoryIds(movies)).isEmpty());
}

TEST(ContentRules, SearchMatchesIgnoringCase)
{
    // An empty search text matches any title.
    EXPECT_TRUE(ContentRules::matchesSearch("Sky News HD", ""));
    EXPECT_TRUE(ContentRules::matchesSearch("Sky News HD", "news"));
    EXPECT_TRUE(ContentRules::matchesSearch("sky news", "SKY N"));
    EXPECT_FALSE(ContentRules::matchesSearch("Sky News", "bbc"));
}

TEST(ContentRules, ChannelSelection)
{
    ContentState state;
    state.selectedChannelCategoryIndex = 2;
    state.selectedChannelIndex = 5;

    // An empty optional means that nothing changes: category 2 and channel 5 are already selected.
    EXPECT_FALSE(ContentRules::selectChannel(state, true, 2).has_value());
    EXPECT_FALSE(ContentRules::selectChannel(state, false, 5).has_value());

    const auto category = ContentRules::selectChannel(state, true, 3);
    ASSERT_TRUE(category.has_value());
    EXPECT_EQ(category->status, ContentProcessStatus::SELECTED_CATEGORY);
    EXPECT_EQ(category->selectedChannelCategoryIndex, 3);
    // A new category drops the channel index from 5 to -1, since that index belonged to the old
    // category's list.
    EXPECT_EQ(category->selectedChannelIndex, -1);

    const auto channel = ContentRules::selectChannel(state, false, 7);
    ASSERT_TRUE(channel.has_value());
    EXPECT_EQ(channel->status, ContentProcessStatus::SELECTED_CONTENT);
    // Picking a channel keeps the category at 2.
    EXPECT_EQ(channel->selectedChannelCategoryIndex, 2);
    EXPECT_EQ(channel->selectedChannelIndex, 7);
}

TEST(ContentRules, ClearingTheFirstSearchResetsTheChannelSelection)
{
    ContentState state;
    state.searchTitle = "a";
    state.secondSearchTitle = "b";
    state.selectedChannelCategoryIndex = 2;
    state.selectedChannelIndex = 5;

    const ContentState first = ContentRules::clearedSearch(state, true);
    EXPECT_EQ(first.searchTitle, QString());
    EXPECT_EQ(first.secondSearchTitle, QStringLiteral("b"));
    EXPECT_EQ(first.selectedChannelCategoryIndex, -1);
    EXPECT_EQ(first.selectedChannelIndex, -1);

    // Starts from the same input again, which the first call left unchanged; the second search has
    // no hold on the channel selection.
    const ContentState second = ContentRules::clearedSearch(state, false);
    EXPECT_EQ(second.searchTitle, QStringLiteral("a"));
    EXPECT_EQ(second.secondSearchTitle, QString());
    EXPECT_EQ(second.selectedChannelCategoryIndex, 2);
    EXPECT_EQ(second.selectedChannelIndex, 5);
}

TEST(ContentRules, HistoryListEditing)
{
    // The key is the whole text before the dash: "12" removes "12-0.35" but not "120-0.10". The
    // empty entry is dropped too.
    EXPECT_EQ(ContentRules::withoutKeyedEntries({"12-0.35", "7-0.50", "120-0.10", ""}, {"12"}),
              (QStringList{"7-0.50", "120-0.10"}));
    // One key can remove several entries, here both of s1.
    EXPECT_EQ(ContentRules::withoutKeyedEntries({"s1-e1", "s2-e5", "s1-e2"}, {"s1"}), QStringList{"s2-e5"});
    EXPECT_EQ(ContentRules::withoutIds({"3", "12", "4", ""}, {"12", "4"}), QStringList{"3"});
}

TEST(ContentRules, ResumeLookup)
{
    // "9:4" is also the start of "9:41", so a plain prefix test would mix up the two episodes.
    const QStringList entries{"9:4-0.10", "9:41-0.37", "9:41-0.90", "bad"};
    EXPECT_DOUBLE_EQ(ContentRules::resumeProgress(entries, "9:41"), 0.37); // the first entry wins
    EXPECT_DOUBLE_EQ(ContentRules::resumeProgress(entries, "9:4"), 0.10);
    EXPECT_DOUBLE_EQ(ContentRules::resumeProgress(entries, "9:5"), 0.0);
    // An entry without a progress part gives 0.0 even when its whole text equals the key.
    EXPECT_DOUBLE_EQ(ContentRules::resumeProgress({"bad"}, "bad"), 0.0);
    EXPECT_DOUBLE_EQ(ContentRules::resumeProgress({"1234-0.35"}, "1234"), 0.35);
}

TEST(ContentState, EqualityIgnoresProgrammesAndSecondSearch)
{
    ContentState a;
    ContentState b = a;
    // Three fields differ from here on and the states still count as equal, so a publisher relying
    // on equality alone would miss such changes.
    b.secondSearchTitle = "x";
    b.programs = ProgramModelList{std::make_shared<ProgramModel>()};
    b.selectedProgramIndex = 3;
    EXPECT_EQ(a, b);

    b.channels = ChannelModelList{std::make_shared<ChannelModel>()};
    EXPECT_NE(a, b);
    // records compare by identity, not by value
    ContentState c = a;
    c.channels = ChannelModelList{std::make_shared<ChannelModel>()};
    EXPECT_NE(b, c);
    // Sharing the same pointer makes the lists equal, where two separate default-built channels
    // did not.
    c.channels = b.channels;
    EXPECT_EQ(b, c);
    EXPECT_EQ(toString(ContentProcessStatus::SELECTED_PROGRAM), QStringLiteral("ContentProcessStatus.SELECTED_PROGRAM"));
}

} // namespace
