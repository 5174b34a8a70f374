/*
 * Turns a JSON object into a film credit held as plain text, filling absent fields instead of
 * refusing the record.
 */
#include "models/cast_movie_model.h"

#include "models/json_fields.h"

std::shared_ptr<CastMovieModel> CastMovieModel::fromJson(const QJsonObject &json)
{
    using namespace JsonFields;
    auto m = std::make_shared<CastMovieModel>();
    m->id = asText(json.value(QLatin1String("id")));
    m->title = textOr(json, QLatin1String("title"), QString());
    m->icon = tmdbImagePrefix() + textOr(json, QLatin1String("poster_path"), QString());
    m->overview = textOr(json, QLatin1String("overview"), QString());
    m->releaseDate = textOr(json, QLatin1String("release_date"), QString());
    m->key = textOr(json, QLatin1String("key"), QString());
    // A JSON number is turned into text here: 7.5 gives "7.5" and 8.0 gives "8", while a missing
    // or null rating gives "0.0".
    m->rating = textOr(json, QLatin1String("vote_average"), QStringLiteral("0.0"));
    return m;
}
