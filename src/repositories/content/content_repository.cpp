/*
 * Serves provider lists from the stored text while the shared update date allows it and from a
 * download otherwise, decoding on a worker thread in both cases. The public coroutines choose the
 * action and the decoder; one template does the cache check, request, decoding and saving for
 * them. The store is read outside the workers, which get only the moved text and shared read-only
 * marks. Details, channel guides and cast skip the cache and share one small JSON fetch. A
 * playlist is parsed in one go, which also prepares the XMLTV guide that programme requests use in
 * M3U mode.
 */
#include "repositories/content/content_repository.h"

#include "repositories/content/catchup_url.h"
#include "repositories/content/provider_list_decoder.h"
#include "repositories/content/xtream_urls.h"
#include "repositories/storage/storage_repository.h"
#include "shared/config/app_values.h"
#include "shared/config/service_registry.h"
#include "shared/utils/local_time.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace {

constexpr int kTimeoutMs = 180 * 1000;
// Lists of a few hundred thousand titles stay far below this; anything bigger is refused
// rather than held in memory.
constexpr qint64 kListBodyBytes = 512ll * 1024 * 1024;

HttpOptions defaultOptions()
{
    HttpOptions options;
    options.connectTimeoutMs = kTimeoutMs;
    options.sendTimeoutMs = kTimeoutMs;
    options.receiveTimeoutMs = kTimeoutMs;
    options.maxBodyBytes = kListBodyBytes;
    return options;
}

StorageRepository &storage()
{
    return locator<StorageRepository>();
}

// Null for any other kind. getSavedData checks for that, but loadList saves under the key
// unchecked, so its callers must let only these three kinds through.
const char *cacheKey(ContentsType kind, bool categories)
{
    switch (kind) {
    case ContentsType::movie:
        return categories ? StorageKeys::savedMovieCategories : StorageKeys::savedMovies;
    case ContentsType::series:
        return categories ? StorageKeys::savedSeriesCategories : StorageKeys::savedSeries;
    case ContentsType::channel:
        return categories ? StorageKeys::savedChannelCategories : StorageKeys::savedChannels;
    default:
        return nullptr;
    }
}

// The action may carry more parameters, as in "get_vod_info&vod_id=7", and is appended as it is,
// so callers must encode values beforehand.
QString actionUrl(const QString &action)
{
    return AppValues::xtreamApiUrl + QLatin1String("&action=") + action;
}

// A case-blind substring test, so "Application/JSON; charset=utf-8" passes too.
bool isJsonContentType(const QByteArray &contentType)
{
    return contentType.toLower().contains("json");
}

// Call before starting a worker, because it reads the store. For series and channels the resume
// map stays empty and every fraction is 0.0.
ListMarks marksOf(ContentsType kind)
{
    StorageRepository &store = storage();
    ListMarks marks;
    marks.favorites = IdSet(store.getFavoriteContents(kind));
    marks.watched = IdSet(store.getWatchedContents(kind));
    if (kind == ContentsType::movie)
        marks.resume = ResumeMap(store.getListData(QLatin1String(StorageKeys::continueWatchMovies)));
    return marks;
}

// What a worker hands back: the decoded list and, for a fresh download, the text to cache.
template <typename List>
struct Decoded {
    ProviderListDecoder::Result<List> result;
    std::shared_ptr<const QByteArray> text;
};

// Runs on a worker. The prepared text goes back beside the list, so what gets saved is exactly
// what was decoded.
template <typename List, typename Decode>
Decoded<List> decodeText(QByteArray bytes, Decode decode)
{
    Decoded<List> out;
    out.text = ProviderListDecoder::prepare(std::move(bytes));
    out.result = decode(out.text);
    return out;
}

// One cached provider list: the cache when it may be used and holds a non-empty array,
// otherwise a download. Gives nullopt on any error.
template <typename List, typename Decode>
QCoro::Task<std::optional<List>> loadList(ContentRepository *repo, HttpClient &client, ContentsType kind,
    bool categories, QString action, bool requireJsonType, Decode decode)
{
    // Besides reading, this may move the shared update date to the current hour, so call it just
    // once per load.
    QByteArray cached = repo->getSavedData(kind, categories);
    if (!cached.isEmpty()) {
        // Futures are named locals: temporaries with destructors inside a co_await expression
        // are destroyed twice by this compiler.
        auto job = QtConcurrent::run([cached = std::move(cached), decode]() mutable {
            return decodeText<List>(std::move(cached), decode);
        });
        Decoded<List> fromCache = co_await job;
        const auto status = fromCache.result.status;
        if (status == ProviderListDecoder::Status::Ok)
            co_return std::move(fromCache.result.list);
        // Failed ends the load here without a request. An empty array, or any status other than
        // these two, falls through to the download.
        if (status == ProviderListDecoder::Status::Failed)
            co_return std::nullopt;
    }

    const QUrl url(actionUrl(action));
    auto request = client.get(url);
    HttpResponse response = co_await request;
    if (!response.ok())
        co_return std::nullopt;
    // Only the channel list asks for this. An HTML page sent with a success status then stops here
    // and is neither decoded nor saved.
    if (requireJsonType && !isJsonContentType(response.contentType))
        co_return std::nullopt;
    auto job = QtConcurrent::run([body = std::move(response.body), decode]() mutable {
        return decodeText<List>(std::move(body), decode);
    });
    Decoded<List> fresh = co_await job;
    // A non-empty array is cached as received; an empty one is not, so the next load asks again.
    if (fresh.result.status == ProviderListDecoder::Status::Ok
        || fresh.result.status == ProviderListDecoder::Status::Failed)
        storage().saveStringDataUtf8(QLatin1String(cacheKey(kind, categories)), *fresh.text);
    // An empty array is a success with an empty list, while nullopt means an error. getCategories
    // relies on the difference: only a success gets the synthetic categories.
    switch (fresh.result.status) {
    case ProviderListDecoder::Status::Ok:
        co_return std::move(fresh.result.list);
    case ProviderListDecoder::Status::EmptyArray:
        co_return List();
    default:
        co_return std::nullopt;
    }
}

QString tmdbApiBase()
{
    // The setting may name the bare host or the host with its "/3/" root.
    QString base = AppSettings::tmdbApiUrl;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    if (base.endsWith(QLatin1String("/3")))
        base.chop(2);
    return base;
}

// All or nothing: one element that is not an object or does not convert empties the whole result,
// so a caller does not see a partial list. Only the "cast" array is read.
template <typename Model>
QList<std::shared_ptr<Model>> mapCast(const QJsonObject &body)
{
    QList<std::shared_ptr<Model>> out;
    const QJsonValue cast = body.value(QLatin1String("cast"));
    if (!cast.isArray())
        return out;
    const QJsonArray array = cast.toArray();
    out.reserve(array.size());
    for (const QJsonValue &element : array) {
        if (!element.isObject())
            return {};
        auto model = Model::fromJson(element.toObject());
        if (!model)
            return {};
        out.append(std::move(model));
    }
    return out;
}

} // namespace

ContentRepository::ContentRepository() : ContentRepository(defaultOptions()) {}

ContentRepository::ContentRepository(const HttpOptions &options)
    : m_client(options), m_guide(std::make_unique<GuideRepository>())
{
}

ContentRepository::~ContentRepository() = default;

// Decides by age, using one date shared by all six lists. An empty return tells loadList to
// download; a kind without a key returns early and leaves the date alone.
QByteArray ContentRepository::getSavedData(ContentsType kind, bool categories)
{
    const char *key = cacheKey(kind, categories);
    if (!key)
        return QByteArray();
    StorageRepository &store = storage();
    // Used for both writing and reading the date, so the two must stay the same. Minutes are
    // dropped, and age therefore counts from the start of the stored hour.
    const QString format = QStringLiteral("yyyy-MM-dd HH");
    const QDateTime now = QDateTime::currentDateTime();
    const QString nowText = now.toString(format);

    bool periodOk = false;
    // The period is in days, one by default; text that is not a number makes the list due.
    const qint64 period = store.getCoreData(QLatin1String(StorageKeys::contentUpdatePeriod), QStringLiteral("1"))
                              .toLongLong(&periodOk);
    const QString stored = store.getCoreData(QLatin1String(StorageKeys::savedContentUpdateDate));
    QByteArray cached = store.getStringDataUtf8(QLatin1String(key));

    // No date yet: the clock starts now, and any text already stored is ignored for this load.
    if (stored.isEmpty()) {
        store.saveCoreData(QLatin1String(StorageKeys::savedContentUpdateDate), nowText);
        return QByteArray();
    }
    // With a period of 1 the limit is 24 whole hours. A date of 10:00 yesterday gives 23 at 09:59
    // today, so the cache is used, and 24 at 10:00, so the list is due.
    const auto storedTime = LocalTime::parseSecs(stored, format);
    // An unreadable date or period is as good as a stale one: download and start afresh.
    if (!periodOk || !storedTime || (now.toSecsSinceEpoch() - *storedTime) / 3600 >= period * 24
        || cached.isEmpty()) {
        store.saveCoreData(QLatin1String(StorageKeys::savedContentUpdateDate), nowText);
        return QByteArray();
    }
    return cached;
}

QCoro::Task<CategoryModelList> ContentRepository::getCategories(ContentsType kind)
{
    QString action;
    switch (kind) {
    case ContentsType::movie:
        action = QStringLiteral("get_vod_categories");
        break;
    case ContentsType::series:
        action = QStringLiteral("get_series_categories");
        break;
    case ContentsType::channel:
        action = QStringLiteral("get_live_categories");
        break;
    // Leaving here keeps kinds without a cache key out of loadList.
    default:
        co_return CategoryModelList();
    }
    const auto decode = [](const std::shared_ptr<const QByteArray> &json) {
        return ProviderListDecoder::decodeCategories(json);
    };
    auto task = loadList<CategoryModelList>(this, m_client, kind, true, action, false, decode);
    auto list = co_await task;
    if (!list)
        co_return CategoryModelList();
    if (kind == ContentsType::movie)
        SyntheticCategories::prependMovie(*list);
    else
        SyntheticCategories::prependSeriesOrChannel(*list);
    co_return std::move(*list);
}

QCoro::Task<ContentModelList> ContentRepository::getContents(ContentsType kind)
{
    if (kind != ContentsType::movie && kind != ContentsType::series)
        co_return ContentModelList();
    const bool movie = kind == ContentsType::movie;
    // Shared because the decoder is copied into up to two jobs, one for the cached text and one
    // for the download. Both copies read the same const marks, which also live as long as a job
    // needs them.
    auto marks = std::make_shared<const ListMarks>(marksOf(kind));
    const auto decode = [marks, movie](const std::shared_ptr<const QByteArray> &json) {
        return movie ? ProviderListDecoder::decodeMovies(json, *marks) : ProviderListDecoder::decodeSeries(json, *marks);
    };
    const QString action = movie ? QStringLiteral("get_vod_streams") : QStringLiteral("get_series");
    auto task = loadList<ContentModelList>(this, m_client, kind, false, action, false, decode);
    auto list = co_await task;
    co_return list ? std::move(*list) : ContentModelList();
}

QCoro::Task<ChannelModelList> ContentRepository::getChannels()
{
    auto marks = std::make_shared<const ListMarks>(marksOf(ContentsType::channel));
    const auto decode = [marks](const std::shared_ptr<const QByteArray> &json) {
        return ProviderListDecoder::decodeChannels(json, *marks);
    };
    const QString action = QStringLiteral("get_live_streams");
    // The true before the decoder turns on the content type check; the other lists pass false.
    auto task = loadList<ChannelModelList>(this, m_client, ContentsType::channel, false, action, true, decode);
    auto list = co_await task;
    co_return list ? std::move(*list) : ChannelModelList();
}

// The fetch behind details, guides and cast, with a smaller body cap than the lists. Errors,
// invalid JSON and a top-level array all give the same empty object, so callers cannot tell them
// from an empty answer.
QCoro::Task<QJsonObject> ContentRepository::getObject(const QString &url)
{
    const QUrl address(url);
    const HttpHeaders noHeaders;
    auto request = m_client.get(address, noHeaders, smallBodyBytes);
    const HttpResponse response = co_await request;
    if (!response.ok())
        co_return QJsonObject();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(response.body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        co_return QJsonObject();
    co_return doc.object();
}

QCoro::Task<QJsonObject> ContentRepository::getDetails(ContentsType kind, const QString &id)
{
    // The id's parameter name is part of the action, and the "=" and the encoded id follow below:
    // id 7 gives "get_vod_info&vod_id=7".
    const QString action = kind == ContentsType::movie ? QStringLiteral("get_vod_info&vod_id")
                                                       : QStringLiteral("get_series_info&series_id");
    const QString url = actionUrl(action + QLatin1Char('=') + XtreamUrls::encode(id));
    auto request = getObject(url);
    co_return co_await request;
}

// Any early return gives a guide with hasListings false, which counts as empty. An empty
// "epg_listings" array reaches the end instead and gives a guide that is not empty but has no
// programmes.
ProgramGuide ContentRepository::parsePrograms(const QJsonObject &body, qint64 offsetSeconds, qint64 nowSeconds)
{
    const QJsonValue listings = body.value(QLatin1String("epg_listings"));
    if (listings.isUndefined() || !listings.isArray())
        return ProgramGuide();
    ProgramGuide guide;
    for (const QJsonValue &value : listings.toArray()) {
        if (!value.isObject())
            return ProgramGuide();
        QJsonObject listing = value.toObject();
        const QJsonValue startValue = listing.value(QLatin1String("start"));
        const QJsonValue endValue = listing.value(QLatin1String("end"));
        if (!startValue.isString() || !endValue.isString())
            return ProgramGuide();
        const auto start = LocalTime::parseSecs(startValue.toString());
        const auto end = LocalTime::parseSecs(endValue.toString());
        if (!start || !end)
            return ProgramGuide();
        // The offset is added to both ends, so the length is unchanged: 1000 to 4600 with an
        // offset of 3600 becomes 4600 to 8200.
        const qint64 startSeconds = *start + offsetSeconds;
        const qint64 endSeconds = *end + offsetSeconds;
        // These replace any timestamps the provider sent, and must be set before the conversion so
        // that the model is built from the corrected times.
        listing.insert(QLatin1String("start_timestamp"), QString::number(startSeconds));
        listing.insert(QLatin1String("stop_timestamp"), QString::number(endSeconds));
        auto program = ProgramModel::fromJson(listing);
        if (!program)
            return ProgramGuide();
        // Both comparisons are strict, so a programme that starts or ends exactly now is not
        // current. If listings overlap, the first one stays. The pointer is copied here before the
        // append below moves it away.
        if (!guide.currentProgram && startSeconds < nowSeconds && endSeconds > nowSeconds)
            guide.currentProgram = program;
        guide.programs.append(std::move(program));
    }
    guide.hasListings = true;
    return guide;
}

QCoro::Task<ProgramGuide> ContentRepository::getPrograms(const QString &channelId)
{
    // Build the address before the first co_await: channelId is a reference, and the overload for
    // channel records passes a temporary that is gone once this coroutine has suspended.
    const QString url = actionUrl(QStringLiteral("get_simple_data_table&stream_id=") + XtreamUrls::encode(channelId));
    auto request = getObject(url);
    const QJsonObject body = co_await request;
    co_return parsePrograms(body, AppValues::serverTimeOffset, QDateTime::currentSecsSinceEpoch());
}

// Takes the pointer by value, so the record stays alive while the guide is awaited. A null channel
// gives the empty guide.
QCoro::Task<ProgramGuide> ContentRepository::getPrograms(ChannelModelPtr channel)
{
    if (!channel)
        co_return ProgramGuide();
    if (AppValues::m3uMode) {
        auto fromGuide = m_guide->programsOf(channel);
        co_return co_await fromGuide;
    }
    auto request = getPrograms(channel->id.toString());
    co_return co_await request;
}

void ContentRepository::clearGuideCaches()
{
    m_guide->clearCaches();
}

void ContentRepository::clearLocalContentsData()
{
    m_guide->markStale();
    StorageRepository &store = storage();
    // An emptied entry counts as no cache, so getSavedData and parseM3U both go back to the
    // network for it.
    for (const char *key : {StorageKeys::savedMovieCategories, StorageKeys::savedSeriesCategories,
             StorageKeys::savedChannelCategories, StorageKeys::savedMovies, StorageKeys::savedSeries,
             StorageKeys::savedChannels, StorageKeys::savedM3uData})
        store.saveStringData(QLatin1String(key), QString());
}

QCoro::Task<M3uContents> ContentRepository::parseM3U(const QString &url)
{
    // The stored playlist is not checked against the update date. It is reused until it is
    // cleared.
    QByteArray bytes = storage().getStringDataUtf8(QLatin1String(StorageKeys::savedM3uData));
    if (bytes.isEmpty()) {
        const QUrl address(url);
        auto request = m_client.get(address);
        HttpResponse response = co_await request;
        // A JSON answer is not a playlist.
        if (!response.ok() || isJsonContentType(response.contentType))
            co_return M3uContents();
        bytes = std::move(response.body);
        // An empty download is not kept, so the next load tries again.
        if (!bytes.isEmpty())
            storage().saveStringDataUtf8(QLatin1String(StorageKeys::savedM3uData), bytes);
    }

    // Marks are read after the download, so changes made during the wait are included, and before
    // the job, because the store is not read on a worker.
    StorageRepository &store = storage();
    auto marks = std::make_shared<M3uMarks>();
    marks->favoriteMovies = IdSet(store.getFavoriteContents(ContentsType::movie));
    marks->watchedMovies = IdSet(store.getWatchedContents(ContentsType::movie));
    marks->favoriteSeries = IdSet(store.getFavoriteContents(ContentsType::series));
    marks->watchedSeries = IdSet(store.getWatchedContents(ContentsType::series));
    marks->favoriteEpisods = IdSet(store.getFavoriteContents(ContentsType::episod));
    marks->watchedEpisods = IdSet(store.getWatchedContents(ContentsType::episod));
    marks->favoriteChannels = IdSet(store.getFavoriteContents(ContentsType::channel));
    marks->watchedChannels = IdSet(store.getWatchedContents(ContentsType::channel));

    auto job = QtConcurrent::run([bytes = std::move(bytes), marks]() mutable {
        return M3uParser::parse(std::make_shared<const QByteArray>(std::move(bytes)), *marks);
    });
    M3uContents contents = co_await job;
    // Must come before the return, so that the caller gets channels with their archive flag
    // already set.
    prepareGuide(contents);
    co_return contents;
}

void ContentRepository::prepareGuide(M3uContents &contents)
{
    // A failed parse resets the guide and leaves the channels untouched.
    if (!contents.ok) {
        m_guide->reset();
        return;
    }
    // Channels with catch-up attributes have an archive, as Xtream channels with tv_archive.
    for (const ChannelModelPtr &channel : std::as_const(contents.channels)) {
        if (channel && CatchupUrl::offered(channel->catchupType.toString(), channel->catchupSource.toString()))
            channel->tvArchive = true;
    }
    StorageRepository &store = storage();
    // Without an open core box there is no playlist id to read, and the guide is prepared with an
    // empty one.
    const QString playlistId = store.isCoreOpen() ? store.getCoreData(QLatin1String(StorageKeys::recentPlaylistId)) : QString();
    m_guide->prepare(playlistId, GuideRepository::enteredAddress(), contents.guideUrls, contents.channels);
}

QCoro::Task<CastModelList> ContentRepository::getCasts(const QString &tmdbId)
{
    // The base has lost its own "/3", so id 12 gives ".../3/movie/12/credits". Id and key are
    // encoded because they come from outside the literal text.
    const QString url = tmdbApiBase() + QLatin1String("/3/movie/") + XtreamUrls::encode(tmdbId)
        + QLatin1String("/credits?api_key=") + XtreamUrls::encode(AppValues::tmdbKey)
        + QLatin1String("&language=en-US");
    auto request = getObject(url);
    const QJsonObject body = co_await request;
    co_return mapCast<CastModel>(body);
}

QCoro::Task<CastMovieModelList> ContentRepository::getMoviesOfCast(const QString &personId)
{
    const QString url = tmdbApiBase() + QLatin1String("/3/person/") + XtreamUrls::encode(personId)
        + QLatin1String("/movie_credits?api_key=") + XtreamUrls::encode(AppValues::tmdbKey)
        + QLatin1String("&language=en-US");
    // A failed request yields an empty object without "cast", which mapCast turns into the empty
    // list.
    auto request = getObject(url);
    const QJsonObject body = co_await request;
    co_return mapCast<CastMovieModel>(body);
}
