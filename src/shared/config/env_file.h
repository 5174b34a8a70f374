#pragma once

#include <QMap>
#include <QString>

// Reader for ".env" configuration text: one KEY=value per line, "#" comments, an optional
// leading "export", single quotes taken literally, double quotes with \" and \n escapes, and
// $KEY / ${KEY} replaced by the value of an earlier key. The first occurrence of a key wins.
namespace EnvFile {

QMap<QString, QString> parse(const QString &text);

} // namespace EnvFile
