#include "repositories/content/m3u_parser.h"

#include "repositories/content/record_arena.h"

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

bool has(std::string_view hay, std::string_view needle)
{
    return findIn(hay, needle) != std::string_view::npos;
}

bool hasHttp(std::string_view line)
{
    // Addresses nearly always start the line.
    if (line.substr(0, 5) == "http:" || line.substr(0, 6) == "https:")
        return true;
    return has(line, "http:") || has(line, "https:");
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

bool endsWithKey(const char *begin, const char *eq, std::string_view key)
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

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The key before "=" as a whole word (after a blank, a quote, a comma or the line's start).
std::string_view wordBefore(const char *begin, const char *eq)
{
    const char *k = eq;
    while (k > begin && !isBlank(k[-1]) && k[-1] != '"' && k[-1] != ',' && k[-1] != ':')
        --k;
    return std::string_view(k, size_t(eq - k));
}

// Attributes of an entry's first line. The name, logo and group are found as a plain search
// for `tvg-name="` would find them (a longer key ending in one matches too); the others must be
// whole words.
enum Attribute { Name, Logo, Group, TvgId, CatchupType, CatchupDays, CatchupSource, UserAgent, Referrer, AttributeCount };

int catchupAttribute(std::string_view key)
{
    if (key == "catchup" || key == "catchup-type")
        return CatchupType;
    if (key == "catchup-days")
        return CatchupDays;
    if (key == "catchup-source")
        return CatchupSource;
    return -1;
}

int attributeOf(const char *begin, const char *eq)
{
    if (endsWithKey(begin, eq, "tvg-name"))
        return Name;
    if (endsWithKey(begin, eq, "tvg-logo"))
        return Logo;
    if (endsWithKey(begin, eq, "group-title"))
        return Group;
    const std::string_view key = wordBefore(begin, eq);
    if (key == "tvg-id")
        return TvgId;
    if (key == "user-agent" || key == "http-user-agent")
        return UserAgent;
    if (key == "http-referrer" || key == "referrer" || key == "http-referer" || key == "referer")
        return Referrer;
    return catchupAttribute(key);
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
    std::string_view *catchup[] = {&h.catchupType, &h.catchupDays, &h.catchupSource};
    forEachAttribute(line, [&](const char *eq, std::string_view value) {
        const std::string_view key = wordBefore(begin, eq);
        if (key == "url-tvg" || key == "x-tvg-url" || key == "tvg-url") {
            for (const QString &part : QString::fromUtf8(value.data(), qsizetype(value.size())).split(u',')) {
                const QString url = part.trimmed();
                if (!url.isEmpty() && !h.guideUrls.contains(url))
                    h.guideUrls.append(url);
            }
            return true;
        }
        const int c = catchupAttribute(key);
        if (c >= 0 && catchup[c - CatchupType]->empty())
            *catchup[c - CatchupType] = value;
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
    qint64 firstId, const M3uMarks &marks, const PlaylistHeader &header)
{
    M3uContents out;
    out.ok = true;
    // Records live in one arena that also keeps the text their fields point into.
    const ArenaScope arena(text);
    CategoryIndex movieCategories, seriesCategories, channelCategories;
    QString seasonNumbers[100];
    for (int i = 0; i < 100; ++i)
        seasonNumbers[i] = QString::number(i);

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
    while (pos != std::string_view::npos) {
        ++entryId;
        const size_t start = pos + kExtinf.size();
        const size_t next = findIn(all, kExtinf, start);
        pos = next;
        const std::string_view entry = all.substr(start, (next == std::string_view::npos ? all.size() : next) - start);

        const size_t firstEnd = entry.find('\n');
        if (firstEnd == std::string_view::npos)
            continue; // fewer than two lines
        const std::string_view first = entry.substr(0, firstEnd);
        const size_t secondStart = firstEnd + 1;
        const size_t secondEnd = entry.find('\n', secondStart);
        const std::string_view second = entry.substr(secondStart,
            (secondEnd == std::string_view::npos ? entry.size() : secondEnd) - secondStart);

        std::string_view address;
        if (!second.empty() && hasHttp(second)) {
            address = second;
        } else {
            bool found = false;
            size_t lineStart = 0;
            while (lineStart <= entry.size()) {
                const size_t lineEnd = entry.find('\n', lineStart);
                const size_t stop = lineEnd == std::string_view::npos ? entry.size() : lineEnd;
                const std::string_view line = entry.substr(lineStart, stop - lineStart);
                if (!line.empty() && hasHttp(line)) {
                    address = line;
                    found = true;
                }
                if (lineEnd == std::string_view::npos)
                    break;
                lineStart = lineEnd + 1;
            }
            if (!found)
                continue;
        }

        const Attributes attributes = readAttributes(first);
        const std::string_view name = attributes[Name];
        const std::string_view logo = attributes[Logo];
        const std::string_view group = attributes[Group];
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
            if (marker == std::string_view::npos)
                continue;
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
                auto season = std::make_shared<SeasonModel>();
                season->title = QStringLiteral("Season ") + seasonText;
                season->seasonNumber = seasonText;
                lastSeries->seasons.append(std::move(season));
            }
            auto e = arena.make<EpisodModel>();
            e->id.setNumber(entryId);
            e->seriesId = lastSeriesIdText;
            e->title.setUtf8View(name.data(), qsizetype(name.size()));
            setViewOr(e->icon, logo, QString());
            e->season = seasonText;
            e->m3uUrl.setUtf8View(address.data(), qsizetype(address.size()));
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
        setView(c->tvgId, attributes[TvgId]);
        setView(c->catchupType, attributes.has(CatchupType) ? attributes[CatchupType] : header.catchupType);
        setView(c->catchupDays, attributes.has(CatchupDays) ? attributes[CatchupDays] : header.catchupDays);
        setView(c->catchupSource, attributes.has(CatchupSource) ? attributes[CatchupSource] : header.catchupSource);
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

M3uContents parse(std::shared_ptr<const QByteArray> text, const M3uMarks &marks, qsizetype parallelFromBytes)
{
    M3uContents out;
    out.ok = true;
    if (!text)
        return out;
    const std::string_view all(text->constData(), size_t(text->size()));
    const size_t firstEntry = findIn(all, kExtinf);
    const PlaylistHeader header = readHeader(all.substr(0, firstEntry == std::string_view::npos ? all.size() : firstEntry));
    if (!has(all, "tvg-")) {
        out.guideUrls = header.guideUrls;
        return out;
    }

    // Two halves split at an entry boundary, parsed side by side; the second half's ids start
    // after the entries of the first.
    size_t split = std::string_view::npos;
    if (text->size() >= parallelFromBytes)
        split = findIn(all, kExtinf, all.size() / 2);
    if (split == std::string_view::npos || split == 0) {
        out = parseRange(text, all, 0, 0, marks, header);
    } else {
        const std::string_view head = all.substr(0, split);
        auto second = std::async(std::launch::async, [&] {
            return parseRange(text, all, split, countEntries(head), marks, header);
        });
        out = parseRange(text, head, 0, 0, marks, header);
        merge(out, second.get());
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
