#include "repositories/content/m3u_parser.h"

#include <charconv>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

constexpr std::string_view kExtinf = "#EXTINF:";

std::string_view::size_type findIn(std::string_view hay, std::string_view needle, size_t from = 0)
{
    if (from > hay.size())
        return std::string_view::npos;
    const void *p = memmem(hay.data() + from, hay.size() - from, needle.data(), needle.size());
    return p ? size_t(static_cast<const char *>(p) - hay.data()) : std::string_view::npos;
}

bool has(std::string_view hay, std::string_view needle)
{
    return findIn(hay, needle) != std::string_view::npos;
}

bool hasHttp(std::string_view line)
{
    return has(line, "http:") || has(line, "https:");
}

// First match of key="([^"]*)", group 1; found is false when there is no match.
std::string_view attribute(std::string_view line, std::string_view key, bool &found)
{
    found = false;
    const size_t at = findIn(line, key);
    if (at == std::string_view::npos)
        return {};
    const size_t start = at + key.size();
    const size_t end = line.find('"', start);
    if (end == std::string_view::npos)
        return {};
    found = true;
    return line.substr(start, end - start);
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
        auto it = m_ids.find(text);
        if (it != m_ids.end())
            return it->second;
        QString id = QString::fromUtf8(text.data(), qsizetype(text.size()));
        list.append(makeCategory(id, id));
        return m_ids.emplace(text, std::move(id)).first->second;
    }

private:
    std::unordered_map<std::string_view, QString> m_ids;
};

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

namespace M3uParser {

M3uContents parse(std::shared_ptr<const QByteArray> text, const M3uMarks &marks)
{
    M3uContents out;
    out.ok = true;
    if (!text)
        return out;
    const std::string_view all(text->constData(), size_t(text->size()));
    if (!has(all, "tvg-"))
        return out;

    CategoryIndex movieCategories, seriesCategories, channelCategories;
    QString seasonNumbers[100];
    for (int i = 0; i < 100; ++i)
        seasonNumbers[i] = QString::number(i);

    // The series being grouped: consecutive entries with the same id join it.
    ContentModel *lastSeries = nullptr;
    std::string lastSeriesId;
    QString lastSeriesIdText;

    size_t pos = findIn(all, kExtinf);
    qint64 entryId = -1;
    std::string key;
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

        bool found = false;
        const std::string_view name = attribute(first, "tvg-name=\"", found);
        const std::string_view logo = attribute(first, "tvg-logo=\"", found);
        std::string_view group = attribute(first, "group-title=\"", found);
        const bool groupEmpty = group.empty();

        char idBuffer[24];
        const auto idEnd = std::to_chars(idBuffer, idBuffer + sizeof idBuffer, entryId).ptr;
        const std::string_view idText(idBuffer, size_t(idEnd - idBuffer));

        if (has(address, "/movies") || has(address, "/movie") || has(address, "vod") || has(address, "=movie")
            || has(address, "==movie==")) {
            auto m = std::make_shared<ContentModel>();
            m->textSource = text;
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

        if (has(address, "/series/")) {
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
            std::string seriesId;
            seriesId.reserve(seriesTitle.size());
            for (char c : seriesTitle) {
                if (c != ' ' && c != '-')
                    seriesId += c;
            }
            const QString &categoryId = seriesCategories.idFor(cut, out.seriesCategories);

            if (!lastSeries || lastSeriesId != seriesId) {
                auto s = std::make_shared<ContentModel>();
                s->textSource = text;
                lastSeriesIdText = QString::fromUtf8(seriesId.data(), qsizetype(seriesId.size()));
                s->id = lastSeriesIdText;
                s->categoryId = categoryId;
                setViewOr(s->title, seriesTitle, unknownText());
                s->liked = marks.favoriteSeries.contains(seriesId);
                s->watched = marks.watchedSeries.contains(seriesId);
                lastSeries = s.get();
                lastSeriesId = std::move(seriesId);
                out.series.append(std::move(s));
            }
            const QString &seasonText = seasonNumbers[seasonNumber];
            if (lastSeries->seasons.isEmpty() || lastSeries->seasons.last()->seasonNumber != seasonText) {
                auto season = std::make_shared<SeasonModel>();
                season->title = QStringLiteral("Season ") + seasonText;
                season->seasonNumber = seasonText;
                lastSeries->seasons.append(std::move(season));
            }
            auto e = std::make_shared<EpisodModel>();
            e->textSource = text;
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

        auto c = std::make_shared<ChannelModel>();
        c->textSource = text;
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
        c->liked = marks.favoriteChannels.contains(idText);
        c->watched = marks.watchedChannels.contains(idText);
        out.channels.append(std::move(c));
    }

    if (!out.movieCategories.isEmpty())
        SyntheticCategories::prependMovie(out.movieCategories);
    if (!out.seriesCategories.isEmpty())
        SyntheticCategories::prependSeriesOrChannel(out.seriesCategories);
    if (!out.channelCategories.isEmpty())
        SyntheticCategories::prependSeriesOrChannel(out.channelCategories);
    return out;
}

} // namespace M3uParser
