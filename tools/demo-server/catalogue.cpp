/*
 * Invents a provider's catalogue from a seed and writes it out as JSON answers, an XMLTV guide and
 * M3U playlists. Items are not stored: movie(), series(), channel() and episodesIn() recompute
 * them from an index through hash(). A list, its detail answer, a playlist and the id checks agree
 * because they go through the same functions. An item's hash travels with it, and the writers take
 * further details from other bits of it, so changing a shift or a word list changes the content.
 * The category lists, filled in the constructor, must exist before an item is made.
 */
#include "catalogue.h"

#include "json_text.h"

#include <QDateTime>
#include <QTimeZone>

using jsontext::Object;
using jsontext::quote;

namespace {

// One SplitMix64 step without stored state: the same input gives the same output, and neighbouring
// inputs give unrelated ones. The arithmetic relies on unsigned wrap-around, so the type must stay
// quint64.
quint64 splitmix(quint64 x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// The length of these lists is part of the result, because pick() takes the hash modulo the
// length. Adding or moving a word renames titles across the whole catalogue.
const char *const kAdjectives[] = {"Silent", "Crimson", "Golden", "Broken", "Hidden", "Endless", "Frozen", "Wild",
    "Midnight", "Lost", "Burning", "Electric", "Quiet", "Savage", "Hollow", "Brave", "Distant", "Scarlet", "Iron",
    "Velvet", "Last", "Secret", "Northern", "Paper", "Shadow", "Glass", "Lucky", "Restless", "Neon", "Ancient"};
const char *const kNouns[] = {"Harbor", "Empire", "River", "Protocol", "Garden", "Frontier", "Signal", "Kingdom",
    "Horizon", "Witness", "Station", "Valley", "Machine", "Letter", "Island", "Circuit", "Orchard", "Voyage", "Summit",
    "Cipher", "Lantern", "Canyon", "Archive", "Mirror", "Tide", "Compass", "Fortress", "Meadow", "Engine", "Legacy"};
const char *const kChannelWords[] = {"News", "Sport", "Cinema", "Kids", "Music", "Nature", "History", "Comedy",
    "Travel", "Food", "Science", "Drama", "Action", "Classic", "Weather", "Business"};
const char *const kRegions[] = {"UK", "US", "DE", "FR", "ES", "IT", "NL", "TR", "PL", "SE"};
const char *const kPeople[] = {"Ava Stone", "Liam Porter", "Mia Chen", "Noah Reyes", "Zoë Laurent", "Omar Haddad",
    "Ivy Novak", "Lucas Berg", "Sofia Rossi", "Ethan Kim"};
const char *const kGenres[] = {"Action", "Comedy", "Drama", "Thriller", "Science Fiction", "Animation", "Horror",
    "Family", "Documentary", "Romance"};
const char *const kShows[] = {"Morning Report", "Evening News", "Match Day", "Cartoon Hour", "Top 40",
    "Wild Planet", "Inside Story", "Kitchen Live", "Late Show", "World Today", "Film Night", "Weather Watch"};

// The length N comes from the array type, so the index is in range for whatever hash is given.
// Callers shift the hash first to get different choices from one value.
template <typename T, size_t N>
const T &pick(const T (&list)[N], quint64 h)
{
    return list[h % N];
}

// Formats in UTC, so a date does not change with the time zone of the machine.
QString date(qint64 epoch)
{
    return QDateTime::fromSecsSinceEpoch(epoch, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd"));
}

// A fixed point in time, so "added" stamps do not move between runs.
constexpr qint64 kEpochBase = 1700000000;

} // namespace

// The base address is joined directly to paths such as "images/", so it has to end in a slash.
Catalogue::Catalogue(quint64 seed, Sizes sizes, QString baseUrl)
    : m_seed(seed), m_sizes(sizes), m_baseUrl(std::move(baseUrl))
{
    // The last category of each kind is adult, the one before it stays empty.
    const char *live[] = {"News", "Sports", "Kids", "Music", "Documentary", "Movies 24/7", "Entertainment",
                          "Regional", "Coming Soon", "XXX Adult"};
    const char *vod[] = {"Action", "Comedy", "Drama", "Thriller", "Sci-Fi", "Animation", "Horror", "Family",
                         "4K Ultra HD", "Coming Soon", "Adults Only"};
    const char *ser[] = {"Drama Series", "Comedy Series", "Crime", "Kids Series", "Reality", "Anime", "Coming Soon",
                         "XXX Series"};
    // Ids start at 1, 101 and 201, giving 1 to 10, 101 to 111 and 201 to 208. The ranges stay
    // apart while no kind has more than a hundred categories.
    int id = 1;
    for (const char *n : live)
        m_live.append({id++, QString::fromUtf8(n)});
    id = 101;
    for (const char *n : vod)
        m_vod.append({id++, QString::fromUtf8(n)});
    id = 201;
    for (const char *n : ser)
        m_series.append({id++, QString::fromUtf8(n)});
}

// The kind goes into the top byte so that movie 5, series 5 and channel 5 get different values; 1
// to 6 are in use here for movies, series, channels, season lengths, episodes and guide blocks.
// Index and salt are mixed in one after the other, so swapping them gives another result.
quint64 Catalogue::hash(quint64 kind, quint64 index, quint64 salt) const
{
    return splitmix(splitmix(splitmix(m_seed ^ (kind << 56)) ^ index) ^ salt);
}

// Returns a reference to the member list, without a copy; a kind other than Movie or Series gets
// the live list.
const QList<Catalogue::Category> &Catalogue::categories(Kind kind) const
{
    return kind == Kind::Movie ? m_vod : kind == Kind::Series ? m_series : m_live;
}

// The choice between adult and ordinary uses h % 100, the category itself the bits from 8 up.
// Leaving two off the size keeps out the last two entries: of eleven movie categories, positions 0
// to 8 are used. The modulo needs at least three categories, since two would make it a division by
// zero.
int Catalogue::pickCategory(Kind kind, quint64 h) const
{
    const auto &cats = categories(kind);
    // About 3 % adult; never the empty one.
    if (h % 100 < 3)
        return cats.last().id;
    return cats.at(int((h >> 8) % quint64(cats.size() - 2))).id;
}

// An id that is not in this kind's list gives an empty name.
QString Catalogue::categoryName(Kind kind, int id) const
{
    for (const Category &c : categories(kind)) {
        if (c.id == id)
            return c.name;
    }
    return {};
}

// Names are a letter and an id, such as "m", "s", "c" or "e" followed by digits, with "-2" added
// for a season's cover. captionFor() takes such names apart again, so both have to follow the same
// scheme.
QString Catalogue::image(const char *kind, const QString &name) const
{
    return m_baseUrl + QStringLiteral("images/") + QLatin1String(kind) + u'/' + name + QStringLiteral(".png");
}

// The index counts from 0 and the id from movieIdBase + 1; vodInfoJson() and captionFor() reverse
// this sum. The hash is kept in the result so that the JSON writers can draw more fields from it.
Catalogue::Movie Catalogue::movie(int index) const
{
    const quint64 h = hash(1, quint64(index));
    Movie m;
    m.id = movieIdBase + index + 1;
    m.categoryId = pickCategory(Kind::Movie, h);
    m.title = QStringLiteral("%1 %2").arg(QLatin1String(pick(kAdjectives, h >> 12)), QLatin1String(pick(kNouns, h >> 20)));
    // About a quarter of the titles look like sequels, numbered 2 to 4.
    if ((h >> 28) % 4 == 0)
        m.title += QStringLiteral(" %1").arg(2 + (h >> 30) % 3);
    // Gives years from 1970 to 2025.
    m.title += QStringLiteral(" (%1)").arg(1970 + (h >> 34) % 56);
    if (m.categoryId == m_vod.last().id)
        m.title = QStringLiteral("XXX ") + m.title;
    // About one movie in 97 lacks the name key in the list. The title itself is still made, and
    // the detail answer and the playlists use it.
    m.hasTitle = (h >> 40) % 97 != 0;
    m.ext = (h >> 44) % 3 == 0 ? QStringLiteral("mkv") : QStringLiteral("mp4");
    m.h = h;
    return m;
}

// Ids run from 1 without a base, because hasEpisode() expects the series id in front of the last
// three digits of an episode id.
Catalogue::Series Catalogue::series(int index) const
{
    const quint64 h = hash(2, quint64(index));
    Series s;
    s.id = index + 1;
    s.categoryId = pickCategory(Kind::Series, h);
    s.title = QStringLiteral("The %1 %2").arg(QLatin1String(pick(kAdjectives, h >> 12)), QLatin1String(pick(kNouns, h >> 20)));
    if (s.categoryId == m_series.last().id)
        s.title += QStringLiteral(" XXX");
    s.hasTitle = (h >> 40) % 89 != 0;
    // One to four seasons. The season has a single digit in an episode id, so more than nine would
    // run into the series part.
    s.seasons = 1 + int((h >> 28) % 4);
    s.h = h;
    return s;
}

// The channel number stands in the name, so two channels with the same region and word still
// differ: index 4 could give "UK: News 5".
Catalogue::Channel Catalogue::channel(int index) const
{
    const quint64 h = hash(3, quint64(index));
    Channel c;
    c.id = index + 1;
    c.categoryId = pickCategory(Kind::Live, h);
    c.name = QStringLiteral("%1: %2 %3").arg(QLatin1String(pick(kRegions, h >> 12)), QLatin1String(pick(kChannelWords, h >> 20)))
                 .arg(index + 1);
    if ((h >> 26) % 5 == 0)
        c.name += QStringLiteral(" HD");
    // Panels sometimes leak "=" into names; the player strips it.
    if ((h >> 30) % 50 == 0)
        c.name += QStringLiteral("=HD");
    if (c.categoryId == m_live.last().id)
        c.name = QStringLiteral("XXX ") + c.name;
    c.archive = (h >> 36) % 4 == 0;
    c.h = h;
    return c;
}

// Three to eight episodes, from a hash of the series id and season alone. The season list, the
// episode list, the playlists and hasEpisode() each ask again and get the same number, so nothing
// has to be remembered between requests.
int Catalogue::episodesIn(const Series &s, int season) const
{
    return 3 + int(hash(4, quint64(s.id), quint64(season)) % 6);
}

QByteArray Catalogue::categoriesJson(Kind kind) const
{
    QByteArray out = "[";
    bool first = true;
    for (const Category &c : categories(kind)) {
        if (!first)
            out += ',';
        first = false;
        // The last argument of mixed() depends on the id: among the live categories it is false
        // for 3, 6 and 9.
        out += Object().mixed("category_id", c.id, c.id % 3 != 0).str("category_name", c.name).num("parent_id", 0).done();
    }
    return out + ']';
}

// Recomputes each movie and varies how its fields are written. The variations come from the
// movie's hash, so a given entry has the same quirks in every answer.
QByteArray Catalogue::moviesJson() const
{
    QByteArray out;
    // A rough size per entry that saves repeated reallocation; the result does not depend on it.
    out.reserve(qsizetype(m_sizes.movies) * 420 + 2);
    out += '[';
    for (int i = 0; i < m_sizes.movies; ++i) {
        const Movie m = movie(i);
        const quint64 h = m.h;
        Object o;
        o.num("num", i + 1);
        // A second kind of missing name: here the key is present but its text is empty, for about
        // one in 61 of the movies that have the key.
        if (m.hasTitle)
            o.str("name", (h >> 48) % 61 == 0 ? QString() : m.title);
        o.str("stream_type", QStringLiteral("movie")).mixed("stream_id", m.id, (h >> 50) % 7 == 0);
        o.str("stream_icon", (h >> 52) % 13 == 0 ? QString() : image("poster", QStringLiteral("m%1").arg(m.id)));
        // The rating in tenths, 20 to 94, so 2.0 to 9.4. Dividing by 20 gives the five-point form:
        // 75 becomes 7.5 and 3.75.
        const int rating10 = 20 + int((h >> 8) % 75);
        // The rating arrives as empty text, as a number or as text with one decimal. The empty
        // case is tested first, so it wins when both conditions hold.
        if ((h >> 54) % 19 == 0)
            o.str("rating", QString());
        else if ((h >> 54) % 3 == 0)
            o.real("rating", rating10 / 10.0);
        else
            o.str("rating", QString::number(rating10 / 10.0, 'f', 1));
        o.real("rating_5based", rating10 / 20.0);
        // Ten minutes later per movie, so a higher index is newer. vodInfoJson() repeats this sum
        // and has to stay in step with it.
        o.mixed("added", kEpochBase + i * 600, true);
        o.str("is_adult", m.categoryId == m_vod.last().id ? QStringLiteral("1") : QStringLiteral("0"));
        o.mixed("category_id", m.categoryId, (h >> 56) % 5 != 0);
        o.str("container_extension", m.ext);
        o.str("custom_sid", QString()).str("direct_source", QString());
        o.str("trailer", (h >> 58) % 3 == 0 ? QString() : QStringLiteral("dQw4w9WgXcQ"));
        const qint64 tmdb = 1000 + i;
        // One value in four gives a number, one gives empty text, and the remaining two share the
        // default.
        switch ((h >> 60) % 4) {
        case 0: o.num("tmdb", tmdb); break;
        case 1: o.str("tmdb", QString()); break;
        default: o.mixed("tmdb", tmdb, true);
        }
        if (i)
            out += ',';
        out += o.done();
    }
    return out + ']';
}

// Plot, people, genre, dates and trailer use the same shifts as seriesInfoJson(). Changing one
// here without the other would make a series' page contradict its list entry.
QByteArray Catalogue::seriesJson() const
{
    QByteArray out;
    out.reserve(qsizetype(m_sizes.series) * 520 + 2);
    out += '[';
    for (int i = 0; i < m_sizes.series; ++i) {
        const Series s = series(i);
        const quint64 h = s.h;
        Object o;
        o.num("num", i + 1);
        if (s.hasTitle)
            o.str("name", s.title);
        o.mixed("series_id", s.id, (h >> 50) % 7 == 0);
        o.str("cover", (h >> 52) % 13 == 0 ? QString() : image("poster", QStringLiteral("s%1").arg(s.id)));
        o.str("plot", QStringLiteral("A story about %1.").arg(QLatin1String(pick(kNouns, h >> 3))));
        o.str("cast", QStringLiteral("%1, %2").arg(QLatin1String(pick(kPeople, h >> 5)), QLatin1String(pick(kPeople, h >> 9))));
        o.str("director", QLatin1String(pick(kPeople, h >> 7)));
        o.str("genre", QLatin1String(pick(kGenres, h >> 11)));
        // Up to 3999 days before the fixed base date.
        o.str("releaseDate", date(kEpochBase - qint64((h >> 13) % 4000) * 86400));
        o.mixed("last_modified", kEpochBase + i * 900, true);
        const int rating10 = 20 + int((h >> 8) % 75);
        if ((h >> 54) % 3 == 0)
            o.real("rating", rating10 / 10.0);
        else
            o.str("rating", QString::number(rating10 / 10.0, 'f', 1));
        o.real("rating_5based", rating10 / 20.0);
        // raw() inserts text that is JSON already, so the address has to be quoted first and the
        // brackets written by hand.
        o.raw("backdrop_path", '[' + quote(image("backdrop", QStringLiteral("s%1").arg(s.id))) + ']');
        o.str("youtube_trailer", (h >> 58) % 3 == 0 ? QString() : QStringLiteral("dQw4w9WgXcQ"));
        o.str("episode_run_time", QStringLiteral("1"));
        o.mixed("category_id", s.categoryId, (h >> 56) % 5 != 0);
        // About a third of the series have no such key at all, where moviesJson() sends it for
        // each movie in one form or another.
        if ((h >> 60) % 3 != 0)
            o.mixed("tmdb", 5000 + i, (h >> 62) % 2 == 0);
        if (i)
            out += ',';
        out += o.done();
    }
    return out + ']';
}

// Channels with an archive announce three days of it, and those without still send both keys with
// zero.
QByteArray Catalogue::channelsJson() const
{
    QByteArray out;
    out.reserve(qsizetype(m_sizes.channels) * 360 + 2);
    out += '[';
    for (int i = 0; i < m_sizes.channels; ++i) {
        const Channel c = channel(i);
        const quint64 h = c.h;
        Object o;
        o.num("num", i + 1).str("name", c.name).str("stream_type", QStringLiteral("live"));
        o.mixed("stream_id", c.id, (h >> 50) % 7 == 0);
        o.str("stream_icon", (h >> 52) % 11 == 0 ? QString() : image("logo", QStringLiteral("c%1").arg(c.id)));
        // The guide and the playlists build the same "ch<id>.demo" text. It is what links a
        // channel to its programmes, so the form must change in all these places together.
        o.str("epg_channel_id", QStringLiteral("ch%1.demo").arg(c.id));
        o.mixed("added", kEpochBase + i * 60, true);
        o.str("is_adult", c.categoryId == m_live.last().id ? QStringLiteral("1") : QStringLiteral("0"));
        o.mixed("category_id", c.categoryId, (h >> 56) % 5 != 0);
        o.str("custom_sid", QString());
        if (c.archive)
            o.num("tv_archive", 1).num("tv_archive_duration", 3);
        else
            o.mixed("tv_archive", 0, (h >> 58) % 2 == 0).num("tv_archive_duration", 0);
        if ((h >> 60) % 2 == 0)
            o.str("container_extension", QStringLiteral("ts"));
        o.str("direct_source", QString()).str("thumbnail", QString());
        if (i)
            out += ',';
        out += o.done();
    }
    return out + ']';
}

// An id outside the catalogue gets empty arrays where a known movie has objects, so a client has
// to cope with both types under the same keys.
QByteArray Catalogue::vodInfoJson(const QString &id) const
{
    if (!hasMovie(id))
        return R"({"info":[],"movie_data":[]})";
    // Undoes the id sum of movie(): the first id after movieIdBase gives index 0. hasMovie() has
    // already made sure that the text is a number in range.
    const int index = id.toInt() - movieIdBase - 1;
    const Movie m = movie(index);
    const quint64 h = m.h;
    Object info;
    info.str("kinopoisk_url", QString());
    // The same number as "tmdb" in moviesJson(), where it is 1000 plus the index.
    info.mixed("tmdb_id", 1000 + index, true);
    info.str("name", m.title).str("o_name", m.title);
    info.str("cover_big", image("poster", QStringLiteral("m%1").arg(m.id)));
    info.str("movie_image", image("poster", QStringLiteral("m%1").arg(m.id)));
    // Panels disagree on the spelling of these keys; send both forms across the catalogue.
    const QString released = date(kEpochBase - qint64((h >> 13) % 9000) * 86400);
    info.str((h >> 3) % 2 ? "releasedate" : "releaseDate", released);
    info.str("episode_run_time", QStringLiteral("3"));
    info.str("youtube_trailer", (h >> 58) % 3 == 0 ? QString() : QStringLiteral("dQw4w9WgXcQ"));
    info.str("director", QLatin1String(pick(kPeople, h >> 7)));
    info.str("actors", QStringLiteral("%1, %2").arg(QLatin1String(pick(kPeople, h >> 5)), QLatin1String(pick(kPeople, h >> 9))));
    info.str("cast", QStringLiteral("%1, %2").arg(QLatin1String(pick(kPeople, h >> 5)), QLatin1String(pick(kPeople, h >> 9))));
    const QString plot = QStringLiteral("When the %1 goes dark, a %2 stranger must cross the %3 before dawn.")
                             .arg(QLatin1String(pick(kNouns, h >> 15)), QString::fromLatin1(pick(kAdjectives, h >> 17)).toLower(),
                                  QString::fromLatin1(pick(kNouns, h >> 19)).toLower());
    // One of the two keys is sent per movie, chosen by one hash bit, so a client that reads a
    // single spelling misses the plot of about half the movies.
    info.str((h >> 4) % 2 ? "description" : "plot", plot);
    info.str("age", QStringLiteral("12+")).str("country", QLatin1String(pick(kRegions, h >> 21)));
    info.str("genre", QLatin1String(pick(kGenres, h >> 11)));
    info.raw("backdrop_path", '[' + quote(image("backdrop", QStringLiteral("m%1").arg(m.id))) + ']');
    info.num("duration_secs", 180).str("duration", QStringLiteral("00:03:00"));
    info.raw("video", "{}").raw("audio", "{}").num("bitrate", 900);
    // The value comes from the same bits as in the list, but here it is text for every movie.
    info.str("rating", QString::number((20 + int((h >> 8) % 75)) / 10.0, 'f', 1));
    Object data;
    data.num("stream_id", m.id).str("name", m.title).mixed("added", kEpochBase + index * 600, true);
    data.mixed("category_id", m.categoryId, true).str("container_extension", m.ext);
    data.str("custom_sid", QString()).str("direct_source", QString());
    return Object().raw("info", info.done()).raw("movie_data", data.done()).done();
}

// Title and "info" can both be missing, on separate hash bits, so an entry may have either, both
// or neither.
QByteArray Catalogue::episodeJson(const Series &s, int season, int episode) const
{
    // Season and episode share one salt: season 2, episode 7 gives 207. With at most eight
    // episodes a season, no two episodes of a series get the same value.
    const quint64 h = hash(5, quint64(s.id), quint64(season * 100 + episode));
    const int id = episodeId(s.id, season, episode);
    Object o;
    o.mixed("id", id, true);
    o.mixed("episode_num", episode, (h >> 3) % 2 == 0);
    if ((h >> 5) % 17 != 0)
        o.str("title", QStringLiteral("%1 - S%2E%3 - %4").arg(s.title).arg(season, 2, 10, QLatin1Char('0'))
                            .arg(episode, 2, 10, QLatin1Char('0')).arg(QLatin1String(pick(kNouns, h >> 9))));
    o.str("container_extension", (h >> 11) % 4 == 0 ? QStringLiteral("mkv") : QStringLiteral("mp4"));
    // Some panels leave "info" out altogether.
    if ((h >> 13) % 5 != 0) {
        Object info;
        info.str("movie_image", image("backdrop", QStringLiteral("e%1").arg(id)));
        info.str("overview", QStringLiteral("Episode %1 of season %2: the %3 returns.")
                                 .arg(episode).arg(season).arg(QString::fromLatin1(pick(kNouns, h >> 15)).toLower()));
        // The same 207 serves as a number of days, so release dates rise within a season and from
        // one season to the next.
        info.str("releasedate", date(kEpochBase + qint64(season * 100 + episode) * 86400));
        info.num("duration_secs", 30).str("duration", QStringLiteral("00:00:30"));
        info.str("rating", QString::number(5 + (h >> 17) % 5));
        o.raw("info", info.done());
    }
    o.str("custom_sid", QString()).mixed("added", kEpochBase + id, true);
    o.mixed("season", season, (h >> 19) % 2 == 0);
    o.str("direct_source", QString());
    return o.done();
}

// Builds the seasons, the episodes and the info separately and joins them at the end with raw().
// Both loops run over s.seasons and ask episodesIn(), so the announced episode_count matches the
// episodes that follow.
QByteArray Catalogue::seriesInfoJson(const QString &id) const
{
    bool ok = false;
    const int sid = id.toInt(&ok);
    // Text that is not a number, and ids outside the catalogue, get empty arrays under the three
    // keys. The check must come before series(), which would make up a series for an index beyond
    // the list.
    if (!ok || sid < 1 || sid > m_sizes.series)
        return R"({"seasons":[],"info":[],"episodes":[]})";
    const Series s = series(sid - 1);
    const quint64 h = s.h;
    QByteArray seasons = "[";
    for (int n = 1; n <= s.seasons; ++n) {
        if (n > 1)
            seasons += ',';
        // Seasons start 90 days apart. The season id appends the number as a last digit, so series
        // 12, season 3 has id 123.
        seasons += Object()
                       .str("air_date", date(kEpochBase + n * 86400 * 90))
                       .num("episode_count", episodesIn(s, n))
                       .num("id", s.id * 10 + n)
                       .str("name", QStringLiteral("Season %1").arg(n))
                       .str("overview", QString())
                       .mixed("season_number", n, n % 2 == 0)
                       .str("cover", image("poster", QStringLiteral("s%1-%2").arg(s.id).arg(n)))
                       .str("cover_big", image("poster", QStringLiteral("s%1-%2").arg(s.id).arg(n)))
                       .done();
    }
    seasons += ']';
    // Both shapes occur in the wild: a map keyed by season number, or a list of lists.
    const bool asMap = s.id % 2 == 0;
    // Even ids give {"1":[...],"2":[...]} and odd ones [[...],[...]]. The bracket chosen here has
    // to match the one that closes the text after the loop.
    QByteArray episodes = asMap ? "{" : "[";
    for (int n = 1; n <= s.seasons; ++n) {
        if (n > 1)
            episodes += ',';
        if (asMap)
            episodes += '"' + QByteArray::number(n) + "\":";
        episodes += '[';
        for (int e = 1; e <= episodesIn(s, n); ++e) {
            if (e > 1)
                episodes += ',';
            episodes += episodeJson(s, n, e);
        }
        episodes += ']';
    }
    episodes += asMap ? '}' : ']';
    Object info;
    info.str("name", s.title).str("cover", image("poster", QStringLiteral("s%1").arg(s.id)));
    info.str((h >> 4) % 2 ? "plot" : "description", QStringLiteral("A story about %1.").arg(QLatin1String(pick(kNouns, h >> 3))));
    info.str("cast", QStringLiteral("%1, %2").arg(QLatin1String(pick(kPeople, h >> 5)), QLatin1String(pick(kPeople, h >> 9))));
    info.str("director", QLatin1String(pick(kPeople, h >> 7)));
    info.str("genre", QLatin1String(pick(kGenres, h >> 11)));
    info.str((h >> 3) % 2 ? "releaseDate" : "releasedate", date(kEpochBase - qint64((h >> 13) % 4000) * 86400));
    info.mixed("last_modified", kEpochBase + (sid - 1) * 900, true);
    info.str("rating", QString::number((20 + int((h >> 8) % 75)) / 10.0, 'f', 1));
    info.raw("backdrop_path", '[' + quote(image("backdrop", QStringLiteral("s%1").arg(s.id))) + ']');
    info.str("youtube_trailer", (h >> 58) % 3 == 0 ? QString() : QStringLiteral("dQw4w9WgXcQ"));
    info.str("episode_run_time", QStringLiteral("1"));
    info.mixed("category_id", s.categoryId, true);
    return Object().raw("seasons", seasons).raw("info", info.done()).raw("episodes", episodes).done();
}

// Walks a channel's programmes that overlap the span from "from" to "to" and hands them to visit()
// in time order. Start and end are in epoch seconds; k is the position within the block and block
// is the block's start. A title can be empty, so the visitor decides what to show then.
void Catalogue::forEachProgramme(const Channel &c, qint64 from, qint64 to,
    const std::function<void(qint64 start, qint64 end, const QString &title, quint64 ph, int k, qint64 block)> &visit) const
{
    // Three-hour blocks aligned to the epoch, each cut into programmes by a per-block pattern of
    // half hours: the guide is the same whenever it is asked for.
    static const QList<QList<int>> patterns = {{2, 2, 2}, {1, 2, 3}, {3, 3}, {2, 1, 1, 2}, {6}, {1, 1, 2, 2}, {4, 2}};
    constexpr qint64 block = 3 * 3600;
    // Rounds down to the block that contains "from": 20000 / 10800 is 1, so the walk starts at
    // 10800 and a programme already running is not lost.
    for (qint64 b = (from / block) * block; b < to; b += block) {
        // Channel and block start alone choose the pattern, so neighbouring blocks differ while
        // the same block comes out the same for every window.
        const quint64 bh = hash(6, quint64(c.id), quint64(b));
        qint64 start = b;
        int k = 0;
        // Each pattern adds up to six half hours. One that did not would leave a gap before the
        // next block or run into it.
        for (int halves : patterns.at(int(bh % quint64(patterns.size())))) {
            const qint64 end = start + halves * 1800;
            // Touching the edge does not count as overlap: a programme that ends exactly at "from"
            // is skipped. Skipped ones still advance start and k, so k does not depend on the
            // window.
            if (end > from && start < to) {
                const quint64 ph = splitmix(bh + quint64(k));
                QString title = QLatin1String(pick(kShows, ph));
                if (ph % 29 == 0)
                    title.clear();
                visit(start, end, title, ph, k, b);
            }
            start = end;
            ++k;
        }
    }
}

// Covers two days either side of the given time. The caller supplies the time, so the answer
// depends on the arguments and not on the moment it is built, apart from the local zone used for
// the text times.
QByteArray Catalogue::epgJson(const QString &channelId, qint64 nowEpoch, qint64 clockOffset) const
{
    if (!hasChannel(channelId))
        return R"({"epg_listings":[]})";
    const Channel c = channel(channelId.toInt() - 1);
    const qint64 from = nowEpoch - 2 * 86400;
    const qint64 to = nowEpoch + 2 * 86400;
    // clockOffset moves just these text times, which are written in the machine's local zone. The
    // timestamps sent next to them stay the real epoch seconds, so the two disagree whenever the
    // offset is not zero.
    auto serverTime = [clockOffset](qint64 epoch) {
        return QDateTime::fromSecsSinceEpoch(epoch + clockOffset).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    };
    QByteArray out = "{\"epg_listings\":[";
    bool first = true;
    forEachProgramme(c, from, to, [&](qint64 start, qint64 end, const QString &title, quint64 ph, int k, qint64 b) {
        const QString desc = QStringLiteral("%1 on %2.").arg(title.isEmpty() ? QStringLiteral("Programme") : title, c.name);
        const bool past = end <= nowEpoch;
        Object o;
        // Made of the channel, the block number and a last digit for k: channel 7, block 1234,
        // third programme gives 712342. One digit is enough because a pattern has four programmes
        // at most.
        o.str("id", QString::number(c.id * 100000 + (b / (3 * 3600)) % 10000 * 10 + k));
        o.str("epg_id", QString::number(c.id));
        // Title and description are sent as Base64 of their UTF-8 bytes, unlike the escaped plain
        // text in xmltvGuide().
        o.str("title", QString::fromLatin1(title.toUtf8().toBase64()));
        o.str("lang", QStringLiteral("en"));
        o.str("start", serverTime(start)).str("end", serverTime(end));
        o.str("description", QString::fromLatin1(desc.toUtf8().toBase64()));
        o.str("channel_id", QStringLiteral("ch%1.demo").arg(c.id));
        o.mixed("start_timestamp", start, true).mixed("stop_timestamp", end, true);
        // The start belongs to the programme and the end does not, so at a change-over just the
        // new one counts as playing.
        o.num("now_playing", start <= nowEpoch && nowEpoch < end ? 1 : 0);
        // Catch-up is offered for programmes that have ended, on channels with an archive; the
        // running one has none yet.
        if (c.archive && past && nowEpoch - end < 3 * 86400)
            o.mixed("has_archive", 1, ph % 2 == 0);
        else
            o.num("has_archive", 0);
        if (!first)
            out += ',';
        first = false;
        out += o.done();
    });
    return out + "]}";
}

namespace {

// toHtmlEscaped() replaces the angle brackets, the ampersand and the double quote, so the result
// fits both element text and attributes in double quotes.
QByteArray xmlText(const QString &text)
{
    return text.toHtmlEscaped().toUtf8();
}

// Writes the wall-clock time of the given offset followed by the offset itself, so the instant
// stays the same. 1700000000 with 330 minutes becomes "20231115034320 +0530". QTimeZone takes
// seconds, hence the factor 60.
QByteArray xmltvTime(qint64 epoch, int offsetMinutes)
{
    const QDateTime t = QDateTime::fromSecsSinceEpoch(epoch, QTimeZone(offsetMinutes * 60));
    // The sign is written separately. Without the absolute value, -300 would put a minus into the
    // digits as well and not give "-0500".
    const int a = std::abs(offsetMinutes);
    return t.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1()
        + (offsetMinutes < 0 ? " -" : " +")
        + QStringLiteral("%1%2").arg(a / 60, 2, 10, QLatin1Char('0')).arg(a % 60, 2, 10, QLatin1Char('0')).toLatin1();
}

} // namespace

// Two passes over the same channels, because XMLTV expects the channel elements before the
// programmes. Both use the limited count, so no programme refers to a channel that was not
// declared.
QByteArray Catalogue::xmltvGuide(int count, qint64 nowEpoch) const
{
    const int channels = qMin(count, m_sizes.channels);
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n"
                     "<tv generator-info-name=\"tarvik-demo-server\">\n";
    for (int i = 0; i < channels; ++i) {
        const Channel c = channel(i);
        out += "  <channel id=\"ch" + QByteArray::number(c.id) + ".demo\">\n    <display-name>" + xmlText(c.name)
            + "</display-name>\n    <icon src=\"" + xmlText(image("logo", QStringLiteral("c%1").arg(c.id))) + "\"/>\n  </channel>\n";
    }
    // The catch-up week behind and two days ahead; each channel writes its times in an offset
    // of its own, as guides merged from several sources do.
    const qint64 from = nowEpoch - 7 * 86400;
    const qint64 to = nowEpoch + 2 * 86400;
    static const int offsets[] = {0, 60, -300, 330};
    for (int i = 0; i < channels; ++i) {
        const Channel c = channel(i);
        // Offsets go round by index: the third channel writes five hours behind UTC and the fourth
        // five and a half ahead. A client that ignored the suffix would place their programmes
        // hours away from where they belong.
        const int offset = offsets[i % 4];
        forEachProgramme(c, from, to, [&](qint64 start, qint64 end, const QString &title, quint64 ph, int, qint64) {
            const QString shown = title.isEmpty() ? QStringLiteral("Programme") : title;
            out += "  <programme start=\"" + xmltvTime(start, offset) + "\" stop=\"" + xmltvTime(end, offset)
                + "\" channel=\"ch" + QByteArray::number(c.id) + ".demo\">\n    <title lang=\"en\">" + xmlText(shown)
                + "</title>\n    <desc lang=\"en\">" + xmlText(QStringLiteral("%1 on %2.").arg(shown, c.name))
                + "</desc>\n";
            // About a third carry a number, from E1 to E20.
            if (ph % 3 == 0)
                out += "    <episode-num system=\"onscreen\">E" + QByteArray::number(int(ph % 20) + 1) + "</episode-num>\n";
            out += "  </programme>\n";
        });
    }
    return out + "</tv>\n";
}

// Lists the full catalogue with the account in each address. The paths appended here begin with a
// slash, so host has to come without one at its end, unlike m_baseUrl.
QByteArray Catalogue::m3uPlus(const QString &host, const QString &user, const QString &password) const
{
    const QString creds = user + u'/' + password + u'/';
    QByteArray out = "#EXTM3U\n";
    // An entry is two lines, the description and then the address. The address must follow
    // directly, since a player ties it to the #EXTINF line before it.
    auto entry = [&out](const QString &tvgId, const QString &name, const QString &logo, const QString &group, const QString &url) {
        out += "#EXTINF:-1 tvg-id=\"" + tvgId.toUtf8() + "\" tvg-name=\"" + name.toUtf8() + "\" tvg-logo=\"" + logo.toUtf8()
            + "\" group-title=\"" + group.toUtf8() + "\"," + name.toUtf8() + '\n' + url.toUtf8() + '\n';
    };
    for (int i = 0; i < m_sizes.channels; ++i) {
        const Channel c = channel(i);
        // Just the channels get a tvg-id, the one the guide uses; movies and episodes pass an
        // empty one.
        entry(QStringLiteral("ch%1.demo").arg(c.id), c.name, image("logo", QStringLiteral("c%1").arg(c.id)),
              categoryName(Kind::Live, c.categoryId), host + QStringLiteral("/live/") + creds + QString::number(c.id) + QStringLiteral(".ts"));
    }
    for (int i = 0; i < m_sizes.movies; ++i) {
        const Movie m = movie(i);
        entry(QString(), m.title, image("poster", QStringLiteral("m%1").arg(m.id)), categoryName(Kind::Movie, m.categoryId),
              host + QStringLiteral("/movie/") + creds + QString::number(m.id) + u'.' + m.ext);
    }
    for (int i = 0; i < m_sizes.series; ++i) {
        const Series s = series(i);
        for (int n = 1; n <= s.seasons; ++n) {
            for (int e = 1; e <= episodesIn(s, n); ++e) {
                // The "S01 E02" in the name is what shows season and episode here, as the playlist
                // has no field of its own for them.
                const QString name = QStringLiteral("%1 S%2 E%3").arg(s.title).arg(n, 2, 10, QLatin1Char('0')).arg(e, 2, 10, QLatin1Char('0'));
                entry(QString(), name, image("poster", QStringLiteral("s%1").arg(s.id)), categoryName(Kind::Series, s.categoryId),
                      host + QStringLiteral("/series/") + creds + QString::number(episodeId(s.id, n, e)) + QStringLiteral(".mp4"));
            }
        }
    }
    return out;
}

// Takes the first count channels and movies, or fewer if the catalogue is smaller, and about a
// tenth as many series. The addresses hold no account. crlf picks the line ending, which is used
// after every line, the header included.
QByteArray Catalogue::plainM3u(int count, bool withTvg, bool crlf) const
{
    const QByteArray nl = crlf ? "\r\n" : "\n";
    QByteArray out = "#EXTM3U";
    // The guide, served plain and gzipped; the catch-up window for every channel that has one.
    if (withTvg)
        out += " x-tvg-url=\"" + (m_baseUrl + QStringLiteral("epg/demo.xml.gz")).toUtf8() + "\" catchup-days=\"7\"";
    out += nl;
    // The extra attributes are written just with withTvg. The channel loop builds them regardless,
    // and they are dropped here for a plain list.
    auto entry = [&](const QString &name, const QString &logo, const QString &group, const QString &path,
                     const QByteArray &extra = {}) {
        out += "#EXTINF:-1";
        if (withTvg)
            out += extra + " tvg-name=\"" + name.toUtf8() + "\" tvg-logo=\"" + logo.toUtf8() + '"';
        out += " group-title=\"" + group.toUtf8() + "\"," + name.toUtf8() + nl;
        out += (m_baseUrl + path).toUtf8() + nl;
    };
    const int channels = qMin(count, m_sizes.channels);
    for (int i = 0; i < channels; ++i) {
        const Channel c = channel(i);
        // A group with a comma: channels keep only the part before it.
        const QString group = i % 10 == 9 ? QStringLiteral("News,Local") : categoryName(Kind::Live, c.categoryId);
        // Every fifth channel has no tvg-id and meets its guide by name; archived channels carry
        // one catch-up kind each.
        QByteArray extra;
        // Indexes 4, 9, 14 and so on go without an id. Index 9 also gets the group with the comma,
        // so it shows both cases at once.
        if (i % 5 != 4)
            extra += " tvg-id=\"ch" + QByteArray::number(c.id) + ".demo\"";
        if (c.archive) {
            // The kind follows the index and not the hash, so the three forms alternate and a
            // short list with a few archived channels is likely to show more than one.
            switch (i % 3) {
            case 0:
                // {utc} and {duration} stay in the text for the player to fill in; arg() replaces
                // %1 and leaves the braces alone.
                extra += " catchup=\"default\" catchup-source=\""
                    + (m_baseUrl + QStringLiteral("plain/archive/%1.ts?start={utc}&duration={duration}").arg(c.id)).toUtf8() + '"';
                break;
            case 1:
                extra += " catchup=\"append\" catchup-source=\"?utc={utc}&lutc={lutc}\"";
                break;
            default:
                extra += " catchup=\"shift\" catchup-days=\"3\"";
                break;
            }
        }
        entry(c.name, image("logo", QStringLiteral("c%1").arg(c.id)), group, QStringLiteral("plain/live/%1.ts").arg(c.id), extra);
    }
    const int movies = qMin(count, m_sizes.movies);
    for (int i = 0; i < movies; ++i) {
        const Movie m = movie(i);
        entry(m.title, image("poster", QStringLiteral("m%1").arg(m.id)), categoryName(Kind::Movie, m.categoryId),
              QStringLiteral("plain/movie/%1.%2").arg(m.id).arg(m.ext));
    }
    // A series brings many entries, hence a tenth of count: 30 asks for three, and 5, which
    // divides to 0, is raised to one. The catalogue size is applied last, so an empty one still
    // gives none.
    const int seriesCount = qMin(qMax(1, count / 10), m_sizes.series);
    for (int i = 0; i < seriesCount; ++i) {
        const Series s = series(i);
        for (int n = 1; n <= s.seasons; ++n) {
            for (int e = 1; e <= episodesIn(s, n); ++e) {
                const QString name = QStringLiteral("%1 S%2 E%3").arg(s.title).arg(n, 2, 10, QLatin1Char('0')).arg(e, 2, 10, QLatin1Char('0'));
                entry(name, image("poster", QStringLiteral("s%1").arg(s.id)), categoryName(Kind::Series, s.categoryId),
                      QStringLiteral("plain/series/%1.mp4").arg(episodeId(s.id, n, e)));
            }
        }
    }
    // A late addition listed apart from its series, as real lists do: the player then sees
    // two series records with the same id.
    if (seriesCount >= 2) {
        // Index 0 was listed first, so with two or more series another one stands between its
        // block and this entry. Season 1, episode 1 exists for each series, since there is at
        // least one season and at least three episodes in it.
        const Series s = series(0);
        entry(QStringLiteral("%1 S01 E01").arg(s.title), image("poster", QStringLiteral("s%1").arg(s.id)),
              categoryName(Kind::Series, s.categoryId), QStringLiteral("plain/series/%1.mp4").arg(episodeId(s.id, 1, 1)));
    }
    return out;
}

// Four entries over channels 0 to 3. The first three state the same agent, referer and token in
// different notations that players know, so a client has to understand each notation to send the
// same headers.
QByteArray Catalogue::guardedM3u() const
{
    const QByteArray agent = guardUserAgent, referer = guardReferer, token = guardToken;
    auto address = [&](int i) { return (m_baseUrl + QStringLiteral("guarded/live/%1.ts").arg(channel(i).id)).toUtf8(); };
    auto title = [&](int i) { return channel(i).name.toUtf8(); };
    QByteArray out = "#EXTM3U\n";
    // Player options, one per line, and the rest as a JSON object.
    out += "#EXTINF:-1 tvg-id=\"guarded.0\" group-title=\"Guarded\"," + title(0) + "\n#EXTVLCOPT:http-user-agent=" + agent
        + "\n#EXTVLCOPT:http-referrer=" + referer + "\n#EXTHTTP:{\"X-Stream-Token\":\"" + token + "\"}\n" + address(0) + "\n";
    // All three after the address, percent-encoded and quoted.
    out += "#EXTINF:-1 group-title=\"Guarded\"," + title(1) + "\n" + address(1) + "|User-Agent="
        + agent.toPercentEncoding() + "&Referer=\"" + referer + "\"&X-Stream-Token=" + token + "\n";
    // Attributes of the entry line, and a stream property; a wrong agent that the line after wins over.
    out += "#EXTINF:-1 user-agent=\"Wrong/0\" http-referrer=\"" + referer + "\" group-title=\"Guarded\"," + title(2)
        + "\n#KODIPROP:inputstream.adaptive.stream_headers=User-Agent=" + agent.toPercentEncoding()
        + "&X-Stream-Token=" + token + "\n" + address(2) + "\n";
    // The last entry states no headers at all, so an address that needs them can be tried without.
    out += "#EXTINF:-1 group-title=\"Guarded\"," + title(3) + "\n" + address(3) + "\n";
    return out;
}

// toInt() reports failure for empty text, letters and numbers too large for an int, so these are
// refused before the range test. Ids run from 1 to the number of channels.
bool Catalogue::hasChannel(const QString &id) const
{
    bool ok = false;
    const int n = id.toInt(&ok);
    return ok && n >= 1 && n <= m_sizes.channels;
}

// movieIdBase itself is not a movie: the first id is one above it and the last is the base plus
// the number of movies.
bool Catalogue::hasMovie(const QString &id) const
{
    bool ok = false;
    const int n = id.toInt(&ok);
    return ok && n > movieIdBase && n <= movieIdBase + m_sizes.movies;
}

// Takes the id apart and checks it against the generated series, not a stored table: 12307 is
// series 12, season 3, episode 7.
bool Catalogue::hasEpisode(const QString &id) const
{
    bool ok = false;
    const int n = id.toInt(&ok);
    // Below 1000 the series part would be 0, and sid - 1 would ask for an index before the first
    // series.
    if (!ok || n < 1000)
        return false;
    const int sid = n / 1000, season = (n % 1000) / 100, episode = n % 100;
    if (sid > m_sizes.series || season < 1 || episode < 1)
        return false;
    // The series is made just after its number has passed the check, since series() itself accepts
    // whatever index it is given.
    const Series s = series(sid - 1);
    return season <= s.seasons && episode <= episodesIn(s, season);
}

// Spreads channels over the values 0 to 3, so id "7" gives 3. Text that is not a number reads as 0
// and gives 0.
int Catalogue::channelVariant(const QString &id) const
{
    return int(id.toUInt() % 4);
}

// Turns a picture name made for image() back into the title to show. Names that do not parse, or
// ids outside the catalogue, give an empty text.
QString Catalogue::captionFor(const QString &pictureName) const
{
    if (pictureName.size() < 2)
        return {};
    bool ok = false;
    // Drops the letter and what follows a dash, so the season cover "s12-3" is read as series 12
    // and gets the series title.
    const int id = pictureName.mid(1).section(u'-', 0, 0).toInt(&ok);
    if (!ok)
        return {};
    switch (pictureName.at(0).unicode()) {
    case 'm':
        return hasMovie(QString::number(id)) ? movie(id - movieIdBase - 1).title : QString();
    case 's':
        return id >= 1 && id <= m_sizes.series ? series(id - 1).title : QString();
    case 'c':
        return id >= 1 && id <= m_sizes.channels ? channel(id - 1).name : QString();
    case 'e':
        // hasEpisode() has checked the id, so dividing it is sound: 12307 gives the title of
        // series 12 and a second line "S03 E07".
        return hasEpisode(QString::number(id)) ? series(id / 1000 - 1).title
                + QStringLiteral("\nS%1 E%2").arg(id % 1000 / 100, 2, 10, QLatin1Char('0')).arg(id % 100, 2, 10, QLatin1Char('0'))
                                               : QString();
    default:
        return {};
    }
}
