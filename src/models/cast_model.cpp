/*
 * Turns a JSON object into a cast member, filling absent fields instead of refusing the record.
 */
#include "models/cast_model.h"

#include "models/json_fields.h"

std::shared_ptr<CastModel> CastModel::fromJson(const QJsonObject &json)
{
    using namespace JsonFields;
    auto m = std::make_shared<CastModel>();
    m->id = asText(json.value(QLatin1String("id")));
    m->name = textOr(json, QLatin1String("name"), QString());
    // The picture path supplies the slash that joins it to the prefix.
    m->icon = tmdbImagePrefix() + textOr(json, QLatin1String("profile_path"), QString());
    return m;
}
