#pragma once

#include "http_types.h"

#include "repositories/data_encode/data_encode_repository.h"

#include <QJsonObject>
#include <QString>

struct ServerContext;

// The device service: registration ("auth"), PIN, playlists and the contact form, each with the
// {"data": scrambled JSON} envelope both ways, plus the playlist management web page. Devices are
// keyed by the Base64 device id and kept in <data dir>/devices.json so edits survive restarts.
class DeviceService
{
public:
    // The API lives under this path; the player's API_URL is the server's base URL plus it.
    static constexpr const char *apiPath = "/api/";

    explicit DeviceService(ServerContext *context);

    bool handle(const HttpRequest &request, const Reply &reply);
    QJsonObject state() const { return m_state; }

private:
    void api(const QString &endpoint, const HttpRequest &request, const Reply &reply);
    void playlistsPage(const HttpRequest &request, const Reply &reply);
    void playlistsForm(const HttpRequest &request, const Reply &reply);

    QJsonObject registerDevice(const QString &deviceId, const QJsonObject &payload);
    QJsonObject deviceRecord(const QString &deviceId) const;
    QJsonObject publicPlaylist(const QJsonObject &stored) const;
    QJsonObject addPlaylist(const QString &deviceId, const QJsonObject &payload, bool &ok);
    QString findDevice(const QString &mac, const QString &key) const;
    QJsonObject envelope(const QJsonValue &value) const;
    void save() const;
    static QString newId();

    ServerContext *m_context;
    DataEncodeRepository m_encoder;
    QString m_file;
    QJsonObject m_state; // {"devices": {id: record}}
};
