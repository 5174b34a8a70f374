#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>

// One programme-guide entry. Title and description hold the provider's Base64 text; decode them
// for display. start and end are seconds since the epoch as text.
struct ProgramModel {
    QString id;
    QString title = QStringLiteral("Unknown");
    QString start;
    QString end;
    QString description;
    bool hasArchive = false;

    // nullptr when "description" is not a JSON string.
    static std::shared_ptr<ProgramModel> fromJson(const QJsonObject &json);
};

using ProgramModelPtr = std::shared_ptr<ProgramModel>;
using ProgramModelList = QList<ProgramModelPtr>;
