/*
 * Publishes the playlist list and the active playlist's id. Selection is a coroutine, so SELECTED
 * follows at once when the playlist is already active and otherwise after the repository call.
 */
#include "blocs/playlist/play_list_bloc.h"

#include "repositories/playlist/playlist_repository.h"
#include "shared/config/service_registry.h"

#include <QPointer>

void PlayListBloc::updatePlayLists(const PlayListModelList &playlists)
{
    PlayListState next = state();
    next.status = PlayListProcessStatus::UPDATED;
    next.playlists = playlists;
    emitState(next);
}

void PlayListBloc::selectPlayList(const QString &id, bool alreadyActive)
{
    onSelectPlayList(id, alreadyActive);
}

QCoro::Task<void> PlayListBloc::onSelectPlayList(QString id, bool alreadyActive)
{
    // The bloc may be destroyed during the await; the pointer then turns null and no member is
    // touched.
    QPointer<PlayListBloc> self(this);
    if (!alreadyActive)
        co_await locator<PlaylistRepository>().select(id, false);
    if (!self)
        co_return;
    PlayListState next = state();
    next.status = PlayListProcessStatus::SELECTED;
    next.selectedPlaylistId = id;
    emitState(next);
}
