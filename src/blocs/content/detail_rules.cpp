/*
 * Turns provider answers, history entries and lists into the values the detail and search pages
 * show. A details answer is laid over the values from the list record, then its trailer id and
 * dates can be formatted separately. For a series, a resume entry is resolved to a season and
 * episode index, which the play label then turns into text. Search results are row numbers into
 * the lists passed in, so each title index must describe the list it comes with.
 */
#include "blocs/content/detail_rules.h"

#include "blocs/content/grid_rules.h"
#include "blocs/content/title_index.h"

#include <QDateTime>
#include <QJsonValue>
#include <QUrlQuery>

#include <cmath>

namespace DetailRules {

namespace {

// A text member: absent or null gives "" ; any other type is a fault.
bool readText(const QJsonObject &info, const char *key, QString &out, bool &present)
{
    // A missing key reads as undefined, so both it and an explicit null count as absent. That is a
    // success and leaves out untouched, so callers must clear a reused string themselves.
    const QJsonValue value = info.value(QLatin1String(key));
    present = !(value.isUndefined() || value.isNull());
    if (!present)
        return true;
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

// First present of two keys.
bool readEither(const QJsonObject &info, const char *first, const char *second, QString &out)
{
    bool present = false;
    if (!readText(info, first, out, present))
        return false;
    // An empty string counts as present and stops the fallback; only an absent or null first key
    // lets the second be read. A first key of the wrong type fails at once.
    if (present)
        return true;
    return readText(info, second, out, present);
}

QString textForm(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Whole numbers print without exponent or decimals, so 1990.0 gives "1990" and 7.5 gives
        // "7.5". The 1e15 bound keeps the cast inside the range where a double holds whole numbers
        // exactly.
        return d == std::floor(d) && std::abs(d) < 1e15 ? QString::number(qint64(d)) : QString::number(d);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return QString();
    }
}

} // namespace

Details readDetails(const QJsonObject &response, ContentsType kind, const QString &listTrailer,
                    const QString &listBackdrop)
{
    Details details;
    details.trailerId = listTrailer;
    details.backdrop = listBackdrop;
    if (response.isEmpty() || !response.value(QLatin1String("info")).isObject())
        return details;
    const QJsonObject info = response.value(QLatin1String("info")).toObject();
    // Set before any member is read, so it stays true when a later one fails.
    details.hasInfo = true;
    const auto fail = [&details] {
        // The order of the reads below decides what survives a failure: a bad genre still leaves
        // description, trailer, backdrop and release date filled, but the director unread.
        details.failed = true;
        return details;
    };
    QString text;
    if (!readEither(info, "description", "plot", text))
        return fail();
    details.description = text;
    // Needed before each reuse, because an absent member leaves the string as it was; without it a
    // missing genre would show the release date.
    text.clear();
    bool present = false;
    if (!readText(info, "youtube_trailer", text, present))
        return fail();
    details.trailerId = text; // replaces the list's id even when absent
    const char *coverKey = kind == ContentsType::series ? "cover" : "cover_big";
    const QJsonValue cover = info.value(QLatin1String(coverKey));
    // The backdrop is read leniently: a number or boolean becomes text instead of failing the
    // answer, and an absent cover keeps the list's backdrop.
    if (!cover.isUndefined() && !cover.isNull())
        details.backdrop = textForm(cover);
    text.clear();
    if (!readEither(info, "releasedate", "releaseDate", text))
        return fail();
    details.releaseDate = text;
    text.clear();
    if (!readText(info, "genre", text, present))
        return fail();
    details.genre = text;
    if (kind == ContentsType::series) {
        text.clear();
        if (!readText(info, "director", text, present))
            return fail();
        details.director = text;
    }
    return details;
}

QUrl trailerUrl(const QString &trailerId)
{
    // The trim serves only this blank test; an id with other characters is used as given, spaces
    // included.
    if (trailerId.trimmed().isEmpty())
        return QUrl();
    QUrl url(QStringLiteral("https://www.youtube.com/watch"));
    QUrlQuery query;
    // Fully encoded, so "&", "#" or "/" in an id stay part of the value.
    query.setQueryItems({{QStringLiteral("v"), QString::fromLatin1(QUrl::toPercentEncoding(trailerId))}});
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url;
}

double starValue(const QString &rating)
{
    // A rating of "7.4" gives 3.7.
    return GridRules::ratingValue(rating) / 2.0;
}

Stars stars(double value)
{
    const double clamped = std::clamp(value, 0.0, 5.0);
    // Counting in half stars makes one rounding enough: 3.7 becomes 7 halves, so 3 full and a
    // half, while 3.8 becomes 8, so 4 full. Clamping first caps the result at 5 full stars.
    const int halves = int(std::lround(clamped * 2));
    return Stars{halves / 2, halves % 2 == 1};
}

QString dateAddedText(const QString &added)
{
    bool ok = false;
    const qint64 seconds = added.trimmed().toLongLong(&ok);
    if (!ok)
        return QString();
    // The day depends on the machine's time zone, so one timestamp can show neighbouring dates on
    // two devices.
    return QDateTime::fromSecsSinceEpoch(seconds).toLocalTime().toString(QStringLiteral("dd/MM/yyyy"));
}

EpisodModelList episodesOfSeason(const EpisodModelList &episods, const QString &seasonNumber)
{
    EpisodModelList result;
    for (const auto &episod : episods) {
        if (episod && episod->season == seasonNumber)
            result.push_back(episod);
    }
    return result;
}

ResumePick resumePick(const QStringList &resumeEntries, const QString &seriesId, const SeasonModelList &seasons,
                      const EpisodModelList &episods)
{
    for (const QString &entry : resumeEntries) {
        // Entries look like "12:345-0.4": series, episode, fraction. The first one for the series
        // settles the answer; if it can't be resolved, the result is -1 for both indices and older
        // entries are not tried.
        if (entry.isEmpty() || entry.section(QLatin1Char(':'), 0, 0) != seriesId)
            continue;
        const int colon = entry.indexOf(QLatin1Char(':'));
        if (colon < 0)
            return {};
        const QString episodId = entry.mid(colon + 1).section(QLatin1Char('-'), 0, 0);
        EpisodModelPtr found;
        for (const auto &episod : episods) {
            if (episod && episod->id == episodId) {
                found = episod;
                break;
            }
        }
        if (!found)
            return {};
        const QString seasonNumber = found->season.toString();
        ResumePick pick;
        for (int i = 0; i < seasons.size(); ++i) {
            if (seasons[i] && seasons[i]->seasonNumber == seasonNumber) {
                pick.season = i;
                break;
            }
        }
        if (pick.season < 0)
            return {};
        // The index counts within the season, not the full list. With two episodes in season 1,
        // the second episode of season 2 gives 1, not 3.
        pick.episode = int(episodesOfSeason(episods, seasonNumber).indexOf(found));
        return pick;
    }
    return {};
}

QString playLabel(const QString &resumeText, const QString &playText, const SeasonModelList &seasons,
                  const EpisodModelList &seasonEpisods, int seasonIndex, int episodIndex)
{
    if (!seasons.isEmpty() && !seasonEpisods.isEmpty() && seasonIndex >= 0 && episodIndex >= 0
        && seasonIndex < seasons.size()) {
        // The season shows its own number but the episode its position plus one: season "2" with
        // episodeIndex 6 gives "S02E07". Padding never shortens, so a three-digit number is kept
        // whole.
        return resumeText + QStringLiteral(" - S") + seasons[seasonIndex]->seasonNumber.rightJustified(2, QLatin1Char('0'))
            + QStringLiteral("E") + QString::number(episodIndex + 1).rightJustified(2, QLatin1Char('0'));
    }
    return playText + QStringLiteral(" - S01E01");
}

int seasonPickerHeight(int seasons)
{
    // Grows by 70 per season until the cap: 2 seasons give 240, 3 would give 310 and are held at
    // 300.
    return std::min(300, 70 * seasons + 100);
}

namespace {

template <typename List>
std::vector<int> pick(bool favorites, const QString &query, const List &list, TitleIndex &index)
{
    std::vector<int> rows;
    if (!favorites && query.isEmpty())
        return rows;
    // Favourites without a query rely on an empty search giving every row. The rows index list
    // directly, so the index has to be in step with it.
    const std::vector<int> &candidates = index.search(query);
    if (!favorites)
        return candidates;
    for (int row : candidates) {
        if (list[row] && list[row]->liked)
            rows.push_back(row);
    }
    return rows;
}

} // namespace

SearchRows searchRows(bool favorites, const QString &query, const ChannelModelList &channels,
                      TitleIndex &channelIndex, const ContentModelList &movies, TitleIndex &movieIndex,
                      const ContentModelList &series, TitleIndex &seriesIndex)
{
    SearchRows rows;
    rows.channels = pick(favorites, query, channels, channelIndex);
    rows.movies = pick(favorites, query, movies, movieIndex);
    rows.series = pick(favorites, query, series, seriesIndex);
    return rows;
}

} // namespace DetailRules
