/*
 * Turns a provider's series details into the season and episode records that EpisodsBloc shows.
 * The declared seasons are parsed first, then episodesBySeason brings either JSON shape of the
 * episodes into one list of season key and episode array. For each of those groups buildEpisods
 * finds or makes the season, completes each episode's JSON with fallbacks and the user's marks,
 * and parses it into a record. Missing seasons or episodes are accepted, but malformed data gives
 * nullopt for the whole series, never a partial result.
 */
#include "blocs/episods/episods_builder.h"

#include "blocs/content/content_rules.h"
#include "models/json_fields.h"

#include <QJsonArray>
#include <QJsonValue>

#include <algorithm>
#include <utility>

namespace {

using SeasonEpisodes = std::pair<QString, QJsonArray>;

// Season keys as they read best: numbers ascending, anything else after them by text.
bool seasonKeyLess(const QString &a, const QString &b)
{
    bool okA = false, okB = false;
    const qlonglong na = a.toLongLong(&okA);
    const qlonglong nb = b.toLongLong(&okB);
    // Compared as numbers, "2" comes before "10"; as text it would come after. With one number and
    // one text the number goes first, which keeps the order consistent for the sort.
    if (okA && okB)
        return na < nb;
    if (okA != okB)
        return okA;
    return a < b;
}

// Nullopt means a malformed value, while an empty list means there are no episodes; the caller
// fails only on the first.
std::optional<QList<SeasonEpisodes>> episodesBySeason(const QJsonValue &episodes)
{
    QList<SeasonEpisodes> out;
    if (episodes.isUndefined() || episodes.isNull())
        return out;
    // Object form: each key is a season and its value must be an array. An empty array still
    // yields a group, so that season appears without episodes.
    if (episodes.isObject()) {
        const QJsonObject map = episodes.toObject();
        QStringList keys = map.keys();
        std::stable_sort(keys.begin(), keys.end(), seasonKeyLess);
        for (const QString &key : keys) {
            if (!map.value(key).isArray())
                return std::nullopt;
            out.append({key, map.value(key).toArray()});
        }
        return out;
    }
    // Array form: one inner array per season, left in the provider's order rather than sorted.
    if (episodes.isArray()) {
        for (const QJsonValue &inner : episodes.toArray()) {
            if (!inner.isArray())
                return std::nullopt;
            const QJsonArray list = inner.toArray();
            if (list.isEmpty() || !list.first().isObject())
                continue; // no first episode to name the season by
            const QString key = JsonFields::asText(list.first().toObject().value(QLatin1String("season")));
            // A repeated key replaces the earlier list in place, as a map would.
            auto it = std::find_if(out.begin(), out.end(), [&](const SeasonEpisodes &s) { return s.first == key; });
            // With inner lists for seasons 2, 1 and 2 again, the result is season 2 holding the
            // third list, then season 1.
            if (it != out.end())
                it->second = list;
            else
                out.append({key, list});
        }
        return out;
    }
    return std::nullopt;
}

} // namespace

std::optional<EpisodsBuildResult> buildEpisods(const ContentModel &series, const QJsonObject &details,
                                               const EpisodsMarks &marks, const QString &seasonWord)
{
    const QString seriesId = series.id.toString();
    const QString seriesTitle = series.title.toString();
    const QString seriesIcon = series.icon.toString();

    SeasonModelList declared;
    const QJsonValue seasonsValue = details.value(QLatin1String("seasons"));
    if (seasonsValue.isArray()) {
        for (const QJsonValue &value : seasonsValue.toArray()) {
            if (!value.isObject())
                return std::nullopt;
            auto season = SeasonModel::fromJson(value.toObject());
            if (!season)
                return std::nullopt;
            declared.append(season);
        }
    } else if (!seasonsValue.isUndefined() && !seasonsValue.isNull()) {
        return std::nullopt;
    }
    // The first declared season with that number wins; null when there is none, which each caller
    // covers with its own fallback.
    const auto declaredSeason = [&](const QString &number) -> SeasonModelPtr {
        for (const auto &season : declared) {
            if (season->seasonNumber == number)
                return season;
        }
        return nullptr;
    };

    const auto grouped = episodesBySeason(details.value(QLatin1String("episodes")));
    if (!grouped)
        return std::nullopt;

    EpisodsBuildResult result;
    // The groups decide which seasons appear and in what order, so a declared season without a
    // group is left out.
    for (const auto &[key, episodes] : *grouped) {
        SeasonModelPtr season = declaredSeason(key);
        // An undeclared season is made from its key, which must be a whole number or the build
        // fails. With the season word "Season", key "01" gives the title "Season 01" and the
        // number "1".
        if (!season) {
            season = std::make_shared<SeasonModel>();
            bool ok = false;
            const int number = key.toInt(&ok);
            if (!ok)
                return std::nullopt;
            season->title = seasonWord + QLatin1Char(' ') + key;
            season->seasonNumber = QString::number(number);
            season->cover = seriesIcon;
        }

        EpisodModelList built;
        for (const QJsonValue &value : episodes) {
            if (!value.isObject())
                return std::nullopt;
            QJsonObject map = value.toObject();
            const QString id = JsonFields::asText(map.value(QLatin1String("id")));
            // Inserting replaces any value the provider sent under the same name, here and for the
            // marks below.
            map.insert(QStringLiteral("series_id"), seriesId);

            const QJsonValue title = map.value(QLatin1String("title"));
            if (!title.isString() || title.toString().isEmpty()) {
                map.insert(QStringLiteral("title"),
                           seriesTitle + QLatin1Char('-') + JsonFields::asText(map.value(QLatin1String("episode_num"))));
            }

            // Without info the picture is the cover of the season the episode itself names, not of
            // the group's key, or else the series icon. With info present there is no such
            // fallback: a missing picture or overview becomes empty text.
            const QJsonValue info = map.value(QLatin1String("info"));
            if (info.isUndefined() || info.isNull()) {
                map.insert(QStringLiteral("overview"), QString());
                const SeasonModelPtr own = declaredSeason(JsonFields::asText(map.value(QLatin1String("season"))));
                map.insert(QStringLiteral("movie_image"), own ? own->cover : seriesIcon);
            } else {
                const QJsonObject infoMap = info.toObject(); // anything but an object reads as empty
                const QJsonValue overview = infoMap.value(QLatin1String("overview"));
                const QJsonValue image = infoMap.value(QLatin1String("movie_image"));
                map.insert(QStringLiteral("overview"), overview.isString() ? overview.toString() : QString());
                map.insert(QStringLiteral("movie_image"), image.isString() ? image.toString() : QString());
            }

            // Marks are looked up per series and episode: for series 12 and episode 345, "12-345"
            // in favorites and watched, "12:345" in the resume entries. These must match the keys
            // given to EpisodsBloc's watched and addToContinueEpisods. They go into the map before
            // fromJson, which builds the record from it.
            const QString markKey = seriesId + QLatin1Char('-') + id;
            map.insert(QStringLiteral("liked"), marks.favorites.contains(markKey));
            map.insert(QStringLiteral("watched"), marks.watched.contains(markKey));
            map.insert(QStringLiteral("progress"),
                       ContentRules::resumeProgress(marks.resume, seriesId + QLatin1Char(':') + id));

            auto episode = EpisodModel::fromJson(map);
            if (!episode)
                return std::nullopt;
            built.append(episode);
        }
        result.seasons.append(season);
        // Appending a list adds its elements, so episods is one flat list across the seasons,
        // which EpisodsBloc searches by episode id.
        result.episods.append(built);
    }
    return result;
}
