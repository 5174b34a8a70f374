#pragma once

#include "blocs/bloc_base.h"
#include "blocs/content/content_state.h"
#include "models/contents_type.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

// The one holder of everything the active playlist offers: categories, movies, series,
// channels, the catch-up programme list, the two search texts and the channel/programme
// selection. It also carries the user's marks (favourite, watched, resume) into the state after
// writing them through PlayerRepository's history lists.
//
// Public API (each call starts its handler at once and returns; handlers interleave at waits):
//   state(), changed()
//   loadContents(m3uUrl = "")      LOADING (lists emptied, search texts cleared), then LOADED with
//                                  pruned categories, or FAILED. "" loads the Xtream lists, a
//                                  URL the M3U playlist.
//   searchTitle(isFirst, title)    SEARCH, 10 ms, SEARCHED with searchTitle (first box) or
//                                  secondSearchTitle (second box)
//   clearSearch(isFirst)           SEARCH, 10 ms, SEARCHED; the first box also resets both
//                                  channel indices to -1
//   liked(type, id, liked)         LIKE; toggles the stored favourite; LIKED with the marks of
//                                  every record with that id set to what was stored (movie/
//                                  series/channel only; nothing after LIKE for other kinds or an
//                                  unknown id)
//   watched(type, id)              WATCH; stores the watched id; WATCHED
//   addToContinueMovies(id, p)     WATCH; stores the resume fraction; WATCHED with progress set
//   removeFromContinueMovies(id)   WATCH; drops the resume entry; WATCHED with progress 0
//   clearLocalContent(type, ids)   CLEAR; clears the history of the given ids of one kind, or
//                                  with ContentsType::none erases the core box and every
//                                  playlist's box and resets all marks; CLEARED
//   selectChannel(isCategory, i)   SELECTED_CATEGORY (resets the channel index) or
//                                  SELECTED_CONTENT; nothing when already selected
//   updatePrograms(programs)       UPDATE_PROGRAMS, UPDATED_PROGRAMS with the list and
//                                  selectedProgramIndex -1
//   selectProgram(i)               SELECT_PROGRAM, SELECTED_PROGRAM with selectedProgramIndex i
//   clear()                        INIT with every list emptied
//
// Screens filter with ContentRules::matchesSearch: items of the selected category against
// searchTitle, categories against secondSearchTitle.
class ContentBloc : public Bloc<ContentState>
{
public:
    ContentBloc() = default;

    // Already complete when the event has been added; the load runs on.
    QCoro::Task<void> loadContents(const QString &m3uUrl = QString());
    void searchTitle(bool isFirst, const QString &title);
    void clearSearch(bool isFirst);
    void liked(ContentsType contentType, const QString &id, bool liked);
    void watched(ContentsType contentType, const QString &id);
    void addToContinueMovies(const QString &id, double progress);
    void removeFromContinueMovies(const QString &id);
    void clearLocalContent(ContentsType contentType, const QStringList &ids);
    void selectChannel(bool isCategory, int index);
    void updatePrograms(const ProgramModelList &programs);
    void selectProgram(int index);
    void clear();

private:
    QCoro::Task<void> onLoadContents(QString m3uUrl);
    QCoro::Task<void> onSearchTitle(bool isFirst, QString title);
    QCoro::Task<void> onClearSearch(bool isFirst);
    QCoro::Task<void> onLiked(ContentsType contentType, QString id, bool liked);
    QCoro::Task<void> onWatched(ContentsType contentType, QString id);
    QCoro::Task<void> onAddToContinueMovies(QString id, double progress);
    QCoro::Task<void> onRemoveFromContinueMovies(QString id);
    QCoro::Task<void> onClearLocalContent(ContentsType contentType, QStringList ids);

    void publish(ContentProcessStatus status);
};
