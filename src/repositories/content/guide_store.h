#pragma once

#include <QByteArrayView>
#include <QFile>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

// The kept guide of one playlist as one compact file, read in place (memory-mapped), so a start
// with a fresh cache opens it without parsing anything.
//
// Layout, little-endian: a 64-byte header ("TVGCACHE", version, saved-at time, the window kept,
// counts, the size of the text area, the sources' fingerprint), the texts (UTF-8, written as the
// guide is read), then, 8-aligned, the channel table, the key table (id and name keys sorted,
// for binary search) and the programme table (per channel, by start). Every offset is checked
// against the file before use: a damaged file reads as missing or shows empty texts, never reads
// outside the mapping.
namespace GuideFormat {
inline constexpr char magic[8] = {'T', 'V', 'G', 'C', 'A', 'C', 'H', 'E'};
inline constexpr quint32 version = 2;

struct Header {
    char magic[8];
    quint32 version;
    quint32 reserved;
    qint64 savedAt;     // seconds since the epoch
    qint64 windowStart; // programmes kept end after windowStart and start before windowEnd
    qint64 windowEnd;
    quint32 channelCount;
    quint32 keyCount;
    quint32 programmeCount;
    quint32 textSize;    // the text area follows the header
    quint64 fingerprint; // of the sources and the playlist's channels it was made for
};

// Where the tables start: after the texts, 8-aligned.
inline qint64 tablesOffset(quint32 textSize)
{
    return (qint64(sizeof(Header)) + qint64(textSize) + 7) / 8 * 8;
}
static_assert(sizeof(Header) == 64);

struct Text {
    quint32 offset; // into the text area
    quint32 size;
};

struct Channel {
    Text id, name, icon;
    quint32 firstProgramme;
    quint32 programmeCount;
};
static_assert(sizeof(Channel) == 32);

enum KeyKind : quint32 { IdKey = 0, NameKey = 1 };

struct Key {
    quint32 kind;
    quint32 channel;
    Text text;
};
static_assert(sizeof(Key) == 16);

struct Programme {
    qint64 start;
    qint64 stop;
    Text title, subTitle, desc, category, episodeNum;
};
static_assert(sizeof(Programme) == 56);

// The order of keys in the file: bytes compared unsigned, a prefix first.
inline bool keyLess(QByteArrayView a, QByteArrayView b)
{
    const int c = std::memcmp(a.data(), b.data(), size_t(std::min(a.size(), b.size())));
    return c != 0 ? c < 0 : a.size() < b.size();
}
} // namespace GuideFormat

// Threading: immutable after open; any thread may read it.
class GuideStore
{
public:
    // nullptr when the file is missing, not a guide cache or damaged.
    static std::shared_ptr<const GuideStore> open(const QString &path);
    ~GuideStore();

    enum class By { None, Id, Name };
    struct Match {
        int channel = -1;
        By by = By::None;
    };
    // The guide channel of a playlist channel: by tvg-id, else by name.
    Match match(QStringView tvgId, QStringView name) const;

    struct Programme {
        qint64 start = 0;
        qint64 stop = 0;
        QByteArrayView title, subTitle, desc, category, episodeNum;
    };

    qint64 savedAt() const { return m_header.savedAt; }
    qint64 windowStart() const { return m_header.windowStart; }
    qint64 windowEnd() const { return m_header.windowEnd; }
    quint64 fingerprint() const { return m_header.fingerprint; }
    int channelCount() const { return int(m_header.channelCount); }
    qint64 programmeTotal() const { return m_header.programmeCount; }

    QByteArrayView channelId(int channel) const;
    QByteArrayView channelName(int channel) const;
    QByteArrayView channelIcon(int channel) const;
    int programmeCount(int channel) const;
    Programme programme(int channel, int index) const;
    // Indexes of the programme on air at `now` (start <= now < stop) and of the one after it;
    // -1 for either when there is none. Without one on air, next is the first still to come.
    std::pair<int, int> nowNext(int channel, qint64 now) const;

private:
    GuideStore() = default;
    QByteArrayView text(GuideFormat::Text t) const;
    const GuideFormat::Channel *channelAt(int channel) const;
    int findKey(GuideFormat::KeyKind kind, QByteArrayView key) const;

    QFile m_file;
    const uchar *m_data = nullptr;
    qint64 m_size = 0;
    GuideFormat::Header m_header{};
    const GuideFormat::Channel *m_channels = nullptr;
    const GuideFormat::Key *m_keys = nullptr;
    const GuideFormat::Programme *m_programmes = nullptr;
    const char *m_texts = nullptr;
    qint64 m_textSize = 0;
};
