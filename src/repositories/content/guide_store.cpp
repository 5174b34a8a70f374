/*
 * Opens a playlist's guide cache as a read-only mapping and answers lookups straight from it.
 * open() checks the header and the extent of all tables once; channelAt() and text() then check
 * the ranges stored in individual records each time they are used. A playlist channel goes through
 * match() and findKey() to a channel index, which the programme calls take. The views handed out
 * point into the mapping, so a caller must keep the store alive while using them.
 */
#include "repositories/content/guide_store.h"

#include "repositories/content/guide_match.h"

#include <algorithm>
#include <cstring>

using namespace GuideFormat;

std::shared_ptr<const GuideStore> GuideStore::open(const QString &path)
{
    std::shared_ptr<GuideStore> store(new GuideStore());
    store->m_file.setFileName(path);
    if (!store->m_file.open(QIODevice::ReadOnly))
        return nullptr;
    const qint64 size = store->m_file.size();
    if (size < qint64(sizeof(Header)))
        return nullptr;
    const uchar *data = store->m_file.map(0, size);
    if (!data)
        return nullptr;
    Header header;
    std::memcpy(&header, data, sizeof header);
    if (std::memcmp(header.magic, magic, sizeof magic) != 0 || header.version != version)
        return nullptr;
    // Counts are widened to 64 bits before multiplying, so large ones cannot wrap. With 10 text
    // bytes the tables start at 80; one channel, two keys and three programmes then end at 80 + 32
    // + 32 + 168 = 312, and a 311-byte file is refused.
    const qint64 tablesAt = tablesOffset(header.textSize);
    const qint64 end = tablesAt + qint64(header.channelCount) * qint64(sizeof(Channel))
        + qint64(header.keyCount) * qint64(sizeof(Key))
        + qint64(header.programmeCount) * qint64(sizeof(GuideFormat::Programme));
    if (end > size)
        return nullptr;
    store->m_data = data;
    store->m_size = size;
    store->m_header = header;
    store->m_texts = reinterpret_cast<const char *>(data + sizeof(Header));
    store->m_textSize = header.textSize;
    // The tables must be walked in file order. The 8-aligned start and entry sizes divisible by 8
    // keep the 64-bit times aligned for these casts.
    const uchar *p = data + tablesAt;
    store->m_channels = reinterpret_cast<const Channel *>(p);
    p += qint64(header.channelCount) * qint64(sizeof(Channel));
    store->m_keys = reinterpret_cast<const Key *>(p);
    p += qint64(header.keyCount) * qint64(sizeof(Key));
    store->m_programmes = reinterpret_cast<const GuideFormat::Programme *>(p);
    return store;
}

GuideStore::~GuideStore() = default;

QByteArrayView GuideStore::text(Text t) const
{
    // Added in 64 bits: offset 4294967295 with size 2 would wrap to 1 in 32 bits and pass.
    if (qint64(t.offset) + qint64(t.size) > m_textSize)
        return {};
    return QByteArrayView(m_texts + t.offset, t.size);
}

const Channel *GuideStore::channelAt(int channel) const
{
    if (channel < 0 || quint32(channel) >= m_header.channelCount)
        return nullptr;
    const Channel *c = m_channels + channel;
    // A channel whose programmes would run past the table counts as absent, so callers can index
    // its whole range unchecked.
    if (quint64(c->firstProgramme) + c->programmeCount > m_header.programmeCount)
        return nullptr;
    return c;
}

QByteArrayView GuideStore::channelId(int channel) const
{
    const Channel *c = channelAt(channel);
    return c ? text(c->id) : QByteArrayView();
}

QByteArrayView GuideStore::channelName(int channel) const
{
    const Channel *c = channelAt(channel);
    return c ? text(c->name) : QByteArrayView();
}

QByteArrayView GuideStore::channelIcon(int channel) const
{
    const Channel *c = channelAt(channel);
    return c ? text(c->icon) : QByteArrayView();
}

int GuideStore::programmeCount(int channel) const
{
    const Channel *c = channelAt(channel);
    return c ? int(c->programmeCount) : 0;
}

GuideStore::Programme GuideStore::programme(int channel, int index) const
{
    const Channel *c = channelAt(channel);
    if (!c || index < 0 || quint32(index) >= c->programmeCount)
        return {};
    const GuideFormat::Programme &p = m_programmes[c->firstProgramme + quint32(index)];
    return Programme{p.start, p.stop, text(p.title), text(p.subTitle), text(p.desc), text(p.category),
        text(p.episodeNum)};
}

std::pair<int, int> GuideStore::nowNext(int channel, qint64 now) const
{
    const Channel *c = channelAt(channel);
    if (!c || c->programmeCount == 0)
        return {-1, -1};
    // Relies on programmes sorted by start. With 10-20 and 30-40, now = 15 gives {0, 1}, now = 20
    // or 25 gives {-1, 1}, and now = 45 gives {-1, -1}.
    const GuideFormat::Programme *first = m_programmes + c->firstProgramme;
    const GuideFormat::Programme *last = first + c->programmeCount;
    // The first programme starting after now; the one before it may be on air.
    const auto *after = std::upper_bound(first, last, now,
        [](qint64 t, const GuideFormat::Programme &p) { return t < p.start; });
    int onAir = -1;
    if (after != first && (after - 1)->stop > now)
        onAir = int(after - 1 - first);
    const int next = after != last ? int(after - first) : -1;
    return {onAir, next};
}

int GuideStore::findKey(KeyKind kind, QByteArrayView key) const
{
    if (key.isEmpty())
        return -1;
    const Key *first = m_keys;
    const Key *last = m_keys + m_header.keyCount;
    // Must order exactly as the file's key table does, kind before bytes, or the binary search
    // misses keys that exist.
    const auto less = [this](const Key &k, std::pair<quint32, QByteArrayView> wanted) {
        if (k.kind != wanted.first)
            return k.kind < wanted.first;
        return keyLess(text(k.text), wanted.second);
    };
    const Key *found = std::lower_bound(first, last, std::make_pair(quint32(kind), key), less);
    // lower_bound stops at the first key not below the wanted one, which may be a different key,
    // hence the equality test. Among duplicates the first is taken.
    if (found == last || found->kind != quint32(kind) || text(found->text) != key)
        return -1;
    // The channel number comes from the file, so it is checked before it is handed out.
    return channelAt(int(found->channel)) ? int(found->channel) : -1;
}

GuideStore::Match GuideStore::match(QStringView tvgId, QStringView name) const
{
    // An id that finds nothing falls through to the name.
    if (!tvgId.isEmpty()) {
        const int channel = findKey(IdKey, GuideMatch::idKey(tvgId));
        if (channel >= 0)
            return {channel, By::Id};
    }
    if (!name.isEmpty()) {
        const int channel = findKey(NameKey, GuideMatch::nameKey(name));
        if (channel >= 0)
            return {channel, By::Name};
    }
    return {};
}
