/*
 * Builds a category from a JSON object; no record is refused, and an empty title counts as a
 * missing one.
 */
#include "models/category_model.h"

#include "models/json_fields.h"

std::shared_ptr<CategoryModel> CategoryModel::fromJson(const QJsonObject &json)
{
    using namespace JsonFields;
    auto m = std::make_shared<CategoryModel>();
    m->id = asText(json.value(QLatin1String("id")));
    m->title = textOr(json, QLatin1String("title"), QStringLiteral("Unknown"), true);
    return m;
}
