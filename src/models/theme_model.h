#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>

// A background theme from the device service; dialogColor is the raw "modal_color" text.
struct ThemeModel {
    QString id;
    QString name = QStringLiteral("Unknown");
    QString image;
    QString dialogColor;

    // nullptr when "theme_id" or "url" is not a JSON string.
    static std::shared_ptr<ThemeModel> fromJson(const QJsonObject &json);
    // Exactly the keys "id", "image" and "modal_color".
    QJsonObject toJson() const;
};

using ThemeModelPtr = std::shared_ptr<ThemeModel>;
using ThemeModelList = QList<ThemeModelPtr>;
