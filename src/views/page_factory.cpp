/*
 * Turns a route into a new page through a table from page kind to creator function. The table is
 * shared by the whole process and filled with the built-in creators on first use. Single entries
 * can be replaced, and a reset brings the built-in set back. Callers must expect null from
 * create().
 */
#include "views/page_factory.h"

#include "views/contents/player_screen.h"
#include "views/contents/vod_routes.h"
#include "views/contents_screen/contents_screen.h"
#include "views/home_screen/home_screen.h"
#include "views/reply/reply_screen.h"
#include "views/playlist/playlist_screen.h"
#include "views/setting/setting_screen.h"
#include "views/splash_screen/splash_screen.h"

#include <map>

namespace {

// Pages register here as they join the program.
std::map<PageKind, PageFactory::Creator> builtInCreators()
{
    return {
        {PageKind::Splash, [](const PageRoute &) -> Page * { return new SplashScreen(); }},
        {PageKind::Home, [](const PageRoute &) -> Page * { return new HomeScreen(); }},
        {PageKind::Contents,
         [](const PageRoute &route) -> Page * {
             // Runs each time a contents page is made, before its constructor.
             VodRoutes::install();
             return new ContentsScreen(route.type);
         }},
        {PageKind::Search, [](const PageRoute &route) -> Page * { return VodRoutes::search(route.favorites, QString()); }},
        {PageKind::Reply, [](const PageRoute &) -> Page * { return new ReplyScreen(); }},
        {PageKind::Playlists, [](const PageRoute &) -> Page * { return new PlaylistScreen(); }},
        {PageKind::Setting, [](const PageRoute &) -> Page * { return new SettingScreen(); }},
        {PageKind::Player, [](const PageRoute &route) -> Page * {
             // The type decides which route field must be filled: path, content or episod. A
             // missing one gives null, not a player with nothing to play.
             switch (route.type) {
             case ContentsType::file:
                 return route.path.isEmpty() ? nullptr : PlayerScreen::forFile(route.path);
             case ContentsType::movie:
                 return route.content ? PlayerScreen::forMovie(route.content) : nullptr;
             case ContentsType::episod:
                 return route.episod ? PlayerScreen::forEpisod(route.episod) : nullptr;
             default:
                 return nullptr;
             }
         }},
    };
}

std::map<PageKind, PageFactory::Creator> &creators()
{
    // Built on the first call, so it does not depend on the order of static initialisation.
    static std::map<PageKind, PageFactory::Creator> table = builtInCreators();
    return table;
}

} // namespace

namespace PageFactory {

Page *create(const PageRoute &route)
{
    const auto it = creators().find(route.kind);
    if (it == creators().end() || !it->second)
        return nullptr;
    return it->second(route);
}

bool isAvailable(PageKind kind)
{
    const auto it = creators().find(kind);
    // Checks the table only: a Player route with an empty path counts as available, yet create()
    // returns null for it.
    return it != creators().end() && it->second;
}

void setCreator(PageKind kind, Creator creator)
{
    // Adds or overwrites; an empty creator makes the kind unavailable.
    creators()[kind] = std::move(creator);
}

void resetCreators()
{
    // Replaces the whole table, so added kinds go too.
    creators() = builtInCreators();
}

} // namespace PageFactory
