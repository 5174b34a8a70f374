/*
 * Drives the real pages from end to end: hovering and clicking a cast member's films, playing a
 * movie and finding it again in continue-watching, playing an episode, and searching. Each test
 * builds its own VodDemoEnv, loads the content, shows the window and pushes a page. Pages open and
 * load asynchronously, so nearly every step is followed by a wait on the navigator's top page or
 * on a state, and the next input is sent only once that wait has passed.
 */
#include "vod_demo_env.h"

#include "blocs/episods/episods_bloc.h"
#include "platform/media/mpv_player.h"
#include "platform/media/video_view.h"
#include "shared/widgets/normal_input_widget.h"
#include "views/contents/card_view.h"
#include "views/contents/content_detail_screen.h"
#include "views/contents/content_screen.h"
#include "views/contents/player_screen.h"
#include "views/contents/series_detail_screen.h"
#include "views/contents/vod_routes.h"
#include "views/contents_screen/contents_screen.h"
#include "views/page_factory.h"
#include "views/search/search_screen.h"

#include <QLineEdit>
#include <QScrollBar>

namespace {

// A ceiling for each wait, not a pause: a wait ends as soon as its condition holds.
constexpr int kWaitMs = 60000;

// Null while a page of another type is on top, which lets a wait poll it until the expected page
// arrives.
template <typename T>
T *topAs(Navigator *nav)
{
    return qobject_cast<T *>(nav->top());
}

// Null until the shell has a grid among its children, so callers poll it as well.
ContentScreen *gridOf(ContentsScreen *shell)
{
    return shell->findChild<ContentScreen *>();
}

// Pointing at a credit selects it without scrolling the row, so the click lands on the card the
// pointer showed and searches that film.
TEST(VodDemo, PointingAtACreditKeepsTheRowStillAndTheClickSearchesThatFilm)
{
    VodDemoEnv demo;
    ASSERT_TRUE(demo.load());
    demo.window->resize(1280, 720); // a row of credits wider than the window
    demo.nav->resize(demo.window->size());
    ASSERT_TRUE(demo.show());

    // A cast member with enough films for the row to scroll.
    CastMoviesScreen *credits = nullptr;
    // Which cast member has enough films depends on the served data, so the loop opens movie after
    // movie and each of its cast pages until one row is wide enough. Rejected pages are closed
    // again, and the chosen one stays on top of its movie page.
    for (const ContentModelPtr &movie : locator<ContentBloc>().state().movies) {
        if (movie->tmdb.isEmpty())
            continue;
        auto *detail = new ContentDetailScreen(ContentsType::movie, movie);
        demo.nav->push(detail);
        ASSERT_TRUE(waitUntil([&] { return !detail->isLoading(); }, kWaitMs));
        for (const CastModelPtr &cast : detail->cast()) {
            auto *page = new CastMoviesScreen(cast);
            demo.nav->push(page);
            ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }, kWaitMs));
            // The scroll range has to be well above zero, or the row could not move and the check
            // for stillness would prove nothing.
            if (page->creditsRow()->horizontalScrollBar()->maximum() > 300) {
                credits = page;
                break;
            }
            page->closePage();
        }
        if (credits)
            break;
        detail->closePage();
    }
    ASSERT_NE(credits, nullptr) << "no cast member with a scrolling row of films";
    ASSERT_TRUE(waitUntil([&] { return demo.nav->top() == credits; }, kWaitMs));

    CardView *row = credits->creditsRow();
    // Taken before the pointer moves, as the reference for the stillness check.
    const int scrolled = row->horizontalScrollBar()->value();
    const int card = 3;
    // Mouse events go to the native window, so the card's centre is converted from viewport to
    // window coordinates.
    const QPoint at = row->viewport()->mapTo(demo.window.get(), row->cardRect(card).center());
    QTest::mouseMove(demo.window->windowHandle(), at);
    ASSERT_TRUE(waitUntil([&] { return credits->selection() == card; }, kWaitMs));
    // A scroll to the selection would start at once and last 200 ms.
    EXPECT_FALSE(QTest::qWaitFor([&] { return row->horizontalScrollBar()->value() != scrolled; }, 1000));
    // The same window point still falls on card 3, so the later click cannot hit a neighbour.
    EXPECT_EQ(row->indexAt(row->viewport()->mapFrom(demo.window.get(), at)), card);

    // Read before the click, while the credits page is still the one on top.
    const QString title = credits->movies().at(card)->title;
    QTest::mouseClick(demo.window->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    SearchScreen *search = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (search = topAs<SearchScreen>(demo.nav)) != nullptr; }, kWaitMs));
    EXPECT_EQ(search->query(), title);
}

TEST(VodDemo, MovieFromGridToCastToPlayerAndBackIntoContinueWatching)
{
    VodDemoEnv demo;
    ASSERT_TRUE(demo.load());
    ASSERT_TRUE(demo.show());
    demo.nav->push(PageFactory::create(PageRoute(PageKind::Contents, ContentsType::movie)));
    auto *shell = topAs<ContentsScreen>(demo.nav);
    ASSERT_TRUE(shell);
    ContentScreen *grid = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (grid = gridOf(shell)) && !grid->categories().isEmpty(); }, kWaitMs));

    // a provider category, then the first movie with a TMDB id
    int category = -1;
    for (int i = 0; i < grid->categories().size(); ++i) {
        // Provider categories have numeric ids. Built-in ones such as "continue-watching" convert
        // to 0 and are skipped.
        if (grid->categories()[i]->id.toInt() > 0) {
            category = i;
            break;
        }
    }
    ASSERT_GE(category, 0);
    grid->selectCategory(category);
    int tile = -1;
    const ContentModelList shown = grid->shownContents();
    for (int i = 0; i < shown.size(); ++i) {
        if (!shown[i]->tmdb.isEmpty()) {
            tile = i;
            break;
        }
    }
    ASSERT_GE(tile, 0);
    // The record itself is kept, because the resume progress and the first continue-watching entry
    // are later checked against it.
    const ContentModelPtr movie = shown[tile];
    grid->selectTile(tile);
    QTest::keyClick(grid->grid(), Qt::Key_Return);
    ContentDetailScreen *detail = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (detail = topAs<ContentDetailScreen>(demo.nav)) && !detail->isLoading(); }, kWaitMs));
    ASSERT_FALSE(detail->cast().isEmpty());

    QTest::keyClick(detail, Qt::Key_Down); // into the cast row
    EXPECT_TRUE(detail->inCastRow());
    QTest::keyClick(detail, Qt::Key_Return);
    CastMoviesScreen *credits = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (credits = topAs<CastMoviesScreen>(demo.nav)) && !credits->isLoading(); }, kWaitMs));
    EXPECT_FALSE(credits->movies().isEmpty());
    QTest::keyClick(credits, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return topAs<ContentDetailScreen>(demo.nav) == detail; }, kWaitMs));
    // Being on top is not enough: the keys below are sent only once the page also reports itself
    // active.
    ASSERT_TRUE(waitUntil([&] { return detail->isActive(); }, kWaitMs));

    QTest::keyClick(detail, Qt::Key_Up); // out of the cast row: Enter plays
    QTest::keyClick(detail, Qt::Key_Return);
    PlayerScreen *player = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (player = topAs<PlayerScreen>(demo.nav)) != nullptr; }, kWaitMs));
    // Playing alone could be true without a picture, so at least one rendered frame is required
    // too.
    ASSERT_TRUE(waitUntil([&] { return player->engine()->playing() && player->videoView()->renderedFrames() > 0; },
                          kWaitMs));
    // past the first ten seconds, which are not worth remembering
    ASSERT_TRUE(waitUntil([&] { return player->engine()->duration() > 20; }, kWaitMs));
    // A duration above 20 puts the middle beyond 10 seconds. With 21 seconds the seek lands at
    // 10.5 and playback has to run on past 11 before the wait below ends.
    player->engine()->seek(player->engine()->duration() / 2);
    ASSERT_TRUE(waitUntil([&] { return player->engine()->position() > 11; }, kWaitMs));
    player->goBack(); // saves the resume fraction
    // Saving finishes after goBack() returns, so the test waits for the progress to reach the
    // movie record.
    ASSERT_TRUE(waitUntil([&] { return movie->progress > 0; }, kWaitMs));
    ASSERT_TRUE(waitUntil([&] { return topAs<ContentDetailScreen>(demo.nav) == detail; }, kWaitMs));
    QTest::keyClick(detail, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return topAs<ContentsScreen>(demo.nav) == shell; }, kWaitMs));

    // the movie heads continue-watching
    int resume = -1;
    // Looked up by id, so the test does not depend on where the category stands in the list.
    for (int i = 0; i < grid->categories().size(); ++i) {
        if (grid->categories()[i]->id == "continue-watching")
            resume = i;
    }
    ASSERT_GE(resume, 0);
    grid->selectCategory(resume);
    ASSERT_FALSE(grid->shownContents().isEmpty());
    EXPECT_EQ(grid->shownContents().first(), movie);
    EXPECT_GT(grid->grid()->model()->card(0).progress, 0);
}

TEST(VodDemo, SeriesSeasonEpisodePlays)
{
    VodDemoEnv demo;
    ASSERT_TRUE(demo.load());
    ASSERT_TRUE(demo.show());
    demo.nav->push(PageFactory::create(PageRoute(PageKind::Contents, ContentsType::series)));
    auto *shell = topAs<ContentsScreen>(demo.nav);
    ContentScreen *grid = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (grid = gridOf(shell)) && !grid->shownContents().isEmpty(); }, kWaitMs));
    grid->selectTile(0);
    QTest::keyClick(grid->grid(), Qt::Key_Return);
    SeriesDetailScreen *page = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (page = topAs<SeriesDetailScreen>(demo.nav)) && !page->isLoading(); }, kWaitMs));
    // Held by reference: the wait for the new season index relies on it following the bloc's
    // current state.
    const auto &state = locator<EpisodsBloc>().state();
    ASSERT_FALSE(state.seasons.isEmpty());
    // The last season is chosen, so with three seasons the index is 2. With more than one season
    // this differs from the first.
    locator<EpisodsBloc>().selectEpisod(true, int(state.seasons.size()) - 1);
    ASSERT_TRUE(waitUntil([&] { return state.selectedSeasonIndex == int(state.seasons.size()) - 1; }, kWaitMs));
    ASSERT_FALSE(page->seasonEpisods().isEmpty());
    // Index 0 counts within the selected season, not within the whole series.
    page->onClickEpisod(0);
    PlayerScreen *player = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (player = topAs<PlayerScreen>(demo.nav)) != nullptr; }, kWaitMs));
    ASSERT_TRUE(waitUntil([&] { return player->engine()->playing() && player->videoView()->renderedFrames() > 0; },
                          kWaitMs));
    player->goBack();
    ASSERT_TRUE(waitUntil([&] { return topAs<SeriesDetailScreen>(demo.nav) == page; }, kWaitMs));
}

// The search words come from the loaded titles themselves, so the test does not depend on fixed
// names from the server.
TEST(VodDemo, SearchFindsAChannelAMovieAndASeries)
{
    VodDemoEnv demo;
    ASSERT_TRUE(demo.load());
    ASSERT_TRUE(demo.show());
    const auto &state = locator<ContentBloc>().state();
    ASSERT_FALSE(state.channels.isEmpty());
    ASSERT_FALSE(state.series.isEmpty());
    demo.nav->push(PageFactory::create(PageRoute(PageKind::Search)));
    auto *search = topAs<SearchScreen>(demo.nav);
    ASSERT_TRUE(search);
    // a few letters of a title of each kind
    const QString words[] = {state.channels.first()->title.toString().left(4),
                             state.movies.first()->title.toString().left(4),
                             state.series.first()->title.toString().left(4)};
    const SearchScreen::Row rows[] = {SearchScreen::Channels, SearchScreen::Movies, SearchScreen::Series};
    for (int k = 0; k < 3; ++k) {
        // Without clearing, the second word would be appended to the first and match neither
        // title.
        search->searchField()->field()->clear();
        QTest::keyClicks(search->searchField()->field(), words[k]);
        EXPECT_GT(search->count(rows[k]), 0) << words[k].toStdString();
    }
}

} // namespace
