#pragma once

#include "catalogue.h"
#include "fault_rotation.h"
#include "fault_table.h"
#include "list_cache.h"
#include "media_store.h"

#include <QFile>
#include <QString>

#include <memory>

// Options and shared parts of one running server.
struct ServerOptions {
    quint16 port = 0;
    QString portFile;
    QString dataDir;
    QString mediaDir;        // default: <dataDir>/media
    QString logFile;
    QString alphabet;        // SCRAMBLER_ALPHABET; empty: the built-in default
    quint64 seed = 1;
    Catalogue::Sizes sizes;
    int m3uItems = 300;
    bool seedPlaylists = false;
    bool seedM3uOnly = false; // new devices get the plain M3U playlist alone
    QString xtreamUser = QStringLiteral("demo");
    QString xtreamPassword = QStringLiteral("demo");
    int expiryDays = 365;    // 0: unlimited (empty "exp_date")
    qint64 clockOffset = 0;  // seconds added to the provider's clock
    QString tmdbKey = QStringLiteral("tarvik-demo-tmdb-key");
    QString appVersion = QStringLiteral("1.0.0");
    QString userAgent = QStringLiteral("TarvikDemo/1.0");
    QStringList faults;
    int rotateFaultsSeconds = 0; // 0: the fault rules stay as given
    bool prepareMedia = false;
    bool exitWithParent = false;
};

struct ServerContext {
    ServerOptions options;
    QString baseUrl; // "http://127.0.0.1:PORT/"
    std::unique_ptr<Catalogue> catalogue;
    std::unique_ptr<MediaStore> media;
    std::unique_ptr<ListCache> lists;
    FaultTable faults;
    std::unique_ptr<FaultRotation> rotation;
    std::unique_ptr<QFile> log;
    qint64 startedAt = 0;

    // The provider's idea of "now" in seconds since the epoch, before its clock offset.
    qint64 now() const;
    QString host() const { return baseUrl.chopped(1); }
};
