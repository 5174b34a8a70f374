/*
 * Tests the shell that puts a tab bar around the live TV, movies and series screens: focus order,
 * tab switching, the auto-play setting, going back and hiding the bar. Movies and series are
 * replaced by a fake grid whose constructions are counted, while live TV uses the real channels
 * screen. open() pushes the shell above a bottom page, and keys then go to the focused widget. The
 * tab creators are shared by the whole class ContentsScreen, so tear-down has to clear them.
 */
#include "live_test_env.h"

#include "shared/widgets/normal_input_widget.h"
#include "views/contents_screen/contents_screen.h"

#include <QLineEdit>

namespace {

// A browser standing in for the movies and series grid: it remembers the type it shows.
class FakeGrid : public QWidget, public ContentsTab
{
public:
    explicit FakeGrid(ContentsType type)
        : type(type)
    {
    }
    bool switchContentType(ContentsType next) override
    {
        // Returning true says that the grid has taken on the new type itself, so the shell keeps
        // it and does not build another.
        type = next;
        return true;
    }
    ContentsType type;
};

class ContentsScreenTest : public LiveTestBase
{
protected:
    void SetUp() override
    {
        LiveTestBase::SetUp();
        load({makeCategory("all", "all"), makeCategory("10", "News")}, {makeChannel("1", "CNN", "10")});
        for (ContentsType type : {ContentsType::movie, ContentsType::series}) {
            ContentsScreen::setTabCreator(type, [this](const ContentsTabHost &host) -> QWidget * {
                ++gridsBuilt;
                return new FakeGrid(host.type);
            });
        }
    }

    void TearDown() override
    {
        // The creators captured this fixture and must not outlive it.
        ContentsScreen::setTabCreator(ContentsType::movie, {});
        ContentsScreen::setTabCreator(ContentsType::series, {});
        LiveTestBase::TearDown();
    }

    ContentsScreen *open(ContentsType type)
    {
        // The bottom page stays; the shell goes on top of it, as over the home screen.
        if (m_nav->depth() == 0)
            m_nav->push(new Page());
        auto *shell = new ContentsScreen(type);
        m_nav->push(shell);
        return shell;
    }

    void press(Qt::Key key)
    {
        // Nothing may have the focus yet, in which case the key goes to the top page.
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : m_nav->top();
        QTest::keyClick(target, key);
    }

    int gridsBuilt = 0;
};

} // namespace

TEST_F(ContentsScreenTest, TabVisitsTheBarInOrderFromLiveTv)
{
    ContentsScreen *shell = open(ContentsType::channel);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == shell->barItem(1); }, 10000));
    // Live TV is element 1, so Tab runs through 2, 3 and 4, wraps round to 0 and ends where it
    // began.
    const int expected[] = {2, 3, 4, 0, 1};
    for (int item : expected) {
        press(Qt::Key_Tab);
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == shell->barItem(item); }, 10000))
            << "element " << item;
        EXPECT_EQ(shell->focusedBarItem(), item);
    }
}

TEST_F(ContentsScreenTest, OpeningForMoviesFocusesTheMoviesTab)
{
    ContentsScreen *shell = open(ContentsType::movie);
    // The shell knows its bar element at once, while the real widget focus may follow later and is
    // waited for.
    EXPECT_EQ(shell->focusedBarItem(), 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == shell->barItem(2); }, 10000));
    auto *grid = dynamic_cast<FakeGrid *>(shell->body());
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->type, ContentsType::movie);
}

TEST_F(ContentsScreenTest, EnterOnTheSeriesTabKeepsTheGridAndTheFocus)
{
    ContentsScreen *shell = open(ContentsType::movie);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == shell->barItem(2); }, 10000));
    press(Qt::Key_Tab);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == shell->barItem(3); }, 10000));
    press(Qt::Key_Return);
    EXPECT_EQ(shell->contentType(), ContentsType::series);
    // The one grid is the one built when the shell opened for movies.
    EXPECT_EQ(gridsBuilt, 1) << "the grid resets itself for the new type";
    EXPECT_EQ(dynamic_cast<FakeGrid *>(shell->body())->type, ContentsType::series);
    // Gives a delayed focus change the time to happen, so that a jump away from the series tab
    // would be noticed.
    testsupport::spin(100);
    EXPECT_EQ(QApplication::focusWidget(), shell->barItem(3));
    EXPECT_EQ(shell->focusedBarItem(), 3);

    // Live TV replaces the grid with the channels screen.
    shell->switchTo(ContentsType::channel);
    EXPECT_NE(qobject_cast<ChannelsScreen *>(shell->body()), nullptr);
}

TEST_F(ContentsScreenTest, AutoPlayFollowsTheStoredSetting)
{
    const struct {
        const char *stored;
        // An empty stored value counts as switched on; "0" turns it off.
        bool expected;
    } cases[] = {{"", true}, {"0", false}, {"1", true}};
    for (const auto &c : cases) {
        env.storage().saveCoreData(QStringLiteral("channel-auto-play"), QString::fromLatin1(c.stored));
        // Starts from the opposite value, so the check passes only if constructing the shell
        // really sets it.
        AppValues::channelAutoPlay = !c.expected;
        auto *shell = new ContentsScreen(ContentsType::movie);
        EXPECT_EQ(AppValues::channelAutoPlay, c.expected) << "stored '" << c.stored << "'";
        delete shell;
    }
}

TEST_F(ContentsScreenTest, GoingBackClearsTheSelectionAndBothSearches)
{
    ContentsScreen *shell = open(ContentsType::channel);
    bloc().searchTitle(true, QStringLiteral("cnn"));
    // The first search must have arrived before the second is sent. The wait below then checks
    // both texts, which shows that neither search wiped out the other.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bloc().state().searchTitle == QStringLiteral("cnn"); }, 10000));
    bloc().searchTitle(false, QStringLiteral("ne"));
    bloc().selectChannel(true, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return bloc().state().searchTitle == QStringLiteral("cnn") && bloc().state().secondSearchTitle == QStringLiteral("ne");
    }, 10000));
    // Turns null when the shell is destroyed, which lets the wait below see that going back
    // removed it.
    QPointer<ContentsScreen> alive(shell);
    shell->goBack();
    // Closing the shell and clearing the state may finish at different moments, so all the
    // conditions are polled together.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const ContentState &s = bloc().state();
        return !alive && s.searchTitle.isEmpty() && s.secondSearchTitle.isEmpty() && s.selectedChannelCategoryIndex == -1;
    }, 10000));
}

TEST_F(ContentsScreenTest, FullWindowHidesTheBar)
{
    ContentsScreen *shell = open(ContentsType::channel);
    auto *channels = qobject_cast<ChannelsScreen *>(shell->body());
    ASSERT_NE(channels, nullptr);
    channels->selectChannel(0); // already previewed: full-window
    // The channels screen changes its own mode; the shell must hear of it and hide the bar, then
    // bring it back below.
    EXPECT_TRUE(shell->isBarHidden());
    channels->leaveFullWindow();
    EXPECT_FALSE(shell->isBarHidden());
}
