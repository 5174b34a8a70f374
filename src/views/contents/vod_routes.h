#pragma once

#include "models/cast_model.h"
#include "models/content_model.h"
#include "models/contents_type.h"

#include <QString>

#include <functional>

#include <qcoro/qcorotask.h>

class Page;
class QWidget;

// The pages the movie and series screens open, in one place so that tests can stand in for the
// player and the PIN prompt, and so that these pages never include the player's headers.
namespace VodRoutes {

// Plays a movie (kind movie, `content`) or an episode (kind episod, `episod`; the series state
// holds its season). Without a maker the program's player page. nullptr when none.
using PlayerMaker = std::function<Page *(ContentsType kind, const ContentModelPtr &content,
                                         const EpisodModelPtr &episod)>;
void setPlayerMaker(PlayerMaker maker);
Page *player(ContentsType kind, const ContentModelPtr &content, const EpisodModelPtr &episod);

// The live channels page playing the pre-selected channel.
using LiveMaker = std::function<Page *()>;
void setLiveMaker(LiveMaker maker);
Page *liveChannels();

Page *contentDetail(ContentsType kind, const ContentModelPtr &content);
Page *seriesDetail(ContentsType kind, const ContentModelPtr &content);
Page *castMovies(const CastModelPtr &cast);
Page *search(bool favorites, const QString &query);

// Hooks the grid into the contents shell and the search page into the page factory's routes.
void install();

// Pushes on the page's navigator and completes when the page closes (at once for nullptr).
QCoro::Task<void> push(QWidget *from, Page *page);

} // namespace VodRoutes
