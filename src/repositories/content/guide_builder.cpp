/*
 * Turns one or more XMLTV guides into a single binary cache file. Bytes go from feed() into an
 * XmltvReader, which calls back into channel(), wantsProgrammesOf() and programme(); what these
 * keep adds up over the sources, while programme texts pass through a buffer into a temporary
 * file. write() then sorts the entries, settles missing stops and overlaps, appends the tables and
 * puts the real header over the placeholder. A source is begun, fed and ended before the next, and
 * write() comes last. Once m_failed is set, no more programmes are kept.
 */
#include "repositories/content/guide_builder.h"

#include "repositories/content/guide_store.h"

#include <QDir>

#include <algorithm>
#include <cstring>
#include <map>

using namespace GuideFormat;

namespace {

constexpr qsizetype kChunk = 1024 * 1024;
// 40 bytes each until the cache is written: about 80 MB at most, whatever the guide holds.
constexpr size_t kMaxKept = 2000000;
// Must equal the length of Entry::sizes; programme() and write() list the fields in the same
// order.
constexpr int kFields = 5;

// Text offsets are stored as 32-bit numbers, so the whole text area has to stay within their
// range.
constexpr quint64 kMaxTextSize = std::numeric_limits<quint32>::max();

} // namespace

GuideBuilder::GuideBuilder(GuideWanted wanted, qint64 windowStart, qint64 windowEnd, XmltvLimits limits,
    const QString &workDir)
    : m_wanted(std::move(wanted)), m_windowStart(windowStart), m_windowEnd(windowEnd), m_limits(limits)
{
    const QString dir = workDir.isEmpty() ? QDir::tempPath() : workDir;
    m_out.setFileTemplate(dir + QStringLiteral("/guide-XXXXXX.part"));
    // Flushing starts at 1 MiB and one programme adds at most 5 * 65535 = 327675 bytes, so this
    // room suffices without growing while programmes are collected.
    m_textBuffer.reserve(2 * kChunk);
    // The header is written last, when the counts are known.
    const GuideFormat::Header placeholder{};
    // The placeholder takes up the header's room, so the first text lands right behind it and
    // write() can later overwrite it in place.
    m_failed = !m_out.open() || m_out.write(reinterpret_cast<const char *>(&placeholder), sizeof placeholder) != sizeof placeholder;
}

GuideBuilder::~GuideBuilder() = default;

void GuideBuilder::beginSource(const QString &address)
{
    // Only the reader and the per-source state start afresh. Channels and entries stay, which is
    // how several guides merge.
    m_reader = std::make_unique<XmltvReader>(*this, m_limits);
    m_report = GuideSourceReport();
    m_report.address = address;
    m_lastRawId.clear();
    m_lastChannel = -1;
}

bool GuideBuilder::feed(QByteArrayView bytes)
{
    // Without a reader, that is before beginSource() or after endSource(), the bytes are refused.
    return m_reader && m_reader->feed(bytes);
}

GuideSourceReport GuideBuilder::endSource(bool complete)
{
    GuideSourceReport report = m_report;
    if (!m_reader)
        return report;
    // An unfinished transfer skips finish(), but what was kept from it so far stays in the
    // builder.
    if (complete)
        m_reader->finish();
    report.complete = complete;
    report.compressed = m_reader->compressed();
    report.bytes = m_reader->inputBytes();
    report.xmlBytes = m_reader->xmlBytes();
    report.channelsRead = m_reader->channelsRead();
    report.programmesRead = m_reader->programmesRead();
    report.fault = m_reader->fault();
    // The reader's own fault is the more precise one, so the general messages here and below only
    // fill an empty field.
    if (!complete && report.fault.isEmpty())
        report.fault = QStringLiteral("the download failed");
    if (m_entries.size() >= kMaxKept && report.fault.isEmpty())
        report.fault = QStringLiteral("stopped keeping programmes at %1").arg(kMaxKept);
    m_reader.reset();
    return report;
}

GuideSourceReport GuideBuilder::readFile(const QString &path)
{
    beginSource(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        GuideSourceReport report = endSource(false);
        // Replaces the download message that endSource(false) has just put in.
        report.fault = QStringLiteral("cannot open the file");
        return report;
    }
    QByteArray chunk(kChunk, Qt::Uninitialized);
    bool complete = true;
    for (;;) {
        const qint64 n = file.read(chunk.data(), chunk.size());
        if (n < 0) {
            complete = false;
            break;
        }
        // When the reader stops early, complete stays true: the file could be read, and the
        // reader's fault tells the rest.
        if (n == 0 || !feed(QByteArrayView(chunk.constData(), n)))
            break;
    }
    return endSource(complete);
}

// Returns the channel's position in m_channels, adding it when new. Entries and the cache tables
// refer to channels by this position, so channels must not be removed or reordered. Ids that
// differ only in case share one channel, which keeps the spelling seen first.
int GuideBuilder::channelIndex(const QByteArray &idKey, const QByteArray &rawId)
{
    const auto it = m_byId.constFind(idKey);
    if (it != m_byId.cend())
        return it.value();
    const int index = int(m_channels.size());
    m_channels.push_back(Channel{rawId, {}, {}});
    m_byId.insert(idKey, index);
    return index;
}

void GuideBuilder::channel(XmltvChannel &channel)
{
    const QByteArray key = GuideMatch::idKey(channel.id);
    // A channel already kept counts as wanted, so a later guide can still add names and an icon to
    // it.
    bool wanted = m_wanted.all || m_wanted.ids.contains(key) || m_byId.contains(key);
    for (qsizetype i = 0; !wanted && i < channel.names.size(); ++i)
        wanted = m_wanted.names.contains(GuideMatch::nameKey(channel.names[i]));
    if (!wanted)
        return;
    Channel &kept = m_channels[size_t(channelIndex(key, channel.id))];
    // Names gather over all sources without duplicates, 16 at most; the first one becomes the
    // display name in write().
    for (const QByteArray &name : channel.names) {
        if (!kept.names.contains(name) && kept.names.size() < 16)
            kept.names.append(name);
    }
    if (kept.icon.isEmpty())
        kept.icon = channel.icon;
    m_lastRawId.clear(); // an id refused before may be wanted now
}

// Decides by channel id and leaves the result in m_lastChannel, which programme() uses for its
// entry. It therefore has to be called for a programme's channel before programme() is.
bool GuideBuilder::wantsProgrammesOf(QByteArrayView channelId)
{
    // Repeated ids skip the key and hash lookup. An empty id never takes this way, because an
    // empty m_lastRawId means that nothing is remembered. The limit and m_failed are not looked at
    // here; programme() tests them again.
    if (m_lastRawId.size() == channelId.size() && QByteArrayView(m_lastRawId) == channelId && !m_lastRawId.isEmpty())
        return m_lastChannel >= 0;
    m_lastRawId = channelId.toByteArray();
    const QByteArray key = GuideMatch::idKey(channelId);
    const auto it = m_byId.constFind(key);
    // A channel wanted only by its name is found here, since channel() has added it to m_byId; its
    // id need not be in the wanted ids.
    if (it != m_byId.cend())
        m_lastChannel = it.value();
    else if (m_wanted.all || m_wanted.ids.contains(key))
        m_lastChannel = channelIndex(key, m_lastRawId);
    else
        m_lastChannel = -1;
    return m_lastChannel >= 0 && m_entries.size() < kMaxKept && !m_failed;
}

// m_textSize counts all text so far, flushed or not, so its value before the call is the offset of
// the new text within the text area.
void GuideBuilder::putText(QByteArrayView text)
{
    m_textBuffer.append(text.data(), text.size());
    m_textSize += quint64(text.size());
}

bool GuideBuilder::flushTexts()
{
    if (!m_failed && !m_textBuffer.isEmpty() && m_out.write(m_textBuffer) != m_textBuffer.size())
        m_failed = true;
    // Truncating keeps the reserved memory for the next round, where clear() would give it back.
    m_textBuffer.truncate(0);
    return !m_failed;
}

void GuideBuilder::programme(XmltvProgramme &p)
{
    if (m_lastChannel < 0 || m_failed || m_entries.size() >= kMaxKept)
        return;
    // A stop at or before the start counts as missing: start 1000 with stop 1000 becomes noStop,
    // and write() looks for the next start instead.
    qint64 stop = p.stop && *p.stop > p.start ? *p.stop : noStop;
    // A programme a little past the window still ends the one before it when that has no stop;
    // the window itself is applied when the cache is written.
    constexpr qint64 margin = 24 * 3600;
    if (p.start >= m_windowEnd + margin || (stop != noStop && stop <= m_windowStart))
        return;
    // Without a stop, a programme from more than a day before the window is taken to be over
    // before the window opens.
    if (stop == noStop && p.start < m_windowStart - margin)
        return;
    const QByteArray *fields[kFields] = {&p.title, &p.subTitle, &p.desc, &p.category, &p.episodeNum};
    // The offset is taken before m_textSize grows. The entry count serves as reading order, which
    // write() uses to settle ties and overlaps.
    Entry entry{p.start, stop, quint32(m_textSize), quint32(m_lastChannel), quint32(m_entries.size()), {}};
    quint64 total = 0;
    for (int f = 0; f < kFields; ++f) {
        // The reader caps every text far below this.
        entry.sizes[f] = quint16(std::min<qsizetype>(fields[f]->size(), 65535));
        total += entry.sizes[f];
    }
    // Leaves 65536 * 64 bytes, 4 MiB, of the text area free for the channel texts and keys that
    // write() adds.
    if (m_textSize + total > kMaxTextSize - 65536 * 64)
        return;
    // One copy per text into room made once.
    const qsizetype at = m_textBuffer.size();
    m_textBuffer.resize(at + qsizetype(total));
    char *out = m_textBuffer.data() + at;
    for (int f = 0; f < kFields; ++f) {
        std::memcpy(out, fields[f]->constData(), entry.sizes[f]);
        out += entry.sizes[f];
    }
    m_textSize += total;
    // The entry is added only after a flush that worked, so no entry points at text that failed to
    // reach the file.
    if (m_textBuffer.size() >= kChunk && !flushTexts())
        return;
    m_entries.push_back(entry);
}

bool GuideBuilder::write(const QString &path, qint64 savedAt, quint64 fingerprint)
{
    if (m_failed)
        return false;
    // Per channel, by start; ties in reading order. Guides mostly come in that order already.
    const auto byChannelAndStart = [](const Entry &a, const Entry &b) {
        if (a.channel != b.channel)
            return a.channel < b.channel;
        if (a.start != b.start)
            return a.start < b.start;
        // The reading order makes every pair distinct, so the result is fixed although std::sort
        // is not stable.
        return a.seq < b.seq;
    };
    if (!std::is_sorted(m_entries.begin(), m_entries.end(), byChannelAndStart))
        std::sort(m_entries.begin(), m_entries.end(), byChannelAndStart);
    std::vector<bool> keep(m_entries.size(), false);
    std::vector<quint32> firstOf(m_channels.size(), 0);
    std::vector<quint32> countOf(m_channels.size(), 0);
    std::vector<size_t> order;
    size_t begin = 0;
    quint32 kept = 0;
    while (begin < m_entries.size()) {
        const quint32 channel = m_entries[begin].channel;
        size_t end = begin;
        while (end < m_entries.size() && m_entries[end].channel == channel)
            ++end;
        // A programme without a stop ends where the next one starts.
        order.clear();
        for (size_t i = begin; i < end; ++i) {
            Entry &e = m_entries[i];
            if (e.stop == noStop) {
                size_t j = i + 1;
                // Programmes with the same start cannot end one another. With starts 100, 100 and
                // 200, all without a stop, the first two end at 200 and the last keeps noStop, so
                // the test below drops it.
                while (j < end && m_entries[j].start == e.start)
                    ++j;
                if (j < end)
                    e.stop = m_entries[j].start;
            }
            if (e.stop != noStop && e.stop > e.start && e.stop > m_windowStart && e.start < m_windowEnd)
                order.push_back(i);
        }
        // Of overlapping programmes the one read first stays.
        const auto bySeq = [this](size_t a, size_t b) { return m_entries[a].seq < m_entries[b].seq; };
        quint32 count = 0;
        if (std::is_sorted(order.begin(), order.end(), bySeq)) {
            // Read in time order, as most guides are: each programme only meets the one kept last.
            qint64 lastStop = std::numeric_limits<qint64>::min();
            for (size_t i : order) {
                const Entry &e = m_entries[i];
                // With 100-200, 150-250 and 200-300, the second is dropped because 150 < 200, and
                // the third stays because touching ends do not overlap.
                if (e.start >= lastStop) {
                    lastStop = e.stop;
                    keep[i] = true;
                    ++count;
                }
            }
        } else {
            std::sort(order.begin(), order.end(), bySeq);
            // Accepted programmes by start, mapped to their stop. They never overlap each other,
            // so a candidate needs checking only against its two neighbours. With 100-200 and
            // 300-400 accepted, 200-300 fits between them, while 150-250 fails on the earlier
            // one's stop.
            std::map<qint64, qint64> accepted;
            for (size_t i : order) {
                const Entry &e = m_entries[i];
                auto after = accepted.lower_bound(e.start);
                const bool overlapsAfter = after != accepted.end() && after->first < e.stop;
                const bool overlapsBefore = after != accepted.begin() && std::prev(after)->second > e.start;
                if (!overlapsAfter && !overlapsBefore) {
                    accepted.emplace(e.start, e.stop);
                    // Marks the position in start order, so the programmes are still written by
                    // start although they were chosen in reading order.
                    keep[i] = true;
                }
            }
            count = quint32(accepted.size());
        }
        // Position of the channel's first programme in the table. It holds because the loop that
        // writes the programmes walks m_entries in this same order and skips the same ones.
        firstOf[channel] = kept;
        countOf[channel] = count;
        kept += count;
        begin = end;
    }

    // Channel texts and lookup keys after the programmes' texts.
    const auto addText = [this](QByteArrayView t) {
        const Text out{quint32(m_textSize), quint32(t.size())};
        putText(t);
        return out;
    };
    std::vector<GuideFormat::Channel> channels(m_channels.size());
    std::vector<std::pair<Key, QByteArray>> keyTexts;
    for (size_t c = 0; c < m_channels.size(); ++c) {
        const Channel &ch = m_channels[c];
        GuideFormat::Channel &out = channels[c];
        out.id = addText(ch.id);
        // A channel without display names shows its id.
        out.name = addText(ch.names.isEmpty() ? QByteArrayView(ch.id) : QByteArrayView(ch.names.first()));
        out.icon = addText(ch.icon);
        out.firstProgramme = firstOf[c];
        out.programmeCount = countOf[c];
        keyTexts.push_back({Key{IdKey, quint32(c), {}}, GuideMatch::idKey(ch.id)});
        for (const QByteArray &name : ch.names) {
            QByteArray key = GuideMatch::nameKey(name);
            if (!key.isEmpty())
                keyTexts.push_back({Key{NameKey, quint32(c), {}}, std::move(key)});
        }
    }
    // Ids and names form separate sorted blocks. The stable sort leaves equal keys in channel
    // order.
    std::stable_sort(keyTexts.begin(), keyTexts.end(), [](const auto &a, const auto &b) {
        if (a.first.kind != b.first.kind)
            return a.first.kind < b.first.kind;
        return keyLess(a.second, b.second);
    });
    std::vector<Key> keys;
    keys.reserve(keyTexts.size());
    for (auto &[key, text] : keyTexts) {
        key.text = addText(text);
        keys.push_back(key);
    }
    // Offsets have been cut to 32 bits up to here, so this test must come before anything using
    // them reaches the file.
    if (m_textSize > kMaxTextSize)
        return false;
    const qint64 textEnd = qint64(sizeof(Header)) + qint64(m_textSize);
    // Zero bytes fill the gap between the end of the texts and the place where the tables start.
    m_textBuffer.append(QByteArray(tablesOffset(quint32(m_textSize)) - textEnd, '\0'));
    m_textBuffer.append(reinterpret_cast<const char *>(channels.data()), qsizetype(channels.size() * sizeof(GuideFormat::Channel)));
    m_textBuffer.append(reinterpret_cast<const char *>(keys.data()), qsizetype(keys.size() * sizeof(Key)));
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (!keep[i])
            continue;
        const Entry &e = m_entries[i];
        GuideFormat::Programme out{};
        out.start = e.start;
        out.stop = e.stop;
        Text *targets[kFields] = {&out.title, &out.subTitle, &out.desc, &out.category, &out.episodeNum};
        // The five texts were stored back to back, so each offset follows from the sizes before
        // it.
        quint32 at = e.offset;
        for (int f = 0; f < kFields; ++f) {
            *targets[f] = Text{at, e.sizes[f]};
            at += e.sizes[f];
        }
        m_textBuffer.append(reinterpret_cast<const char *>(&out), sizeof out);
        if (m_textBuffer.size() >= kChunk && !flushTexts())
            return false;
    }
    if (!flushTexts())
        return false;

    Header header{};
    std::memcpy(header.magic, magic, sizeof magic);
    header.version = version;
    header.savedAt = savedAt;
    header.windowStart = m_windowStart;
    header.windowEnd = m_windowEnd;
    header.channelCount = quint32(channels.size());
    header.keyCount = quint32(keys.size());
    header.programmeCount = kept;
    header.textSize = quint32(m_textSize);
    header.fingerprint = fingerprint;
    if (!m_out.seek(0) || m_out.write(reinterpret_cast<const char *>(&header), sizeof header) != sizeof header
        || !m_out.flush()) {
        m_failed = true;
        return false;
    }
    m_failed = true; // written once; the file is gone after the move
    QFile::remove(path);
    if (!m_out.rename(path))
        return false;
    // Only after the move: if the rename fails, the temporary file is still deleted with the
    // builder, and if it works, the finished cache must survive it.
    m_out.setAutoRemove(false);
    m_out.close();
    return true;
}
