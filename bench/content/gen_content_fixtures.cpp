// Deterministic fixtures for the content benchmarks: an m3u_plus playlist and the three Xtream
// lists, shaped like real provider output (escaped slashes, mixed number and text ids).
//   gen_content_fixtures m3u ENTRIES OUT.m3u [SEED]
//   gen_content_fixtures xtream MOVIES SERIES CHANNELS OUTDIR [SEED]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {

// Builds the fixture text in memory from a seeded random stream, then writes each file in one go.
// The playlist generator creates its own Gen, while the three JSON lists share one that main hands
// from movies to series to channels. The order of draws is therefore part of the result: one draw
// more or less shifts the random content after it, in later lists too. The bounds given to pick
// for the word tables are written as plain numbers and must follow the lengths of those tables.
const char *const kWords[] = {"Night", "River", "Star", "Dark", "Golden", "Silent", "Lost", "City", "Storm",
    "Empire", "Secret", "Last", "Blue", "Fire", "Winter", "Dream", "Shadow", "Wild", "Iron", "Ocean",
    "Broken", "Hidden", "Crystal", "Red", "Summer", "Edge", "Garden", "Legend", "Moon", "Road"};
const char *const kCountries[] = {"US", "UK", "FR", "DE", "IT", "ES", "NL", "TR", "AR", "PT"};
const char *const kGenres[] = {"Action", "Drama", "Comedy", "Horror", "Documentary", "Kids", "Sci-Fi",
    "Thriller", "Romance", "Animation", "News", "Sports", "Music", "Crime"};
const char *const kExt[] = {"mkv", "mp4", "avi"};

// Holds the random state that each draw advances. Pass it by reference, because a copy would
// repeat the same values.
struct Gen {
    std::mt19937 rng;
    explicit Gen(unsigned seed) : rng(seed) {}
    // Gives 0 to n - 1, so n must not be zero. Plain modulo avoids the standard distributions,
    // whose results differ between libraries.
    unsigned pick(unsigned n) { return unsigned(rng() % n); }
    std::string words(int count)
    {
        std::string s;
        for (int i = 0; i < count; ++i) {
            if (i)
                s += ' ';
            // 30 is the length of kWords; change both together.
            s += kWords[pick(30)];
        }
        return s;
    }
    std::string hex(int n)
    {
        static const char digits[] = "0123456789abcdef";
        std::string s;
        for (int i = 0; i < n; ++i)
            s += digits[pick(16)];
        return s;
    }
};

// Returns true only if the whole text was written and the file closed without error. An empty text
// counts as success.
bool writeFile(const std::string &path, const std::string &text)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose stands first so that the file is closed even after a short write. Its result matters
    // because buffered data may fail to reach the disk only at this point.
    return std::fclose(f) == 0 && ok;
}

std::string m3u(long entries, unsigned seed)
{
    Gen g(seed);
    std::string out = "#EXTM3U url-tvg=\"http://epg.example-provider.net/xmltv.php\"\n";
    const std::string base = "http://line.example-provider.net:8080";
    long i = 0;
    // Each branch advances i itself, since a series adds several entries in one pass. Zero or
    // negative entries leave just the header line.
    while (i < entries) {
        // Of 100 values, 30 give a channel, 65 a movie and 5 a series. These are shares of passes,
        // not of entries: one series pass can add up to 3 seasons of 7 episodes, 21 entries.
        const unsigned kind = g.pick(100);
        const std::string country = kCountries[g.pick(10)];
        const std::string genre = kGenres[g.pick(14)];
        if (kind < 30) {
            const std::string name = country + ": " + g.words(2) + " " + std::to_string(i) + (g.pick(3) ? " HD" : " FHD");
            // The entry number in the name keeps channel names distinct. Stream ids start at
            // 100000, 200000 and 300000 for the three kinds, so their ranges stay apart for
            // playlists of up to 100,000 entries.
            out += "#EXTINF:-1 tvg-id=\"" + g.hex(6) + "." + country + "\" tvg-name=\"" + name
                + "\" tvg-logo=\"http://logos.example-cdn.net/channels/" + g.hex(28) + ".png\" group-title=\""
                + country + "| " + genre + "\"," + name + "\n" + base + "/live/user4821/pw93xk/" + std::to_string(100000 + i)
                + ".ts\n";
            ++i;
        } else if (kind < 95) {
            const std::string name = g.words(3) + " (" + std::to_string(1970 + g.pick(55)) + ")";
            out += "#EXTINF:-1 tvg-id=\"\" tvg-name=\"" + name + "\" tvg-logo=\"http://image.example-cdn.net/t/p/w600/"
                + g.hex(36) + ".jpg\" group-title=\"Movies: " + genre + "\"," + name + "\n" + base
                + "/movie/user4821/pw93xk/" + std::to_string(200000 + i) + "." + kExt[g.pick(3)] + "\n";
            ++i;
        } else {
            // A run of episodes of one series over a few seasons.
            const std::string show = g.words(2);
            // The show name, logo and genre are drawn once, outside the loops, so that the
            // episodes of a run share them and can be grouped.
            const int seasons = 1 + int(g.pick(3));
            const std::string logo = "http://image.example-cdn.net/t/p/w600/" + g.hex(36) + ".jpg";
            for (int s = 1; s <= seasons && i < entries; ++s) {
                const int episodes = 2 + int(g.pick(6));
                // Both loops test i, so the playlist stops at exactly the requested count even in
                // mid-season. With 10 entries and i at 8, a season of 5 yields E01 and E02, then
                // both loops end.
                for (int e = 1; e <= episodes && i < entries; ++e, ++i) {
                    char marker[16];
                    // The longest marker, such as "S03 E07", takes 7 characters and fits the
                    // buffer.
                    std::snprintf(marker, sizeof marker, "S%02d E%02d", s, e);
                    const std::string name = show + " " + marker;
                    out += "#EXTINF:-1 tvg-id=\"\" tvg-name=\"" + name + "\" tvg-logo=\"" + logo
                        + "\" group-title=\"Series: " + genre + "\"," + name + "\n" + base
                        + "/series/user4821/pw93xk/" + std::to_string(300000 + i) + ".mp4\n";
                }
            }
        }
    }
    return out;
}

// The doubled backslashes put \/ into the file, a valid JSON escape for a slash, so a decoder has
// to unescape these texts.
std::string escapedUrl(Gen &g, const char *path, const char *ext)
{
    return std::string("http:\\/\\/image.example-cdn.net\\/") + path + "\\/" + g.hex(40) + "." + ext;
}

// Returns a JSON array, or "[]" when n is zero or negative. Values are joined in without escaping,
// which works because the word tables hold no quotes or backslashes.
std::string movies(long n, Gen &g)
{
    std::string out = "[";
    for (long i = 0; i < n; ++i) {
        if (i)
            out += ',';
        // Years run from 1970 to 2024.
        const std::string name = g.words(3) + " (" + std::to_string(1970 + g.pick(55)) + ")";
        char rating[16];
        // A draw of 87 becomes "8.7"; the range is 0.0 to 9.9.
        std::snprintf(rating, sizeof rating, "%.1f", double(g.pick(100)) / 10.0);
        // Ids here are numbers while category_id and tmdb are text, and rating is text next to a
        // numeric rating_5based, which runs from 0.5 to 4.5.
        out += "{\"num\":" + std::to_string(i + 1) + ",\"name\":\"" + name + "\",\"stream_type\":\"movie\",\"stream_id\":"
            + std::to_string(100000 + i) + ",\"stream_icon\":\"" + escapedUrl(g, "posters", "jpg") + "\",\"rating\":\""
            + rating + "\",\"rating_5based\":" + std::to_string(g.pick(5)) + ".5,\"added\":\""
            + std::to_string(1500000000 + g.pick(200000000)) + "\",\"is_adult\":\"0\",\"category_id\":\""
            + std::to_string(1 + g.pick(300)) + "\",\"container_extension\":\"" + kExt[g.pick(3)]
            + "\",\"custom_sid\":\"\",\"direct_source\":\"\",\"trailer\":\"" + (g.pick(2) ? g.hex(11) : std::string())
            + "\",\"tmdb\":\"" + std::to_string(g.pick(900000)) + "\"}";
    }
    return out + "]";
}

std::string series(long n, Gen &g)
{
    std::string out = "[";
    for (long i = 0; i < n; ++i) {
        if (i)
            out += ',';
        // Month is 1 to 9 after a fixed "0" and day is 10 to 19, so the date is valid without
        // padding, from 2010-01-10 to 2024-09-19.
        out += "{\"num\":" + std::to_string(i + 1) + ",\"name\":\"" + g.words(2) + "\",\"series_id\":"
            + std::to_string(5000 + i) + ",\"cover\":\"" + escapedUrl(g, "covers", "jpg") + "\",\"plot\":\"" + g.words(14)
            + ".\",\"cast\":\"" + g.words(4) + "\",\"director\":\"" + g.words(2) + "\",\"genre\":\"" + kGenres[g.pick(14)]
            + "\",\"releaseDate\":\"20" + std::to_string(10 + g.pick(15)) + "-0" + std::to_string(1 + g.pick(9))
            + "-1" + std::to_string(g.pick(10)) + "\",\"last_modified\":\"" + std::to_string(1500000000 + g.pick(200000000))
            + "\",\"rating\":\"" + std::to_string(g.pick(10)) + "\",\"rating_5based\":" + std::to_string(g.pick(5))
            + ",\"backdrop_path\":[\"" + escapedUrl(g, "backdrops", "jpg") + "\"],\"youtube_trailer\":\"" + g.hex(11)
            + "\",\"episode_run_time\":\"45\",\"category_id\":\"" + std::to_string(1 + g.pick(120)) + "\",\"tmdb\":\""
            + std::to_string(g.pick(200000)) + "\"}";
    }
    return out + "]";
}

std::string channels(long n, Gen &g)
{
    std::string out = "[";
    for (long i = 0; i < n; ++i) {
        if (i)
            out += ',';
        const std::string country = kCountries[g.pick(10)];
        // About one name in four ends in =4K= instead of HD. The archive flag and its duration are
        // separate draws, so neither tells the other.
        out += "{\"num\":" + std::to_string(i + 1) + ",\"name\":\"" + country + ": " + g.words(2) + (g.pick(4) ? " HD" : " =4K=")
            + "\",\"stream_type\":\"live\",\"stream_id\":" + std::to_string(1000 + i) + ",\"stream_icon\":\""
            + escapedUrl(g, "logos", "png") + "\",\"epg_channel_id\":\"" + g.hex(6) + "." + country
            + "\",\"added\":\"" + std::to_string(1500000000 + g.pick(200000000)) + "\",\"is_adult\":\"0\",\"category_id\":\""
            + std::to_string(1 + g.pick(200)) + "\",\"custom_sid\":\"\",\"tv_archive\":" + (g.pick(5) ? "0" : "1")
            + ",\"direct_source\":\"\",\"tv_archive_duration\":" + std::to_string(g.pick(8)) + "}";
    }
    return out + "]";
}

int usage()
{
    std::fprintf(stderr,
        "usage: gen_content_fixtures m3u ENTRIES OUT.m3u [SEED]\n"
        "       gen_content_fixtures xtream MOVIES SERIES CHANNELS OUTDIR [SEED]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 4 && std::strcmp(argv[1], "m3u") == 0) {
        // Without a seed argument 42 is used; text that is not a number becomes seed 0.
        const unsigned seed = argc > 4 ? unsigned(std::strtoul(argv[4], nullptr, 10)) : 42u;
        return writeFile(argv[3], m3u(std::atol(argv[2]), seed)) ? 0 : 1;
    }
    if (argc >= 6 && std::strcmp(argv[1], "xtream") == 0) {
        // One generator serves the three lists, so another MOVIES count also changes the contents
        // of series.json and channels.json.
        Gen g(argc > 6 ? unsigned(std::strtoul(argv[6], nullptr, 10)) : 42u);
        const std::string dir = argv[5];
        bool ok = writeFile(dir + "/movies.json", movies(std::atol(argv[2]), g));
        // The call stands before "&& ok" so that this file is still written when an earlier one
        // failed.
        ok = writeFile(dir + "/series.json", series(std::atol(argv[3]), g)) && ok;
        ok = writeFile(dir + "/channels.json", channels(std::atol(argv[4]), g)) && ok;
        return ok ? 0 : 1;
    }
    return usage();
}
