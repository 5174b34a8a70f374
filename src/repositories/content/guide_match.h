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

// Keys held as 64-bit hashes: a big playlist wants a hundred thousand or more of them, and the
// set lives through the whole guide download, which the start-up's peak memory includes. Two keys
// of one hash would keep one guide channel too many in the cache, at odds far below any other
// fault.
class GuideKeySet
{
public:
    void insert(QByteArrayView key) { m_hashes.insert(hash(key)); }
    bool contains(QByteArrayView key) const { return m_hashes.contains(hash(key)); }
    qsizetype size() const { return m_hashes.size(); }

private:
    static quint64 hash(QByteArrayView key);
    QSet<quint64> m_hashes;
};

// The guide channels worth keeping: those a playlist channel can match, or all of them.
struct GuideWanted {
    bool all = false;
    GuideKeySet ids;   // idKey of the playlist's tvg-ids
    GuideKeySet names; // nameKey of the playlist's channel names
};
