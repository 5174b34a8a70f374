#pragma once

#include <QByteArray>

#include <memory>

// What a playlist gives the player, entry by entry, for a person finding out why a channel "does
// not work" (and for tests): one JSON object per line for every entry the player lists, in the
// playlist's order, then one summary line with the counts per kind, every entry left out with
// its reason and every request header refused and why. Pure; the text may be of any size the
// parser takes.
namespace M3uInspection {

QByteArray describe(std::shared_ptr<const QByteArray> text, bool summaryOnly);

} // namespace M3uInspection
