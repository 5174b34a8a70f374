/*
 * Builds the addresses that playback opens, keeps the stored favourite, watched and resume lists,
 * reads player preferences, and carries out small engine steps and track choices. A history call
 * picks a storage key, checks the id and hands a pure list rule to updateList, which reads,
 * changes and saves in one go; the coroutine methods only wrap these synchronous ones. Address
 * methods branch on AppValues::m3uMode between the record's own address and one built from the
 * Xtream host and credentials. Storage is looked up at each use, so an unregistered service or a
 * closed box yields false or a default.
 */
#include "repositories/player/player_repository.h"

#include "l10n/app_localizations.h"
#include "repositories/content/catchup_url.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/app_values.h"
#include "shared/config/service_registry.h"

#include <QDateTime>
#include <QUrl>

#include <cmath>

namespace {

// Null means the kind has no favourites list. Callers must test for it, because updateList turns
// the key into a string without a check.
const char *favoritesKey(ContentsType type)
{
    switch (type) {
    case ContentsType::movie: return StorageKeys::favoriteMovies;
    case ContentsType::episod: return StorageKeys::favoriteEpisods;
    case ContentsType::series: return StorageKeys::favoriteSeries;
    case ContentsType::channel: return StorageKeys::favoriteChannels;
    default: return nullptr;
    }
}

// Parallel to favoritesKey: a new kind needs a case in both switches, or its history calls return
// false.
const char *watchedKey(ContentsType type)
{
    switch (type) {
    case ContentsType::movie: return StorageKeys::watchedMovies;
    case ContentsType::episod: return StorageKeys::watchedEpisods;
    case ContentsType::series: return StorageKeys::watchedSeries;
    case ContentsType::channel: return StorageKeys::watchedChannels;
    default: return nullptr;
    }
}

// The text of a resume entry before its first "-".
QStringView resumeId(const QString &entry)
{
    const qsizetype dash = entry.indexOf(u'-');
    // "12:3-0.45" gives "12:3", and an entry without a dash counts as a bare id. The result is a
    // view into entry, so it must not outlive that string.
    return dash < 0 ? QStringView(entry) : QStringView(entry).left(dash);
}

// Blanks around the number are accepted. Empty text, letters, fractions and values beyond 64 bits
// give no value, so callers can tell an unusable text from a real 0.
std::optional<qint64> decimal(const QString &text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace

// --- history

QStringList PlayerRepository::toggledEntry(QStringList list, const QString &id)
{
    // Only the first match is removed. A new id goes to the end, so favourites stay in the order
    // they were added.
    const qsizetype at = list.indexOf(id);
    if (at >= 0)
        list.removeAt(at);
    else
        list.append(id);
    return list;
}

QStringList PlayerRepository::watchedEntry(QStringList list, const QString &id)
{
    // A repeat changes nothing, so the position reflects when the id was first recorded;
    // resumeEntry, in contrast, moves a repeated id to the front.
    if (!list.contains(id))
        list.prepend(id);
    return list;
}

QStringList PlayerRepository::resumeEntry(QStringList list, const QString &id, double fraction)
{
    // The old entry has to go first; otherwise the id would hold two fractions, and later lookups
    // would see only the front one.
    list = withoutResumeEntry(std::move(list), id);
    // Id 15 at 0.4567 is stored as "15-0.46". QString::number ignores the locale, so the decimal
    // mark is a point and cannot be mistaken for the comma that separates entries.
    list.prepend(id + u'-' + QString::number(fraction, 'f', 2));
    return list;
}

QStringList PlayerRepository::withoutResumeEntry(QStringList list, const QString &id)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        // Comparing the whole part before the dash keeps id "1" from matching "12-0.50". The blank
        // entry of an empty stored list is passed over.
        if (!list.at(i).isEmpty() && resumeId(list.at(i)) == id) {
            list.removeAt(i);
            break;
        }
    }
    return list;
}

// Reads, changes and writes the list under key without suspending in between. A rule may return
// nullopt to skip the write and yield false. The rules used in this class return a list in every
// case, so true means the list was handed to storage, not that its content changed.
bool PlayerRepository::updateList(const char *key,
                                  const std::function<std::optional<QStringList>(QStringList)> &change)
{
    if (!ServiceRegistry::instance().isRegistered<StorageRepository>())
        return false;
    StorageRepository &storage = locator<StorageRepository>();
    // Tested before the read, so a list is neither taken from nor saved to a closed box.
    if (!storage.isDataOpen())
        return false;
    const QString name = QString::fromLatin1(key);
    std::optional<QStringList> changed = change(storage.getListData(name));
    if (!changed)
        return false;
    storage.saveListData(name, *changed);
    return true;
}

// An id holding a comma would split into two entries; an empty one matches nothing.
static bool usableId(const QString &id)
{
    return !id.isEmpty() && !id.contains(u',');
}

// True means that the toggle was handed to storage, whether it added or removed the id; isLiked
// tells which state holds now.
bool PlayerRepository::likedNow(ContentsType contentType, const QString &id)
{
    const char *key = favoritesKey(contentType);
    if (!key || !usableId(id))
        return false;
    // Capturing by reference works because updateList calls the rule before it returns and does
    // not keep it.
    return updateList(key, [&](QStringList list) -> std::optional<QStringList> { return toggledEntry(list, id); });
}

// Also true when the id was already listed, because the unchanged list is then saved again.
bool PlayerRepository::watchedNow(ContentsType contentType, const QString &id)
{
    const char *key = watchedKey(contentType);
    if (!key || !usableId(id))
        return false;
    return updateList(key, [&](QStringList list) -> std::optional<QStringList> { return watchedEntry(list, id); });
}

bool PlayerRepository::saveToContinueWatchingNow(ContentsType contentType, const QString &id, double fraction)
{
    // "-" separates the id from the fraction; an id holding one could never be matched again.
    if (!usableId(id) || id.contains(u'-') || !std::isfinite(fraction))
        return false;
    // The finite check above has to come first, since clamp would let a not-a-number through. A
    // fraction of 1.7 becomes 1.0 and is stored as "1.00".
    const double bounded = std::clamp(fraction, 0.0, 1.0);
    const char *key = contentType == ContentsType::episod ? StorageKeys::continueWatchEpisods
                                                           : StorageKeys::continueWatchMovies;
    return updateList(key, [&](QStringList list) -> std::optional<QStringList> {
        return resumeEntry(list, id, bounded);
    });
}

bool PlayerRepository::removeFromContinueWatchingNow(const QString &id)
{
    if (!usableId(id))
        return false;
    // An id without a resume entry still gives true, because the unchanged list is saved.
    return updateList(StorageKeys::continueWatchMovies, [&](QStringList list) -> std::optional<QStringList> {
        return withoutResumeEntry(list, id);
    });
}

bool PlayerRepository::isLiked(ContentsType contentType, const QString &id) const
{
    const char *key = favoritesKey(contentType);
    if (!key || !usableId(id) || !ServiceRegistry::instance().isRegistered<StorageRepository>())
        return false;
    StorageRepository &storage = locator<StorageRepository>();
    // The open test short-circuits the read. Favourites hold bare ids, so a whole-entry match is
    // enough here, unlike in the resume lists.
    return storage.isDataOpen() && storage.getListData(QString::fromLatin1(key)).contains(id);
}

// The id is taken by value, as in the other coroutine methods, so the coroutine frame owns it and
// likedNow can borrow it by reference.
QCoro::Task<bool> PlayerRepository::liked(ContentsType contentType, QString id)
{
    co_return likedNow(contentType, id);
}

QCoro::Task<bool> PlayerRepository::watched(ContentsType contentType, QString id)
{
    co_return watchedNow(contentType, id);
}

QCoro::Task<bool> PlayerRepository::saveToContinueWatching(ContentsType contentType, QString id, double fraction)
{
    co_return saveToContinueWatchingNow(contentType, id, fraction);
}

QCoro::Task<bool> PlayerRepository::removeFromContinueWatching(QString id)
{
    co_return removeFromContinueWatchingNow(id);
}

// --- addresses

QString PlayerRepository::encodeComponent(const QString &text)
{
    // Percent-encoding yields plain ASCII, so the Latin-1 conversion loses nothing. "a b/c"
    // becomes "a%20b%2Fc", which keeps a slash inside a credential from adding a path segment.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString PlayerRepository::getPlayUrl(const QString &kind, const QString &id, const QString &extension) const
{
    const QString ext = kind == QLatin1String("live") ? QStringLiteral("ts") : extension;
    // Kind "movie", id 42 and extension "mkv" end in "/42.mkv" after the two credentials. The kind
    // is inserted unencoded, so it must be one of the fixed words, and the host must not end in a
    // slash because one is added here.
    return AppValues::xtreamHost + u'/' + kind + u'/' + encodeComponent(AppValues::xtreamUsername) + u'/'
        + encodeComponent(AppValues::xtreamPassword) + u'/' + encodeComponent(id) + u'.' + encodeComponent(ext);
}

QString PlayerRepository::getProgramPlayUrl(const QString &channelId, const ProgramModel &program) const
{
    const std::optional<qint64> start = decimal(program.start);
    const std::optional<qint64> end = decimal(program.end);
    // An end equal to the start is accepted and leads to a duration of 0.
    if (!start || !end || *end < *start)
        return {};
    // The offset is in seconds and is subtracted before formatting: with an offset of 3600, a
    // start of 7200 is written as second 3600. The text is in the machine's local time, because
    // fromSecsSinceEpoch uses that zone.
    const QString startText = QDateTime::fromSecsSinceEpoch(*start - AppValues::serverTimeOffset)
                                  .toString(QStringLiteral("yyyy-MM-dd:HH-mm"));
    // Integer division drops an incomplete minute: 5430 seconds give 90.
    const qint64 minutes = (*end - *start) / 60;
    return AppValues::xtreamHost + QStringLiteral("/streaming/timeshift.php?username=")
        + encodeComponent(AppValues::xtreamUsername) + QStringLiteral("&password=")
        + encodeComponent(AppValues::xtreamPassword) + QStringLiteral("&stream=") + encodeComponent(channelId)
        + QStringLiteral("&start=") + startText + QStringLiteral("&duration=") + QString::number(minutes);
}

QString PlayerRepository::channelUrl(const ChannelModel &channel) const
{
    if (AppValues::m3uMode)
        return channel.m3uUrl.toString();
    // The extension is passed for uniformity only; getPlayUrl replaces it for "live".
    return getPlayUrl(QStringLiteral("live"), channel.id.toString(), channel.extension.toString());
}

QString PlayerRepository::movieUrl(const ContentModel &movie) const
{
    if (AppValues::m3uMode)
        return movie.m3uUrl.toString();
    return getPlayUrl(QStringLiteral("movie"), movie.id.toString(), movie.extension.toString());
}

QString PlayerRepository::episodUrl(const EpisodModel &episod) const
{
    if (AppValues::m3uMode)
        return episod.m3uUrl.toString();
    // The path word is "series", but the id is the episode record's own.
    return getPlayUrl(QStringLiteral("series"), episod.id.toString(), episod.extension.toString());
}

QString PlayerRepository::programUrl(const ChannelModel &channel, const ProgramModel *program) const
{
    if (AppValues::m3uMode) {
        // A channel with catch-up attributes plays the programme through its address template.
        if (program) {
            const std::optional<qint64> start = decimal(program->start);
            const std::optional<qint64> end = decimal(program->end);
            if (start && end) {
                // The current time goes along with the programme's bounds. An empty result means
                // no catch-up address could be made, and the channel's live address is used below.
                const QString url = CatchupUrl::build({channel.m3uUrl.toString(), channel.catchupType.toString(),
                    channel.catchupSource.toString(), *start, *end, QDateTime::currentSecsSinceEpoch()});
                if (!url.isEmpty())
                    return url;
            }
        }
        return channel.m3uUrl.toString();
    }
    // There is no live fallback on this path: without a programme the result is empty, so live
    // playback has to ask channelUrl.
    if (!program)
        return {};
    return getProgramPlayUrl(channel.id.toString(), *program);
}

QString PlayerRepository::channelHeaders(const ChannelModel &channel) const
{
    return AppValues::m3uMode ? channel.httpHeaders.toString() : QString();
}

QString PlayerRepository::movieHeaders(const ContentModel &movie) const
{
    return AppValues::m3uMode ? movie.httpHeaders.toString() : QString();
}

QString PlayerRepository::episodHeaders(const EpisodModel &episod) const
{
    return AppValues::m3uMode ? episod.httpHeaders.toString() : QString();
}

// --- preferences

static QString coreValue(const char *key)
{
    // A missing service and a closed box both read as empty text, which lets each getter fall back
    // to its own default.
    if (!ServiceRegistry::instance().isRegistered<StorageRepository>())
        return {};
    StorageRepository &storage = locator<StorageRepository>();
    return storage.isCoreOpen() ? storage.getCoreData(QString::fromLatin1(key)) : QString();
}

static double realValue(const char *key, double fallback)
{
    bool ok = false;
    const double value = coreValue(key).trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? value : fallback;
}

bool PlayerRepository::getSubtitleEnabled() const
{
    const QString value = coreValue(StorageKeys::subtitleEnabled);
    // An unset preference counts as enabled; stored text other than "1" counts as disabled.
    return value.isEmpty() || value == QLatin1String("1");
}

double PlayerRepository::getSubtitleSize() const
{
    return realValue(StorageKeys::subtitleSize, 40.0);
}

QColor PlayerRepository::getSubtitleColor(bool background) const
{
    const QString value = coreValue(background ? StorageKeys::subtitleBackgroundColor : StorageKeys::subtitleColor);
    // The byte order is alpha, red, green, blue: the defaults are opaque white for the text and
    // black at about 87 percent opacity (0xDE of 0xFF) for the background.
    const QRgb fallback = background ? 0xDE000000u : 0xFFFFFFFFu;
    const std::optional<qint64> number = decimal(value);
    // Written as an unsigned 32-bit value; a signed one is accepted as the same bits.
    if (!number || *number > 0xFFFFFFFFll || *number < -0x80000000ll)
        return QColor::fromRgba(fallback);
    // The cast wraps modulo 2^32, so 4294967295 and -1 both become 0xFFFFFFFF, opaque white.
    // fromRgba keeps the alpha byte, which the QColor constructor taking a QRgb would ignore.
    return QColor::fromRgba(QRgb(quint32(*number)));
}

int PlayerRepository::getPicturePostion() const
{
    const std::optional<qint64> number = decimal(coreValue(StorageKeys::pipPosition));
    // The range is tested before narrowing, since a larger number would turn into a different int.
    // Numbers that are not valid corners can still be returned; PlayerRules::pictureCorner maps
    // those to 0.
    return number && *number >= INT_MIN && *number <= INT_MAX ? int(*number) : 0;
}

double PlayerRepository::getPictureSize() const
{
    return realValue(StorageKeys::pipSize, 400.0);
}

// --- engine steps

void PlayerRepository::volumUp(PlayerEngine &engine) const
{
    engine.setVolume(engine.volume() + 10.0);
}

void PlayerRepository::volumDown(PlayerEngine &engine) const
{
    engine.setVolume(engine.volume() - 10.0);
}

void PlayerRepository::seekForward(PlayerEngine &engine) const
{
    const double position = engine.position();
    const double duration = engine.duration();
    // The last step is cut to the end: with a duration of 100, position 80 goes to 90, and
    // position 95 goes to 100 instead of 105.
    engine.seek(duration - 10.0 >= position ? position + 10.0 : duration);
}

void PlayerRepository::seekPreview(PlayerEngine &engine) const
{
    const double position = engine.position();
    // Close to the start the step is cut as well: 25 goes to 15, but 4 goes to 0.
    engine.seek(position >= 10.0 ? position - 10.0 : 0.0);
}

// --- track choices

MediaTrackList PlayerRepository::filterTracks(const MediaTrackList &tracks)
{
    MediaTrackList kept;
    for (const MediaTrack &track : tracks) {
        // Dropping tracks shifts positions, so an index is valid only for the list it was computed
        // on.
        if (track.id == QLatin1String("no") || track.id == QLatin1String("auto") || !track.title.isEmpty()
            || !track.language.isEmpty())
            kept.append(track);
    }
    return kept;
}

bool PlayerRepository::hasChoosableTracks(const MediaTrackList &kept)
{
    for (const MediaTrack &track : kept) {
        // A list holding just "no" and "auto" gives false, which makes showTrackDialog show the
        // toast instead of a chooser.
        if (track.id != QLatin1String("no") && track.id != QLatin1String("auto"))
            return true;
    }
    return false;
}

int PlayerRepository::indexOfTrack(const MediaTrackList &tracks, const QString &id)
{
    for (int i = 0; i < tracks.size(); ++i) {
        // The current track may have been dropped by filterTracks; the result is then -1 and the
        // chooser opens without a current entry.
        if (tracks.at(i).id == id)
            return i;
    }
    return -1;
}

void PlayerRepository::showTrackDialog(QObject *context, const MediaTrackList &all, const QString &current,
                                       const char *titleKey, const char *emptyKey,
                                       std::function<void(const MediaTrack &)> onChosen)
{
    const MediaTrackList kept = filterTracks(all);
    if (!hasChoosableTracks(kept)) {
        if (ServiceRegistry::instance().isRegistered<UtilRepository>())
            locator<UtilRepository>().showToast(appLocalizations().text(QString::fromLatin1(emptyKey)));
        return;
    }
    // Without a registered presenter the call ends quietly and onChosen is not invoked. The index
    // is looked up in the kept list because that is the list the presenter receives. onChosen is
    // moved from here and must not be used afterwards.
    if (m_presenter)
        m_presenter(context, appLocalizations().text(QString::fromLatin1(titleKey)), kept,
                    indexOfTrack(kept, current), std::move(onChosen));
}

// Only offers the choice: neither this method nor setAutioTrack switches the engine's track, so
// applying the chosen one is up to onChosen.
void PlayerRepository::setSubtitle(QObject *context, PlayerEngine &engine,
                                   std::function<void(const MediaTrack &)> onChosen)
{
    showTrackDialog(context, engine.subtitleTracks(), engine.currentSubtitleTrack(), "subtitle", "no_subtitle",
                    std::move(onChosen));
}

void PlayerRepository::setAutioTrack(QObject *context, PlayerEngine &engine,
                                     std::function<void(const MediaTrack &)> onChosen)
{
    showTrackDialog(context, engine.audioTracks(), engine.currentAudioTrack(), "audio_track", "no_audio",
                    std::move(onChosen));
}
