/*
 * Creates the pages that the movie and series screens open and pushes them on a navigator. The
 * player and live pages come from a replaceable maker if one is set, and from a built-in default
 * otherwise. A created page belongs to the caller until push() takes it, and push() finishes only
 * once the navigator's task does.
 */
#include "views/contents/vod_routes.h"

#include "shared/widgets/navigator.h"
#include "shared/widgets/page.h"
#include "views/contents/content_detail_screen.h"
#include "views/contents/content_screen.h"
#include "views/page_factory.h"
#include "views/contents/series_detail_screen.h"
#include "views/contents_screen/contents_screen.h"
#include "repositories/util/util_repository.h"
#include "shared/config/app_values.h"
#include "shared/config/service_registry.h"
#include "views/search/search_screen.h"

#include <QPointer>

namespace VodRoutes {

namespace {
PlayerMaker &playerMaker()
{
    static PlayerMaker maker;
    return maker;
}
LiveMaker &liveMaker()
{
    static LiveMaker maker;
    return maker;
}
} // namespace

// Passing an empty function brings the default page back, since player() tests the maker on every
// call. setLiveMaker() works the same way.
void setPlayerMaker(PlayerMaker maker)
{
    playerMaker() = std::move(maker);
}

Page *player(ContentsType kind, const ContentModelPtr &content, const EpisodModelPtr &episod)
{
    if (playerMaker())
        return playerMaker()(kind, content, episod);
    PageRoute route(PageKind::Player, kind);
    route.content = content;
    route.episod = episod;
    return PageFactory::create(route);
}

void setLiveMaker(LiveMaker maker)
{
    liveMaker() = std::move(maker);
}

Page *liveChannels()
{
    if (liveMaker())
        return liveMaker()();
    auto *page = new ContentsScreen(ContentsType::channel);
    // This is a global flag, set only on the default path; a page from a live maker is returned
    // without touching it.
    AppValues::channelAutoPlay = true; // the pre-selected channel plays at once
    return page;
}

Page *contentDetail(ContentsType kind, const ContentModelPtr &content)
{
    return new ContentDetailScreen(kind, content);
}

Page *seriesDetail(ContentsType kind, const ContentModelPtr &content)
{
    return new SeriesDetailScreen(kind, content);
}

Page *castMovies(const CastModelPtr &cast)
{
    return new CastMoviesScreen(cast);
}

Page *search(bool favorites, const QString &query)
{
    return new SearchScreen(favorites, query);
}

void install()
{
    // Later calls return here, so the tab creators are registered once per run.
    static bool done = false;
    if (done)
        return;
    done = true;
    for (ContentsType type : {ContentsType::movie, ContentsType::series}) {
        ContentsScreen::setTabCreator(type, [](const ContentsTabHost &host) -> QWidget * {
            return new ContentScreen(host.type, host.goBack);
        });
    }
}

QCoro::Task<void> push(QWidget *from, Page *page)
{
    if (!page)
        co_return;
    Page *owner = Page::of(from);
    // The navigator of the page containing the widget comes first; the main one is the fallback.
    Navigator *nav = owner && owner->navigator() ? owner->navigator() : Navigator::main();
    if (!nav) {
        // With no navigator nothing would take the page over, so it is deleted here. Callers must
        // not use their pointer after push().
        delete page;
        co_return;
    }
    QCoro::Task<void> shown = nav->push(page);
    co_await shown;
}

} // namespace VodRoutes
