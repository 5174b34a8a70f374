#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

struct StartupOptions {
    QString configPath; // empty: the packaged configuration
    QString dataDir;    // empty: the user's application-data directory
};

// The window-independent part of start-up, in order: waits for the registry's asynchronous
// singletons, sets deviceType, creates localDataPath (dataDir + "/localData") with its parents,
// opens the core box, reads the configuration and sets the default HTTP user agent.
// Returns an empty text on success, else a message for the user. Services must be registered
// before (StorageRepository at least).
QCoro::Task<QString> runCoreStartup(StartupOptions options);
