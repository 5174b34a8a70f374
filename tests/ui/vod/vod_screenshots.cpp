// Draws the grid, a movie with its cast, a cast member's films, a series and the search page
// against the stand-in services and saves them under docs/screenshots (or the folder given in
// TARVIK_SCREENSHOT_DIR). Built with the tests, run by hand under xvfb-run.

#include "vod_demo_env.h"

#include "blocs/content/content_bloc.h"
#include "views/contents/card_view.h"
#include "views/contents/content_detail_screen.h"
#include "views/contents/content_screen.h"
#include "views/contents/series_detail_screen.h"
#include "views/contents/vod_routes.h"
#include "views/search/search_screen.h"

#include <QDir>
#include <QVBoxLayout>

namespace {

// Gives the grid screen a page of its own, which can be pushed on the navigator. The screen's
// callback closes this host, so leaving the grid takes the whole page off.
class GridHost : public Page
{
public:
    GridHost()
    {
        auto *layout = new QVBoxLayout(this);
        screen = new ContentScreen(ContentsType::movie, [this] { closePage(); }, this);
        layout->addWidget(screen);
    }
    ContentScreen *screen;
};

QString outDir()
{
    // The fallback folder in the source tree applies only while the variable is unset; mkpath()
    // creates missing parent folders too.
    const QString dir = qEnvironmentVariable("TARVIK_SCREENSHOT_DIR", testsupport::sourcePath("docs/screenshots"));
    QDir().mkpath(dir);
    return dir;
}

void save(QWidget *window, const QString &name)
{
    // A fixed wait rather than a check for finished downloads: with six pictures saved, the run
    // spends about 30 seconds here.
    testsupport::spin(5000); // pictures arrive
    window->grab().save(outDir() + "/" + name);
}

TEST(VodScreenshots, Pages)
{
    VodDemoEnv demo;
    ASSERT_TRUE(demo.load());
    ASSERT_TRUE(demo.show());
    auto &bloc = locator<ContentBloc>();
    // Held by value, so the indexes below keep meaning the same titles while the calls on the bloc
    // change its state. The loop takes every third title, 0 to 15, with progress from 0.15 up to
    // 0.90, so at least 16 movies must be loaded.
    const ContentModelList movies = bloc.state().movies;
    // a few titles part-watched and liked, so the grid shows its bars and hearts
    for (int i = 0; i < 6; ++i)
        bloc.addToContinueMovies(movies[i * 3]->id.toString(), 0.15 + 0.15 * i);
    // Title 1 is not a multiple of 3, so the heart lands on a title that the loop did not mark as
    // part-watched.
    bloc.liked(ContentsType::movie, movies[1]->id.toString(), true);
    testsupport::spin(300);

    auto *grid = new GridHost();
    demo.nav->push(grid);
    testsupport::spin(300);
    grid->screen->selectCategory(0);
    testsupport::spin(200);
    grid->screen->selectTile(1);
    save(demo.window.get(), "movies-grid-continue-watching.png");
    grid->screen->selectCategory(1);
    testsupport::spin(200);
    grid->screen->selectTile(2);
    save(demo.window.get(), "movies-grid.png");

    // Takes the first movie with a tmdb value for the cast pages; the assertion after the loop
    // ends the test when no movie has one.
    ContentModelPtr withCast;
    for (const auto &m : movies) {
        if (!m->tmdb.isEmpty()) {
            withCast = m;
            break;
        }
    }
    ASSERT_TRUE(withCast);
    auto *detail = new ContentDetailScreen(ContentsType::movie, withCast);
    demo.nav->push(detail);
    // The cast can be selected only once loading is over, so the test waits for the page's state
    // instead of a fixed time.
    ASSERT_TRUE(waitUntil([detail] { return !detail->isLoading(); }));
    detail->selectCast(1, false);
    save(demo.window.get(), "movie-detail-cast.png");
    ASSERT_FALSE(detail->cast().isEmpty());
    // first() needs a non-empty list, which the assertion before it guarantees.
    auto *castPage = new CastMoviesScreen(detail->cast().first());
    demo.nav->push(castPage);
    ASSERT_TRUE(waitUntil([castPage] { return !castPage->isLoading(); }));
    castPage->select(2);
    save(demo.window.get(), "cast-member-films.png");
    // One pop for the cast member's films and one for the movie detail, which leaves the grid on
    // top again.
    demo.nav->pop();
    demo.nav->pop();

    auto *series = new SeriesDetailScreen(ContentsType::series, bloc.state().series.first());
    demo.nav->push(series);
    ASSERT_TRUE(waitUntil([series] { return !series->isLoading(); }));
    save(demo.window.get(), "series-detail.png");
    series->goBack();

    auto *search = new SearchScreen(false, QStringLiteral("the"));
    demo.nav->push(search);
    testsupport::spin(300);
    search->select(SearchScreen::Movies, 1, false);
    save(demo.window.get(), "search.png");
}

} // namespace
