/*
 * Turns one JSON object into a season; no key is mandatory, so even an empty object gives a season
 * and not nullptr.
 */
#include "models/season_model.h"

#include "models/json_fields.h"

std::shared_ptr<SeasonModel> SeasonModel::fromJson(const QJsonObject &json)
{
    using namespace JsonFields;
    auto m = std::make_shared<SeasonModel>();
    m->title = textOr(json, QLatin1String("name"), QStringLiteral("Unknown"), true);
    m->cover = textOr(json, QLatin1String("cover"), QString());
    m->seasonNumber = asText(json.value(QLatin1String("season_number")));
    return m;
}
