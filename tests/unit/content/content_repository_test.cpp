/*
 * Tests ContentRepository against a local provider and a real store in a temporary folder. A test
 * puts an account address into the static AppValues, the repository downloads the lists and saves
 * them under StorageKeys, and later calls are answered from the store until the saved date is due.
 * Request logs show which of the two happened, so tests clear the log just before the step they
 * measure. Store, registry and AppValues are shared state: the fixture renews the first two, while
 * a test has to set its own addresses before loading.
 */
#include "../net/raw_http_server.h"

#include "demo_server.h"
#include "repositories/content/content_repository.h"
#include "repositories/content/xtream_urls.h"
#include "repositories/storage/storage_repository.h"
#include "shared/config/app_values.h"
#include "shared/config/service_registry.h"
#include "shared/utils/pending_work.h"
#include "test_support.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ctime>

using testsupport::await;

namespace {

QStringList ids(const CategoryModelList &list)
{
    QStringList out;
    for (const auto &c : list)
        out << c->id;
    return out;
}

// The format drops the minutes, so an age measured from the text can be up to an hour more than
// secondsAgo. At 13:40, one hour ago gives 12, which reads as 12:00. The ages in the tests keep
// clear of the 24 and 48 hour limits for that reason.
QString hourText(qint64 secondsAgo)
{
    return QDateTime::currentDateTime().addSecs(-secondsAgo).toString(QStringLiteral("yyyy-MM-dd HH"));
}

class ContentRepositoryTest : public ::testing::Test
{
protected:
    // store() only looks the repository up, so the registration has to come before the first
    // store() call. The time offset is static and is cleared because an earlier test may have left
    // a value.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        AppValues::localDataPath = m_dir.path();
        ServiceRegistry::instance().reset();
        ServiceRegistry::instance().registerLazySingleton<StorageRepository>([] { return new StorageRepository(); });
        await(store().initCoreStorage());
        await(store().initDataStroage(QStringLiteral("p1")));
        ASSERT_TRUE(store().isCoreOpen() && store().isDataOpen());
        AppValues::serverTimeOffset = 0;
    }

    // The repository under test goes with the fixture: its guide downloads end before it.
    void TearDown() override { finishPendingWork(); }

    static StorageRepository &store() { return locator<StorageRepository>(); }

    // The address is static, so the account stays in force until something overwrites it, even
    // across tests.
    static void useAccount(const DemoServer &server, const QString &user, const QString &password)
    {
        AppValues::xtreamApiUrl = XtreamUrls::apiUrl(server.xtreamHost(), user, password);
    }

    // Matches a substring, so an action that begins another one counts both: "get_series" would
    // also count get_series_categories and get_series_info.
    static qsizetype countRequests(const DemoServer &server, const QString &action)
    {
        qsizetype n = 0;
        for (const QString &line : server.requests())
            n += line.contains(QStringLiteral("action=") + action) ? 1 : 0;
        return n;
    }

    // The six lists in the order the content state loads them.
    struct Six {
        CategoryModelList movieCategories, seriesCategories, channelCategories;
        ContentModelList movies, series;
        ChannelModelList channels;
    };
    // Each list is awaited before the next is requested, so the order is fixed and the movie
    // categories are the first to meet an outdated store. With nothing usable in the store this
    // makes six requests.
    Six loadAll()
    {
        Six s;
        s.movieCategories = await(m_repo.getCategories(ContentsType::movie));
        s.seriesCategories = await(m_repo.getCategories(ContentsType::series));
        s.channelCategories = await(m_repo.getCategories(ContentsType::channel));
        s.movies = await(m_repo.getContents(ContentsType::movie));
        s.series = await(m_repo.getContents(ContentsType::series));
        s.channels = await(m_repo.getChannels());
        return s;
    }

    QTemporaryDir m_dir;
    // Constructed with the fixture, so its constructor runs before SetUp has prepared the registry
    // and the store.
    ContentRepository m_repo;
};

} // namespace

TEST_F(ContentRepositoryTest, XtreamListsDownloadOnceThenComeFromTheStore)
{
    DemoServer server;
    ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
    useAccount(server, server.xtreamUser(), server.xtreamPassword());

    const Six first = loadAll();
    // Three synthetic categories come before the provider's own. Movies start with
    // "continue-watching" where series and channels have "recent".
    EXPECT_EQ(ids(first.movieCategories).mid(0, 3), (QStringList{"continue-watching", "all", "favorites"}));
    EXPECT_EQ(first.movieCategories[0]->title, "Resume to Watch");
    EXPECT_EQ(ids(first.seriesCategories).mid(0, 3), (QStringList{"recent", "all", "favorites"}));
    EXPECT_EQ(ids(first.channelCategories).mid(0, 3), (QStringList{"recent", "all", "favorites"}));
    // More than three entries means that the provider's categories arrived as well as the
    // synthetic ones.
    EXPECT_GT(first.movieCategories.size(), 3);
    EXPECT_EQ(first.movies.size(), 2000);
    EXPECT_EQ(first.series.size(), 300);
    EXPECT_EQ(first.channels.size(), 500);
    for (const char *key : {StorageKeys::savedMovieCategories, StorageKeys::savedSeriesCategories,
             StorageKeys::savedChannelCategories, StorageKeys::savedMovies, StorageKeys::savedSeries,
             StorageKeys::savedChannels})
        EXPECT_FALSE(store().getStringData(QLatin1String(key)).isEmpty()) << key;
    for (const QString &line : server.requests())
        EXPECT_TRUE(line.endsWith(QStringLiteral("\tTarvik Player"))) << line.toStdString();

    // Marks are applied whichever way a list arrives.
    const QString movieId = first.movies[5]->id;
    const QString channelId = first.channels[7]->id;
    // The marks are kept apart from the cached lists and are written only after the first load, so
    // they can appear below only if they are merged in when a list is read. Favourites and watched
    // ids are separated by commas; a resume entry is the id, a hyphen and the progress, so "-0.35"
    // after the id gives progress 0.35. movies[6] has no mark and must stay unliked.
    store().saveStringData(QLatin1String(StorageKeys::favoriteMovies), movieId);
    store().saveStringData(QLatin1String(StorageKeys::watchedMovies), QStringLiteral("x,") + movieId);
    store().saveStringData(QLatin1String(StorageKeys::continueWatchMovies), movieId + QStringLiteral("-0.35,1-0.5"));
    store().saveStringData(QLatin1String(StorageKeys::favoriteChannels), channelId);

    server.clearRequests();
    const Six cached = loadAll();
    EXPECT_TRUE(server.requests().isEmpty()) << server.requests().join('\n').toStdString();
    ASSERT_EQ(cached.movies.size(), first.movies.size());
    EXPECT_EQ(cached.movies[5]->title.toString(), first.movies[5]->title.toString());
    EXPECT_TRUE(cached.movies[5]->liked);
    EXPECT_TRUE(cached.movies[5]->watched);
    EXPECT_DOUBLE_EQ(cached.movies[5]->progress, 0.35);
    EXPECT_FALSE(cached.movies[6]->liked);
    EXPECT_TRUE(cached.channels[7]->liked);
    EXPECT_EQ(cached.channelCategories.size(), first.channelCategories.size());
}

TEST_F(ContentRepositoryTest, CacheDecision)
{
    const QString cache = QStringLiteral("[{\"stream_id\":1}]");
    // cached says whether a list is in the store, expectCache whether getSavedData returns it, and
    // expectDateRewritten whether the date moves to the current hour. The period counts days: with
    // period 2 the limit is 48 hours, so 30 hours still uses the store and 49 does not. A result
    // that is not served from the store always goes with a new date, even when the date was fresh
    // and only the list was missing.
    const struct {
        const char *what;
        const char *period; // nullptr: unset
        qint64 storedHoursAgo; // -1: no stored date
        bool cached;
        bool expectCache;
        bool expectDateRewritten;
    } cases[] = {
        {"no stored date", "1", -1, true, false, true},
        {"fresh, period 1", "1", 0, true, true, false},
        {"fresh, period unset", nullptr, 3, true, true, false},
        {"a day old, period 1", "1", 25, true, false, true},
        {"period 0 always downloads", "0", 0, true, false, true},
        {"30 hours, period 2", "2", 30, true, true, false},
        {"two days old, period 2", "2", 49, true, false, true},
        {"empty cache", "1", 0, false, false, true},
    };
    for (const auto &c : cases) {
        // An unset period is produced by clearing the whole core store, so this has to happen
        // before the date is saved.
        if (c.period)
            store().saveCoreData(QLatin1String(StorageKeys::contentUpdatePeriod), QLatin1String(c.period));
        else
            await(store().clearCoreData());
        // An empty text stands for a missing date.
        const QString stored = c.storedHoursAgo < 0 ? QString() : hourText(c.storedHoursAgo * 3600);
        store().saveCoreData(QLatin1String(StorageKeys::savedContentUpdateDate), stored);
        store().saveStringData(QLatin1String(StorageKeys::savedMovies), c.cached ? cache : QString());

        const QByteArray got = m_repo.getSavedData(ContentsType::movie, false);
        EXPECT_EQ(!got.isEmpty(), c.expectCache) << c.what;
        if (c.expectCache) {
            EXPECT_EQ(got, cache.toUtf8()) << c.what;
        }
        const QString date = store().getCoreData(QLatin1String(StorageKeys::savedContentUpdateDate));
        EXPECT_EQ(date, c.expectDateRewritten ? hourText(0) : stored) << c.what;
    }

    // Kinds without a list of their own give nothing and leave the date alone.
    store().saveCoreData(QLatin1String(StorageKeys::savedContentUpdateDate), hourText(100 * 3600));
    EXPECT_TRUE(m_repo.getSavedData(ContentsType::episod, false).isEmpty());
    EXPECT_EQ(store().getCoreData(QLatin1String(StorageKeys::savedContentUpdateDate)), hourText(100 * 3600));

    // One stored date for all lists: the first list found due refreshes it for the others.
    store().saveCoreData(QLatin1String(StorageKeys::contentUpdatePeriod), QStringLiteral("1"));
    store().saveStringData(QLatin1String(StorageKeys::savedMovieCategories), cache);
    store().saveStringData(QLatin1String(StorageKeys::savedMovies), cache);
    // The flag true asks for the categories and false for the contents. The date is 100 hours old
    // with a period of one day, so the first call returns nothing and moves the date to now, and
    // the second then finds a fresh store.
    EXPECT_TRUE(m_repo.getSavedData(ContentsType::movie, true).isEmpty());
    EXPECT_FALSE(m_repo.getSavedData(ContentsType::movie, false).isEmpty());
}

TEST_F(ContentRepositoryTest, StaleCacheRefreshesOnlyTheFirstListAsked)
{
    DemoServer server;
    ASSERT_TRUE(server.isRunning());
    useAccount(server, server.xtreamUser(), server.xtreamPassword());
    loadAll();
    // 25 hours is past the default period, as no period is set here. The movie categories are
    // asked for first, so they alone are downloaded and the other five lists still come from the
    // store.
    store().saveCoreData(QLatin1String(StorageKeys::savedContentUpdateDate), hourText(25 * 3600));
    server.clearRequests();
    const Six again = loadAll();
    EXPECT_EQ(countRequests(server, "get_vod_categories"), 1);
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(again.movies.size(), 2000);

    // Period 0 turns the store off for reading, which gives one request for each of the six lists.
    store().saveCoreData(QLatin1String(StorageKeys::contentUpdatePeriod), QStringLiteral("0"));
    server.clearRequests();
    loadAll();
    EXPECT_EQ(server.requests().size(), 6);
}

TEST_F(ContentRepositoryTest, FailuresGiveEmptyResults)
{
    // Without this, lists saved by one scenario could answer the next and hide its failure.
    store().saveCoreData(QLatin1String(StorageKeys::contentUpdatePeriod), QStringLiteral("0"));
    auto expectAllEmpty = [&](const char *what, bool detailsToo) {
        const Six s = loadAll();
        EXPECT_TRUE(s.movieCategories.isEmpty()) << what;
        EXPECT_TRUE(s.seriesCategories.isEmpty()) << what;
        EXPECT_TRUE(s.channelCategories.isEmpty()) << what;
        EXPECT_TRUE(s.movies.isEmpty()) << what;
        EXPECT_TRUE(s.series.isEmpty()) << what;
        EXPECT_TRUE(s.channels.isEmpty()) << what;
        if (detailsToo) {
            EXPECT_TRUE(await(m_repo.getDetails(ContentsType::movie, QStringLiteral("1"))).isEmpty()) << what;
        }
        EXPECT_TRUE(await(m_repo.getPrograms(QStringLiteral("1"))).isEmpty()) << what;
    };

    // Listening on port 0 lets the system choose a free port. The probe closes at the end of the
    // block, so connections to that port are then refused.
    quint16 closedPort;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        closedPort = probe.serverPort();
    }
    AppValues::xtreamApiUrl = QStringLiteral("http://127.0.0.1:%1/player_api.php?username=a&password=b").arg(closedPort);
    expectAllEmpty("unreachable", true);
    EXPECT_FALSE(await(m_repo.parseM3U(QStringLiteral("http://127.0.0.1:%1/list.m3u").arg(closedPort))).ok);

    DemoServer server;
    ASSERT_TRUE(server.isRunning());
    useAccount(server, server.xtreamUser(), QStringLiteral("wrong"));
    // Details are passed through as the provider's object, whatever it says.
    expectAllEmpty("rejected account (an object where an array belongs)", false);

    useAccount(server, server.xtreamUser(), server.xtreamPassword());
    ASSERT_TRUE(server.setFault(QStringLiteral("player_api.php=html")));
    expectAllEmpty("html page", true);
    server.clearFaults();

    // A list cut off in the middle must give nothing rather than the records before the cut.
    ASSERT_TRUE(server.setFault(QStringLiteral("get_vod_streams=truncate")));
    EXPECT_TRUE(await(m_repo.getContents(ContentsType::movie)).isEmpty());
    server.clearFaults();

    // The live list must arrive as JSON; the other lists are decoded whatever their type.
    ASSERT_TRUE(server.setFault(QStringLiteral("get_live_streams=texttype")));
    ASSERT_TRUE(server.setFault(QStringLiteral("get_vod_categories=texttype")));
    ASSERT_TRUE(server.setFault(QStringLiteral("get_series=texttype")));
    EXPECT_TRUE(await(m_repo.getChannels()).isEmpty());
    EXPECT_GT(await(m_repo.getCategories(ContentsType::movie)).size(), 3);
    EXPECT_EQ(await(m_repo.getContents(ContentsType::series)).size(), 300);
    // A refused live list must not reach the store either, or a later call could be answered from
    // it.
    EXPECT_TRUE(store().getStringData(QLatin1String(StorageKeys::savedChannels)).isEmpty());

    // Episodes have no categories of their own, and channels are available through getChannels()
    // and not through getContents().
    EXPECT_TRUE(await(m_repo.getCategories(ContentsType::episod)).isEmpty());
    EXPECT_TRUE(await(m_repo.getContents(ContentsType::channel)).isEmpty());
}

TEST_F(ContentRepositoryTest, EmptyListsAreNotCachedButKeepTheSyntheticCategories)
{
    // The three answers separate similar cases. An empty array with status 200 still gives the
    // three synthetic categories, the same body with status 500 gives nothing, and an array whose
    // elements are not objects gives nothing either, not even the synthetic ones.
    RawHttpServer provider([](const QByteArray &request) {
        const QByteArray target = RawHttpServer::target(request);
        if (target.contains("get_vod_categories"))
            return RawHttpServer::response(200, "[]");
        if (target.contains("get_series_categories"))
            return RawHttpServer::response(500, "[]");
        return RawHttpServer::response(200, "[1,2]"); // elements that make no record
    });
    AppValues::xtreamApiUrl = provider.url(QStringLiteral("/player_api.php?username=u&password=p"));
    EXPECT_EQ(ids(await(m_repo.getCategories(ContentsType::movie))),
        (QStringList{"continue-watching", "all", "favorites"}));
    // Nothing is stored for an empty answer, so the next call asks the provider again.
    EXPECT_TRUE(store().getStringData(QLatin1String(StorageKeys::savedMovieCategories)).isEmpty());
    EXPECT_TRUE(await(m_repo.getCategories(ContentsType::series)).isEmpty());
    EXPECT_TRUE(await(m_repo.getCategories(ContentsType::channel)).isEmpty());
    EXPECT_TRUE(await(m_repo.getContents(ContentsType::movie)).isEmpty());
}

TEST_F(ContentRepositoryTest, CredentialsReachTheServerIntact)
{
    // Each text holds a character with its own meaning in an address: & ends a parameter, + can be
    // read as a space, # starts the fragment, and ?, /, % and the space need escaping too. The
    // last one is plain and serves as the control. The server is started with the raw text, so it
    // accepts the account only if escaping and decoding give back exactly that.
    const QStringList secrets = {"pa&ss", "a+b", "x#y", "wh?at", "sl/ash", "100%", "two words", "demo123"};
    for (const QString &secret : secrets) {
        DemoServer server({"--xtream-user", "user " + secret, "--xtream-password", secret});
        ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
        useAccount(server, "user " + secret, secret);
        // Period 0 makes each round download again. Otherwise the lists from the first secret
        // would answer for the others.
        store().saveCoreData(QLatin1String(StorageKeys::contentUpdatePeriod), QStringLiteral("0"));
        EXPECT_GT(await(m_repo.getCategories(ContentsType::channel)).size(), 3) << secret.toStdString();
        EXPECT_EQ(await(m_repo.getChannels()).size(), 500) << secret.toStdString();
    }
    EXPECT_EQ(XtreamUrls::apiUrl("http://h", "demo123", "Abc9"), "http://h/player_api.php?username=demo123&password=Abc9");
    // The credentials are path segments here, so the slash in p/q has to become %2F or it would
    // add a segment.
    EXPECT_EQ(XtreamUrls::streamUrl("http://h", "live", "u", "p/q", "7", "ts"), "http://h/live/u/p%2Fq/7.ts");
}

TEST_F(ContentRepositoryTest, ProgrammeGuideInLocalTimePlusTheServerOffset)
{
    // POSIX counts offsets west of Greenwich as positive, which is why -3 stands for UTC+3.
    // tzset() makes the C library read the changed variable.
    qputenv("TZ", "TST-3"); // UTC+3, no daylight saving
    tzset();
    QJsonObject body;
    QJsonArray listings;
    // The archive flag is passed as a JSON value because both the number 1 and the text "1" have
    // to count as true.
    auto listing = [](const char *id, const char *start, const char *end, const QJsonValue &archive) {
        return QJsonObject{{"id", id}, {"title", "VGl0bGU="}, {"description", "RGVzYw=="}, {"start", start},
            {"end", end}, {"has_archive", archive}};
    };
    listings.append(listing("1", "2024-01-01 11:00:00", "2024-01-01 12:00:00", 1));
    listings.append(listing("2", "2024-01-01 12:00:00", "2024-01-01 13:00:00", "1"));
    listings.append(listing("3", "2024-01-01 12:30:00", "2024-01-01 14:00:00", 0));
    body.insert("epg_listings", listings);
    const qint64 noonUtc3 = 1704099600; // 2024-01-01 12:00:00 at UTC+3
    // The offset of 600 seconds moves the listings, not the clock. Listing 1 then ends at 12:10
    // and listing 2 runs from 12:10 to 13:10, so at 12:20 listing 2 is the current one.
    const ProgramGuide guide = ContentRepository::parsePrograms(body, 600, noonUtc3 + 1200);
    ASSERT_FALSE(guide.isEmpty());
    ASSERT_EQ(guide.programs.size(), 3);
    EXPECT_EQ(guide.programs[1]->start, QString::number(noonUtc3 + 600));
    EXPECT_EQ(guide.programs[1]->end, QString::number(noonUtc3 + 3600 + 600));
    // The title is passed on unchanged, in the encoded form in which it was received.
    EXPECT_EQ(guide.programs[0]->title, "VGl0bGU=");
    EXPECT_TRUE(guide.programs[1]->hasArchive);
    EXPECT_FALSE(guide.programs[2]->hasArchive);
    ASSERT_TRUE(guide.currentProgram);
    EXPECT_EQ(guide.currentProgram->id, "2"); // the first one on air, although 3 is too

    // Strictly inside: at the very start second nothing is on air yet.
    EXPECT_FALSE(ContentRepository::parsePrograms(body, 0, noonUtc3 - 3600).currentProgram);
    // An empty listings array is a valid guide without programmes, so the guide itself is not
    // empty. Only a body without the key gives an empty guide.
    EXPECT_TRUE(ContentRepository::parsePrograms(QJsonObject{{"epg_listings", QJsonArray()}}, 0, 0).programs.isEmpty());
    EXPECT_FALSE(ContentRepository::parsePrograms(QJsonObject{{"epg_listings", QJsonArray()}}, 0, 0).isEmpty());
    EXPECT_TRUE(ContentRepository::parsePrograms(QJsonObject{{"other", 1}}, 0, 0).isEmpty());
    // A single listing with unreadable times discards the whole guide, including the three good
    // ones.
    QJsonArray bad = listings;
    bad.append(listing("4", "tomorrow", "later", 0));
    EXPECT_TRUE(ContentRepository::parsePrograms(QJsonObject{{"epg_listings", bad}}, 0, 0).isEmpty());
    // The zone applies to the whole process, so it is put back for the tests that follow.
    qunsetenv("TZ");
    tzset();
}

TEST_F(ContentRepositoryTest, GuideListingsInsideTheSummerTimeGapKeepTheGuide)
{
    // Summer time starts on the last Sunday of March at 02:00 (UTC+1 to UTC+2).
    qputenv("TZ", "XST-1XDT,M3.5.0,M10.5.0/3");
    tzset();
    QJsonArray listings;
    auto listing = [](const char *id, const char *start, const char *end) {
        return QJsonObject{{"id", id}, {"title", "VA=="}, {"description", ""}, {"start", start}, {"end", end}};
    };
    listings.append(listing("1", "2024-03-31 01:00:00", "2024-03-31 02:15:00"));
    listings.append(listing("2", "2024-03-31 02:15:00", "2024-03-31 04:00:00"));
    listings.append(listing("3", "2024-10-27 02:30:00", "2024-10-27 03:30:00"));
    // At this moment listing 1 is on air: it runs from 00:00 to 01:15 UTC, and listing 2 starts
    // only at 01:15.
    const qint64 oneUtc = 1711846800; // 2024-03-31 01:00:00 UTC, 03:00 summer time
    const ProgramGuide guide = ContentRepository::parsePrograms(QJsonObject{{"epg_listings", listings}}, 0, oneUtc);
    // The zone is put back before the first assertion, because a failing ASSERT returns at once
    // and would leave it changed.
    qunsetenv("TZ");
    tzset();
    ASSERT_EQ(guide.programs.size(), 3);
    // 02:15 is skipped and reads as 03:15 summer time, 01:15 UTC.
    EXPECT_EQ(guide.programs[0]->end, QString::number(oneUtc + 900));
    EXPECT_EQ(guide.programs[1]->start, QString::number(oneUtc + 900));
    EXPECT_EQ(guide.programs[1]->end, QString::number(oneUtc + 3600)); // 04:00 summer time
    ASSERT_TRUE(guide.currentProgram);
    EXPECT_EQ(guide.currentProgram->id, "1");
    // 02:30 happens twice in October: the first time, still at UTC+2.
    EXPECT_EQ(guide.programs[2]->start, QString::number(1729989000)); // 2024-10-27 00:30:00 UTC
}

TEST_F(ContentRepositoryTest, GuideAndDetailsFromTheProvider)
{
    DemoServer server({"--clock-offset", "0"});
    ASSERT_TRUE(server.isRunning());
    useAccount(server, server.xtreamUser(), server.xtreamPassword());
    const ChannelModelList channels = await(m_repo.getChannels());
    ASSERT_FALSE(channels.isEmpty());
    const ProgramGuide guide = await(m_repo.getPrograms(channels[0]->id));
    ASSERT_FALSE(guide.isEmpty());
    EXPECT_FALSE(guide.programs.isEmpty());
    ASSERT_TRUE(guide.currentProgram);
    // The clock is read after the guide was evaluated, so the bounds below are one second wider: a
    // programme that ends exactly at this second still passes.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    EXPECT_LT(guide.currentProgram->start.toLongLong(), now + 1);
    EXPECT_GT(guide.currentProgram->end.toLongLong(), now - 1);

    const ContentModelList movies = await(m_repo.getContents(ContentsType::movie));
    ASSERT_FALSE(movies.isEmpty());
    const QJsonObject details = await(m_repo.getDetails(ContentsType::movie, movies[0]->id));
    EXPECT_TRUE(details.value("info").isObject());
    const ContentModelList series = await(m_repo.getContents(ContentsType::series));
    ASSERT_FALSE(series.isEmpty());
    const QJsonObject seriesDetails = await(m_repo.getDetails(ContentsType::series, series[0]->id));
    EXPECT_TRUE(seriesDetails.contains("episodes"));
    // The calls are awaited one after another, so the last logged request belongs to the series
    // details.
    EXPECT_TRUE(server.requests().last().contains("action=get_series_info&series_id=" + series[0]->id.toString()));
}

TEST_F(ContentRepositoryTest, M3uPlaylistDownloadsOnceAndClearingForgetsIt)
{
    DemoServer server;
    ASSERT_TRUE(server.isRunning());
    const M3uContents first = await(m_repo.parseM3U(server.m3uUrl()));
    ASSERT_TRUE(first.ok);
    EXPECT_FALSE(first.movies.isEmpty());
    EXPECT_FALSE(first.series.isEmpty());
    EXPECT_FALSE(first.channels.isEmpty());
    EXPECT_EQ(ids(first.channelCategories).mid(0, 3), (QStringList{"recent", "all", "favorites"}));
    EXPECT_FALSE(store().getStringData(QLatin1String(StorageKeys::savedM3uData)).isEmpty());

    server.clearRequests();
    const M3uContents second = await(m_repo.parseM3U(server.m3uUrl()));
    // Only the playlist's guide may be asked for meanwhile.
    EXPECT_FALSE(server.requests().join(u'\n').contains(QStringLiteral("/m3u/")));
    EXPECT_EQ(second.channels.size(), first.channels.size());

    // Stands for the user's own marks: clearing has to remove the playlist text and keep the
    // favourites.
    store().saveStringData(QLatin1String(StorageKeys::favoriteChannels), QStringLiteral("x"));
    m_repo.clearLocalContentsData();
    EXPECT_TRUE(store().getStringData(QLatin1String(StorageKeys::savedM3uData)).isEmpty());
    EXPECT_EQ(store().getStringData(QLatin1String(StorageKeys::favoriteChannels)), "x");

    // A carriage return left at the end of a line would become part of the stream address, so
    // equal addresses show that both line endings are parsed alike.
    const M3uContents crlf = await(m_repo.parseM3U(server.m3uUrl(QStringLiteral("demo-crlf.m3u"))));
    ASSERT_FALSE(crlf.channels.isEmpty());
    EXPECT_EQ(crlf.channels[0]->m3uUrl.toString(), first.channels[0]->m3uUrl.toString());

    // Without any "tvg-" attribute the names come from the titles after the commas.
    m_repo.clearLocalContentsData();
    const M3uContents noTvg = await(m_repo.parseM3U(server.m3uUrl(QStringLiteral("no-tvg.m3u"))));
    EXPECT_TRUE(noTvg.ok);
    ASSERT_EQ(noTvg.channels.size(), first.channels.size());
    EXPECT_EQ(noTvg.channels[0]->title.toString(), first.channels[0]->title.toString());

    // The stored text is removed first so that the server's error is reached instead of the saved
    // playlist. The failed download must not store anything.
    m_repo.clearLocalContentsData();
    ASSERT_TRUE(server.setFault(QStringLiteral("demo.m3u=status:500")));
    EXPECT_FALSE(await(m_repo.parseM3U(server.m3uUrl())).ok);
    EXPECT_TRUE(store().getStringData(QLatin1String(StorageKeys::savedM3uData)).isEmpty());
}

TEST_F(ContentRepositoryTest, M3uRecordsGetTheirHeadersAndGuideIdsBackFromTheStoredText)
{
    DemoServer server;
    ASSERT_TRUE(server.isRunning());
    const QString url = server.m3uUrl(QStringLiteral("guarded.m3u"));
    // Joins address, headers and guide id into one text per channel, so a single comparison covers
    // all three fields and the channel order.
    auto fields = [](const M3uContents &r) {
        QStringList out;
        for (const auto &c : r.channels)
            out << c->m3uUrl.toString() + u'|' + c->httpHeaders.toString() + u'|' + c->tvgId.toString();
        return out;
    };
    const M3uContents downloaded = await(m_repo.parseM3U(url));
    ASSERT_EQ(downloaded.channels.size(), 4);
    EXPECT_TRUE(downloaded.channels[0]->httpHeaders.toString().contains(QStringLiteral("Referer: ")));
    EXPECT_EQ(downloaded.channels[0]->tvgId.toString(), QStringLiteral("guarded.0"));
    server.clearRequests();
    // The second call has only the stored playlist text to work from, so equal fields show that
    // reading it again restores the headers and guide ids as well as the addresses.
    const M3uContents stored = await(m_repo.parseM3U(url));
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(fields(stored), fields(downloaded));
}

TEST_F(ContentRepositoryTest, CastLookup)
{
    DemoServer server;
    ASSERT_TRUE(server.isRunning());
    // The addresses and the key are static and have to point at the local server before the first
    // lookup.
    AppSettings::tmdbApiUrl = server.tmdbApiUrl();
    AppSettings::tmdbImageUrl = server.tmdbImageUrl();
    AppValues::tmdbKey = DemoServer::tmdbKey();
    const CastModelList cast = await(m_repo.getCasts(QStringLiteral("1000")));
    ASSERT_FALSE(cast.isEmpty());
    EXPECT_TRUE(cast[0]->icon.startsWith(server.baseUrl() + "t/p/w220_and_h330_face")) << cast[0]->icon.toStdString();
    EXPECT_TRUE(server.requests().last().contains("/3/movie/1000/credits?api_key=" + DemoServer::tmdbKey()
        + "&language=en-US"));
    const CastMovieModelList films = await(m_repo.getMoviesOfCast(cast[0]->id));
    EXPECT_FALSE(films.isEmpty());

    // An empty movie id gives an empty list. With a key that the server does not accept, both
    // lookups also come back empty, although the same ids worked above.
    EXPECT_TRUE(await(m_repo.getCasts(QString())).isEmpty());
    AppValues::tmdbKey = QStringLiteral("rejected");
    EXPECT_TRUE(await(m_repo.getCasts(QStringLiteral("1000"))).isEmpty());
    EXPECT_TRUE(await(m_repo.getMoviesOfCast(cast[0]->id)).isEmpty());
}
