/*
 * Builds a playlist entry from a JSON object, refusing it before allocation when a strictly typed
 * field is wrong.
 */
#include "models/play_list_model.h"

#include "models/json_fields.h"

std::shared_ptr<PlayListModel> PlayListModel::fromJson(const QJsonObject &json)
{
    using namespace JsonFields;
    // A number is not converted here, but an empty string passes. The two flags may be absent and
    // then read as false.
    const auto url = requiredText(json, QLatin1String("url"));
    const auto pin = flag(json, QLatin1String("is_protect"));
    const auto demo = flag(json, QLatin1String("is_demo"));
    if (!url || !pin || !demo)
        return nullptr;
    auto m = std::make_shared<PlayListModel>();
    m->id = asText(json.value(QLatin1String("_id")));
    m->url = *url;
    m->title = textOr(json, QLatin1String("name"), QStringLiteral("Unknown"), true);
    m->pinProtected = *pin;
    m->demo = *demo;
    return m;
}
