/*
 * Builds one guide entry from a JSON object, giving up without a text description and letting the
 * other fields fall back.
 */
#include "models/program_model.h"

#include "models/json_fields.h"

std::shared_ptr<ProgramModel> ProgramModel::fromJson(const QJsonObject &json)
{
    using namespace JsonFields;
    const auto description = requiredText(json, QLatin1String("description"));
    if (!description)
        return nullptr;
    auto m = std::make_shared<ProgramModel>();
    m->id = asText(json.value(QLatin1String("id")));
    m->title = textOr(json, QLatin1String("title"), QStringLiteral("Unknown"), true);
    m->start = asText(json.value(QLatin1String("start_timestamp")));
    m->end = asText(json.value(QLatin1String("stop_timestamp")));
    m->description = *description;
    const QJsonValue archive = json.value(QLatin1String("has_archive"));
    // A JSON true does not count: only strings and numbers get as far as the comparison with "1".
    m->hasArchive = (archive.isString() || archive.isDouble()) && asText(archive) == QLatin1String("1");
    return m;
}
