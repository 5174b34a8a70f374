#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QSet>
#include <QStringView>

// How a playlist channel finds its guide channel: its tvg-id against the guide's channel ids,
// ignoring case, else its name against the guide's display names with case, blanks and
// punctuation folded away ("BBC One HD" and "bbc-one.hd" meet).
namespace GuideMatch {

// The key of a channel id: case-folded UTF-8.
QByteArray idKey(QByteArrayView id);
QByteArray idKey(QStringView id);
// The key of a name: case-folded letters and digits only, UTF-8; empty when nothing is left.
QByteArray nameKey(QStringView name);
QByteArray nameKey(QByteArrayView utf8Name);

} // namespace GuideMatch

// The guide channels worth keeping: those a playlist channel can match, or all of them.
struct GuideWanted {
    bool all = false;
    QSet<QByteArray> ids;   // idKey of the playlist's tvg-ids
    QSet<QByteArray> names; // nameKey of the playlist's channel names
};
