#include "shared/config/register_services.h"

#include "blocs/content/content_bloc.h"
#include "blocs/episods/episods_bloc.h"
#include "blocs/localization/localization_bloc.h"
#include "blocs/notification/notification_bloc.h"
#include "blocs/playlist/play_list_bloc.h"
#include "blocs/theme/theme_bloc.h"
#include "blocs/user/user_bloc.h"
#include "repositories/content/content_repository.h"
#include "repositories/data_encode/data_encode_repository.h"
#include "repositories/player/player_repository.h"
#include "repositories/playlist/playlist_repository.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/app_config.h"
#include "shared/config/service_registry.h"

void registerServices()
{
    ServiceRegistry &registry = ServiceRegistry::instance();
    auto config = AppConfig::instance();
    registry.registerSingletonAsync<AppConfig>(config, config->init());
    registry.registerLazySingleton<UtilRepository>([] { return new UtilRepository(); });
    registry.registerLazySingleton<PlaylistRepository>([] { return new PlaylistRepository(); });
    registry.registerLazySingleton<StorageRepository>([] { return new StorageRepository(); });
    registry.registerLazySingleton<PlayerRepository>([] { return new PlayerRepository(); });
    registry.registerLazySingleton<ContentRepository>([] { return new ContentRepository(); });
    registry.registerLazySingleton<DataEncodeRepository>([] { return new DataEncodeRepository(); });
    registry.registerLazySingleton<PlayListBloc>([] { return new PlayListBloc(); });
    registry.registerLazySingleton<ContentBloc>([] { return new ContentBloc(); });
    registry.registerLazySingleton<EpisodsBloc>([] { return new EpisodsBloc(); });
    registry.registerLazySingleton<LocalizationBloc>([] { return new LocalizationBloc(); });
    registry.registerLazySingleton<UserBloc>([] { return new UserBloc(); });
    registry.registerLazySingleton<ThemeBloc>([] { return new ThemeBloc(); });
    registry.registerLazySingleton<NotificationBloc>([] { return new NotificationBloc(); });
}
