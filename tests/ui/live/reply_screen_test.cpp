/*
 * Drives the catch-up category page and the channel page it opens with key events over a small
 * catalogue. The first test walks the two-column and three-column grids, checks that a doubled
 * Return opens one page, and leaves a searched channel page with Escape. The second narrows the
 * categories by locked ids and by a search, then checks that Escape clears the shared state.
 * Searches go through the shared bloc and are waited for, since the lists do not follow at once.
 */
#include "live_test_env.h"

#include "views/channels/catch_up_screen.h"
#include "views/reply/reply_screen.h"

namespace {

class ReplyScreenTest : public LiveTestBase
{
protected:
    void SetUp() override
    {
        LiveTestBase::SetUp();
        // Channel 3 is the only one without an archive and the only one in Sports, so the page
        // lists News, Music and Kids as tiles 0, 1 and 2.
        load({makeCategory("recent", "recent"), makeCategory("all", "all"), makeCategory("10", "News"),
              makeCategory("20", "Sports"), makeCategory("30", "Music"), makeCategory("40", "Kids")},
             {makeChannel("1", "CNN", "10", true), makeChannel("2", "BBC", "10", true), makeChannel("3", "Plain", "20"),
              makeChannel("4", "MTV", "30", true), makeChannel("5", "Toons", "40", true)});
        m_nav->push(new Page()); // home stays below
    }

    void press(Qt::Key key) { typeKey(key); }
};

} // namespace

TEST_F(ReplyScreenTest, TwoColumnKeysAndOpeningACategoryOnce)
{
    auto *reply = new ReplyScreen();
    m_nav->push(reply);
    QTest::qWait(20);
    ASSERT_EQ(reply->categories().size(), 3) << "Sports has no archived channel";
    // Tiles 0 and 1 share the first row and 2 sits alone below. The first key only lands on tile
    // 0, Down goes from 0 to 2 and then stays, and Left steps back through 1 to 0 and stops.
    const struct {
        Qt::Key key;
        int expected;
    } steps[] = {{Qt::Key_Up, 0}, {Qt::Key_Down, 2}, {Qt::Key_Down, 2}, {Qt::Key_Left, 1},
                 {Qt::Key_Left, 0}, {Qt::Key_Left, 0}, {Qt::Key_Right, 1}};
    for (const auto &s : steps) {
        press(s.key);
        EXPECT_EQ(reply->focusedIndex(), s.expected);
    }
    press(Qt::Key_Left);
    press(Qt::Key_Return);
    // The second Return must not stack another page: depth 3 is home, the categories and one
    // channel page.
    press(Qt::Key_Return);
    auto *channels = qobject_cast<ReplyChannelScreen *>(m_nav->top());
    ASSERT_NE(channels, nullptr);
    EXPECT_EQ(m_nav->depth(), 3);
    EXPECT_EQ(channels->channels().size(), 2);

    // Three columns: Down from the first goes nowhere with two tiles.
    press(Qt::Key_Right);
    EXPECT_EQ(channels->focusedIndex(), 0);
    press(Qt::Key_Down);
    EXPECT_EQ(channels->focusedIndex(), 0);
    press(Qt::Key_Right);
    EXPECT_EQ(channels->focusedIndex(), 1);

    // Leaves BBC of the two News channels, so Escape has a search to clear as well as a page to
    // leave.
    bloc().searchTitle(false, QStringLiteral("bb"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return channels->channels().size() == 1; }, 10000));
    press(Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_nav->top() == reply && bloc().state().secondSearchTitle.isEmpty(); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return reply->navigationAllowed(); }, 10000));
}

TEST_F(ReplyScreenTest, SearchAndHiddenCategoriesNarrowTheList)
{
    // The stored value is a category id: 40 hides Kids, leaving News and Music.
    env.storage().saveStringData(QStringLiteral("locked-channels"), QStringLiteral("40"));
    auto *reply = new ReplyScreen();
    m_nav->push(reply);
    EXPECT_EQ(reply->categories().size(), 2);
    // Upper case on purpose, as the match with "Music" ignores case.
    bloc().searchTitle(true, QStringLiteral("MU"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return reply->categories().size() == 1; }, 10000));
    EXPECT_EQ(reply->categories().first()->id, QStringLiteral("30"));
    // Makes a selection first, so the -1 expected after Escape shows that it was reset.
    bloc().selectChannel(true, 3);
    press(Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return bloc().state().searchTitle.isEmpty() && bloc().state().selectedChannelCategoryIndex == -1;
    }, 10000));
}
