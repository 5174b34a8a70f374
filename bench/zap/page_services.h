/*
 * Registers factories for the repositories and blocs, then prepares the storage before returning,
 * so pages can be built straight afterwards. It needs the application object, because the waits
 * run an event loop.
 */
#pragma once

// The services the player pages read, on a throw-away store in `dir`; the benchmarks' records
// carry their own stream addresses.

#include "blocs/content/content_bloc.h"
#include "blocs/episods/episods_bloc.h"
#include "repositories/player/player_repository.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/app_values.h"
#include "shared/config/service_registry.h"

#include <qcoro/qcorotask.h>

namespace zapref {

inline void registerPageServices(const QString &dir)
{
    // Both values are set before any service is created or the storage is initialised.
    AppValues::localDataPath = dir;
    AppValues::m3uMode = true;
    auto &registry = ServiceRegistry::instance();
    registry.registerLazySingleton<StorageRepository>([] { return new StorageRepository; });
    registry.registerLazySingleton<UtilRepository>([] { return new UtilRepository; });
    registry.registerLazySingleton<PlayerRepository>([] { return new PlayerRepository; });
    registry.registerLazySingleton<ContentBloc>([] { return new ContentBloc; });
    registry.registerLazySingleton<EpisodsBloc>([] { return new EpisodsBloc; });
    // waitFor() blocks until the coroutine has finished, so the second step starts only after the
    // first is complete.
    QCoro::waitFor(locator<StorageRepository>().initCoreStorage());
    QCoro::waitFor(locator<StorageRepository>().initDataStroage(QStringLiteral("bench")));
}

} // namespace zapref
