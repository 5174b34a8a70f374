#pragma once

#include "http_types.h"

#include <QByteArray>
#include <QCache>
#include <QString>

#include <functional>

// Pictures drawn on request (posters, backdrops, portraits, logos, theme backgrounds) and kept
// in memory: /images/KIND/NAME.png|jpg and TMDB-style /t/p/SIZE/NAME.jpg.
// Threading: UI thread (QPainter on QImage needs no window).
class ImageHost
{
public:
    // caption gives the text printed on a picture, by its name; empty prints the name itself.
    explicit ImageHost(std::function<QString(const QString &)> caption = {});
    bool handle(const HttpRequest &request, const Reply &reply);

private:
    QByteArray draw(const QString &kind, const QString &name, const QByteArray &format) const;

    std::function<QString(const QString &)> m_caption;
    QCache<QString, QByteArray> m_cache;
};
