#pragma once

#include "http_types.h"

#include <QString>

// The Movie Database API v3 stand-in: movie credits and a person's movie credits, with an API key
// check. Cast and films are generated from the ids, so any TMDB id the catalogue hands out works.
class TmdbService
{
public:
    TmdbService(QString apiKey, quint64 seed) : m_apiKey(std::move(apiKey)), m_seed(seed) {}

    bool handle(const HttpRequest &request, const Reply &reply);

private:
    QByteArray movieCredits(qint64 movieId) const;
    QByteArray personCredits(qint64 personId) const;

    QString m_apiKey;
    quint64 m_seed;
};
