#include "repositories/content/guide_builder.h"

#include "repositories/content/guide_store.h"

#include <QDir>

#include <algorithm>
#include <cstring>
#include <map>

using namespace GuideFormat;

namespace {

constexpr qsizetype kChunk = 1024 * 1024;
// 32 bytes each until the cache is written: about 80 MB at most, whatever the guide holds.
constexpr size_t kMaxKept = 2500000;
constexpr int kFields = 5;

void putU32(QByteArray &out, quint32 v)
{
    out.append(reinterpret_cast<const char *>(&v), sizeof v);
}

// Buffered sequential writes into one region of the cache file.
class RegionWriter
{
public:
    RegionWriter(const QString &path, qint64 at) : m_file(path)
    {
        m_ok = m_file.open(QIODevice::ReadWrite | QIODevice::Unbuffered) && m_file.seek(at);
    }
    void write(const void *data, qsizetype size)
    {
        m_buffer.append(static_cast<const char *>(data), size);
        if (m_buffer.size() >= kChunk)
            flush();
    }
    bool flush()
    {
        if (m_ok && !m_buffer.isEmpty())
            m_ok = m_file.write(m_buffer) == m_buffer.size();
        m_buffer.clear();
        return m_ok;
    }
    bool ok() const { return m_ok; }

private:
    QFile m_file;
    QByteArray m_buffer;
    bool m_ok = false;
};

// Reads spilled records; consecutive records come from one read-ahead window.
class SpillReader
{
public:
    explicit SpillReader(const QString &path) : m_file(path) { m_ok = m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered); }
    QByteArrayView read(quint64 offset, quint32 size)
    {
        if (!m_ok)
            return {};
        if (offset >= m_start && offset + size <= m_start + quint64(m_window.size()))
            return QByteArrayView(m_window.constData() + (offset - m_start), size);
        const qint64 want = offset == m_lastEnd ? std::max<qint64>(size, kChunk) : qint64(size);
        if (!m_file.seek(qint64(offset)))
            return {};
        m_window = m_file.read(want);
        m_start = offset;
        m_lastEnd = offset + size;
        if (quint64(m_window.size()) < size)
            return {};
        return QByteArrayView(m_window.constData(), size);
    }

private:
    QFile m_file;
    QByteArray m_window;
    quint64 m_start = 0;
    quint64 m_lastEnd = 0;
    bool m_ok = false;
};

} // namespace

GuideBuilder::GuideBuilder(GuideWanted wanted, qint64 windowStart, qint64 windowEnd, XmltvLimits limits)
    : m_wanted(std::move(wanted)), m_windowStart(windowStart), m_windowEnd(windowEnd), m_limits(limits)
{
    m_spill.setFileTemplate(QDir::tempPath() + QStringLiteral("/tarvik-guide-XXXXXX.spill"));
    m_spillFailed = !m_spill.open();
}

GuideBuilder::~GuideBuilder() = default;

void GuideBuilder::beginSource(const QString &address)
{
    m_reader = std::make_unique<XmltvReader>(*this, m_limits);
    m_report = GuideSourceReport();
    m_report.address = address;
    m_lastRawId.clear();
    m_lastChannel = -1;
}

bool GuideBuilder::feed(QByteArrayView bytes)
{
    return m_reader && m_reader->feed(bytes);
}

GuideSourceReport GuideBuilder::endSource(bool complete)
{
    GuideSourceReport report = m_report;
    if (!m_reader)
        return report;
    if (complete)
        m_reader->finish();
    report.complete = complete;
    report.compressed = m_reader->compressed();
    report.bytes = m_reader->inputBytes();
    report.xmlBytes = m_reader->xmlBytes();
    report.channelsRead = m_reader->channelsRead();
    report.programmesRead = m_reader->programmesRead();
    report.fault = m_reader->fault();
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
        if (n == 0 || !feed(QByteArrayView(chunk.constData(), n)))
            break;
    }
    return endSource(complete);
}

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
    bool wanted = m_wanted.all || m_wanted.ids.contains(key) || m_byId.contains(key);
    for (qsizetype i = 0; !wanted && i < channel.names.size(); ++i)
        wanted = m_wanted.names.contains(GuideMatch::nameKey(channel.names[i]));
    if (!wanted)
        return;
    Channel &kept = m_channels[size_t(channelIndex(key, channel.id))];
    for (const QByteArray &name : channel.names) {
        if (!kept.names.contains(name) && kept.names.size() < 16)
            kept.names.append(name);
    }
    if (kept.icon.isEmpty())
        kept.icon = channel.icon;
    m_lastRawId.clear(); // an id refused before may be wanted now
}

bool GuideBuilder::wantsProgrammesOf(QByteArrayView channelId)
{
    if (m_lastRawId.size() == channelId.size() && QByteArrayView(m_lastRawId) == channelId && !m_lastRawId.isEmpty())
        return m_lastChannel >= 0;
    m_lastRawId = channelId.toByteArray();
    const QByteArray key = GuideMatch::idKey(channelId);
    const auto it = m_byId.constFind(key);
    if (it != m_byId.cend())
        m_lastChannel = it.value();
    else if (m_wanted.all || m_wanted.ids.contains(key))
        m_lastChannel = channelIndex(key, m_lastRawId);
    else
        m_lastChannel = -1;
    return m_lastChannel >= 0 && m_entries.size() < kMaxKept && !m_spillFailed;
}

bool GuideBuilder::spill(const char *data, qsizetype size)
{
    m_spillBuffer.append(data, size);
    m_spillSize += quint64(size);
    if (m_spillBuffer.size() >= kChunk) {
        if (m_spill.write(m_spillBuffer) != m_spillBuffer.size())
            m_spillFailed = true;
        m_spillBuffer.clear();
    }
    return !m_spillFailed;
}

void GuideBuilder::programme(XmltvProgramme &p)
{
    if (m_lastChannel < 0 || m_spillFailed || m_entries.size() >= kMaxKept)
        return;
    qint64 stop = p.stop && *p.stop > p.start ? *p.stop : noStop;
    // A programme a little past the window still ends the one before it when that has no stop;
    // the window itself is applied when the cache is written.
    constexpr qint64 margin = 24 * 3600;
    if (p.start >= m_windowEnd + margin || (stop != noStop && stop <= m_windowStart))
        return;
    if (stop == noStop && p.start < m_windowStart - margin)
        return;
    m_record.clear();
    const QByteArray *fields[kFields] = {&p.title, &p.subTitle, &p.desc, &p.category, &p.episodeNum};
    for (const QByteArray *f : fields)
        putU32(m_record, quint32(f->size()));
    for (const QByteArray *f : fields)
        m_record.append(*f);
    const quint64 offset = m_spillSize;
    if (!spill(m_record.constData(), m_record.size()))
        return;
    m_entries.push_back(Entry{p.start, stop, offset, quint32(m_lastChannel), quint32(m_record.size()),
        quint32(m_entries.size())});
}

bool GuideBuilder::write(const QString &path, qint64 savedAt, quint64 fingerprint)
{
    if (m_spillFailed)
        return false;
    if (!m_spillBuffer.isEmpty()) {
        if (m_spill.write(m_spillBuffer) != m_spillBuffer.size())
            return false;
        m_spillBuffer.clear();
    }
    if (!m_spill.flush())
        return false;

    // Per channel, by start; ties in reading order.
    std::sort(m_entries.begin(), m_entries.end(), [](const Entry &a, const Entry &b) {
        if (a.channel != b.channel)
            return a.channel < b.channel;
        if (a.start != b.start)
            return a.start < b.start;
        return a.seq < b.seq;
    });
    constexpr quint32 dropped = std::numeric_limits<quint32>::max();
    std::vector<quint32> firstOf(m_channels.size() + 1, 0);
    std::vector<size_t> order;
    size_t begin = 0;
    quint32 kept = 0;
    while (begin < m_entries.size()) {
        const quint32 channel = m_entries[begin].channel;
        size_t end = begin;
        while (end < m_entries.size() && m_entries[end].channel == channel)
            ++end;
        // A programme without a stop ends where the next one starts.
        for (size_t i = begin; i < end; ++i) {
            Entry &e = m_entries[i];
            if (e.stop == noStop) {
                size_t j = i + 1;
                while (j < end && m_entries[j].start == e.start)
                    ++j;
                if (j < end)
                    e.stop = m_entries[j].start;
            }
            if (e.stop == noStop || e.stop <= e.start || e.stop <= m_windowStart || e.start >= m_windowEnd)
                e.size = dropped;
        }
        // Of overlapping programmes the one read first stays.
        order.clear();
        for (size_t i = begin; i < end; ++i) {
            if (m_entries[i].size != dropped)
                order.push_back(i);
        }
        std::sort(order.begin(), order.end(), [this](size_t a, size_t b) { return m_entries[a].seq < m_entries[b].seq; });
        std::map<qint64, qint64> accepted;
        for (size_t i : order) {
            Entry &e = m_entries[i];
            auto after = accepted.lower_bound(e.start);
            const bool overlapsAfter = after != accepted.end() && after->first < e.stop;
            const bool overlapsBefore = after != accepted.begin() && std::prev(after)->second > e.start;
            if (overlapsAfter || overlapsBefore)
                e.size = dropped;
            else
                accepted.emplace(e.start, e.stop);
        }
        firstOf[channel] = kept;
        kept += quint32(accepted.size());
        begin = end;
    }

    // Small texts first: channel ids, names, icons and the lookup keys.
    QByteArray smallTexts;
    const auto addText = [&smallTexts](QByteArrayView t) {
        Text out{quint32(smallTexts.size()), quint32(t.size())};
        smallTexts.append(t.data(), t.size());
        return out;
    };
    std::vector<GuideFormat::Channel> channels(m_channels.size());
    std::vector<Key> keys;
    std::vector<std::pair<Key, QByteArray>> keyTexts;
    std::vector<quint32> counts(m_channels.size(), 0);
    for (const Entry &e : m_entries) {
        if (e.size != dropped)
            ++counts[e.channel];
    }
    for (size_t c = 0; c < m_channels.size(); ++c) {
        const Channel &ch = m_channels[c];
        GuideFormat::Channel &out = channels[c];
        out.id = addText(ch.id);
        out.name = addText(ch.names.isEmpty() ? QByteArrayView(ch.id) : QByteArrayView(ch.names.first()));
        out.icon = addText(ch.icon);
        out.firstProgramme = counts[c] ? firstOf[c] : 0;
        out.programmeCount = counts[c];
        keyTexts.push_back({Key{IdKey, quint32(c), {}}, GuideMatch::idKey(ch.id)});
        for (const QByteArray &name : ch.names) {
            QByteArray key = GuideMatch::nameKey(name);
            if (!key.isEmpty())
                keyTexts.push_back({Key{NameKey, quint32(c), {}}, std::move(key)});
        }
    }
    std::stable_sort(keyTexts.begin(), keyTexts.end(), [](const auto &a, const auto &b) {
        if (a.first.kind != b.first.kind)
            return a.first.kind < b.first.kind;
        return keyLess(a.second, b.second);
    });
    keys.reserve(keyTexts.size());
    for (auto &[key, text] : keyTexts) {
        key.text = addText(text);
        keys.push_back(key);
    }

    Header header{};
    std::memcpy(header.magic, magic, sizeof magic);
    header.version = version;
    header.savedAt = savedAt;
    header.windowStart = m_windowStart;
    header.windowEnd = m_windowEnd;
    header.channelCount = quint32(channels.size());
    header.keyCount = quint32(keys.size());
    header.programmeCount = kept;
    header.fingerprint = fingerprint;
    const qint64 textsAt = qint64(sizeof header) + qint64(channels.size() * sizeof(GuideFormat::Channel))
        + qint64(keys.size() * sizeof(Key)) + qint64(kept) * qint64(sizeof(GuideFormat::Programme));

    {
        QFile create(path);
        if (!create.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
    }
    RegionWriter tables(path, 0);
    RegionWriter texts(path, textsAt);
    tables.write(&header, sizeof header);
    tables.write(channels.data(), qsizetype(channels.size() * sizeof(GuideFormat::Channel)));
    tables.write(keys.data(), qsizetype(keys.size() * sizeof(Key)));
    texts.write(smallTexts.constData(), smallTexts.size());
    quint64 textSize = quint64(smallTexts.size());
    smallTexts = QByteArray();

    SpillReader spillReader(m_spill.fileName());
    for (const Entry &e : m_entries) {
        if (e.size == dropped)
            continue;
        GuideFormat::Programme out{};
        out.start = e.start;
        out.stop = e.stop;
        const QByteArrayView record = spillReader.read(e.offset, e.size);
        Text *targets[kFields] = {&out.title, &out.subTitle, &out.desc, &out.category, &out.episodeNum};
        if (record.size() >= qsizetype(kFields * sizeof(quint32))) {
            qsizetype at = kFields * sizeof(quint32);
            for (int f = 0; f < kFields; ++f) {
                quint32 size;
                std::memcpy(&size, record.data() + f * sizeof(quint32), sizeof size);
                if (at + qsizetype(size) > record.size() || textSize + size > std::numeric_limits<quint32>::max())
                    break;
                *targets[f] = Text{quint32(textSize), size};
                texts.write(record.data() + at, size);
                textSize += size;
                at += size;
            }
        }
        tables.write(&out, sizeof out);
    }
    return tables.flush() && texts.flush() && tables.ok() && texts.ok();
}
