#pragma once

#include "blocs/bloc_base.h"
#include "blocs/episods/episods_state.h"
#include "models/content_model.h"

#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

// The seasons and episodes of the one series the user has open, with the selection.
//
// Public API (each call starts its handler at once and returns):
//   state(), changed()
//   loadEpisods(series, details)   LOADING (lists emptied), then LOADED or FAILED. In M3U mode
//                                  the series record's own seasons and episodes; otherwise built
//                                  from the provider's details with the stored marks.
//   clear()                        INIT, lists emptied, season 0, episode -1
//   selectEpisod(isSeason, i)      SELECT_SEASON, 10 ms, SELECTED_SEASON (episode reset to -1),
//                                  or SELECT_EPISOD, 10 ms, SELECTED_EPISOD; nothing when the
//                                  index is already selected
//   watched(key)                   key = series id "-" episode id. WATCH; the first watched
//                                  episode of a series also marks the series watched in
//                                  ContentBloc; stores the key; WATCHED with the mark set
//   addToContinueEpisods(key, p)   key = series id ":" episode id. WATCH; stores the resume
//                                  fraction; WATCHED with progress set
class EpisodsBloc : public Bloc<EpisodsState>
{
public:
    EpisodsBloc() = default;

    void loadEpisods(const ContentModelPtr &series, const QJsonObject &details);
    void clear();
    void selectEpisod(bool isSeason, int index);
    void watched(const QString &key);
    void addToContinueEpisods(const QString &key, double progress);

private:
    QCoro::Task<void> onLoadEpisods(ContentModelPtr series, QJsonObject details);
    QCoro::Task<void> onSelectEpisod(bool isSeason, int index);
    QCoro::Task<void> onWatched(QString key);
    QCoro::Task<void> onAddToContinueEpisods(QString key, double progress);

    void publish(EpisodsProcessStatus status);
};
