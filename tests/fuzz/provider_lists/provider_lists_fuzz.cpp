// Arbitrary bytes as a provider's list: every decoder must refuse or decode without crashing or
// reading past the text, and every record it makes must build its texts.
#include "repositories/content/provider_list_decoder.h"

#include <cstdint>

using namespace ProviderListDecoder;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    auto text = prepare(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    ListMarks marks;
    marks.favorites = IdSet(QStringList{QStringLiteral("1")});
    marks.resume = ResumeMap(QStringList{QStringLiteral("1-0.5")});
    const auto movies = decodeMovies(text, marks);
    const auto series = decodeSeries(text, marks);
    const auto channels = decodeChannels(text, marks);
    const auto categories = decodeCategories(text);
    text.reset();
    for (const auto &m : movies.list)
        (void)(m->id.toString().size() + m->title.toString().size() + m->icon.toString().size());
    for (const auto &m : series.list)
        (void)(m->tmdb.toString().size() + m->added.toString().size());
    for (const auto &c : channels.list)
        (void)(c->title.toString().size() + c->categoryId.toString().size());
    (void)categories.list.size();
    return 0;
}
