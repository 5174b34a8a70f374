#include "views/contents/player_episod_list.h"

#include "blocs/episods/episods_bloc.h"
#include "shared/config/service_registry.h"
#include "views/contents/player_screen.h"

PlayerEpisodList::PlayerEpisodList(QWidget *parent)
    : PlayerStrip(parent)
{
    int selected = -1;
    if (ServiceRegistry::instance().isRegistered<EpisodsBloc>()) {
        const EpisodsState &state = locator<EpisodsBloc>().state();
        m_episods = PlayerScreen::seasonEpisods(state);
        selected = state.selectedEpisodIndex;
    }
    QList<Item> items;
    for (const EpisodModelPtr &episod : m_episods)
        items.append({episod->title.toString(), episod->icon.toString(), QStringLiteral("default.png")});
    setItems(items);
    setInitialIndex(selected);
}
