/*
 * Checks the grid, detail and search pages on small hand-made content, with the PIN prompt and
 * playback replaced by recorders. Tests set pinAnswer and read pinAsks and played, which the
 * fixture base provides, and load their titles with loadVod before opening a page. Keys and clicks
 * then go to the page, and the results are read from the page, the bloc state or the storage.
 * Opening, playing and focus changes finish later, so they are awaited; where something must not
 * happen, the test lets some time pass and checks again.
 */
#include "vod_test_env.h"

#include "repositories/util/parental_gate.h"

#include "l10n/app_localizations.h"
#include "shared/widgets/background_widget.h"
#include "shared/widgets/normal_btn.h"
#include "shared/widgets/normal_input_widget.h"
#include "views/channels/channel_list_models.h"
#include "views/contents/card_models.h"
#include "views/contents/card_view.h"
#include "views/contents/content_detail_screen.h"
#include "views/contents/content_screen.h"
#include "views/contents/series_detail_screen.h"
#include "views/contents/vod_paint.h"
#include "views/search/search_screen.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// A page hosting the grid as the shell would.
class GridHost : public Page
{
public:
    // The callback given to the screen closes this page, so leaving the grid pops the host from
    // the navigator.
    explicit GridHost(ContentsType type)
    {
        auto *layout = new QVBoxLayout(this);
        screen = new ContentScreen(type, [this] { closePage(); }, this);
        layout->addWidget(screen);
    }
    ContentScreen *screen;
};

// Adds the movie content and a hosted grid to the shared fixture. loadMovies() comes before
// openGrid(), since the tests read the grid as soon as it has the focus.
class VodScreens : public VodTestBase
{
protected:
    // 13 movies in "Action" (10), newest first by id number; "XXX Night" is the seventh newest,
    // right under the first tile of a six-column grid. One movie in "Kids" (11).
    void loadMovies()
    {
        ContentModelList movies;
        for (int i = 1; i <= 13; ++i) {
            // The date falls as the number rises: Movie 1 gets 999 and Movie 13 gets 987, so
            // newest first is also m1 to m13. Number 7 therefore sits at index 6, the first tile
            // of the second row.
            const QString title = i == 7 ? QStringLiteral("XXX Night") : QStringLiteral("Movie %1").arg(i);
            movies << makeTitle(QString("m%1").arg(i), title, "10", QString::number(1000 - i), QString::number(i % 9));
        }
        // Date 1 makes it the oldest title, so it comes last on "all".
        movies << makeTitle("k1", "Kid Film", "11", "1", "7");
        // Indexes count from zero: m3 is 45% watched and m5 is 80% watched.
        movies[2]->progress = 0.45;
        movies[4]->progress = 0.8;
        moviesList = movies;
        loadVod({makeCategory("continue-watching", "continue"), makeCategory("all", "all"),
                 makeCategory("favorites", "favorites"), makeCategory("10", "Action"), makeCategory("11", "Kids")},
                movies);
    }

    GridHost *openGrid(ContentsType type = ContentsType::movie)
    {
        auto *host = new GridHost(type);
        m_nav->push(host);
        // Key presses only make sense once the category list has the focus, which arrives after
        // the push.
        EXPECT_TRUE(waitUntil([host] { return host->screen->categoryList()->hasFocus(); }));
        return host;
    }

    ContentModelList moviesList;
};

// The window's title bar (moving, minimising, closing) is there on every page.
bool showsTitleBar(Page *page)
{
    // Position is measured in window coordinates, so a bar that exists but sits lower down, or is
    // hidden, does not count.
    const TitleBar *bar = page->findChild<TitleBar *>();
    return bar && bar->isVisible() && bar->mapTo(page->window(), QPoint(0, 0)).y() == 0;
}

// Reduces a list to its ids in display order, so one comparison checks both content and sorting.
QStringList ids(const ContentModelList &list)
{
    QStringList out;
    for (const auto &m : list)
        out << m->id.toString();
    return out;
}

TEST_F(VodScreens, GridStartsOnAllByDateWithTheHeadingAndCounts)
{
    loadMovies();
    GridHost *host = openGrid();
    ContentScreen *grid = host->screen;
    // Row 0 is "continue-watching", so the grid starts on the second row.
    EXPECT_EQ(grid->categoryIndex(), 1);
    EXPECT_EQ(grid->selectedCategory()->id, "all");
    EXPECT_EQ(grid->columns(), 6);
    const QStringList shown = ids(grid->shownContents());
    // The 13 titles of "Action" plus the one of "Kids".
    ASSERT_EQ(shown.size(), 14);
    EXPECT_EQ(shown.first(), "m1");
    EXPECT_EQ(shown.last(), "k1");
    EXPECT_EQ(grid->headingText(), appLocalizations().text(u"default_Category") + "(14)");
    // counts beside the categories
    const auto *model = grid->categoryList()->model();
    // The count is kept under the role after Qt::UserRole. The two here are m3 and m5, the records
    // with progress.
    EXPECT_EQ(model->index(0, 0).data(Qt::UserRole + 1).toInt(), 2); // continue-watching
    EXPECT_EQ(model->index(4, 0).data(Qt::UserRole + 1).toInt(), 1); // Kids

    grid->changeOrder(3); // A-Z
    // "Kid Film" sorts before "Movie ...", so the title that was last by date is now first.
    EXPECT_EQ(ids(grid->shownContents()).first(), "k1");
    grid->changeOrder(1); // provider order
    // Provider order is the order in which loadMovies() lists the titles, which starts with m1.
    EXPECT_EQ(ids(grid->shownContents()).first(), "m1");
}

// The PIN depends on how the adult title is reached: moving down onto it and opening it ask,
// moving right onto it does not. The counter pinAsks tells these cases apart.
TEST_F(VodScreens, GridKeysWithThePinForAdultTitles)
{
    loadMovies();
    GridHost *host = openGrid();
    ContentScreen *grid = host->screen;

    key(Qt::Key_Right); // onto the first tile
    EXPECT_FALSE(grid->categoryPaneActive());
    EXPECT_EQ(grid->contentIndex(), 0);

    pinAnswer = false;
    // Six columns, so Down goes from index 0 to index 6.
    key(Qt::Key_Down); // onto "XXX Night": the PIN comes first, the wrong answer keeps the tile
    EXPECT_TRUE(waitUntil([this] { return pinAsks == 1; }));
    EXPECT_EQ(grid->contentIndex(), 0);

    pinAnswer = true;
    // Index 5 is the last tile of the first row, so Right wraps to index 6 at the start of the
    // second.
    grid->selectTile(5);
    key(Qt::Key_Right, grid->grid()); // Right onto it asks nothing
    EXPECT_EQ(grid->contentIndex(), 6);
    EXPECT_EQ(pinAsks, 1);

    // From 6 to 12, the first tile of the third row. Another Down would need index 18, but there
    // are only 14 tiles, so the selection stays.
    key(Qt::Key_Down, grid->grid()); // 12
    EXPECT_EQ(grid->contentIndex(), 12);
    key(Qt::Key_Down, grid->grid()); // nothing below
    EXPECT_EQ(grid->contentIndex(), 12);
    // Index 12 is a multiple of six, hence the first column, where Left leaves the grid instead of
    // moving to tile 11.
    key(Qt::Key_Left, grid->grid()); // first column: back to the categories, tile kept
    EXPECT_TRUE(grid->categoryPaneActive());
    EXPECT_EQ(grid->contentIndex(), 12);
    EXPECT_EQ(grid->categoryIndex(), 1);

    // Selecting the tile from code adds no question, so the total of 2 below comes from the one
    // refused move and this opening.
    grid->selectTile(6);
    key(Qt::Key_Return, grid->grid()); // opening asks again, then the detail page opens
    EXPECT_TRUE(waitUntil([this] { return qobject_cast<ContentDetailScreen *>(m_nav->top()) != nullptr; }));
    EXPECT_EQ(pinAsks, 2);
    // The grid refuses navigation while the detail page covers it, and allows it again after the
    // pop.
    EXPECT_FALSE(grid->navigationAllowed());
    m_nav->pop();
    EXPECT_TRUE(waitUntil([grid] { return grid->navigationAllowed(); }));
}

TEST_F(VodScreens, ContinueWatchingPutsTheLastWatchedFirstAndPlaysDirectly)
{
    loadMovies();
    // Each entry is an id and the watched fraction, the latest first. The fractions match the
    // progress that loadMovies() gives m5 and m3.
    env.storage().saveListData("continue-watch-movies", {"m5-0.80", "m3-0.45"});
    GridHost *host = openGrid();
    ContentScreen *grid = host->screen;
    key(Qt::Key_Up); // to "continue-watching"
    EXPECT_EQ(grid->selectedCategory()->id, "continue-watching");
    // By date or by title m3 would come before m5, so seeing m5 first shows that the stored order
    // wins over the chosen sorting.
    for (int order : {0, 3, 4}) {
        grid->changeOrder(order);
        EXPECT_EQ(ids(grid->shownContents()), (QStringList{"m5", "m3"})) << order;
    }
    grid->selectTile(0);
    key(Qt::Key_Return, grid->grid());
    key(Qt::Key_Return, grid->grid()); // a second Enter opens nothing more
    EXPECT_TRUE(waitUntil([this] { return played.size() == 1; }));
    // Leaves time for a second playback to show up before the final comparison, which must still
    // hold a single entry.
    testsupport::spin(100);
    EXPECT_EQ(played, QStringList{"movie:m5"});
}

TEST_F(VodScreens, HiddenCategoriesAndTypeChangeInPlace)
{
    // Stored before the grid opens, so category 11 is already hidden in the first list it shows.
    env.storage().saveStringData("locked-movies", "11");
    loadMovies();
    auto series = makeTitle("s1", "Series One", "20");
    // The movie lists already in the state are passed in again, so that adding the series does not
    // replace them with nothing.
    loadVod(m_bloc->state().movieCategories, m_bloc->state().movies,
            {makeCategory("recent", "recent"), makeCategory("all", "all"), makeCategory("20", "Drama")}, {series});
    GridHost *host = openGrid();
    ContentScreen *grid = host->screen;
    // Five movie categories were loaded and one is hidden.
    EXPECT_EQ(grid->categories().size(), 4); // "Kids" hidden
    grid->selectTile(2);
    grid->setContentType(ContentsType::series);
    // Tile 2 was selected among the movies. It would mean nothing in a list with one series, so
    // the selection is dropped.
    EXPECT_EQ(grid->contentIndex(), -1);
    EXPECT_EQ(grid->categories().size(), 3);
    EXPECT_EQ(ids(grid->shownContents()), QStringList{"s1"});
}

// Runs each drag on a fresh grid and checks four results: the stored order, the selected category,
// its row and the number of PIN questions. An accepted drop selects the moved category. A refused
// PIN still keeps the new order, but leaves the former selection in place.
TEST_F(VodScreens, LongPressDragReordersCategoriesAndSelectsTheTarget)
{
    // Both from and to are rows among the shown categories, and to is the row the dragged one ends
    // up on. storedOrder lists all ids, including a hidden one.
    struct Case {
        const char *what;
        QString hidden;
        int from;
        int to;
        bool pinAnswer;
        QString storedOrder;
        QString selectedId;
        int selectedRow;
        int pinAsks;
    };
    // Every case starts with "Action" (row 3) clicked.
    const Case cases[] = {
        {"down onto a later row", "", 3, 5, true, "continue-watching,all,favorites,11,12,10,13", "10", 5, 0},
        {"up onto an earlier row", "", 6, 4, true, "continue-watching,all,favorites,10,13,11,12", "13", 4, 0},
        {"an adult category asks the PIN first", "", 5, 3, true, "continue-watching,all,favorites,12,10,11,13", "12",
         3, 1},
        {"a refused PIN keeps the selected category where it moved", "", 5, 3, false,
         "continue-watching,all,favorites,12,10,11,13", "10", 4, 1},
        // "Kids" hidden: the shown rows are fewer than the stored ids; Drama goes before Action
        {"with a hidden category", "11", 5, 3, true, "continue-watching,all,favorites,13,10,11,12", "13", 3, 0},
    };
    // One movie per category, so the shown title alone tells which category the grid is filtering
    // by.
    const QHash<QString, QString> movieOf{{"10", "m1"}, {"11", "m2"}, {"12", "m3"}, {"13", "m4"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        env.storage().saveStringData("locked-movies", c.hidden);
        // The previous case left its order in the storage, and the rows of this case are counted
        // from the default one.
        env.storage().saveListData("category-order-movie", {});
        loadVod({makeCategory("continue-watching", "continue"), makeCategory("all", "all"),
                 makeCategory("favorites", "favorites"), makeCategory("10", "Action"), makeCategory("11", "Kids"),
                 makeCategory("12", "XXX Late"), makeCategory("13", "Drama")},
                {makeTitle("m1", "Movie 1", "10"), makeTitle("m2", "Movie 2", "11"), makeTitle("m3", "Movie 3", "12"),
                 makeTitle("m4", "Movie 4", "13")});
        GridHost *host = openGrid();
        ContentScreen *grid = host->screen;
        QWidget *viewport = grid->categoryList()->viewport();

        // a short press is a click that selects, never a drag
        const QPoint action = grid->categoryList()->visualRect(grid->categoryList()->model()->index(3, 0)).center();
        // Also puts the selection on "Action", which the refused-PIN case needs in order to show
        // that it stays there.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, action);
        EXPECT_TRUE(waitUntil([grid] { return grid->selectedCategory()->id == "10"; }));
        testsupport::spin(700);
        // Row -1 means that no drag is under way, and the empty stored order shows that the click
        // moved nothing.
        EXPECT_EQ(static_cast<CategoryListModel *>(grid->categoryList()->model())->draggedRow(), -1);
        EXPECT_TRUE(env.data("category-order-movie").isEmpty());

        // Reset after the click, so that only questions caused by the drag are counted.
        pinAsks = 0;
        pinAnswer = c.pinAnswer;
        dragCategoryRow(grid->categoryList(), c.from, c.to);
        // The selection may change only after the PIN has been answered, so the question count and
        // the selection are awaited together.
        EXPECT_TRUE(waitUntil([&] { return pinAsks == c.pinAsks && grid->selectedCategory()->id == c.selectedId; }))
            << grid->selectedCategory()->id.toStdString();
        EXPECT_EQ(env.data("category-order-movie"), c.storedOrder);
        EXPECT_EQ(grid->categoryIndex(), c.selectedRow);
        EXPECT_EQ(ids(grid->shownContents()), QStringList{movieOf.value(c.selectedId)});
        // Removes the host, so the next case opens its own grid on newly loaded categories.
        m_nav->pop();
    }
}

TEST_F(VodScreens, MovieDetailWithoutProviderPlaysOnceAndKeepsFavourites)
{
    // Added at time "0" and rated 7 out of ten, which the page shows as 3.5.
    auto movie = makeTitle("m1", "Movie One", "10", "0", "7");
    movie->trailer = QString("abc");
    loadVod({makeCategory("all", "all"), makeCategory("10", "Action")}, {movie});
    auto *page = new ContentDetailScreen(ContentsType::movie, movie);
    m_nav->push(page);
    EXPECT_TRUE(showsTitleBar(page));
    EXPECT_FALSE(page->isLoading());
    EXPECT_TRUE(page->cast().isEmpty());
    EXPECT_DOUBLE_EQ(page->rating(), 3.5);
    EXPECT_FALSE(page->trailerButton()->isHidden());
    // "0" is Unix time 0 in local time
    EXPECT_EQ(page->dateAddedText(), QDateTime::fromSecsSinceEpoch(0).toString("dd/MM/yyyy"));

    page->openTrailer();
    // Opening a link only records the address in the test's interface object, so no browser is
    // started.
    ASSERT_EQ(env.ui.opened.size(), 1);
    EXPECT_EQ(env.ui.opened.first().toString(), "https://www.youtube.com/watch?v=abc");

    key(Qt::Key_Down, page); // no cast: nothing to enter
    EXPECT_FALSE(page->inCastRow());
    // Up walks Play, Trailer and the favourite; Enter presses the marked one.
    key(Qt::Key_Up, page);
    // Two presses reach the trailer: the first marks Play, the second Trailer.
    key(Qt::Key_Up, page);
    EXPECT_EQ(page->markedButton(), page->trailerButton());
    key(Qt::Key_Return, page);
    EXPECT_EQ(env.ui.opened.size(), 2);
    key(Qt::Key_Up, page);
    EXPECT_EQ(page->markedButton(), page->likeButton());
    key(Qt::Key_Return, page);
    EXPECT_TRUE(page->isLiked());
    // The page shows the heart at once, while the movie record follows later and has to be
    // awaited.
    EXPECT_TRUE(waitUntil([&] { return movie->liked; }));
    key(Qt::Key_Up, page); // back round to Play
    EXPECT_EQ(page->markedButton(), page->playButton());

    key(Qt::Key_Return, page);
    // Enter twice in a row must start one playback, not two.
    key(Qt::Key_Return, page);
    EXPECT_TRUE(waitUntil([this] { return played.size() == 1; }));
    testsupport::spin(100);
    EXPECT_EQ(played, QStringList{"movie:m1"});
}

// A provider may list one id twice: the heart on any copy follows the stored favourites, and every
// record with that id carries the same mark.
TEST_F(VodScreens, FavouriteOfADuplicatedIdFollowsTheStoredList)
{
    // Two records share one id but disagree: the first is marked, the second, which the page
    // opens, is not. The stored list decides, so the heart has to start as set.
    auto first = makeTitle("m1", "Movie One", "10");
    auto second = makeTitle("m1", "Movie One (again)", "11");
    first->liked = true; // stored, but the second copy was never marked
    // The empty entry checks that a blank id in the stored list does not disturb the lookup.
    env.storage().saveListData("favorite-movies", {"", "m1"});
    loadVod({makeCategory("all", "all"), makeCategory("10", "Action"), makeCategory("11", "Drama")}, {first, second});
    auto *page = new ContentDetailScreen(ContentsType::movie, second);
    m_nav->push(page);
    // Reads the storage anew at each call, so it reflects the latest press.
    const auto stored = [this] { return env.storage().getListData("favorite-movies").contains("m1"); };
    // Each press of the heart: what is stored afterwards, for the page and both copies.
    for (const bool expected : {false, true, false}) {
        // Up cycles through the buttons. The limit of four presses makes a missing heart fail the
        // assertion below instead of looping forever.
        for (int i = 0; i < 4 && page->markedButton() != page->likeButton(); ++i)
            key(Qt::Key_Up, page);
        ASSERT_EQ(page->markedButton(), page->likeButton());
        key(Qt::Key_Return, page);
        EXPECT_EQ(stored(), expected);
        EXPECT_EQ(page->isLiked(), expected);
        EXPECT_TRUE(waitUntil([&] { return first->liked == expected && second->liked == expected; }))
            << "expected " << expected;
    }
}

// The description keeps whole lines: at most four from the top, the last one elided.
TEST_F(VodScreens, SeriesDescriptionShowsFourWholeLinesFromTheTop)
{
    auto series = makeTitle("s1", "Series One", "20");
    series->seasons << std::make_shared<SeasonModel>();
    loadVod({}, {}, {makeCategory("all", "all"), makeCategory("20", "Drama")}, {series});
    auto *page = new SeriesDetailScreen(ContentsType::series, series);
    m_nav->push(page);
    QLabel *plot = page->plotLabel();
    const QFontMetrics fm(plot->font());
    EXPECT_TRUE(plot->alignment() & Qt::AlignTop);
    // The label must have room for four full lines, or the last one would be cut through the
    // middle.
    EXPECT_GE(plot->contentsRect().height(), 4 * fm.lineSpacing());
    // The text as it comes from the provider, and long enough for many lines.
    QString description;
    for (int i = 0; i < 200; ++i)
        description += QStringLiteral("word%1 ").arg(i);
    // Wraps to 300 pixels and at most four lines, joined by line feeds, so splitting gives back
    // the lines as shown.
    const QStringList lines = VodPaint::clampLines(description, plot->font(), 300, 4).split(u'\n');
    ASSERT_EQ(lines.size(), 4);
    // U+2026 is the ellipsis, the sign that text was left out. The width check below includes it.
    EXPECT_TRUE(lines.last().endsWith(QChar(0x2026)));
    for (const QString &line : lines)
        EXPECT_LE(fm.horizontalAdvance(line), 300) << line.toStdString();
    EXPECT_TRUE(lines.first().startsWith(QLatin1String("word0 word1")));
    // Line breaks and spaces from the provider collapse into one space, and a text that fits gets
    // no ellipsis.
    EXPECT_EQ(VodPaint::clampLines(QStringLiteral("Short\r\n text"), plot->font(), 300, 4), QStringLiteral("Short text"));
}

TEST_F(VodScreens, SeriesPageLabelAndFirstEpisode)
{
    auto series = makeTitle("s1", "Series One", "20");
    // Two seasons of three episodes. An id joins season and episode number, so "21" is the first
    // episode of season 2.
    for (const QString n : {"1", "2"}) {
        auto season = std::make_shared<SeasonModel>();
        season->seasonNumber = n;
        season->title = "Season " + n;
        series->seasons << season;
        for (int e = 1; e <= 3; ++e) {
            auto ep = std::make_shared<EpisodModel>();
            ep->id = QString("%1%2").arg(n).arg(e);
            ep->season = n;
            ep->title = QString("Episode %1").arg(e);
            series->episods << ep;
        }
    }
    loadVod({}, {}, {makeCategory("all", "all"), makeCategory("20", "Drama")}, {series});
    // Loaded and awaited before the page is created, which is why the page is not loading when it
    // opens.
    locator<EpisodsBloc>().loadEpisods(series, {});
    EXPECT_TRUE(waitUntil([] { return locator<EpisodsBloc>().state().seasons.size() == 2; }));
    auto *page = new SeriesDetailScreen(ContentsType::series, series);
    m_nav->push(page);
    EXPECT_TRUE(showsTitleBar(page));
    EXPECT_FALSE(page->isLoading());
    EXPECT_EQ(page->playLabel(), appLocalizations().text(u"play") + " - S01E01");
    EXPECT_EQ(page->seasonEpisods().size(), 3);

    // Index 1 is the second season. The list of episodes changes with it, but the play label stays
    // at S01E01 until an episode has been chosen.
    locator<EpisodsBloc>().selectEpisod(true, 1);
    EXPECT_TRUE(waitUntil([page] { return page->seasonEpisods().first()->id == "21"; }));
    EXPECT_EQ(page->playLabel(), appLocalizations().text(u"play") + " - S01E01");

    page->playButton()->activate(); // no episode selected: the first of the season plays
    EXPECT_TRUE(waitUntil([this] { return played.size() == 1; }));
    EXPECT_EQ(played, QStringList{"episod:21"});
    // Playing from the button also selects the episode, and that is what moves the label on to
    // S02E01.
    EXPECT_TRUE(waitUntil([] { return locator<EpisodsBloc>().state().selectedEpisodIndex == 0; }));
    EXPECT_TRUE(waitUntil([page] { return page->playLabel().endsWith("S02E01"); }));

    key(Qt::Key_Escape, page); // leaving clears the series state
    // The bloc is shared between pages, so seasons left behind would show up in the next series
    // opened.
    EXPECT_TRUE(waitUntil([] { return locator<EpisodsBloc>().state().seasons.isEmpty(); }));
}

class SearchScreens : public VodTestBase
{
protected:
    // Every kind has a title containing "news", next to titles that must not match: "N E W S"
    // among the channels and "Other" among the movies. "Late news" belongs to an adult category
    // although its own title is harmless.
    void loadAll()
    {
        auto news = makeChannel("c1", "World News 24", "1");
        auto spaced = makeChannel("c2", "N E W S", "1");
        auto adult = makeChannel("c3", "Late news", "2");
        auto movie = makeTitle("m1", "News Movie", "10");
        auto other = makeTitle("m2", "Other", "10");
        auto series = makeTitle("s1", "The Newsroom", "20");
        loadVod({makeCategory("all", "all"), makeCategory("10", "Action")}, {movie, other},
                {makeCategory("all", "all"), makeCategory("20", "Drama")}, {series},
                {makeCategory("all", "all"), makeCategory("1", "News"), makeCategory("2", "Adult Movies")},
                {news, spaced, adult});
    }
};

TEST_F(SearchScreens, FindsAllThreeKindsAndMovesByKeys)
{
    loadAll();
    auto *page = new SearchScreen(false);
    m_nav->push(page);
    EXPECT_TRUE(waitUntil([page] { return page->searchField()->field()->hasFocus(); }));
    // In plain search an empty field shows no rows at all, unlike the favourites page.
    for (auto row : {SearchScreen::Channels, SearchScreen::Movies, SearchScreen::Series})
        EXPECT_FALSE(page->rowShown(row));

    // Upper case on purpose: matching ignores case and also finds text inside a word, as in "The
    // Newsroom".
    QTest::keyClicks(page->searchField()->field(), "NEWS");
    EXPECT_EQ(page->count(SearchScreen::Channels), 2); // World News 24, Late news; not N E W S
    EXPECT_EQ(page->cardTitle(SearchScreen::Channels, 0), "World News 24");
    EXPECT_EQ(page->count(SearchScreen::Movies), 1);
    EXPECT_EQ(page->count(SearchScreen::Series), 1);

    key(Qt::Key_Down, page->searchField()->field());
    // The first Down leaves the field for the first card of the top row.
    EXPECT_EQ(page->selectedRow(), SearchScreen::Channels);
    EXPECT_EQ(page->selectedIndex(), 0);
    key(Qt::Key_Right, page);
    EXPECT_EQ(page->selectedIndex(), 1);
    key(Qt::Key_Right, page); // the end of the row
    EXPECT_EQ(page->selectedIndex(), 1);
    // From the channels through the movies to the series, the last row.
    key(Qt::Key_Down, page);
    key(Qt::Key_Down, page);
    EXPECT_EQ(page->selectedRow(), SearchScreen::Series);
    key(Qt::Key_Down, page); // nothing below the series
    EXPECT_EQ(page->selectedRow(), SearchScreen::Series);
    // Three presses for three rows: two go back up to the channels and the third leaves them for
    // the field.
    key(Qt::Key_Up, page);
    key(Qt::Key_Up, page);
    key(Qt::Key_Up, page); // back to the field
    EXPECT_EQ(page->selectedRow(), SearchScreen::None);
    EXPECT_EQ(page->selectedIndex(), -1);
    EXPECT_TRUE(waitUntil([page] { return page->searchField()->field()->hasFocus(); }));
}

TEST_F(SearchScreens, OpensResultsBehindThePin)
{
    loadAll();
    QStringList liveOpened;
    // Replaces the live page with a blank one and counts how often it is requested.
    VodRoutes::setLiveMaker([&] {
        liveOpened << "live";
        return new Page();
    });
    auto *page = new SearchScreen(false, "news");
    m_nav->push(page);
    ASSERT_EQ(page->count(SearchScreen::Channels), 2);

    pinAnswer = false;
    // The title alone looks ordinary. The question comes from the category the channel belongs to.
    page->onClickItem(SearchScreen::Channels, 1); // "Late news" in "Adult Movies"
    EXPECT_TRUE(waitUntil([this] { return pinAsks == 1; }));
    // Gives a wrongly opened page time to appear before the list is checked for being empty.
    testsupport::spin(200);
    EXPECT_TRUE(liveOpened.isEmpty());

    page->onClickItem(SearchScreen::Channels, 0);
    EXPECT_TRUE(waitUntil([&] { return liveOpened.size() == 1; }));
    // Still 1 from the refused channel: one in the ordinary "News" category asks nothing.
    EXPECT_EQ(pinAsks, 1);
    // Category 1 is "News", after "all", and the channel index counts within that category.
    EXPECT_EQ(bloc().state().selectedChannelCategoryIndex, 1);
    EXPECT_EQ(bloc().state().selectedChannelIndex, 0);
    m_nav->pop();
    EXPECT_TRUE(waitUntil([page] { return page->isActive(); }));

    page->onClickItem(SearchScreen::Movies, 0);
    EXPECT_TRUE(waitUntil([this] { return qobject_cast<ContentDetailScreen *>(m_nav->top()) != nullptr; }));
    m_nav->pop();
    EXPECT_TRUE(waitUntil([page] { return page->isActive(); }));
    page->goBack(); // leaves no channel pre-selected
    EXPECT_TRUE(waitUntil([this] { return bloc().state().selectedChannelCategoryIndex == -1; }));
    EXPECT_EQ(bloc().state().selectedChannelIndex, -1);
    // The maker refers to the local liveOpened, so it has to be removed before that list goes out
    // of scope.
    VodRoutes::setLiveMaker({});
}

TEST_F(SearchScreens, ArrowsInTheFieldMoveTheSelectionNotTheCursor)
{
    loadAll();
    auto *page = new SearchScreen(false, "news");
    m_nav->push(page);
    QLineEdit *field = page->searchField()->field();
    ASSERT_TRUE(waitUntil([field] { return field->hasFocus(); }));
    // The steps build on each other: each starts from the row and card the previous one left.
    const struct {
        const char *what;
        bool clickFieldFirst; // the field takes the focus back while a card stays highlighted
        Qt::Key key;
        int row, index;
    } steps[] = {
        {"Right from no row: channel 0", false, Qt::Key_Right, SearchScreen::Channels, 0},
        {"Right on a highlighted card, typing in the field", true, Qt::Key_Right, SearchScreen::Channels, 1},
        {"Left on a highlighted card, typing in the field", true, Qt::Key_Left, SearchScreen::Channels, 0},
        {"Up back to the field", false, Qt::Key_Up, SearchScreen::None, -1},
        {"Left from no row: channel 0", false, Qt::Key_Left, SearchScreen::Channels, 0},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.what);
        if (s.clickFieldFirst) {
            QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
            ASSERT_TRUE(waitUntil([field] { return field->hasFocus(); }));
        }
        // Taken after the optional click, because clicking in the field places the cursor itself.
        const int cursor = field->cursorPosition();
        type(s.key);
        EXPECT_EQ(page->selectedRow(), s.row);
        EXPECT_EQ(page->selectedIndex(), s.index);
        EXPECT_EQ(field->cursorPosition(), cursor);
        EXPECT_EQ(field->text(), QStringLiteral("news"));
    }
}

TEST_F(SearchScreens, TheRecordChosenIsTheOneOpenedAfterThePin)
{
    loadAll();
    QStringList liveOpened;
    VodRoutes::setLiveMaker([&] {
        liveOpened << "live";
        return new Page();
    });
    // The lists change while the prompt is open: a new channel heads them.
    ParentalGate::setPrompt([this]() -> QCoro::Task<bool> {
        ++pinAsks;
        ContentState state = bloc().state();
        state.channels.prepend(makeChannel("c9", "Breaking news", "1"));
        m_bloc->set(state);
        co_return true;
    });
    auto *page = new SearchScreen(false, "news");
    m_nav->push(page);
    ASSERT_EQ(page->cardTitle(SearchScreen::Channels, 1), "Late news");
    // Down selects channel 0, Right moves on to "Late news" at index 1, and Return opens it.
    type(Qt::Key_Down);
    type(Qt::Key_Right);
    type(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return liveOpened.size() == 1; }));
    EXPECT_EQ(pinAsks, 1);
    // The new channel heads the list, so index 1 now holds "World News 24" instead of the channel
    // that was chosen.
    EXPECT_EQ(page->cardTitle(SearchScreen::Channels, 1), "World News 24") << "the lists did change";
    // "Late news" of "Adult Movies" (the third category) is the one pre-selected.
    EXPECT_EQ(bloc().state().selectedChannelCategoryIndex, 2);
    EXPECT_EQ(bloc().state().selectedChannelIndex, 0);
    VodRoutes::setLiveMaker({});
}

TEST_F(SearchScreens, AFocusMoveDueAfterAPageOpenedStaysOffTheCoveredPage)
{
    loadAll();
    auto *page = new SearchScreen(false, "news");
    m_nav->push(page);
    ASSERT_TRUE(waitUntil([page] { return page->searchField()->field()->hasFocus(); }));
    // Down twice and Enter faster than the 50 ms focus move: the movie page opens first.
    activate();
    // Sent to the window instead of a particular widget, so the keys take the route real ones
    // would. They go to the channels, then to the movies, then open the news movie.
    QTest::keyClick(m_window->windowHandle(), Qt::Key_Down);
    QTest::keyClick(m_window->windowHandle(), Qt::Key_Down);
    QTest::keyClick(m_window->windowHandle(), Qt::Key_Return);
    Page *detail = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (detail = qobject_cast<ContentDetailScreen *>(m_nav->top())) != nullptr; }));
    // Waits well past the delayed focus move, so that it has either run or been dropped.
    testsupport::spin(AppStyle::focusDelayMs + 200);
    QWidget *focus = QApplication::focusWidget();
    EXPECT_FALSE(focus && page->isAncestorOf(focus)) << "the covered search page took the keys";
    // Escape closes the movie page, not the search page beneath it.
    type(Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return m_nav->top() == page; }));
    // A second close would follow shortly after the first, so the search page must still be on top
    // a little later.
    testsupport::spin(100);
    EXPECT_EQ(m_nav->top(), page);
}

TEST_F(SearchScreens, ChannelLogosSitInsetOnALightGround)
{
    loadAll();
    auto *page = new SearchScreen(false, "news");
    m_nav->push(page);
    testsupport::spin(50);
    const struct {
        SearchScreen::Row row;
        bool inset;
    } rows[] = {{SearchScreen::Channels, true}, {SearchScreen::Movies, false}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.row);
        CardView *view = page->rowView(r.row);
        const QRect card = view->cardRect(0);
        ASSERT_FALSE(card.isEmpty());
        // The picture is in device pixels while card rectangles are in logical ones. At a ratio of
        // 2, the point (8, 50) is read from (16, 100).
        const QImage shot = view->viewport()->grab().toImage();
        const qreal dpr = shot.devicePixelRatio();
        auto at = [&](int x, int y) { return shot.pixelColor(QPoint(int((card.left() + x) * dpr), int((card.top() + y) * dpr))); };
        // Beside the logo, inside its 15-pixel margin, against the middle of the picture's box.
        const QColor margin = at(8, card.height() / 2);
        const QColor picture = at(card.width() / 2, 25);
        // A channel shows two different colours, because its logo stops short of the edge. On a
        // movie both points have the same colour.
        EXPECT_EQ(margin != picture, r.inset) << margin.name().toStdString() << " " << picture.name().toStdString();
    }
}

TEST_F(SearchScreens, ThePageCoversThePageBelowUnderTheTitleBar)
{
    loadAll();
    // A loud page below, as the home screen is.
    class Loud : public Page
    {
        void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), Qt::red); }
    };
    // Any spot the search page leaves unpainted would show this red.
    m_nav->push(new Loud);
    auto *page = new SearchScreen(false, "news");
    m_nav->push(page);
    EXPECT_TRUE(showsTitleBar(page));
    ASSERT_TRUE(waitUntil([page] { return page->rowShown(SearchScreen::Channels); }));
    testsupport::spin(50);
    const QImage shot = page->window()->grab().toImage();
    const qreal dpr = shot.devicePixelRatio();
    // Right of the last channel card, inside the results: the page's own ground.
    CardView *view = page->rowView(SearchScreen::Channels);
    // Five pixels from the right edge, beyond the two matching channels, so no card lies over the
    // sampled point.
    const QPoint beside = view->viewport()->mapTo(page->window(), QPoint(view->viewport()->width() - 5, 5));
    const QColor ground = shot.pixelColor(QPoint(int(beside.x() * dpr), int(beside.y() * dpr)));
    EXPECT_EQ(ground, QColor(14, 18, 26)) << ground.name().toStdString();
}

TEST_F(SearchScreens, FavouritesShowTheThreeRowsEvenEmpty)
{
    loadAll();
    // The flag opens the page on favourites, where each row is shown even when its count is zero.
    auto *page = new SearchScreen(true);
    m_nav->push(page);
    for (auto row : {SearchScreen::Channels, SearchScreen::Movies, SearchScreen::Series}) {
        EXPECT_TRUE(page->rowShown(row));
        EXPECT_EQ(page->count(row), 0);
    }
    // Marks the shared record directly. The page picks it up when the next query filters the lists
    // again.
    bloc().state().series.first()->liked = true;
    // Matches the end of "The Newsroom", while "zzz" below matches nothing and empties the row
    // again.
    page->setQuery("room");
    EXPECT_EQ(page->count(SearchScreen::Series), 1);
    page->setQuery("zzz");
    EXPECT_EQ(page->count(SearchScreen::Series), 0);
}

} // namespace
