#include "shared/config/startup.h"

#include "repositories/storage/storage_repository.h"
#include "shared/config/app_values.h"
#include "shared/config/configuration.h"
#include "shared/config/service_registry.h"
#include "shared/net/http_client.h"

#include <QDir>
#include <QStandardPaths>

QCoro::Task<QString> runCoreStartup(StartupOptions options)
{
    co_await ServiceRegistry::instance().allReady();
    AppValues::deviceType = QStringLiteral("Windows");

    const QString base = options.dataDir.isEmpty()
        ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        : options.dataDir;
    if (base.isEmpty())
        co_return QStringLiteral("No application data directory is available.");
    AppValues::localDataPath = QDir::cleanPath(base + QStringLiteral("/localData"));
    if (!QDir().mkpath(AppValues::localDataPath))
        co_return QStringLiteral("Could not create the data directory %1.").arg(AppValues::localDataPath);

    StorageRepository &storage = locator<StorageRepository>();
    co_await storage.initCoreStorage();
    if (!storage.isCoreOpen())
        co_return QStringLiteral("Could not open the local store: %1").arg(storage.lastOpenError());

    const QString configError = loadConfiguration(options.configPath);
    if (!configError.isEmpty())
        co_return configError;

    HttpClient::setDefaultUserAgent(QStringLiteral("Tarvik Player"));
    co_return QString();
}
