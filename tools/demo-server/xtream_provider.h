#pragma once

#include "http_types.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>

struct ServerContext;

// The IPTV provider: player_api.php, get.php, the stream paths and the timeshift archive, plus
// the plain M3U playlists (which are not accounts) and their streams under /plain/.
class XtreamProvider
{
public:
    explicit XtreamProvider(ServerContext *context) : m_context(context) {}

    // True when the request was for this provider (it has then been answered).
    bool handle(const HttpRequest &request, const Reply &reply);
    // Starts building the big lists in the background.
    void warmUp();

private:
    bool authorised(const QString &user, const QString &password) const;
    void playerApi(const HttpRequest &request, const Reply &reply);
    QByteArray loginJson() const;
    void cachedList(const QString &key, const Reply &reply);
    void movieStream(const HttpRequest &request, const QString &id, const QString &ext, const Reply &reply);
    void episodeStream(const HttpRequest &request, const QString &id, const QString &ext, const Reply &reply);
    void liveStream(const QString &id, const Reply &reply);
    void timeshift(const HttpRequest &request, const Reply &reply);
    void serveClip(const HttpRequest &request, const QString &clip, const QByteArray &type, const Reply &reply);

    ServerContext *m_context;
    QHash<QString, std::shared_ptr<const QByteArray>> m_liveClips;
};
