/*
 * Keeps texts in two boxes, one for the installation and one for the active playlist, and reads
 * them back with a fallback for whatever is absent. The awaited init calls put the boxes in place.
 * Until one succeeds, writes to its box are dropped and reads return the fallback. Lists travel as
 * one comma-joined text, and the content kind picks the key under which the locked, watched and
 * favorite lists are read.
 */
#include "repositories/storage/storage_repository.h"

#include "shared/config/app_values.h"
#include "store/box.h"

namespace {

const QString kCoreBoxName = QStringLiteral("hive-tarvik-box");

// The fallback covers a missing box and a missing key, but not a stored empty text, which comes
// back as it is.
QString textOf(const std::shared_ptr<Box> &box, const QString &key, const QString &fallback)
{
    if (!box)
        return fallback;
    const std::optional<BoxValue> value = box->get(key);
    if (!value)
        return fallback;
    if (value->type() == BoxType::String)
        return value->toString();
    // Only texts are written by the program; anything else is shown in its text form.
    return value->toVariant().toString();
}

QStringList splitList(const QString &text)
{
    // Splitting an empty text would give one empty item, so a list never saved would seem to hold
    // an id. "5,9" gives "5" and "9".
    if (text.isEmpty())
        return {};
    return text.split(QLatin1Char(','));
}

// Null marks a kind without a locked list, such as episod; getLockedCategories turns it into an
// empty list.
const char *lockedKey(ContentsType kind)
{
    switch (kind) {
    case ContentsType::movie:
        return StorageKeys::lockedMovies;
    case ContentsType::series:
        return StorageKeys::lockedSeries;
    case ContentsType::channel:
        return StorageKeys::lockedChannels;
    default:
        return nullptr;
    }
}

const char *watchedKey(ContentsType kind)
{
    switch (kind) {
    case ContentsType::movie:
        return StorageKeys::watchedMovies;
    case ContentsType::episod:
        return StorageKeys::watchedEpisods;
    case ContentsType::series:
        return StorageKeys::watchedSeries;
    case ContentsType::channel:
        return StorageKeys::watchedChannels;
    default:
        return nullptr;
    }
}

const char *favoriteKey(ContentsType kind)
{
    switch (kind) {
    case ContentsType::movie:
        return StorageKeys::favoriteMovies;
    case ContentsType::episod:
        return StorageKeys::favoriteEpisods;
    case ContentsType::series:
        return StorageKeys::favoriteSeries;
    case ContentsType::channel:
        return StorageKeys::favoriteChannels;
    default:
        return nullptr;
    }
}

} // namespace

StorageRepository::StorageRepository() = default;
StorageRepository::~StorageRepository() = default;

QCoro::Task<void> StorageRepository::initCoreStorage()
{
    Box::OpenResult result = co_await Box::open(kCoreBoxName, AppValues::localDataPath);
    m_coreHive = result.box;
    m_lastOpenError = result.error;
}

QCoro::Task<void> StorageRepository::initDataStroage(const QString &playlistId)
{
    // The previous data box stays active until this wait ends, so a write made meanwhile still
    // lands in the previous playlist's box.
    Box::OpenResult result = co_await Box::open(setBoxName(playlistId), AppValues::localDataPath);
    // On failure no data box is active, so no playlist's lists can leak into another's.
    m_dataHive = result.box;
    // Both init calls share this field and overwrite it, so read the error before starting the
    // next open.
    m_lastOpenError = result.error;
}

QString StorageRepository::setBoxName(const QString &playlistId)
{
    // Only builds a name and changes no state: id "7" gives "qev-7". Opening and clearing both use
    // it, so they reach the same box for an id.
    return QStringLiteral("qev-") + playlistId;
}

void StorageRepository::saveCoreData(const QString &key, const QString &value)
{
    if (m_coreHive)
        m_coreHive->put(key, value);
}

QString StorageRepository::getCoreData(const QString &key, const QString &defaultVal) const
{
    return textOf(m_coreHive, key, defaultVal);
}

void StorageRepository::saveStringData(const QString &key, const QString &text)
{
    if (m_dataHive)
        m_dataHive->put(key, text);
}

QString StorageRepository::getStringData(const QString &key) const
{
    return textOf(m_dataHive, key, QString());
}

void StorageRepository::saveStringDataUtf8(const QString &key, const QByteArray &utf8)
{
    if (m_dataHive)
        m_dataHive->put(key, BoxValue::fromUtf8(utf8));
}

QByteArray StorageRepository::getStringDataUtf8(const QString &key) const
{
    if (!m_dataHive)
        return QByteArray();
    // An absent key and a stored empty text both come back as empty bytes, so callers can't tell
    // them apart here.
    const std::optional<BoxValue> value = m_dataHive->get(key);
    if (!value)
        return QByteArray();
    if (value->type() == BoxType::String)
        return value->toUtf8();
    return value->toVariant().toString().toUtf8();
}

void StorageRepository::saveListData(const QString &key, const QStringList &list)
{
    // Items must not contain a comma, because it is the only separator and nothing escapes it. An
    // empty list is stored as an empty text; the key is not removed.
    saveStringData(key, list.join(QLatin1Char(',')));
}

QStringList StorageRepository::getListData(const QString &key) const
{
    // An absent key reads as the empty text, which splits into one empty item.
    return getStringData(key).split(QLatin1Char(','));
}

QStringList StorageRepository::getLockedCategories(ContentsType kind) const
{
    const char *key = lockedKey(kind);
    // The null check comes before the key is converted, so a kind without a key never reaches the
    // box.
    return key ? splitList(getStringData(QString::fromLatin1(key))) : QStringList();
}

QStringList StorageRepository::getWatchedContents(ContentsType kind) const
{
    const char *key = watchedKey(kind);
    return key ? splitList(getStringData(QString::fromLatin1(key))) : QStringList();
}

QStringList StorageRepository::getFavoriteContents(ContentsType kind) const
{
    const char *key = favoriteKey(kind);
    return key ? splitList(getStringData(QString::fromLatin1(key))) : QStringList();
}

QCoro::Task<void> StorageRepository::clearCoreData()
{
    if (m_coreHive)
        m_coreHive->clear();
    // Nothing above waits; this statement is what makes the function a coroutine that can return
    // the task.
    co_return;
}

QCoro::Task<void> StorageRepository::clearDataBoxOf(const QString &playlistId)
{
    // The result stays local, so the active data box and the last open error are left as they
    // were. A failed open ends quietly with nothing cleared.
    Box::OpenResult result = co_await Box::open(setBoxName(playlistId), AppValues::localDataPath);
    if (result.box)
        result.box->clear();
}

bool StorageRepository::isCoreOpen() const
{
    return m_coreHive && m_coreHive->isOpen();
}

QString StorageRepository::dataBoxName() const
{
    // The open check also rules out a null box, so it must come before the name is asked for.
    return isDataOpen() ? m_dataHive->name() : QString();
}

bool StorageRepository::isDataOpen() const
{
    return m_dataHive && m_dataHive->isOpen();
}
