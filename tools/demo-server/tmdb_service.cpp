/*
 * Answers film and person credit requests with JSON computed from ids, with no stored data. handle
 * checks the path, then the key, then the id, and passes on to movieCredits or personCredits. Both
 * derive their values from mix, so the same seed and id give the same answer each time. The two
 * are generated separately: a person's film list is not matched against the casts of those films.
 */
#include "tmdb_service.h"

#include "json_text.h"

using jsontext::Object;

namespace {

// Scrambles 64 bits so that neighbouring ids give unrelated values. The arithmetic is unsigned and
// meant to wrap; changing a constant changes all generated data.
quint64 mix(quint64 x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

const char *const kFirst[] = {"Ava", "Liam", "Mia", "Noah", "Zoë", "Omar", "Ivy", "Lucas", "Sofia", "Ethan", "Nora", "Kai"};
const char *const kLast[] = {"Stone", "Porter", "Chen", "Reyes", "Laurent", "Haddad", "Novak", "Berg", "Rossi", "Kim"};
const char *const kWords[] = {"Harbor", "Empire", "Signal", "Frontier", "Witness", "Voyage", "Cipher", "Summit", "Tide", "Legacy"};

constexpr int kPeople = 60;

// The remainder picks the first name and the quotient the last: 25 gives index 1 and 2, "Liam
// Chen". Pairs repeat only after 120 ids, so the kPeople ids have distinct names. The id must not
// be negative.
QString personName(qint64 id)
{
    return QStringLiteral("%1 %2").arg(QString::fromUtf8(kFirst[id % 12]), QLatin1String(kLast[(id / 12) % 10]));
}

QByteArray error(int code, const char *message)
{
    return Object().num("status_code", code).str("status_message", QString::fromUtf8(message)).raw("success", "false").done();
}

} // namespace

// Returns false, without replying, for paths outside /3/movie and /3/person, so the caller can try
// elsewhere. Once it returns true it has replied, errors included.
bool TmdbService::handle(const HttpRequest &request, const Reply &reply)
{
    const QStringList parts = request.path.split(u'/', Qt::SkipEmptyParts);
    // /3/movie/ID/credits and /3/person/ID/movie_credits
    if (parts.size() < 3 || parts[0] != u"3" || (parts[1] != u"movie" && parts[1] != u"person"))
        return false;
    if (request.param(QStringLiteral("api_key")) != m_apiKey) {
        reply(HttpResponse::json(error(7, "Invalid API key: You must be granted a valid key."), 401));
        return true;
    }
    bool ok = false;
    // A path without exactly four parts leaves ok false and ends in the 404 below, as does an id
    // that is not a number.
    const qint64 id = parts.size() == 4 ? parts[2].toLongLong(&ok) : 0;
    if (!ok || id <= 0) {
        reply(HttpResponse::json(error(34, "The resource you requested could not be found."), 404));
        return true;
    }
    // Any positive film id is answered, but person ids stop at kPeople, the range movieCredits
    // hands out.
    if (parts[1] == u"movie" && parts[3] == u"credits")
        reply(HttpResponse::json(movieCredits(id)));
    else if (parts[1] == u"person" && parts[3] == u"movie_credits" && id <= kPeople)
        reply(HttpResponse::json(personCredits(id)));
    else
        reply(HttpResponse::json(error(34, "The resource you requested could not be found."), 404));
    return true;
}

QByteArray TmdbService::movieCredits(qint64 movieId) const
{
    const quint64 h = mix(m_seed ^ quint64(movieId));
    // Gives 5 to 10 cast members, so the shift below is at most 45 bits and stays within the
    // 64-bit hash.
    const int count = 5 + int(h % 6);
    QByteArray cast = "[";
    for (int i = 0; i < count; ++i) {
        // Ids run from 1 to 60. With a remainder of 58 and i = 3, 61 wraps to 1 and gives person
        // 2.
        const qint64 person = 1 + qint64((h >> (i * 5)) % kPeople + i) % kPeople;
        Object o;
        o.raw("adult", "false").num("gender", person % 2 + 1).num("id", person);
        o.str("known_for_department", QStringLiteral("Acting")).str("name", personName(person));
        o.str("original_name", personName(person)).real("popularity", 5.0 + double(person % 40));
        // Some people have no portrait: either the key is missing or it is null.
        if (person % 7 == 0)
            ;
        else if (person % 11 == 0)
            o.raw("profile_path", "null");
        else
            o.str("profile_path", QStringLiteral("/p%1.jpg").arg(person));
        o.num("cast_id", i + 1).str("character", QStringLiteral("Role %1").arg(i + 1));
        o.str("credit_id", QStringLiteral("c%1x%2").arg(movieId).arg(person)).num("order", i);
        if (i)
            cast += ',';
        cast += o.done();
    }
    return Object().num("id", movieId).raw("cast", cast + ']').raw("crew", "[]").done();
}

QByteArray TmdbService::personCredits(qint64 personId) const
{
    // The shift keeps person n from sharing a hash with film n.
    const quint64 h = mix(m_seed ^ (quint64(personId) << 20));
    const int count = 4 + int(h % 9);
    QByteArray cast = "[";
    for (int i = 0; i < count; ++i) {
        // Film ids fall between 1000 and 5999.
        const qint64 movie = 1000 + qint64(mix(h + quint64(i)) % 5000);
        // Hashing the film id alone, without seed or person, gives a film the same title, date and
        // poster path in every filmography.
        const quint64 mh = mix(quint64(movie));
        const QString title = QStringLiteral("%1 of the %2").arg(QLatin1String(kWords[mh % 10]), QLatin1String(kWords[(mh >> 8) % 10]));
        Object o;
        o.raw("adult", "false").str("backdrop_path", QStringLiteral("/b%1.jpg").arg(movie)).raw("genre_ids", "[18]");
        o.num("id", movie).str("original_language", QStringLiteral("en")).str("original_title", title);
        o.str("overview", QStringLiteral("%1 plays a part in the story of %2.").arg(personName(personId), title));
        o.real("popularity", double(mh % 100));
        if (mh % 9 == 0)
            o.raw("poster_path", "null");
        else
            o.str("poster_path", QStringLiteral("/m%1.jpg").arg(movie));
        // Days stop at 28 so that the date is valid in any month. Years run from 1980 to 2024.
        o.str("release_date", QStringLiteral("%1-%2-%3").arg(1980 + mh % 45).arg(1 + (mh >> 6) % 12, 2, 10, QLatin1Char('0'))
                                  .arg(1 + (mh >> 10) % 28, 2, 10, QLatin1Char('0')));
        // The vote is 40 to 94 divided by ten, so 4.0 to 9.4.
        o.str("title", title).raw("video", "false").real("vote_average", double(40 + (mh >> 14) % 55) / 10.0);
        o.num("vote_count", qint64((mh >> 20) % 5000)).str("character", QStringLiteral("Role %1").arg(i + 1));
        o.str("credit_id", QStringLiteral("c%1x%2").arg(movie).arg(personId)).num("order", i);
        if (i)
            cast += ',';
        cast += o.done();
    }
    return Object().raw("cast", cast + ']').raw("crew", "[]").num("id", personId).done();
}
