#pragma once

#include "models/contents_type.h"

#include <QString>
#include <QStringList>

#include <memory>

#include <qcoro/qcorotask.h>

class Box;

// Every key the program keeps. Core box: installation-wide; data box: one per playlist.
namespace StorageKeys {
// core box
inline constexpr const char *deviceId = "device-id";
inline constexpr const char *deviceKey = "device-key";
inline constexpr const char *macAddress = "mac-address";
inline constexpr const char *playlists = "playlists";
inline constexpr const char *themeData = "theme-data";
inline constexpr const char *readNotifications = "read-notifications";
inline constexpr const char *supportTelegram = "support-telegram";
inline constexpr const char *supportWhatsapp = "support-whatsapp";
inline constexpr const char *supportEmail = "support-email";
inline constexpr const char *supportViber = "support-viber";
inline constexpr const char *recentPlaylistId = "recent-playlist-id";
inline constexpr const char *savedContentUpdateDate = "saved-content-update-date";
inline constexpr const char *contentUpdatePeriod = "content-update-period";
inline constexpr const char *languageCode = "language-code";
inline constexpr const char *themeCurrentId = "theme-current-id";
inline constexpr const char *themeCurrentImage = "theme-current-image";
inline constexpr const char *themeCurrentModalColor = "theme-current-modal-color";
inline constexpr const char *timeFormat = "time-format";
inline constexpr const char *lockCode = "lock-code";
inline constexpr const char *streamFormat = "stream-format";
inline constexpr const char *sortChannelType = "sort-channel-type";
inline constexpr const char *channelAutoPlay = "channel-auto-play";
inline constexpr const char *visibleArchiveIcon = "visible-archive-icon";
inline constexpr const char *subtitleEnabled = "subtitle-enabled";
inline constexpr const char *subtitleSize = "subtitle-size";
inline constexpr const char *subtitleColor = "subtitle-color";
inline constexpr const char *subtitleBackgroundColor = "subtitle-background-color";
inline constexpr const char *pipPosition = "pip-position";
inline constexpr const char *pipSize = "pip-size";
// data box
inline constexpr const char *userAgent = "user-agent";
inline constexpr const char *favoriteMovies = "favorite-movies";
inline constexpr const char *favoriteSeries = "favorite-series";
inline constexpr const char *favoriteChannels = "favorite-channels";
inline constexpr const char *favoriteEpisods = "favorite-episods";
inline constexpr const char *watchedMovies = "watched-movies";
inline constexpr const char *watchedSeries = "watched-series";
inline constexpr const char *watchedChannels = "watched-channels";
inline constexpr const char *watchedEpisods = "watched-episods";
inline constexpr const char *continueWatchMovies = "continue-watch-movies";
inline constexpr const char *continueWatchEpisods = "continue-watch-episods";
inline constexpr const char *lockedMovies = "locked-movies";
inline constexpr const char *lockedSeries = "locked-series";
inline constexpr const char *lockedChannels = "locked-channels";
inline constexpr const char *categoryOrderChannel = "category-order-channel";
inline constexpr const char *categoryOrderMovie = "category-order-movie";
inline constexpr const char *categoryOrderSeries = "category-order-series";
inline constexpr const char *savedMovieCategories = "saved-movie-categories";
inline constexpr const char *savedSeriesCategories = "saved-series-categories";
inline constexpr const char *savedChannelCategories = "saved-channel-categories";
inline constexpr const char *savedMovies = "saved-movies";
inline constexpr const char *savedSeries = "saved-series";
inline constexpr const char *savedChannels = "saved-channels";
inline constexpr const char *savedM3uData = "saved-m3u-data";
} // namespace StorageKeys

// The one gateway to everything the player remembers: the core box and the active playlist's
// data box, both in AppValues::localDataPath. Every value is one text.
// Threading: UI thread only. Writes are applied to the in-memory index at once.
class StorageRepository
{
public:
    StorageRepository();
    ~StorageRepository();

    QCoro::Task<void> initCoreStorage();
    QCoro::Task<void> initDataStroage(const QString &playlistId);
    static QString setBoxName(const QString &playlistId);

    void saveCoreData(const QString &key, const QString &value);
    QString getCoreData(const QString &key, const QString &defaultVal = QString()) const;

    void saveStringData(const QString &key, const QString &text);
    QString getStringData(const QString &key) const;
    void saveListData(const QString &key, const QStringList &list);
    QStringList getListData(const QString &key) const;

    QStringList getLockedCategories(ContentsType kind) const;
    QStringList getWatchedContents(ContentsType kind) const;
    QStringList getFavoriteContents(ContentsType kind) const;

    QCoro::Task<void> clearCoreData();
    // Opens the data box of a playlist (without making it the active one) and empties it.
    QCoro::Task<void> clearDataBoxOf(const QString &playlistId);

    bool isCoreOpen() const;
    bool isDataOpen() const;
    // The open data box's name ("qev-" + playlist id); empty when none is open.
    QString dataBoxName() const;
    // Why the last initCoreStorage or initDataStroage left its box unopened; empty after success.
    QString lastOpenError() const { return m_lastOpenError; }

    // The same data-box texts as UTF-8 bytes, for big cached lists that go straight to a parser
    // without a round trip through UTF-16.
    void saveStringDataUtf8(const QString &key, const QByteArray &utf8);
    QByteArray getStringDataUtf8(const QString &key) const;

private:
    std::shared_ptr<Box> m_coreHive;
    std::shared_ptr<Box> m_dataHive;
    QString m_lastOpenError;
};
