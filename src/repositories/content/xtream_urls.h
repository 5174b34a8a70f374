#pragma once

#include <QString>

// Addresses on an Xtream Codes server. User name, password and ids are percent-encoded where they
// enter a query value or a path segment, so a password holding "&", "#", "+" or "/" still asks
// for the same account; letters, digits and "-._~" stay as they are.
namespace XtreamUrls {

QString encode(const QString &value);

// host "/player_api.php?username=" U "&password=" P: the login request and the base of every action.
QString apiUrl(const QString &host, const QString &username, const QString &password);
// host "/" segment "/" U "/" P "/" id "." extension; segment is "live", "movie" or "series".
QString streamUrl(const QString &host, const QString &segment, const QString &username,
    const QString &password, const QString &id, const QString &extension);
// host "/streaming/timeshift.php?username=" U "&password=" P "&stream=" id "&start=" start
// "&duration=" minutes; start in the server's local time, pattern "yyyy-MM-dd:HH-mm".
QString timeshiftUrl(const QString &host, const QString &username, const QString &password,
    const QString &channelId, const QString &start, qint64 durationMinutes);
// host "/get.php?username=" U "&password=" P: the whole account as an M3U playlist.
QString m3uUrl(const QString &host, const QString &username, const QString &password);

} // namespace XtreamUrls
