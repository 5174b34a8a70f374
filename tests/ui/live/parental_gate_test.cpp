// Every way a category or channel opens asks the one parental gate: the live page's clicks, keys
// and drops, its lists narrowed by a search, "all", "favorites" and "recent", the search page and
// the catch-up pages. Each way runs twice, with the PIN refused and with it given.

#include "../vod/vod_test_env.h"

#include "views/channels/catch_up_screen.h"
#include "views/reply/reply_screen.h"
#include "views/search/search_screen.h"

#include <QVBoxLayout>

namespace {

// Fixture for one table-driven test. SetUp leaves a plain page on the stack, so the pages the ways
// push or leave have something beneath them. The helpers build a live page from a chosen
// selection, feed it real input events and read back what it selected.
class ParentalGateWays : public VodTestBase
{
protected:
    void SetUp() override
    {
        VodTestBase::SetUp();
        m_nav->push(new Page()); // home stays below
    }

    // Loads the same catalogue before each run. The ways address it by position: 0 recent, 1 all,
    // 2 favorites, 3 News, 4 XXX Premium, 5 Sussex. Reordering the lists means renumbering the
    // ways. Sussex is there as a name that merely contains a suspicious word, and the way that
    // starts on it expects no prompt.
    void fill()
    {
        auto hot = makeChannel("4", "Hot One", "20", true);
        // Liked, so this is the channel that Right reaches in 'favorites', which is what that way
        // checks for by id 4.
        hot->liked = true;
        hot->watched = true;
        loadVod({}, {}, {}, {},
                {makeCategory("recent", "recent"), makeCategory("all", "all"), makeCategory("favorites", "favorites"),
                 makeCategory("10", "News"), makeCategory("20", "XXX Premium"), makeCategory("30", "Sussex")},
                {makeChannel("1", "CNN", "10", true), makeChannel("2", "BBC", "10"), makeChannel("3", "Sky", "10"), hot,
                 makeChannel("5", "Hot Two", "20", true), makeChannel("6", "Sussex Live", "30", true)});
        // Clears the stored order so that the drag in an earlier run cannot move the adult
        // category away from row 4.
        env.storage().saveListData(QStringLiteral("category-order-channel"), {});
    }

    // The live page inside a page of the stack, with the selection the way starts from.
    ChannelsScreen *openLive(int category, int channel)
    {
        // Starts from the current state and empties both search titles, because the search ways
        // leave a title behind that would narrow the next page's lists.
        ContentState state = bloc().state();
        state.searchTitle.clear();
        state.secondSearchTitle.clear();
        state.selectedChannelCategoryIndex = category;
        state.selectedChannelIndex = channel;
        // The selection is set before the screen is built, so the page starts from it and setting
        // it is not itself one of the ways under test.
        m_bloc->set(state);
        auto *page = new Page();
        auto *layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *live = new ChannelsScreen(nullptr, {}, page);
        layout->addWidget(live);
        m_nav->push(page);
        activate();
        waitUntil([live] { return live->isVisible(); });
        live->setFocus(); // as the shell gives its body the keys
        testsupport::spin(120);
        return live;
    }

    // Sends the key to the native window rather than to a widget, so it takes the normal route
    // through keyboard focus. The spin lets queued work and any prompt run before the caller goes
    // on.
    void press(Qt::Key key)
    {
        activate();
        QTest::keyClick(m_window->windowHandle(), key);
        testsupport::spin(120);
    }

    // Clicks the middle of a row on the viewport, which is the widget that receives an item view's
    // mouse events. The row counts in the model as it is now, narrowed or not.
    static void clickRow(QAbstractItemView *view, int row)
    {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(view->model()->index(row, 0)).center());
        testsupport::spin(120);
    }

    // Gives an empty id when no category is selected, so the comparisons with "20" are simply
    // false and the selection is not dereferenced at index -1.
    static QString categoryId(ChannelsScreen *live)
    {
        return live->categoryIndex() >= 0 ? live->selectedCategory()->id : QString();
    }
};

TEST_F(ParentalGateWays, EveryWayAsksBeforeAnAdultCategoryOrChannelOpens)
{
    // Each act assigns these pointers and the matching opened reads them in the same run. They
    // must not be carried into the next run, since the pages are popped in between.
    ChannelsScreen *live = nullptr;
    SearchScreen *search = nullptr;
    QStringList liveOpened;
    // Replaces the live page with an empty one that only records its creation, so the search way
    // can tell that a channel opened without starting a real live page.
    VodRoutes::setLiveMaker([&] {
        liveOpened << "live";
        return new Page();
    });
    struct Way {
        const char *what;
        std::function<void()> act;
        int asks;                      // prompts expected
        std::function<bool()> opened;  // whether the adult category or channel opened
    };
    const Way ways[] = {
        {"live: a click on the adult category",
         [&] { live = openLive(1, 0); clickRow(live->categoryList(), 4); }, 1,
         [&] { return categoryId(live) == "20"; }},
        {"live: Down onto the adult category",
         [&] { live = openLive(3, -1); press(Qt::Key_Down); }, 1,
         [&] { return categoryId(live) == "20"; }},
        {"live: dropping the adult category opens it",
         [&] { live = openLive(1, 0); dragCategoryRow(live->categoryList(), 4, 5); }, 1,
         [&] { return categoryId(live) == "20"; }},
        {"live: Down in 'all' onto a channel of the adult category",
         [&] { live = openLive(1, 2); press(Qt::Key_Right); press(Qt::Key_Escape); press(Qt::Key_Down); }, 1,
         [&] { return live->selectedChannel()->id == "4"; }},
        {"live: a click in 'all' on a channel of the adult category",
         [&] { live = openLive(1, 0); clickRow(live->channelList(), 4); }, 1,
         [&] { return live->selectedChannel()->id == "5"; }},
        {"live: Right in 'favorites' onto a channel of the adult category",
         [&] { live = openLive(1, 0); press(Qt::Key_Down); press(Qt::Key_Right); }, 1,
         [&] { return live->selectedChannel()->id == "4"; }},
        {"live: Right in 'recent' onto a channel of the adult category",
         [&] {
             // Puts Hot One in the watched list, so that Up from 'all' to 'recent' followed by
             // Right lands on channel 4.
             env.storage().saveListData(QStringLiteral("watched-channels"), {"4"});
             live = openLive(1, 0);
             press(Qt::Key_Up);
             press(Qt::Key_Right);
         }, 1,
         [&] { return live->selectedChannel()->id == "4"; }},
        {"live: a category search narrows past the selection: kept by id, nothing opens",
         [&] { live = openLive(5, 0); bloc().searchTitle(false, "u"); waitUntil([&] { return live->categories().size() == 2; }); }, 0,
         [&] { return categoryId(live) == "20" || live->selectedChannel()->categoryId == "20"; }},
        {"live: a category search leaving only the adult category selects none",
         [&] { live = openLive(3, 0); bloc().searchTitle(false, "xxx"); waitUntil([&] { return live->categories().size() == 1; }); }, 0,
         [&] { return categoryId(live) == "20" || !live->channels().isEmpty(); }},
        {"search page: Enter on a channel of the adult category",
         [&] {
             // "hot" matches both channels of the adult category, so whichever result Down
             // reaches, Return has to ask.
             search = new SearchScreen(false, "hot");
             m_nav->push(search);
             activate();
             press(Qt::Key_Down);
             press(Qt::Key_Return);
         }, 1,
         [&] { return !liveOpened.isEmpty(); }},
        {"catch-up: Enter on the adult category",
         [&] {
             m_nav->push(new ReplyScreen());
             activate();
             testsupport::spin(120);
             for (Qt::Key k : {Qt::Key_Right, Qt::Key_Right, Qt::Key_Return}) // News, then XXX Premium
                 press(k);
         }, 1,
         [&] { return qobject_cast<ReplyChannelScreen *>(m_nav->top()) != nullptr; }},
    };
    for (const Way &way : ways) {
        for (const bool answer : {false, true}) {
            SCOPED_TRACE(std::string(way.what) + (answer ? ", PIN given" : ", PIN refused"));
            fill();
            liveOpened.clear();
            // Reset before the act, so prompts raised while the page itself is being built count
            // too and would fail the run.
            pinAsks = 0;
            pinAnswer = answer;
            way.act();
            // Something may open only if a prompt was due and the PIN was given. The two ways with
            // no prompt must therefore open nothing under either answer.
            const bool expected = way.asks > 0 && answer;
            // An opening can be waited for, but its absence cannot. The other branch gives a wrong
            // opening 300 ms to show itself.
            if (expected)
                waitUntil(way.opened, 10000);
            else
                testsupport::spin(300);
            EXPECT_EQ(pinAsks, way.asks);
            EXPECT_EQ(way.opened(), expected);
            // Removes what the way pushed, so that pages do not pile up over the runs.
            while (m_nav->depth() > 2)
                m_nav->pop();
            testsupport::spin(50);
        }
    }
    VodRoutes::setLiveMaker({});
}

} // namespace
