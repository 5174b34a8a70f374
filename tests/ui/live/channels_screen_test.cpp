/*
 * Exercises the live TV screen on a fixed set of six categories and six channels: pane navigation,
 * PIN prompts, full-window playback, zapping, search, reordering and favourites. Tests publish
 * lists through the bloc, build the screen with open(), then send keys or mouse events and compare
 * the screen with the bloc's state, the store and the recorded callbacks. Set-up only loads the
 * data, so a test can change the state or the store before it opens the screen. Bloc and store
 * outlive a screen, which is why tests that open several in a row reset them in between.
 */
#include "live_test_env.h"

#include "shared/widgets/normal_input_widget.h"
#include "views/channels/channel_list_models.h"

#include <QLineEdit>
#include <QListView>

namespace {

class ChannelsScreenTest : public LiveTestBase
{
protected:
    void SetUp() override
    {
        LiveTestBase::SetUp();
        // Category "10" has three channels, "20" two and "30" one. "XXX Premium" and "Adult Gold"
        // call for the PIN by their names, while "Hot One" and "Hot Two" do so through their
        // category. "Sussex" contains the letters "sex" but must not ask, so a bare substring
        // match would fail here.
        load({makeCategory("recent", "recent"), makeCategory("all", "all"), makeCategory("favorites", "favorites"),
              makeCategory("10", "News"), makeCategory("20", "XXX Premium"), makeCategory("30", "Sussex")},
             {makeChannel("1", "CNN", "10", true), makeChannel("2", "Adult Gold", "10"), makeChannel("3", "BBC", "10"),
              makeChannel("4", "Hot One", "20"), makeChannel("5", "Hot Two", "20"), makeChannel("6", "Sussex Live", "30")});
    }

    void open()
    {
        ChannelsScreen::Actions actions;
        actions.fullWindowChanged = [this](bool full) { fullWindowCalls.append(full); };
        actions.back = [this] { ++backCalls; };
        // The window is the parent and destroys the screen in tear-down, unless a test deletes it
        // earlier.
        m_screen = new ChannelsScreen(nullptr, actions, m_window.get());
        m_screen->resize(m_window->size());
        m_screen->show();
        activate();
        // The shell hands its body the keys.
        m_screen->setFocus();
    }

    // A key as the window gets it: to the widget with the focus, through the window system.
    void press(Qt::Key key)
    {
        activate();
        QTest::keyClick(m_window->windowHandle(), key);
        // People do not type faster than the screen moves its focus (50 ms after a selection).
        testsupport::spin(120);
        (void)QTest::qWaitFor([&] {
            // The next key goes to whatever has the focus, so it would miss the screen if sent
            // before the focus is back inside it. In full-window mode the focus is not waited for.
            QWidget *focus = QApplication::focusWidget();
            return m_screen->isFullWindow() || (focus && (focus == m_screen || m_screen->isAncestorOf(focus)));
        }, 10000);
    }

    QString selectedChannelId() const { return m_screen->selectedChannel()->id.toString(); }
    // The content state as a fresh entry finds it: no search texts, the given selection.
    void resetState(int category = -1, int channel = -1)
    {
        // The bloc lives as long as the fixture, so searches and selections of an earlier screen
        // would otherwise carry over into the next one. An index of -1 stands for no selection.
        ContentState state = bloc().state();
        state.searchTitle.clear();
        state.secondSearchTitle.clear();
        state.selectedChannelCategoryIndex = category;
        state.selectedChannelIndex = channel;
        m_bloc->set(state);
    }
    QStringList watched() { return env.items("watched-channels"); }

    ChannelsScreen *m_screen = nullptr;
    QList<bool> fullWindowCalls;
    int backCalls = 0;
};

} // namespace

TEST_F(ChannelsScreenTest, FirstEntrySelectsAllAndPreviewsItsFirstChannel)
{
    open();
    // Row 0 is "recent"; the first entry passes over it and takes "all" at row 1.
    EXPECT_EQ(m_screen->categoryIndex(), 1);
    EXPECT_EQ(m_screen->selectedCategory()->id, QStringLiteral("all"));
    EXPECT_EQ(m_screen->channels().size(), 6);
    EXPECT_EQ(m_screen->channelIndex(), 0);
    EXPECT_EQ(selectedChannelId(), QStringLiteral("1"));
    EXPECT_EQ(m_screen->categoryList()->model()->rowCount(), 6);
    // Row 4 is "XXX Premium", which holds channels 4 and 5.
    EXPECT_EQ(m_screen->categoryList()->model()->index(4, 0).data(CategoryListModel::CountRole).toInt(), 2);
}

TEST_F(ChannelsScreenTest, OnlyOneCategoryIsSelectedByItself)
{
    // Replaces the lists of the set-up before the screen exists. There is no "all" to prefer here,
    // so the single row 0 has to be taken.
    load({makeCategory("10", "News")}, {makeChannel("1", "CNN", "10")});
    open();
    EXPECT_EQ(m_screen->categoryIndex(), 0);
    EXPECT_EQ(selectedChannelId(), QStringLiteral("1"));
}

TEST_F(ChannelsScreenTest, CategoryPaneKeysAndThePin)
{
    open();
    // From "all" (1): Down favourites, Down News, Down "XXX Premium" (PIN), Down "Sussex" (none).
    const struct {
        Qt::Key key;
        // What the prompt replies if this step brings it up; it has no effect on steps that do not
        // ask.
        bool answer;
        int expectedIndex;
        // Counted from the start of the test, not per step: the value stays at 2 through "Sussex"
        // and rises to 3 on the way back up.
        int expectedAsks;
        const char *what;
    } steps[] = {
        {Qt::Key_Down, true, 2, 0, "favourites need no PIN"},
        {Qt::Key_Down, true, 3, 0, "News needs no PIN"},
        {Qt::Key_Down, false, 3, 1, "XXX Premium asks; a refused PIN leaves the selection"},
        {Qt::Key_Down, true, 4, 2, "XXX Premium asks again and opens"},
        {Qt::Key_Down, true, 5, 2, "Sussex does not ask"},
        {Qt::Key_Down, true, 5, 2, "past the end nothing happens"},
        {Qt::Key_Up, true, 4, 3, "back up onto XXX Premium asks"},
        {Qt::Key_Left, true, 4, 3, "Left does nothing in the category pane"},
    };
    for (const auto &s : steps) {
        pinAnswer = s.answer;
        press(s.key);
        EXPECT_EQ(m_screen->categoryIndex(), s.expectedIndex) << s.what;
        EXPECT_EQ(pinAsks, s.expectedAsks) << s.what;
        EXPECT_TRUE(m_screen->isCategoryPaneActive()) << s.what;
    }
    // Inside the unlocked category its channels need no second PIN.
    press(Qt::Key_Right);
    EXPECT_EQ(selectedChannelId(), QStringLiteral("4"));
    press(Qt::Key_Down);
    EXPECT_EQ(selectedChannelId(), QStringLiteral("5"));
    // Still the three prompts from the category steps: neither entering the list nor moving from
    // channel 4 to 5 added one.
    EXPECT_EQ(pinAsks, 3);
    EXPECT_FALSE(m_screen->isCategoryPaneActive());
}

TEST_F(ChannelsScreenTest, ChannelPaneKeysPreviewThenPlayFullWindow)
{
    open();
    press(Qt::Key_Right); // channel 0 is already previewed: Right plays it full-window
    ASSERT_EQ(fullWindowCalls, (QList<bool>{true}));
    EXPECT_TRUE(m_screen->isFullWindow());
    EXPECT_EQ(watched(), (QStringList{"1"}));
    press(Qt::Key_Escape); // leaves full-window, not the page
    EXPECT_EQ(fullWindowCalls, (QList<bool>{true, false}));
    EXPECT_FALSE(m_screen->isFullWindow());
    // Escape was used up by leaving full-window mode, so the back action has not run.
    EXPECT_EQ(backCalls, 0);

    // In "all", "Adult Gold" asks for the PIN by its name.
    pinAnswer = false;
    // The refused PIN keeps the selection on channel 1, so the same Down can be repeated below
    // with the answer changed and must then reach row 1.
    press(Qt::Key_Down);
    EXPECT_EQ(pinAsks, 1);
    EXPECT_EQ(selectedChannelId(), QStringLiteral("1"));
    pinAnswer = true;
    press(Qt::Key_Down);
    EXPECT_EQ(selectedChannelId(), QStringLiteral("2"));
    EXPECT_EQ(m_screen->channelIndex(), 1);
    // Enter on the previewed channel plays it full-window; its adult name keeps it out of recent.
    press(Qt::Key_Return);
    EXPECT_TRUE(m_screen->isFullWindow());
    EXPECT_EQ(watched(), (QStringList{"1"}));
}

TEST_F(ChannelsScreenTest, LeftThenRightPlaysTheStillSelectedChannel)
{
    open();
    press(Qt::Key_Right);
    press(Qt::Key_Escape);
    // The prompt accepts by default, so this moves on to "Adult Gold".
    press(Qt::Key_Down);
    pinAnswer = true;
    ASSERT_EQ(selectedChannelId(), QStringLiteral("2"));
    press(Qt::Key_Left);
    EXPECT_TRUE(m_screen->isCategoryPaneActive());
    // Left changed the pane but not the previewed channel. Coming back with Right therefore counts
    // as choosing channel 2 again, which plays it full-window.
    press(Qt::Key_Right);
    EXPECT_TRUE(m_screen->isFullWindow());
    EXPECT_EQ(selectedChannelId(), QStringLiteral("2"));
}

TEST_F(ChannelsScreenTest, ZappingStopsAtTheEndsAndRecordsAdultChannelsWithoutPin)
{
    open();
    m_screen->zap(false);
    EXPECT_EQ(selectedChannelId(), QStringLiteral("1")) << "no wrap-around at the first";
    m_screen->zap(true);
    EXPECT_EQ(selectedChannelId(), QStringLiteral("2"));
    // "Adult Gold" would ask for the PIN when reached with the arrow keys; zapping to it does not.
    EXPECT_EQ(pinAsks, 0);
    // The store is written with a delay, hence the wait. The list holds just "2", so the zap that
    // had nowhere to go did not record channel 1.
    EXPECT_TRUE(QTest::qWaitFor([&] { return watched() == QStringList{"2"}; }));
    // Starting from row 1, four zaps reach row 5 and the other six must change nothing.
    for (int i = 0; i < 10; ++i)
        m_screen->zap(true);
    EXPECT_EQ(selectedChannelId(), QStringLiteral("6"));
    EXPECT_EQ(bloc().state().selectedChannelIndex, 5);
}

TEST_F(ChannelsScreenTest, MouseRulesForCategoriesAndChannels)
{
    open();
    QListView *categories = m_screen->categoryList();
    QListView *channels = m_screen->channelList();
    // visualRect() gives viewport coordinates, so the click has to go to the viewport and not to
    // the view itself.
    auto click = [](QListView *view, int row) {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(row, 0)).center());
    };
    click(categories, 4); // XXX Premium
    EXPECT_EQ(pinAsks, 1);
    EXPECT_EQ(m_screen->categoryIndex(), 4);
    // The list now shows category "20", whose row 1 is channel 5.
    click(channels, 1); // its channels need no second PIN
    EXPECT_EQ(selectedChannelId(), QStringLiteral("5"));
    EXPECT_EQ(pinAsks, 1);
    click(channels, 1); // a second click plays full-window
    EXPECT_TRUE(m_screen->isFullWindow());
    m_screen->leaveFullWindow();

    click(categories, 1); // all
    click(channels, 3); // "Hot One" of the adult category asks by its own category
    // The title "Hot One" alone would not ask. The count goes from 1 to 2 because the channel's
    // own category does, even though it was clicked in "all".
    EXPECT_EQ(pinAsks, 2);
    click(channels, 2); // BBC
    EXPECT_EQ(pinAsks, 2);
    EXPECT_EQ(selectedChannelId(), QStringLiteral("3"));
}

TEST_F(ChannelsScreenTest, SearchFilteringToNothingKeepsThePreview)
{
    open();
    // True searches the channel titles and false the category titles. "bb" finds "BBC", so upper
    // and lower case do not matter.
    bloc().searchTitle(true, QStringLiteral("bb"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_screen->channels().size() == 1; }));
    EXPECT_EQ(m_screen->channels().first()->id.toString(), QStringLiteral("3"));
    bloc().searchTitle(true, QStringLiteral("nothing like this"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_screen->channels().isEmpty(); }));
    // The list is empty, yet channel 1 stays selected: a search changes the rows, not what is
    // being previewed.
    EXPECT_EQ(selectedChannelId(), QStringLiteral("1"));
    EXPECT_EQ(m_screen->channelList()->model()->rowCount(), 0);
}

TEST_F(ChannelsScreenTest, HiddenCategoriesAreLeftOutButTheirChannelsStayInAll)
{
    // Stored before the screen opens. The value is a category id, although the key speaks of
    // channels.
    env.storage().saveStringData(QStringLiteral("locked-channels"), QStringLiteral("20"));
    open();
    EXPECT_EQ(m_screen->categories().size(), 5);
    // Channels 4 and 5 belong to the hidden category "20" and are still counted.
    EXPECT_EQ(m_screen->channels().size(), 6);
}

TEST_F(ChannelsScreenTest, DroppingACategorySavesTheOrderAndSelectsTheTarget)
{
    open();
    // The second number is the row the category has after the move. Taking "10" from row 3 to row
    // 5 shifts "20" and "30" up by one.
    m_screen->dropCategory(3, 5);
    EXPECT_EQ(env.data("category-order-channel"), QStringLiteral("recent,all,favorites,20,30,10"));
    EXPECT_EQ(m_screen->categoryIndex(), 5);
    EXPECT_EQ(m_screen->selectedCategory()->id, QStringLiteral("10"));
    m_screen->dropCategory(1, 4); // the fixed categories do not move
    EXPECT_EQ(env.data("category-order-channel"), QStringLiteral("recent,all,favorites,20,30,10"));

    // the same with the mouse: a long press on "10" and a drop on the first movable row
    dragCategoryRow(m_screen->categoryList(), 5, 3);
    // The drag takes "10" from row 5 back to row 3, which pushes "20" and "30" down again.
    EXPECT_EQ(env.data("category-order-channel"), QStringLiteral("recent,all,favorites,10,20,30"));
    EXPECT_EQ(m_screen->categoryIndex(), 3);
    EXPECT_EQ(m_screen->selectedCategory()->id, QStringLiteral("10"));
}

TEST_F(ChannelsScreenTest, FavouriteButtonTogglesTheMark)
{
    open();
    m_screen->toggleFavorite();
    // The mark changes some time after the call, so it is waited for before the store is compared.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_screen->selectedChannel()->liked; }));
    EXPECT_EQ(env.items("favorite-channels"), (QStringList{"1"}));
    m_screen->toggleFavorite();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_screen->selectedChannel()->liked; }));
}

TEST_F(ChannelsScreenTest, EscapeInTheListsRunsBackOnce)
{
    open();
    press(Qt::Key_Escape);
    press(Qt::Key_Escape);
    // Two Escapes give one call, so the second must not go back a further time.
    EXPECT_EQ(backCalls, 1);
    EXPECT_FALSE(m_screen->isListMode());
}

TEST_F(ChannelsScreenTest, LoadingAndEmptyStates)
{
    // This is a copy; the screen sees a change to it only after set() publishes it.
    ContentState state = bloc().state();
    state.status = ContentProcessStatus::LOADING;
    state.channels = {};
    m_bloc->set(state);
    open();
    EXPECT_TRUE(m_screen->channels().isEmpty());
    state.status = ContentProcessStatus::LOADED;
    m_bloc->set(state);
    // Loaded but without channels: nothing can be selected yet, and the screen has to cope with
    // that.
    EXPECT_TRUE(m_screen->channels().isEmpty());
    // The screen is already open, so it must pick its first channel from a later state, not just
    // on construction.
    load({makeCategory("all", "all")}, {makeChannel("1", "CNN", "10")});
    EXPECT_EQ(m_screen->channels().size(), 1);
    EXPECT_EQ(selectedChannelId(), QStringLiteral("1"));
}

namespace {

CategoryModelPtr categoryRow(ChannelsScreen *screen, int row)
{
    // Null for a row outside the list. The callers dereference the result, so they first make sure
    // that the list has enough rows.
    return row >= 0 && row < screen->categories().size() ? screen->categories()[row] : nullptr;
}

} // namespace

TEST_F(ChannelsScreenTest, DraggedDownOneRowTheCategoryTakesThatRow)
{
    const struct {
        const char *what;
        QString hidden;
        QString categorySearch;
        // Rows as shown on screen, which differ from positions in the stored order once a category
        // is hidden or filtered out. With "10" hidden, rows 3 and 4 are "20" and "30". The search
        // "e" drops "all", which again leaves "20" and "30" there. Both cases must swap those two
        // and keep the unseen category at its place in the saved order.
        int from, to;
        QString expectedOrder;
    } cases[] = {
        {"a category hidden", "10", "", 3, 4, "recent,all,favorites,10,30,20"},
        {"a category search active", "", "e", 3, 4, "recent,all,favorites,10,30,20"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        env.storage().saveStringData(QStringLiteral("locked-channels"), c.hidden);
        // Clears the order saved by the previous case, which would otherwise decide the starting
        // rows.
        env.storage().saveListData(QStringLiteral("category-order-channel"), {});
        resetState();
        // Null on the first pass, where the delete does nothing. Later the pointer dangles until
        // open() assigns a new screen, so it must not be used in between.
        delete m_screen;
        open();
        if (!c.categorySearch.isEmpty())
            bloc().searchTitle(false, c.categorySearch);
        // Five of six rows remain in either case; dragging before the filter has taken effect
        // would grab the wrong row.
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_screen->categories().size() == 5; }));
        const QString dragged = categoryRow(m_screen, c.from)->id;
        dragCategoryRow(m_screen->categoryList(), c.from, c.to);
        EXPECT_EQ(env.data("category-order-channel"), c.expectedOrder);
        EXPECT_EQ(categoryRow(m_screen, c.to)->id, dragged);
        EXPECT_EQ(m_screen->selectedCategory()->id, dragged);
    }
}

TEST_F(ChannelsScreenTest, UnlikingInFavoriteDropsTheChannelAtOnce)
{
    ContentState state = bloc().state();
    // The state is a copy, but its list holds pointers, so the mark is set on the very models the
    // bloc already has.
    state.channels[0]->liked = true; // CNN
    state.channels[2]->liked = true; // BBC
    m_bloc->set(state);
    // The marks follow the stored favourites, so the store agrees with them.
    env.storage().saveListData(QStringLiteral("favorite-channels"), {QStringLiteral("1"), QStringLiteral("3")});
    open();
    press(Qt::Key_Down); // "favorites"
    ASSERT_EQ(m_screen->selectedCategory()->id, QStringLiteral("favorites"));
    ASSERT_EQ(m_screen->channels().size(), 2);
    press(Qt::Key_Right); // the previewed CNN is the first row: full window
    press(Qt::Key_Escape);
    ASSERT_FALSE(m_screen->isFullWindow());
    // Right twice reaches the favourite button, Enter unlikes CNN.
    press(Qt::Key_Right);
    press(Qt::Key_Right);
    press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_screen->channels().size() == 1; }));
    EXPECT_EQ(m_screen->channels().first()->id.toString(), QStringLiteral("3"));
    // Row 2 is "favorites"; its count must fall from 2 to 1 together with the list.
    EXPECT_EQ(m_screen->categoryList()->model()->index(2, 0).data(CategoryListModel::CountRole).toInt(), 1);
    // The next arrow works on the list shown: back to the channel row, Enter previews BBC.
    press(Qt::Key_Left);
    press(Qt::Key_Left);
    press(Qt::Key_Return);
    // The preview was still on CNN, which is no longer in the list, so Enter on BBC starts a
    // preview instead of full-window playback.
    EXPECT_EQ(selectedChannelId(), QStringLiteral("3"));
    EXPECT_FALSE(m_screen->isFullWindow());
}

TEST_F(ChannelsScreenTest, AChannelSearchKeepsTheRowInsideTheList)
{
    const struct {
        const char *what;
        QString search;
        int row;               // the row after the search
        bool enterPlaysFull;   // the row shows the previewed channel
    } cases[] = {
        {"the previewed channel is searched away: the row is clamped", "bb", 0, false},
        {"the previewed channel stays: its row follows it", "live", 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        delete m_screen;
        // Has to be set before open(), because the screen takes its starting category and channel
        // from the state.
        resetState(1, 5); // "Sussex Live" in "all"
        open();
        ASSERT_EQ(selectedChannelId(), QStringLiteral("6"));
        // Channel 6 is already previewed on entry, so Right goes straight to full-window mode.
        press(Qt::Key_Right);
        ASSERT_TRUE(m_screen->isFullWindow());
        press(Qt::Key_Escape);
        bloc().searchTitle(true, c.search);
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_screen->channels().size() == 1; }));
        // Before the search the row was 5. One channel is left, so 0 is the only valid row, and
        // the bloc must hold the same number as the screen.
        EXPECT_EQ(m_screen->channelIndex(), c.row);
        EXPECT_EQ(bloc().state().selectedChannelIndex, c.row);
        press(Qt::Key_Return);
        // After "bb", row 0 shows BBC while "Sussex Live" is still previewed, so the first Enter
        // just selects it. After "live", row 0 is the previewed channel itself and Enter plays it.
        EXPECT_EQ(m_screen->isFullWindow(), c.enterPlaysFull);
        EXPECT_EQ(m_screen->selectedChannel(), m_screen->channels()[0]);
        if (!c.enterPlaysFull) {
            press(Qt::Key_Return);
            EXPECT_TRUE(m_screen->isFullWindow()) << "the second Enter plays it full-window";
        }
        // Leaves full-window mode before the next pass deletes the screen.
        press(Qt::Key_Escape);
    }
}
