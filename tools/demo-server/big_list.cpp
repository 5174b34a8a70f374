/*
 * Repeats a JSON array's own items until it has the wanted length, shifting the ids of each repeat
 * so that a short list can stand in for a huge one.
 */
#include "big_list.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Ids of every list kind; copies get ids past the catalogue's so that none repeats.
constexpr const char *kIdFields[] = {"stream_id", "series_id", "num"};
// Copy number r adds r times this step, so id 100005 becomes 10100005 in the first repeat. Repeats
// stay apart as long as the original ids are smaller than the step.
constexpr qint64 kIdStep = 10'000'000;

} // namespace

QByteArray growJsonArray(const QByteArray &body, qint64 count)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isArray() || doc.array().isEmpty() || count <= 0)
        return body;
    const QJsonArray items = doc.array();
    const qint64 size = items.size();
    QByteArray out;
    // Just an estimate from the average item size; the array still grows if the longer ids need
    // more room.
    out.reserve(qsizetype(body.size() / size * count + 16));
    out += '[';
    for (qint64 i = 0; i < count; ++i) {
        QJsonObject item = items.at(qsizetype(i % size)).toObject();
        // Round 0 is the original list and keeps its ids, so those items still lead to the real
        // catalogue.
        if (const qint64 round = i / size; round > 0) {
            for (const char *field : kIdFields) {
                // An id can be a number or numeric text. Going through QVariant reads both, and
                // the copy gets a number; keys that an item lacks are not added.
                const QJsonValue id = item.value(QLatin1String(field));
                if (!id.isUndefined() && !id.isNull())
                    item.insert(QLatin1String(field), id.toVariant().toLongLong() + round * kIdStep);
            }
        }
        if (i > 0)
            out += ',';
        out += QJsonDocument(item).toJson(QJsonDocument::Compact);
    }
    out += ']';
    return out;
}
