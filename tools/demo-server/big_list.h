#pragma once

#include <QByteArray>

// A provider list grown to `count` items by repeating its own items with fresh ids, for the
// `items:N` fault: the player's answer to a list far larger than the catalogue. A body that is
// not a non-empty JSON array comes back unchanged.
QByteArray growJsonArray(const QByteArray &body, qint64 count);
