#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The provider's generated catalogue. Every item is a pure function of (seed, kind, index), so
// the same seed and sizes give byte-identical lists on every run and items can be produced in
// any order. Lists are plain JSON text as a panel would send it, quirks included.
// Threading: immutable after construction; the list builders may run on worker threads.
class Catalogue
{
public:
    struct Sizes {
        int movies = 2000;
        int series = 300;
        int channels = 500;
    };
    enum class Kind { Movie, Series, Live };

    Catalogue(quint64 seed, Sizes sizes, QString baseUrl);

    const Sizes &sizes() const { return m_sizes; }
    QString baseUrl() const { return m_baseUrl; }

    QByteArray categoriesJson(Kind kind) const;
    QByteArray moviesJson() const;
    QByteArray seriesJson() const;
    QByteArray channelsJson() const;
    // Panels answer unknown ids with empty members rather than an error.
    QByteArray vodInfoJson(const QString &id) const;
    QByteArray seriesInfoJson(const QString &id) const;
    // Programmes from two days before to two days after now; times in the server's clock.
    QByteArray epgJson(const QString &channelId, qint64 nowEpoch, qint64 clockOffset) const;
    // The whole account as an m3u_plus playlist with streams on host (no trailing "/").
    QByteArray m3uPlus(const QString &host, const QString &user, const QString &password) const;
    // A plain playlist (not an account): the first `count` items of each kind on /plain/ paths.
    // withTvg false drops every "tvg-" attribute; crlf uses "\r\n" line ends.
    QByteArray plainM3u(int count, bool withTvg, bool crlf) const;
    // The XMLTV guide of the plain playlists' channels: a week back and two days ahead of now.
    QByteArray xmltvGuide(int count, qint64 nowEpoch) const;

    // Live channels on /guarded/live/ID.ts, which answers 403 unless the request carries all
    // three guard headers below. The list names them in each form real lists use (one form or a
    // mix per channel); its last channel names none and never plays.
    QByteArray guardedM3u() const;
    static constexpr const char *guardUserAgent = "TarvikCheck/1.0 (guarded)";
    static constexpr const char *guardReferer = "https://portal.example/watch";
    static constexpr const char *guardTokenHeader = "x-stream-token";
    static constexpr const char *guardToken = "t-1";

    bool hasChannel(const QString &id) const;
    bool hasMovie(const QString &id) const;
    bool hasEpisode(const QString &id) const;
    // The title to print on a generated picture: "m<id>", "s<id>", "c<id>" and "e<id>" name a
    // movie, series, channel or episode; anything else gives an empty text.
    QString captionFor(const QString &pictureName) const;
    // Which of the generated live clips a channel shows.
    int channelVariant(const QString &id) const;

    static constexpr int movieIdBase = 100000;

private:
    struct Category {
        int id;
        QString name;
    };
    struct Movie {
        int id;
        int categoryId;
        QString title;
        bool hasTitle;
        QString ext;
        quint64 h;
    };
    struct Series {
        int id;
        int categoryId;
        QString title;
        bool hasTitle;
        int seasons;
        quint64 h;
    };
    struct Channel {
        int id;
        int categoryId;
        QString name;
        bool archive;
        quint64 h;
    };

    quint64 hash(quint64 kind, quint64 index, quint64 salt = 0) const;
    const QList<Category> &categories(Kind kind) const;
    int pickCategory(Kind kind, quint64 h) const;
    Movie movie(int index) const;
    Series series(int index) const;
    Channel channel(int index) const;
    void forEachProgramme(const Channel &c, qint64 from, qint64 to,
        const std::function<void(qint64 start, qint64 end, const QString &title, quint64 ph, int k, qint64 block)> &visit) const;
    int episodesIn(const Series &s, int season) const;
    static int episodeId(int seriesId, int season, int episode) { return seriesId * 1000 + season * 100 + episode; }
    QByteArray episodeJson(const Series &s, int season, int episode) const;
    QString image(const char *kind, const QString &name) const;
    QString categoryName(Kind kind, int id) const;

    quint64 m_seed;
    Sizes m_sizes;
    QString m_baseUrl;
    QList<Category> m_live;
    QList<Category> m_vod;
    QList<Category> m_series;
};
