#pragma once

#include "models/content_model.h"
#include "models/contents_type.h"
#include "models/episod_model.h"

#include <QString>

#include <functional>

class Page;

// Every page another page can open, with what it needs to be built.
enum class PageKind {
    Splash,
    Home,
    Contents,   // contents shell for `type` (channel, movie or series)
    Reply,      // catch-up
    Search,     // `favorites` selects the favourites mode
    Playlists,
    Setting,
    Player,     // plays `type`: file (`path`), movie (`content`) or episod (`episod`)
};

struct PageRoute {
    PageRoute(PageKind kind = PageKind::Home, ContentsType type = ContentsType::none, bool favorites = false,
              QString path = QString())
        : kind(kind), type(type), favorites(favorites), path(std::move(path))
    {
    }

    PageKind kind = PageKind::Home;
    ContentsType type = ContentsType::none;
    bool favorites = false;
    QString path;
    ContentModelPtr content;  // the movie for Player
    EpisodModelPtr episod;    // the episode for Player
};

// The one place that turns a route into a page, so that pages never include each other.
// A kind whose page is not part of the program yet yields nullptr.
namespace PageFactory {

using Creator = std::function<Page *(const PageRoute &)>;

Page *create(const PageRoute &route);
bool isAvailable(PageKind kind);
// Replaces the creator of a kind (tests install their own pages).
void setCreator(PageKind kind, Creator creator);
// Back to the built-in creators.
void resetCreators();

} // namespace PageFactory
