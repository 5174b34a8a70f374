/*
 * Reads a theme from service JSON and writes it out under other keys: "theme_id" becomes "id" and
 * "url" becomes "image", so fromJson() does not accept what toJson() produces.
 */
#include "models/theme_model.h"

#include "models/json_fields.h"

std::shared_ptr<ThemeModel> ThemeModel::fromJson(const QJsonObject &json)
{
    using namespace JsonFields;
    const auto id = requiredText(json, QLatin1String("theme_id"));
    const auto image = requiredText(json, QLatin1String("url"));
    if (!id || !image)
        return nullptr;
    auto m = std::make_shared<ThemeModel>();
    m->id = *id;
    m->name = textOr(json, QLatin1String("name"), QStringLiteral("Unknown"), true);
    m->image = *image;
    m->dialogColor = textOr(json, QLatin1String("modal_color"), QString());
    return m;
}

QJsonObject ThemeModel::toJson() const
{
    QJsonObject json;
    // The name is not written, so a reader of this object cannot get it back.
    json.insert(QLatin1String("id"), id);
    json.insert(QLatin1String("image"), image);
    json.insert(QLatin1String("modal_color"), dialogColor);
    return json;
}
