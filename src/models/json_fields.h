#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// The conversions every record factory shares.
namespace JsonFields {

// The value's text form whatever its type: 42 gives "42", true "true", a missing value or null
// the four-letter "null".
QString asText(const QJsonValue &value);

// Text, or the fallback when the key is missing or null. With fallbackIfEmpty an empty text also
// gives the fallback.
QString textOr(const QJsonObject &json, QLatin1String key, const QString &fallback, bool fallbackIfEmpty = false);

// Required text: nullopt unless the key holds a JSON string.
std::optional<QString> requiredText(const QJsonObject &json, QLatin1String key);

// A flag: missing or null gives the fallback, a JSON bool its value, anything else fails.
std::optional<bool> flag(const QJsonObject &json, QLatin1String key, bool fallback = false);

// A number: missing or null gives the fallback, a JSON number its value, anything else fails.
std::optional<double> number(const QJsonObject &json, QLatin1String key, double fallback = 0.0);

// Text form of a JSON number as the provider wrote it would print: integers without a fraction.
QString numberText(double value);

// The TMDB image host with the size path, ready for a "/…" picture path.
QString tmdbImagePrefix();

} // namespace JsonFields
