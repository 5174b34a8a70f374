#pragma once

#include <QColor>
#include <QString>

// Process-wide mutable values. Everything runs on the UI thread, so plain globals suffice;
// each value names the code that writes it.
namespace AppValues {

inline QString deviceType;        // start-up: always "Windows"
inline QString localDataPath;     // start-up: application-support directory + "/localData"
inline QString apiUrl;            // configuration API_URL (with trailing "/")
inline QString tmdbKey;           // configuration TMDB_KEY, "null" when absent
inline QString appVersion;        // configuration APP_VERSION, "null" when absent
inline QString supportTelegram;   // configuration, then the device service
inline QString supportWhatsapp;
inline QString supportEmail;
inline QString supportViber;      // device service only
inline QString deviceId;          // device identity
inline QString deviceKey;         // device service
inline QString macAddress;        // device service
inline QString latestAppVersion;  // device service
inline QString logoUrl;           // device service
inline QString playlistsPageUrl;  // device service
inline QString xtreamHost;        // playlist activation
inline QString xtreamUsername;
inline QString xtreamPassword;
inline QString xtreamApiUrl;
inline bool m3uMode = false;      // playlist activation: the active playlist is plain M3U
inline qint64 serverTimeOffset = 0; // seconds; playlist activation
inline QString themeImage;        // splash, theme state
inline bool channelAutoPlay = false;
inline bool showArchiveIcon = false;

} // namespace AppValues

// Despite the name these three are mutable process-wide values.
struct AppConstants {
    static inline QString USER_AGENT = QStringLiteral("Tarvik Player");
    static inline QString USER_AGENT_DEFAULT = QStringLiteral("Tarvik Player");
    static inline QColor MODAL_COLOR = QColor::fromRgba(0xFF548692);
};

// Deployment settings read from the configuration file alongside the keys above, each with a
// default so a minimal configuration still works.
namespace AppSettings {

inline QString scramblerAlphabet;    // SCRAMBLER_ALPHABET: 62 distinct letters and digits
inline QString defaultLockCode = QStringLiteral("7391"); // DEFAULT_LOCK_CODE
inline QString webSiteUrl;           // WEB_SITE_URL: device service web site, trailing "/"
inline QString tmdbApiUrl = QStringLiteral("https://api.themoviedb.org/3/");   // TMDB_API_URL
inline QString tmdbImageUrl = QStringLiteral("https://image.tmdb.org/t/p/");   // TMDB_IMAGE_URL
inline QString installerDownloadUrl; // INSTALLER_DOWNLOAD_URL
inline QString storePageUrl;         // STORE_PAGE_URL

} // namespace AppSettings
