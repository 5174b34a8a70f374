// Arbitrary bytes as an M3U playlist: the parser must never crash, read outside the text or
// lose records, whether it parses in one pass or in two halves; every entry is either listed or
// reported as skipped, and every header kept on a record splits back into safe headers.
#include "repositories/content/m3u_parser.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    auto text = std::make_shared<const QByteArray>(reinterpret_cast<const char *>(data), qsizetype(size));
    M3uMarks marks;
    marks.favoriteMovies = IdSet(QStringList{QStringLiteral("0"), QStringLiteral("1")});
    marks.watchedEpisods = IdSet(QStringList{QStringLiteral("Show-2")});
    M3uReport report;
    const M3uContents one = M3uParser::parse(text, marks, 1 << 30, &report);
    const M3uContents two = M3uParser::parse(text, marks, 0);
    qsizetype episodesOne = 0, episodesTwo = 0;
    for (const auto &s : one.series)
        episodesOne += s->episods.size();
    for (const auto &s : two.series)
        episodesTwo += s->episods.size();
    if (one.movies.size() != two.movies.size() || one.channels.size() != two.channels.size()
        || episodesOne != episodesTwo || one.channelCategories.size() != two.channelCategories.size())
        std::abort();
    qsizetype entries = 0;
    for (qsizetype at = text->indexOf("#EXTINF:"); at >= 0; at = text->indexOf("#EXTINF:", at + 8))
        ++entries;
    if (one.movies.size() + one.channels.size() + episodesOne + report.skipped.size() != entries)
        std::abort();
    for (const auto &c : one.channels) {
        const QString headers = c->httpHeaders.toString();
        if (StreamHeaders::join(StreamHeaders::split(headers)) != headers)
            std::abort();
    }
    text.reset(); // records keep their own text alive
    for (const auto &m : one.movies)
        (void)m->title.toString().size();
    for (const auto &c : two.channels)
        (void)c->m3uUrl.toString().size();
    return 0;
}
