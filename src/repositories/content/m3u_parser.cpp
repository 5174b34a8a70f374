#include "repositories/content/m3u_parser.h"

#include "models/stream_headers.h"
#include "repositories/content/record_arena.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <QSet>

#include <algorithm>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <charconv>
#include <future>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

constexpr std::string_view kExtinf = "#EXTINF:";

// memchr on the first byte, then a compare: the needles are short and their first byte is rare
// in the text, which beats a general substring search set up afresh for every short line.
std::string_view::size_type findIn(std::string_view hay, std::string_view needle, size_t from = 0)
{
    if (from > hay.size() || needle.size() > hay.size() - from)
        return std::string_view::npos;
    const char first = needle.front();
    const char *p = hay.data() + from;
    const char *const last = hay.data() + hay.size() - needle.size();
    while (p <= last) {
        p = static_cast<const char *>(std::memchr(p, first, size_t(last - p) + 1));
        if (!p)
            return std::string_view::npos;
        size_t i = 1;
        while (i < needle.size() && p[i] == needle[i])
            ++i;
        if (i == needle.size())
            return size_t(p - hay.data());
        ++p;
    }
    return std::string_view::npos;
}

bool startsWith(const char *p, const char *end, std::string_view word)
{
    return size_t(end - p) >= word.size() && std::memcmp(p, word.data(), word.size()) == 0;
}

enum class EntryKind { Movie, Episode, Channel };

// "/movies", "/movie", "vod", "=movie" or "==movie==" anywhere makes a movie; otherwise
// "/series/" an episode; otherwise a channel. ("/movies" and "==movie==" hold "/movie" and
// "=movie", so those two decide.)
EntryKind classify(std::string_view address)
{
    bool series = false;
    const char *const end = address.data() + address.size();
    for (const char *p = address.data(); p < end; ++p) {
        switch (*p) {
        case '/':
            if (startsWith(p + 1, end, "movie"))
                return EntryKind::Movie;
            if (startsWith(p + 1, end, "series/"))
                series = true;
            break;
        case '=':
            if (startsWith(p + 1, end, "movie"))
                return EntryKind::Movie;
            break;
        case 'v':
            if (startsWith(p + 1, end, "od"))
                return EntryKind::Movie;
            break;
        default:
            break;
        }
    }
    return series ? EntryKind::Episode : EntryKind::Channel;
}

[[gnu::always_inline]] inline bool endsWithKey(const char *begin, const char *eq, std::string_view key)
{
    return size_t(eq - begin) >= key.size() && std::memcmp(eq - key.size(), key.data(), key.size()) == 0;
}

// Calls f(position) for every double quote of the line, in order, until f returns false.
// The first line of an entry holds about a dozen quotes in a couple of hundred bytes: one
// vector pass finds them all, where a library call per quote costs more than the search.
// The lambda attribute is a GCC/Clang extension; other compilers inline on their own.
#if defined(__GNUC__)
#define TARVIK_LAMBDA_INLINE __attribute__((always_inline))
#else
#define TARVIK_LAMBDA_INLINE
#endif

template <typename F>
[[gnu::always_inline]] inline void forEachQuote(std::string_view line, F f)
{
    const char *const data = line.data();
    const size_t n = line.size();
    size_t i = 0;
#ifdef __SSE2__
    const __m128i quote = _mm_set1_epi8('"');
    for (; i + 16 <= n; i += 16) {
        unsigned mask = unsigned(_mm_movemask_epi8(
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i)), quote)));
        while (mask) {
            if (!f(i + size_t(__builtin_ctz(mask))))
                return;
            mask &= mask - 1;
        }
    }
#endif
    for (; i < n; ++i) {
        if (data[i] == '"' && !f(i))
            return;
    }
}

// Calls f(eq, value) for every `key="value"` of the line, where eq points at the "=" after the
// key. Every quote may open a value (when "=" precedes it) and close the one before it, so a
// value may hold what looks like another key, as a search for each key on its own would find;
// a value that never closes is no value at all.
template <typename F>
[[gnu::always_inline]] inline void forEachAttribute(std::string_view line, F f)
{
    const char *const begin = line.data();
    bool open = false;
    size_t openAt = 0;
    forEachQuote(line, [&](size_t at) TARVIK_LAMBDA_INLINE {
        if (open) {
            open = false;
            if (!f(begin + openAt - 1, line.substr(openAt + 1, at - openAt - 1)))
                return false;
        }
        if (at > 0 && begin[at - 1] == '=') {
            open = true;
            openAt = at;
        }
        return true;
    });
}

inline bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Whether key ends at eq as a whole word (after a blank, a quote, a comma, a colon or the line's
// start).
[[gnu::always_inline]] inline bool isKeyBefore(const char *begin, const char *eq, std::string_view key)
{
    if (!endsWithKey(begin, eq, key))
        return false;
    const char *k = eq - key.size();
    return k == begin || isBlank(k[-1]) || k[-1] == '"' || k[-1] == ',' || k[-1] == ':';
}

// Attributes of an entry's first line. The name, logo and group are found as a plain search
// for `tvg-name="` would find them (a longer key ending in one matches too); the others must be
// whole words.
enum Attribute { Name, Logo, Group, TvgId, CatchupType, CatchupDays, CatchupSource, UserAgent, Referrer, AttributeCount };

// The attribute whose key ends at eq, or -1. Sorted by the key's last letter: most "=" end
// keys that are none of these, and one comparison turns them away.
[[gnu::always_inline]] inline int attributeOf(const char *begin, const char *eq)
{
    if (eq == begin)
        return -1;
    switch (eq[-1]) {
    case 'e':
        if (endsWithKey(begin, eq, "tvg-name"))
            return Name;
        if (endsWithKey(begin, eq, "group-title"))
            return Group;
        if (isKeyBefore(begin, eq, "catchup-type"))
            return CatchupType;
        if (isKeyBefore(begin, eq, "catchup-source"))
            return CatchupSource;
        return -1;
    case 'o':
        return endsWithKey(begin, eq, "tvg-logo") ? Logo : -1;
    case 'd':
        return isKeyBefore(begin, eq, "tvg-id") ? TvgId : -1;
    case 'p':
        return isKeyBefore(begin, eq, "catchup") ? CatchupType : -1;
    case 's':
        return isKeyBefore(begin, eq, "catchup-days") ? CatchupDays : -1;
    case 't':
        return isKeyBefore(begin, eq, "user-agent") || isKeyBefore(begin, eq, "http-user-agent") ? UserAgent : -1;
    case 'r':
        return isKeyBefore(begin, eq, "referrer") || isKeyBefore(begin, eq, "referer")
                || isKeyBefore(begin, eq, "http-referrer") || isKeyBefore(begin, eq, "http-referer")
            ? Referrer
            : -1;
    default:
        return -1;
    }
}

struct Attributes {
    std::string_view value[AttributeCount];
    unsigned found = 0;
    bool has(Attribute a) const { return found & (1u << a); }
    std::string_view operator[](Attribute a) const { return value[a]; }
};

// The first complete match of each attribute.
Attributes readAttributes(std::string_view line)
{
    Attributes a;
    const char *const begin = line.data();
    forEachAttribute(line, [&](const char *eq, std::string_view value) TARVIK_LAMBDA_INLINE {
        const int key = attributeOf(begin, eq);
        if (key >= 0 && !(a.found & (1u << key))) {
            a.found |= 1u << key;
            a.value[key] = value;
        }
        return true;
    });
    return a;
}


QString utf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::string_view withoutPrefix(std::string_view text, std::string_view prefix)
{
    return text.substr(prefix.size());
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && std::memcmp(text.data(), prefix.data(), prefix.size()) == 0;
}

bool equalsNoCase(std::string_view a, std::string_view lowerB)
{
    if (a.size() != lowerB.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const char c = (a[i] >= 'A' && a[i] <= 'Z') ? char(a[i] - 'A' + 'a') : a[i];
        if (c != lowerB[i])
            return false;
    }
    return true;
}

inline std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && (isBlank(text.back()) || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// A line without the byte order marks and blanks in front and the carriage return and blanks
// at its end.
inline std::string_view trimmedLine(std::string_view line)
{
    while (!line.empty() && (isBlank(line.front()) || line.front() == '\xEF')) {
        if (startsWith(line, "\xEF\xBB\xBF"))
            line.remove_prefix(3);
        else if (isBlank(line.front()))
            line.remove_prefix(1);
        else
            break;
    }
    return trimmed(line);
}

std::string_view unquoted(std::string_view text)
{
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front())
        return text.substr(1, text.size() - 2);
    return text;
}

// The schemes the engine may play from a playlist.
bool isPlayableAddress(std::string_view address)
{
    if (startsWith(address, "http://") || startsWith(address, "https://"))
        return true;
    // The scheme, lower-cased, from the few letters before the first ":".
    char scheme[6];
    size_t n = 0;
    for (; n < address.size() && address[n] != ':'; ++n) {
        if (n == sizeof scheme)
            return false;
        const char c = address[n];
        scheme[n] = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    if (n == address.size())
        return false;
    const std::string_view name(scheme, n);
    for (std::string_view allowed : {"http", "https", "rtmp", "rtmps", "rtsp", "rtp", "udp", "mms", "mmsh", "srt"}) {
        if (name == allowed)
            return true;
    }
    return false;
}

// The title after the first comma that stands outside quotes, trimmed.
std::string_view titleAfterComma(std::string_view line)
{
    size_t from = 0;
    for (;;) {
        const size_t comma = line.find(',', from);
        if (comma == std::string_view::npos)
            return {};
        const size_t quote = line.find('"', from);
        if (quote > comma)
            return trimmed(line.substr(comma + 1));
        const size_t close = line.find('"', quote + 1);
        if (close == std::string_view::npos)
            return {};
        from = close + 1;
    }
}

// "name=value&name=value" with percent-encoded or quoted values (a "&" inside quotes is text).
template <typename Put>
void readHeaderQuery(std::string_view query, Put put)
{
    size_t at = 0;
    while (at < query.size()) {
        size_t end = at;
        bool quoted = false;
        while (end < query.size() && (quoted || query[end] != '&')) {
            if (query[end] == '"')
                quoted = !quoted;
            ++end;
        }
        const std::string_view pair = query.substr(at, end - at);
        at = end + 1;
        const size_t eq = pair.find('=');
        if (eq == std::string_view::npos)
            continue;
        auto decoded = [](std::string_view text) {
            text = unquoted(trimmed(text));
            return QString::fromUtf8(
                QByteArray::fromPercentEncoding(QByteArray::fromRawData(text.data(), qsizetype(text.size()))));
        };
        put(decoded(pair.substr(0, eq)), decoded(pair.substr(eq + 1)));
    }
}

// A "#" line before the address: "#EXTGRP:" gives the group; "#EXTVLCOPT:", "#EXTHTTP:" and
// "#KODIPROP:" give request headers.
template <typename Put>
void readDirective(std::string_view line, std::string_view &group, Put put)
{
    if (line[1] != 'E' && line[1] != 'K')
        return;
    if (startsWith(line, "#EXTGRP:")) {
        group = trimmed(withoutPrefix(line, "#EXTGRP:"));
    } else if (startsWith(line, "#EXTVLCOPT:")) {
        const std::string_view option = withoutPrefix(line, "#EXTVLCOPT:");
        const size_t eq = option.find('=');
        if (eq == std::string_view::npos)
            return;
        const std::string_view key = trimmed(option.substr(0, eq));
        if (equalsNoCase(key, "http-user-agent") || equalsNoCase(key, "http-referrer")
            || equalsNoCase(key, "http-referer"))
            put(utf8(key), utf8(unquoted(trimmed(option.substr(eq + 1)))));
    } else if (startsWith(line, "#EXTHTTP:")) {
        const std::string_view json = withoutPrefix(line, "#EXTHTTP:");
        const QJsonObject object
            = QJsonDocument::fromJson(QByteArray::fromRawData(json.data(), qsizetype(json.size()))).object();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (it.value().isString())
                put(it.key(), it.value().toString());
        }
    } else if (startsWith(line, "#KODIPROP:")) {
        const std::string_view prop = withoutPrefix(line, "#KODIPROP:");
        const size_t eq = prop.find('=');
        if (eq == std::string_view::npos)
            return;
        const std::string_view key = trimmed(prop.substr(0, eq));
        if (key == "inputstream.adaptive.stream_headers" || key == "inputstream.adaptive.manifest_headers")
            readHeaderQuery(prop.substr(eq + 1), put);
    }
}

// Defaults the playlist's "#EXTM3U" line gives every entry, and the guides it names.
struct PlaylistHeader {
    std::string_view catchupType, catchupDays, catchupSource;
    QStringList guideUrls;
};

PlaylistHeader readHeader(std::string_view head)
{
    PlaylistHeader h;
    const size_t at = findIn(head, "#EXTM3U");
    if (at == std::string_view::npos)
        return h;
    std::string_view line = head.substr(at);
    line = line.substr(0, line.find('\n'));
    const char *const begin = line.data();
    forEachAttribute(line, [&](const char *eq, std::string_view value) {
        if (isKeyBefore(begin, eq, "url-tvg") || isKeyBefore(begin, eq, "x-tvg-url") || isKeyBefore(begin, eq, "tvg-url")) {
            for (const QString &part : QString::fromUtf8(value.data(), qsizetype(value.size())).split(u',')) {
                const QString url = part.trimmed();
                if (!url.isEmpty() && !h.guideUrls.contains(url))
                    h.guideUrls.append(url);
            }
            return true;
        }
        const int key = attributeOf(begin, eq);
        std::string_view *field = key == CatchupType ? &h.catchupType
            : key == CatchupDays                     ? &h.catchupDays
            : key == CatchupSource                   ? &h.catchupSource
                                                     : nullptr;
        if (field && field->empty())
            *field = value;
        return true;
    });
    return h;
}

const QString &unknownText()
{
    static const QString text = QStringLiteral("Unknown");
    return text;
}

CategoryModelPtr makeCategory(const QString &id, const QString &title)
{
    auto c = std::make_shared<CategoryModel>();
    c->id = id;
    c->title = title;
    return c;
}

// Category ids of one kind in order of first appearance; the id text is shared by every record.
class CategoryIndex
{
public:
    const QString &idFor(std::string_view text, CategoryModelList &list)
    {
        // Playlists list a group's entries together: the last one found usually matches.
        if (m_last && text == m_lastText)
            return *m_last;
        auto it = m_ids.find(text);
        if (it == m_ids.end()) {
            // A category is its decoded text: bytes that decode alike (invalid UTF-8 becomes
            // U+FFFD) are one category, as when the halves of a split parse are joined.
            QString id = QString::fromUtf8(text.data(), qsizetype(text.size()));
            if (!m_texts.contains(id)) {
                m_texts.insert(id);
                list.append(makeCategory(id, id));
            }
            it = m_ids.emplace(text, std::move(id)).first;
        }
        m_lastText = it->first;
        m_last = &it->second;
        return *m_last;
    }

private:
    std::unordered_map<std::string_view, QString> m_ids; // raw bytes -> decoded id
    QSet<QString> m_texts;                                // decoded ids listed so far
    std::string_view m_lastText;
    const QString *m_last = nullptr;
};

void setView(LazyString &field, std::string_view text)
{
    if (!text.empty())
        field.setUtf8View(text.data(), qsizetype(text.size()));
}

void setViewOr(LazyString &field, std::string_view text, const QString &fallbackIfEmpty)
{
    if (text.empty())
        field = fallbackIfEmpty;
    else
        field.setUtf8View(text.data(), qsizetype(text.size()));
}

} // namespace

namespace SyntheticCategories {

void prependMovie(CategoryModelList &list)
{
    list.insert(0, makeCategory(QStringLiteral("continue-watching"), QStringLiteral("Resume to Watch")));
    list.insert(1, makeCategory(QStringLiteral("all"), QStringLiteral("ALL")));
    list.insert(2, makeCategory(QStringLiteral("favorites"), QStringLiteral("Favorites")));
}

void prependSeriesOrChannel(CategoryModelList &list)
{
    list.insert(0, makeCategory(QStringLiteral("recent"), QStringLiteral("Recently Viewed")));
    list.insert(1, makeCategory(QStringLiteral("all"), QStringLiteral("ALL")));
    list.insert(2, makeCategory(QStringLiteral("favorites"), QStringLiteral("Favorites")));
}

} // namespace SyntheticCategories

namespace {

// Parses the entries that start in [begin, all.size()); the first one has the id firstId.
// Categories come without the synthetic ones.
M3uContents parseRange(const std::shared_ptr<const QByteArray> &text, std::string_view all, size_t begin,
    qint64 firstId, const M3uMarks &marks, const PlaylistHeader &header, M3uReport *report)
{
    M3uContents out;
    out.ok = true;
    // Channels, movies and series live in one arena that also keeps the text their fields point
    // into.
    const ArenaScope arena(text);
    // Seasons and episodes in an arena of their own: the series that list them hold pointers to
    // them, and pointers into the series' own arena would keep that arena alive for ever.
    const ArenaScope partsArena(text);
    CategoryIndex movieCategories, seriesCategories, channelCategories;
    // One text per season number, shared by every season and episode that has it.
    QString seasonNumbers[100];
    QString seasonTitles[100];
    for (int i = 0; i < 100; ++i) {
        seasonNumbers[i] = QString::number(i);
        seasonTitles[i] = QStringLiteral("Season ") + seasonNumbers[i];
    }

    // The series being grouped: consecutive entries with the same id join it.
    ContentModel *lastSeries = nullptr;
    std::string lastSeriesId;
    QString lastSeriesIdText;

    // Room for every entry of the range in each list up front (an entry takes well over 100
    // bytes): only the part that fills is ever touched, and no list is copied while growing.
    const qsizetype most = qsizetype((all.size() - begin) / 100 + 1);
    out.movies.reserve(most);
    out.channels.reserve(most);

    size_t pos = findIn(all, kExtinf, begin);
    qint64 entryId = firstId - 1;
    std::string key;
    std::string seriesId; // reused: most titles outgrow a string's inline room
    StreamHeaders::HeaderList headers;
    QString lastHeaders;
    while (pos != std::string_view::npos) {
        ++entryId;
        const size_t pos0 = pos;
        const size_t start = pos + kExtinf.size();
        const size_t next = findIn(all, kExtinf, start);
        pos = next;
        const std::string_view entry = all.substr(start, (next == std::string_view::npos ? all.size() : next) - start);

        const size_t firstEnd = entry.find('\n');
        if (firstEnd == std::string_view::npos) {
            // fewer than two lines
            if (report)
                report->skipped.append({entryId, M3uReport::NoAddress, qsizetype(pos0)});
            continue;
        }
        const std::string_view first = entry.substr(0, firstEnd);
        const Attributes attributes = readAttributes(first);

        // The address is the first line that is neither empty nor a directive; the directives
        // before it may give the group and request headers.
        std::string_view address, groupLine;
        size_t addressAt = 0;
        headers.clear();
        auto putHeader = [&](const QString &name, const QString &value, size_t lineAt) {
            const StreamHeaders::Fault fault = StreamHeaders::set(headers, name, value);
            if (fault != StreamHeaders::Fault::None && report)
                report->droppedHeaders.append({entryId, name, fault, qsizetype(start + lineAt)});
        };
        if (attributes.has(UserAgent))
            putHeader(QStringLiteral("User-Agent"), utf8(attributes[UserAgent]), 0);
        if (attributes.has(Referrer))
            putHeader(QStringLiteral("Referer"), utf8(attributes[Referrer]), 0);
        for (size_t lineStart = firstEnd + 1; lineStart < entry.size();) {
            const size_t lineEnd = entry.find('\n', lineStart);
            const size_t stop = lineEnd == std::string_view::npos ? entry.size() : lineEnd;
            const std::string_view line = trimmedLine(entry.substr(lineStart, stop - lineStart));
            if (!line.empty() && line.front() != '#') {
                address = line;
                addressAt = lineStart;
                break;
            }
            if (line.size() > 1)
                readDirective(line, groupLine, [&](const QString &name, const QString &value) {
                    putHeader(name, value, lineStart);
                });
            if (lineEnd == std::string_view::npos)
                break;
            lineStart = lineEnd + 1;
        }
        if (address.empty()) {
            if (report)
                report->skipped.append({entryId, M3uReport::NoAddress, qsizetype(pos0)});
            continue;
        }
        // A "|" ends the address; what follows are request headers, which win over all others.
        if (const size_t bar = address.find('|'); bar != std::string_view::npos) {
            readHeaderQuery(address.substr(bar + 1), [&](const QString &name, const QString &value) {
                putHeader(name, value, addressAt);
            });
            address = trimmedLine(address.substr(0, bar));
        }
        if (!isPlayableAddress(address)) {
            if (report)
                report->skipped.append({entryId, M3uReport::UnplayableAddress, qsizetype(start + addressAt)});
            continue;
        }
        if (!headers.isEmpty()) {
            // Lists often give every entry the same headers: consecutive equal ones share one text.
            QString joined = StreamHeaders::join(headers);
            if (joined != lastHeaders)
                lastHeaders = std::move(joined);
        }
        const QString *headerText = headers.isEmpty() ? nullptr : &lastHeaders;

        // The name: tvg-name, else the title after the line's first comma outside quotes.
        const std::string_view name = attributes[Name].empty() ? titleAfterComma(first) : attributes[Name];
        const std::string_view logo = attributes[Logo];
        const std::string_view group = attributes[Group].empty() ? groupLine : attributes[Group];
        const bool groupEmpty = group.empty();

        char idBuffer[24];
        const auto idEnd = std::to_chars(idBuffer, idBuffer + sizeof idBuffer, entryId).ptr;
        const std::string_view idText(idBuffer, size_t(idEnd - idBuffer));

        const EntryKind kind = classify(address);
        if (kind == EntryKind::Movie) {
            auto m = arena.make<ContentModel>();
            m->id.setNumber(entryId);
            m->categoryId = movieCategories.idFor(groupEmpty ? std::string_view("Uncategorized") : group,
                out.movieCategories);
            setViewOr(m->title, name, unknownText());
            setViewOr(m->icon, logo, QString());
            m->m3uUrl.setUtf8View(address.data(), qsizetype(address.size()));
            if (headerText)
                m->httpHeaders = *headerText;
            m->liked = marks.favoriteMovies.contains(idText);
            m->watched = marks.watchedMovies.contains(idText);
            out.movies.append(std::move(m));
            continue;
        }

        // Series and channels: the group up to its first ",", double quotes removed (the
        // attribute cannot hold one, so this is a cut).
        std::string_view cut = groupEmpty ? std::string_view("Uncategorized") : group.substr(0, group.find(','));

        if (kind == EntryKind::Episode) {
            size_t marker = std::string_view::npos;
            for (size_t i = 0; i + 2 < name.size(); ++i) {
                if (name[i] == 'S' && name[i + 1] >= '0' && name[i + 1] <= '9' && name[i + 2] >= '0'
                    && name[i + 2] <= '9') {
                    marker = i;
                    break;
                }
            }
            if (marker == std::string_view::npos) {
                if (report)
                    report->skipped.append({entryId, M3uReport::NoSeasonMarker, qsizetype(pos0)});
                continue;
            }
            const int seasonNumber = (name[marker + 1] - '0') * 10 + (name[marker + 2] - '0');
            const std::string_view seriesTitle = name.substr(0, marker);
            seriesId.clear();
            for (char c : seriesTitle) {
                if (c != ' ' && c != '-')
                    seriesId += c;
            }
            const QString &categoryId = seriesCategories.idFor(cut, out.seriesCategories);

            if (!lastSeries || lastSeriesId != seriesId) {
                auto s = arena.make<ContentModel>();
                lastSeriesIdText = QString::fromUtf8(seriesId.data(), qsizetype(seriesId.size()));
                s->id = lastSeriesIdText;
                s->categoryId = categoryId;
                setViewOr(s->title, seriesTitle, unknownText());
                s->liked = marks.favoriteSeries.contains(seriesId);
                s->watched = marks.watchedSeries.contains(seriesId);
                lastSeries = s.get();
                lastSeriesId.swap(seriesId);
                out.series.append(std::move(s));
            }
            const QString &seasonText = seasonNumbers[seasonNumber];
            if (lastSeries->seasons.isEmpty() || lastSeries->seasons.last()->seasonNumber != seasonText) {
                auto season = partsArena.make<SeasonModel>();
                season->title = seasonTitles[seasonNumber];
                season->seasonNumber = seasonText;
                lastSeries->seasons.append(std::move(season));
            }
            auto e = partsArena.make<EpisodModel>();
            e->id.setNumber(entryId);
            e->seriesId = lastSeriesIdText;
            e->title.setUtf8View(name.data(), qsizetype(name.size()));
            setViewOr(e->icon, logo, QString());
            e->season = seasonText;
            e->m3uUrl.setUtf8View(address.data(), qsizetype(address.size()));
            if (headerText)
                e->httpHeaders = *headerText;
            key.assign(lastSeriesId).append(1, '-').append(idText);
            e->liked = marks.favoriteEpisods.contains(key);
            e->watched = marks.watchedEpisods.contains(key);
            lastSeries->episods.append(std::move(e));
            continue;
        }

        auto c = arena.make<ChannelModel>();
        c->id.setNumber(entryId);
        if (name.empty()) {
            c->title = unknownText();
        } else if (name.find('=') != std::string_view::npos) {
            QString title = QString::fromUtf8(name.data(), qsizetype(name.size()));
            title.remove(QLatin1Char('='));
            c->title = std::move(title);
        } else {
            c->title.setUtf8View(name.data(), qsizetype(name.size()));
        }
        setViewOr(c->icon, logo, QString());
        c->categoryId = channelCategories.idFor(cut, out.channelCategories);
        c->m3uUrl.setUtf8View(address.data(), qsizetype(address.size()));
        if (headerText)
            c->httpHeaders = *headerText;
        setView(c->tvgId, attributes[TvgId]);
        // An entry's own catch-up attributes, else the playlist's.
        setView(c->catchupType, attributes[CatchupType].empty() ? header.catchupType : attributes[CatchupType]);
        setView(c->catchupDays, attributes[CatchupDays].empty() ? header.catchupDays : attributes[CatchupDays]);
        setView(c->catchupSource, attributes[CatchupSource].empty() ? header.catchupSource : attributes[CatchupSource]);
        c->liked = marks.favoriteChannels.contains(idText);
        c->watched = marks.watchedChannels.contains(idText);
        out.channels.append(std::move(c));
    }

    return out;
}

qint64 countEntries(std::string_view text)
{
    qint64 count = 0;
    size_t pos = findIn(text, kExtinf);
    while (pos != std::string_view::npos) {
        ++count;
        pos = findIn(text, kExtinf, pos + kExtinf.size());
    }
    return count;
}

void appendCategories(CategoryModelList &to, const CategoryModelList &from)
{
    for (const auto &c : from) {
        const bool known = std::any_of(to.cbegin(), to.cend(), [&](const CategoryModelPtr &k) { return k->id == c->id; });
        if (!known)
            to.append(c);
    }
}

// Joins the second half's lists to the first as one pass over the whole text would have built
// them: categories in order of first appearance, and a series that runs across the split
// continues as one record.
void merge(M3uContents &a, M3uContents &&b)
{
    a.movies.append(std::move(b.movies));
    a.channels.append(std::move(b.channels));
    appendCategories(a.movieCategories, b.movieCategories);
    appendCategories(a.seriesCategories, b.seriesCategories);
    appendCategories(a.channelCategories, b.channelCategories);
    qsizetype from = 0;
    if (!a.series.isEmpty() && !b.series.isEmpty() && a.series.last()->id == b.series.first()->id) {
        ContentModel &last = *a.series.last();
        const ContentModel &cont = *b.series.first();
        for (const auto &season : cont.seasons) {
            if (last.seasons.isEmpty() || last.seasons.last()->seasonNumber != season->seasonNumber)
                last.seasons.append(season);
        }
        last.episods.append(cont.episods);
        from = 1;
    }
    for (qsizetype i = from; i < b.series.size(); ++i)
        a.series.append(std::move(b.series[i]));
}

} // namespace

namespace M3uParser {

M3uContents parse(std::shared_ptr<const QByteArray> text, const M3uMarks &marks, qsizetype parallelFromBytes,
    M3uReport *report)
{
    M3uContents out;
    out.ok = true;
    if (!text)
        return out;
    const std::string_view all(text->constData(), size_t(text->size()));
    const size_t firstEntry = findIn(all, kExtinf);
    const PlaylistHeader header = readHeader(all.substr(0, firstEntry == std::string_view::npos ? all.size() : firstEntry));
    out.guideUrls = header.guideUrls;

    // Two halves split at an entry boundary, parsed side by side; the second half's ids start
    // after the entries of the first.
    size_t split = std::string_view::npos;
    if (text->size() >= parallelFromBytes)
        split = findIn(all, kExtinf, all.size() / 2);
    if (split == std::string_view::npos || split == 0) {
        out = parseRange(text, all, 0, 0, marks, header, report);
    } else {
        const std::string_view head = all.substr(0, split);
        M3uReport secondReport;
        auto second = std::async(std::launch::async, [&] {
            return parseRange(text, all, split, countEntries(head), marks, header, report ? &secondReport : nullptr);
        });
        out = parseRange(text, head, 0, 0, marks, header, report);
        merge(out, second.get());
        if (report) {
            report->skipped.append(secondReport.skipped);
            report->droppedHeaders.append(secondReport.droppedHeaders);
        }
    }

    out.guideUrls = header.guideUrls;
    if (!out.movieCategories.isEmpty())
        SyntheticCategories::prependMovie(out.movieCategories);
    if (!out.seriesCategories.isEmpty())
        SyntheticCategories::prependSeriesOrChannel(out.seriesCategories);
    if (!out.channelCategories.isEmpty())
        SyntheticCategories::prependSeriesOrChannel(out.channelCategories);
    return out;
}

} // namespace M3uParser
