/*
 * Builds a movie or series from a JSON object in two stages. The strictly typed fields are checked
 * first, and one of the wrong type refuses the whole record; the remaining fields are then
 * converted leniently to text.
 */
#include "models/content_model.h"

#include "models/json_fields.h"

std::shared_ptr<ContentModel> ContentModel::fromJson(const QJsonObject &json)
{
    using namespace JsonFields;
    const auto liked = flag(json, QLatin1String("liked"));
    const auto watched = flag(json, QLatin1String("watched"));
    const auto progress = number(json, QLatin1String("progress"));
    if (!liked || !watched || !progress)
        return nullptr;
    // The type is tested by hand because textOr() would accept a number and turn it into text.
    const QJsonValue rating = json.value(QLatin1String("rating"));
    if (!rating.isUndefined() && !rating.isNull() && !rating.isString())
        return nullptr;
    auto m = std::make_shared<ContentModel>();
    m->id = asText(json.value(QLatin1String("id")));
    m->categoryId = textOr(json, QLatin1String("category_id"), QString());
    m->title = textOr(json, QLatin1String("title"), QStringLiteral("Unknown"), true);
    m->icon = textOr(json, QLatin1String("icon"), QString());
    // A missing or null rating keeps the member's default, while an empty string replaces it.
    if (rating.isString())
        m->rating = rating.toString();
    m->extension = textOr(json, QLatin1String("extension"), QString());
    m->added = textOr(json, QLatin1String("added"), QStringLiteral("0"), true);
    m->m3uUrl = textOr(json, QLatin1String("m3u_url"), QString());
    m->trailer = textOr(json, QLatin1String("trailer"), QString());
    m->tmdb = textOr(json, QLatin1String("tmdb"), QString());
    m->liked = *liked;
    m->watched = *watched;
    m->progress = *progress;
    return m;
}
