/*
 * Reads single fields out of JSON objects for the record factories, in two styles. The text
 * readers go through asText() and accept every JSON type, while the strict readers return nullopt
 * on a wrong type so that the caller can refuse the record.
 */
#include "models/json_fields.h"

#include "shared/config/app_values.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

#include <cmath>

namespace JsonFields {

QString numberText(double value)
{
    // Below 2^53 a double holds every integer exactly and the cast to qint64 cannot overflow. Thus
    // 42.0 prints as "42", while 7.5, infinities and larger values take the general format.
    if (std::isfinite(value) && std::floor(value) == value && std::fabs(value) < 9007199254740992.0)
        return QString::number(qint64(value));
    // Uses the fewest digits that still read back as the same double.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString asText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        return numberText(value.toDouble());
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("null");
}

QString textOr(const QJsonObject &json, QLatin1String key, const QString &fallback, bool fallbackIfEmpty)
{
    const QJsonValue v = json.value(key);
    // This test must come before asText(), which would turn a missing value into the text "null"
    // and hide the fallback.
    if (v.isUndefined() || v.isNull())
        return fallback;
    QString text = asText(v);
    if (fallbackIfEmpty && text.isEmpty())
        return fallback;
    return text;
}

std::optional<QString> requiredText(const QJsonObject &json, QLatin1String key)
{
    const QJsonValue v = json.value(key);
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

std::optional<bool> flag(const QJsonObject &json, QLatin1String key, bool fallback)
{
    const QJsonValue v = json.value(key);
    if (v.isUndefined() || v.isNull())
        return fallback;
    if (!v.isBool())
        return std::nullopt;
    return v.toBool();
}

std::optional<double> number(const QJsonObject &json, QLatin1String key, double fallback)
{
    const QJsonValue v = json.value(key);
    if (v.isUndefined() || v.isNull())
        return fallback;
    if (!v.isDouble())
        return std::nullopt;
    return v.toDouble();
}

QString tmdbImagePrefix()
{
    // The setting may name the bare host or the host with its "/t/p/" root.
    QString base = AppSettings::tmdbImageUrl;
    // Trailing slashes go first, or the suffix test below would miss "host/t/p/"; that setting and
    // plain "host" both end up as "host".
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    if (base.endsWith(QLatin1String("/t/p")))
        base.chop(4);
    return base + QLatin1String("/t/p/w220_and_h330_face");
}

} // namespace JsonFields
