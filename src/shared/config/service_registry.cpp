#include "shared/config/service_registry.h"

ServiceRegistry &ServiceRegistry::instance()
{
    static ServiceRegistry registry;
    return registry;
}

QCoro::Task<void> ServiceRegistry::allReady()
{
    while (!m_pending.empty()) {
        QCoro::Task<void> task = std::move(m_pending.back());
        m_pending.pop_back();
        co_await std::move(task);
    }
}
