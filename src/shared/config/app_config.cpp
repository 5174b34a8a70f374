/*
 * Creates the one shared AppConfig on first use; init() completes without suspending.
 */
#include "shared/config/app_config.h"

std::shared_ptr<AppConfig> AppConfig::instance()
{
    static const std::shared_ptr<AppConfig> config(new AppConfig);
    return config;
}

QCoro::Task<void> AppConfig::init()
{
    m_initialized = true;
    co_return;
}
