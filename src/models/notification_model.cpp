/*
 * Builds a notification from a JSON object; no record is refused, since each field has a fallback.
 */
#include "models/notification_model.h"

#include "models/json_fields.h"

#include <QJsonArray>

std::shared_ptr<NotificationModel> NotificationModel::fromJson(const QJsonObject &json)
{
    using namespace JsonFields;
    auto m = std::make_shared<NotificationModel>();
    m->id = asText(json.value(QLatin1String("_id")));
    m->title = textOr(json, QLatin1String("title"), QStringLiteral("Unknown"), true);
    m->message = textOr(json, QLatin1String("message"), QString());
    const QJsonValue types = json.value(QLatin1String("device_types"));
    // Anything but an array leaves the list empty, which addresses every device type. Elements
    // become text whatever their type, so 3 gives "3".
    if (types.isArray()) {
        for (const QJsonValue &t : types.toArray())
            m->targetDeviceTypes.append(asText(t));
    }
    m->createdAt = textOr(json, QLatin1String("created_at"), QString());
    return m;
}
