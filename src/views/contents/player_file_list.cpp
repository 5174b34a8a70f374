#include "views/contents/player_file_list.h"

#include "repositories/player/player_rules.h"

#include <QFileInfo>

PlayerFileList::PlayerFileList(const QString &currentPath, const QStringList &files, QWidget *parent)
    : PlayerStrip(parent)
{
    QList<Item> items;
    for (const QString &file : files)
        items.append({QFileInfo(file).fileName(), QString(), QStringLiteral("video.png")});
    setItems(items);
    setInitialIndex(PlayerRules::indexOfPath(files, currentPath));
}
