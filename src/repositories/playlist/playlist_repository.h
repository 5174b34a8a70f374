#pragma once

#include "models/notification_model.h"
#include "models/play_list_model.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class HttpClient;

// Speaks the device service protocol and activates playlists.
//
// At start `load` registers the device ("auth"), fills the process-wide values, the core box and
// the playlist, theme and notification holders, then activates a playlist (`select`). Without the
// service it starts from the record stored at the last contact, or, on a device that never
// reached the service, retries three times before asking the user interface for the
// no-connection view.
//
// Every operation completes; failures become false or nothing, never exceptions.
// Threading: UI thread only. Lifetime: a process-wide singleton; operations still running when
// it is destroyed stop at their next wait.
class PlaylistRepository
{
public:
    PlaylistRepository();
    ~PlaylistRepository();

    // --- device service
    QCoro::Task<void> load();
    // Distributes a device record (fromLocal: rebuilt from the core box instead).
    QCoro::Task<void> loadData(bool fromLocal, QJsonObject record);
    QCoro::Task<void> loadLocalContents();
    // Asks the user interface for the no-connection view; retry runs `load` again.
    void showNoConnectAlert(std::function<void()> retry);
    QCoro::Task<bool> updatePin(const QString &pin);
    // An empty playlistId adds a playlist; type is "general" or "xc".
    QCoro::Task<bool> editPlaylist(const QString &playlistId, const QString &name, const QString &url,
                                   const QString &type);
    QCoro::Task<bool> deletePlaylist(const QString &playlistId);
    // The playlist the playlist state has selected; nullptr when there is none.
    PlayListModelPtr getCurrentPlaylst() const;

    // --- activation
    // Activates a playlist (empty id: the recent one, else the first). With navigate, records the
    // selection in the playlist state and replaces the splash by home after 2 seconds.
    QCoro::Task<void> select(const QString &playlistId, bool navigate);
    // Derives the Xtream account from a playlist address and logs in. An address that cannot be
    // analysed counts as Xtream and keeps the previous account.
    QCoro::Task<bool> checkIsXtreme(const QString &url);
    // Logs in at AppValues::xtreamApiUrl: sets the server clock offset and the expiry.
    QCoro::Task<bool> login();

    int retryCount() const { return m_retryCount; }
    // Registration attempts made in a row before the no-connection view opens.
    static constexpr int kConnectionAttempts = 3;
    // Which of them is waiting for the service now (1 to kConnectionAttempts), or 0 when none is.
    int connectionAttempt() const { return m_connecting ? m_retryCount + 1 : 0; }

    // --- the rules, separately testable
    struct XtreamAccount {
        QString host;
        QString username;
        QString password;
    };
    // Nothing when the address cannot be analysed; one without a scheme is read as "http://" + it.
    static std::optional<XtreamAccount> deriveXtreamAccount(const QString &address);
    static QString xtreamApiUrlFor(const XtreamAccount &account);
    // A playlist address as typed, trimmed, with "http://" in front when it names no scheme.
    static QString withScheme(const QString &address);
    // timestamp_now minus time_now read as local time; nothing when either does not read.
    static std::optional<qint64> serverTimeOffset(const QJsonObject &serverInfo);
    // The web page listing this device's playlists; values are percent-encoded and the base must
    // be an http or https address, else empty.
    static QString playlistsPageUrlFor(const QString &webSiteUrl, const QString &macAddress, const QString &deviceKey);

    struct NotificationSelection {
        NotificationModelList visible; // meant for this device type and not read
        QStringList readIds;           // the read list without ids no longer announced
    };
    static NotificationSelection selectNotifications(const NotificationModelList &announced,
                                                     const QStringList &readIds, const QString &deviceType);

private:
    struct ServiceReply {
        bool completed = false;   // the service answered with a success status, whatever the body
        bool ok = false;          // a JSON object arrived
        QJsonValue data;          // its "data" member, raw
        std::optional<QJsonValue> decoded; // "data" unscrambled
    };
    QCoro::Task<ServiceReply> post(QString path, QJsonObject payload);
    void applyContacts(const QJsonArray &contacts);
    void restoreStoredIdentity();

    int m_retryCount = 0;
    bool m_connecting = false;
    std::unique_ptr<HttpClient> m_http;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
