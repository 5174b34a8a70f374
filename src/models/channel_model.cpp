/*
 * Builds a live channel from a JSON object, checking the two flags first so that a malformed
 * record is refused before anything is allocated.
 */
#include "models/channel_model.h"

#include "models/json_fields.h"

std::shared_ptr<ChannelModel> ChannelModel::fromJson(const QJsonObject &json)
{
    using namespace JsonFields;
    const auto liked = flag(json, QLatin1String("liked"));
    const auto watched = flag(json, QLatin1String("watched"));
    if (!liked || !watched)
        return nullptr;
    auto m = std::make_shared<ChannelModel>();
    m->id = asText(json.value(QLatin1String("stream_id")));
    QString title = textOr(json, QLatin1String("name"), QStringLiteral("Unknown"), true);
    // Every equals sign goes, not just those at the ends, and spaces stay: "== News ==" becomes "
    // News ".
    title.remove(QLatin1Char('='));
    m->title = std::move(title);
    m->icon = textOr(json, QLatin1String("stream_icon"), QString());
    m->extension = textOr(json, QLatin1String("container_extension"), QStringLiteral("ts"));
    const QJsonValue archive = json.value(QLatin1String("tv_archive"));
    // Only the JSON number 1 turns this on; true or the text "1" leaves it false.
    m->tvArchive = archive.isDouble() && archive.toDouble() == 1.0;
    m->categoryId = textOr(json, QLatin1String("category_id"), QString());
    m->m3uUrl = textOr(json, QLatin1String("m3u_url"), QString());
    m->liked = *liked;
    m->watched = *watched;
    return m;
}
