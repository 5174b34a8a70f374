#pragma once

#include "blocs/bloc_base.h"
#include "models/play_list_model.h"

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

enum class PlayListProcessStatus { INIT, UPDATED, SELECTED };

struct PlayListState {
    PlayListProcessStatus status = PlayListProcessStatus::INIT;
    std::optional<PlayListModelList> playlists;   // absent until the first update
    std::optional<QString> selectedPlaylistId;    // absent until the first selection

    bool operator==(const PlayListState &other) const = default;
};

// The device's playlists and which one is active.
// Public API:
//   state(), changed()
//   updatePlayLists(list)              UPDATED with the list
//   selectPlayList(id, alreadyActive)  unless alreadyActive, awaits the activation of that
//                                      playlist (PlaylistRepository::select, no navigation);
//                                      then SELECTED with selectedPlaylistId = id, whatever the
//                                      activation's outcome
class PlayListBloc : public Bloc<PlayListState>
{
public:
    PlayListBloc() = default;

    void updatePlayLists(const PlayListModelList &playlists);
    void selectPlayList(const QString &id, bool alreadyActive);

private:
    QCoro::Task<void> onSelectPlayList(QString id, bool alreadyActive);
};
