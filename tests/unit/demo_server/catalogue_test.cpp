/*
 * Checks the generated catalogue through the bytes it returns, without running a server. A
 * Catalogue is built from a seed, the list sizes and a base address, and its lists, details, guide
 * and playlists are then parsed or searched. Ids taken from one output are fed into another, as
 * when a channel from the list selects the guide to read. Many checks count how often a variation
 * turns up and ask only that it occurs, so they need lists large enough to contain it.
 */
#include "catalogue.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// One base address for all catalogues, so that two of them differ only by seed and sizes.
const QString kBase = QStringLiteral("http://127.0.0.1:1/");

// Uses EXPECT because ASSERT macros return without a value and cannot be used in a function that
// returns one. Text that does not parse is reported and gives an empty array.
QJsonArray array(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return doc.array();
}

// The order is movies, series, channels: sizes(500, 80, 120) asks for 120 channels.
Catalogue::Sizes sizes(int movies, int series, int channels)
{
    Catalogue::Sizes s;
    s.movies = movies;
    s.series = series;
    s.channels = channels;
    return s;
}

} // namespace

TEST(Catalogue, SameSeedGivesTheSameListsAndAnotherSeedDoesNot)
{
    const Catalogue a(42, sizes(500, 80, 120), kBase);
    // A separate object with equal arguments, so matching output cannot come from a shared
    // instance.
    const Catalogue b(42, sizes(500, 80, 120), kBase);
    const Catalogue other(43, sizes(500, 80, 120), kBase);
    EXPECT_EQ(a.moviesJson(), b.moviesJson());
    EXPECT_EQ(a.seriesJson(), b.seriesJson());
    EXPECT_EQ(a.channelsJson(), b.channelsJson());
    EXPECT_EQ(a.seriesInfoJson("7"), b.seriesInfoJson("7"));
    EXPECT_EQ(a.vodInfoJson("100010"), b.vodInfoJson("100010"));
    EXPECT_EQ(a.m3uPlus("http://h", "u", "p"), b.m3uPlus("http://h", "u", "p"));
    EXPECT_NE(a.moviesJson(), other.moviesJson());
    EXPECT_NE(a.channelsJson(), other.channelsJson());

    // Growing the catalogue keeps the items already there, so fixtures of different sizes agree.
    const Catalogue bigger(42, sizes(900, 80, 120), kBase);
    // Index 499 is the last movie of the smaller catalogue. It would change if the total count had
    // an influence on how an item is generated.
    EXPECT_EQ(array(bigger.moviesJson()).at(499), array(a.moviesJson()).at(499));
}

TEST(Catalogue, ListsHaveTheRequestedSizesAndThePanelQuirks)
{
    const Catalogue c(1, sizes(3000, 200, 400), kBase);
    const QJsonArray movies = array(c.moviesJson());
    const QJsonArray series = array(c.seriesJson());
    const QJsonArray channels = array(c.channelsJson());
    ASSERT_EQ(movies.size(), 3000);
    ASSERT_EQ(series.size(), 200);
    ASSERT_EQ(channels.size(), 400);

    // Category lists: one adult and one that no item uses.
    for (auto [kind, items] : {std::pair{Catalogue::Kind::Movie, movies}, std::pair{Catalogue::Kind::Series, series},
                               std::pair{Catalogue::Kind::Live, channels}}) {
        const QJsonArray cats = array(c.categoriesJson(kind));
        // Ids go through QVariant to text here and below, so 12 and "12" count as the same
        // category.
        QSet<QString> used;
        for (const QJsonValue &v : items)
            used.insert(v.toObject().value("category_id").toVariant().toString());
        int adult = 0, empty = 0;
        for (const QJsonValue &v : cats) {
            const QString name = v.toObject().value("category_name").toString().toLower();
            const QString id = v.toObject().value("category_id").toVariant().toString();
            // The comparisons add 0 or 1. An adult category counts only when an item uses it, so
            // it cannot be the same one as the unused category counted next.
            adult += (name.contains("xxx") || name.contains("adult")) && used.contains(id);
            empty += !used.contains(id);
        }
        EXPECT_EQ(adult, 1);
        EXPECT_EQ(empty, 1);
    }

    // Numbers arrive both as JSON numbers and as strings; some titles are missing.
    int idStrings = 0, idNumbers = 0, ratingNumbers = 0, noName = 0, withTmdb = 0, withTrailer = 0;
    for (const QJsonValue &v : movies) {
        const QJsonObject o = v.toObject();
        idStrings += o.value("stream_id").isString();
        idNumbers += o.value("stream_id").isDouble();
        ratingNumbers += o.value("rating").isDouble();
        // A missing key and an empty name both count, and so would null, which toString turns into
        // empty text.
        noName += !o.contains("name") || o.value("name").toString().isEmpty();
        // tmdb is converted through QVariant so that a numeric id counts as present too.
        withTmdb += !o.value("tmdb").toVariant().toString().isEmpty();
        withTrailer += !o.value("trailer").toString().isEmpty();
    }
    EXPECT_GT(idStrings, 0);
    EXPECT_GT(idNumbers, 0);
    EXPECT_GT(ratingNumbers, 0);
    EXPECT_GT(noName, 0);
    EXPECT_GT(withTmdb, 0);
    EXPECT_GT(withTrailer, 0);

    // Only the JSON number 1 counts as archived, not the string "1". The two checks after the loop
    // ask for channels of both kinds.
    int archived = 0;
    for (const QJsonValue &v : channels)
        archived += v.toObject().value("tv_archive") == QJsonValue(1);
    EXPECT_GT(archived, 0);
    EXPECT_LT(archived, channels.size());
}

TEST(Catalogue, SeriesDetailsUseBothEpisodeShapes)
{
    const Catalogue c(1, sizes(10, 60, 10), kBase);
    int maps = 0, lists = 0, withoutInfo = 0, episodes = 0;
    // Ids run from 1 to 60, matching the 60 series requested above.
    for (int id = 1; id <= 60; ++id) {
        const QJsonObject info = QJsonDocument::fromJson(c.seriesInfoJson(QString::number(id))).object();
        ASSERT_FALSE(info.value("seasons").toArray().isEmpty());
        const QJsonValue eps = info.value("episodes");
        QJsonArray perSeason;
        // Episodes come either as an object with one value per season or as an array of seasons.
        // Both are reduced to a list of season arrays, so the loop below treats them alike.
        if (eps.isObject()) {
            ++maps;
            for (const QJsonValue &v : eps.toObject())
                perSeason.append(v);
        } else {
            ++lists;
            perSeason = eps.toArray();
        }
        for (const QJsonValue &season : perSeason) {
            for (const QJsonValue &e : season.toArray()) {
                ++episodes;
                withoutInfo += !e.toObject().contains("info");
                // Every episode listed must also be known to the catalogue by the text form of its
                // id.
                EXPECT_TRUE(c.hasEpisode(e.toObject().value("id").toVariant().toString()));
            }
        }
    }
    EXPECT_GT(maps, 0);
    EXPECT_GT(lists, 0);
    EXPECT_GT(withoutInfo, 0);
    // Together with the check above, this means that some episodes have an info key and some lack
    // it.
    EXPECT_LT(withoutInfo, episodes);
    // Unknown ids get the panel's empty shape, not an error.
    EXPECT_TRUE(QJsonDocument::fromJson(c.seriesInfoJson("999")).object().value("episodes").toArray().isEmpty());
}

TEST(Catalogue, GuideCoversTwoDaysEachWayWithArchiveFlagsInServerTime)
{
    const Catalogue c(1, sizes(10, 10, 200), kBase);
    const QJsonArray channels = array(c.channelsJson());
    QString archiveChannel;
    for (const QJsonValue &v : channels) {
        // The archive checks at the end need a channel that has one, so the first with the flag is
        // taken.
        if (v.toObject().value("tv_archive") == QJsonValue(1)) {
            archiveChannel = v.toObject().value("stream_id").toVariant().toString();
            break;
        }
    }
    ASSERT_FALSE(archiveChannel.isEmpty());
    // The time is passed in rather than read from the clock, so the limits below are fixed
    // numbers.
    const qint64 now = 1797300000;
    const qint64 offset = 7200;
    const QJsonArray listings = QJsonDocument::fromJson(c.epgJson(archiveChannel, now, offset)).object().value("epg_listings").toArray();
    ASSERT_FALSE(listings.isEmpty());
    qint64 first = std::numeric_limits<qint64>::max(), last = 0, previousEnd = 0;
    int archived = 0, futureArchived = 0;
    for (const QJsonValue &v : listings) {
        const QJsonObject o = v.toObject();
        const qint64 start = o.value("start_timestamp").toVariant().toLongLong();
        const qint64 end = o.value("stop_timestamp").toVariant().toLongLong();
        // "start" is the server's local clock reading, which runs `offset` ahead.
        EXPECT_EQ(o.value("start").toString(),
                  QDateTime::fromSecsSinceEpoch(start + offset).toString("yyyy-MM-dd HH:mm:ss"));
        // The first entry has no predecessor. After it, each programme must start exactly when the
        // previous one ends, so the guide has no gaps, overlaps or entries out of order.
        if (previousEnd) {
            EXPECT_EQ(start, previousEnd);
        }
        previousEnd = end;
        first = qMin(first, start);
        last = qMax(last, end);
        const QByteArray title = QByteArray::fromBase64(o.value("title").toString().toLatin1());
        // fromBase64 skips characters it does not know, so a plain title would not come back
        // unchanged. Encoding again and comparing shows that the title really was Base64.
        EXPECT_EQ(QString::fromLatin1(title.toBase64()), o.value("title").toString());
        const bool has = o.value("has_archive").toVariant().toString() == "1";
        archived += has;
        // A programme still running at now ends later, so it must not have the archive flag
        // either.
        futureArchived += has && end > now;
    }
    // The start may be up to three hours short of two full days: 172800 - 10800 = 162000 seconds,
    // so the first entry must begin by 1797138000. The end has no such allowance and must reach
    // 1797472800.
    EXPECT_LE(first, now - 2 * 86400 + 3 * 3600);
    EXPECT_GE(last, now + 2 * 86400);
    EXPECT_GT(archived, 0);
    EXPECT_EQ(futureArchived, 0);
}

TEST(Catalogue, PlainPlaylistsCarrySeasonMarkersAndOneHasNoTvgAttributes)
{
    const Catalogue c(1, sizes(50, 20, 50), kBase);
    // The second argument turns the tvg attributes on and the third selects CRLF line ends, as the
    // last two checks show.
    const QByteArray withTvg = c.plainM3u(30, true, false);
    // The header line names the guide.
    EXPECT_TRUE(withTvg.startsWith("#EXTM3U x-tvg-url=\""));
    EXPECT_TRUE(withTvg.contains("tvg-name=\""));
    EXPECT_TRUE(withTvg.contains(" S01 E01"));
    EXPECT_TRUE(withTvg.contains("/plain/series/"));
    // The comma is part of the group name and has to stay inside the quotes.
    EXPECT_TRUE(withTvg.contains("group-title=\"News,Local\""));
    // The search also covers the header, whose x-tvg-url contains the same text and so must be
    // gone as well.
    EXPECT_FALSE(c.plainM3u(30, false, false).contains("tvg-"));
    EXPECT_TRUE(c.plainM3u(30, true, true).contains(".ts\r\n"));
}
