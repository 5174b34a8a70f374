/*
 * Builds an episode from a JSON object. The flags and the progress are checked before the record
 * is allocated, so a wrong type there yields no record at all; the other fields accept whatever
 * type they come in.
 */
#include "models/episod_model.h"

#include "models/json_fields.h"

std::shared_ptr<EpisodModel> EpisodModel::fromJson(const QJsonObject &json)
{
    using namespace JsonFields;
    const auto liked = flag(json, QLatin1String("liked"));
    const auto watched = flag(json, QLatin1String("watched"));
    const auto progress = number(json, QLatin1String("progress"));
    if (!liked || !watched || !progress)
        return nullptr;
    auto m = std::make_shared<EpisodModel>();
    m->id = asText(json.value(QLatin1String("id")));
    m->seriesId = asText(json.value(QLatin1String("series_id")));
    m->title = textOr(json, QLatin1String("title"), QStringLiteral("Unknown"), true);
    m->icon = textOr(json, QLatin1String("movie_image"), QString());
    // A numeric season becomes text, 2 giving "2". Only a missing or null one gives "1"; an empty
    // string stays empty.
    m->season = textOr(json, QLatin1String("season"), QStringLiteral("1"));
    m->extension = textOr(json, QLatin1String("container_extension"), QStringLiteral("mp4"));
    m->overview = textOr(json, QLatin1String("overview"), QString());
    m->m3uUrl = textOr(json, QLatin1String("m3u_url"), QString());
    m->liked = *liked;
    m->watched = *watched;
    m->progress = *progress;
    return m;
}
