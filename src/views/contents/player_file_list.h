#pragma once

#include "views/contents/player_strip.h"

#include <QStringList>

// The file strip inside the player: the folder's video files, each as the video placeholder
// over its file name; it opens focused on the file now playing.
class PlayerFileList : public PlayerStrip
{
    Q_OBJECT
public:
    PlayerFileList(const QString &currentPath, const QStringList &files, QWidget *parent = nullptr);
};
