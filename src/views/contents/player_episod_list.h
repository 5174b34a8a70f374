#pragma once

#include "models/episod_model.h"
#include "views/contents/player_strip.h"

// The episode strip inside the player: the episodes of the selected season of the series state
// (the same rule as skipping), left to right, with their pictures; it opens focused on the
// series state's selected episode.
class PlayerEpisodList : public PlayerStrip
{
    Q_OBJECT
public:
    explicit PlayerEpisodList(QWidget *parent = nullptr);
    const EpisodModelList &episods() const { return m_episods; }

private:
    EpisodModelList m_episods;
};
