#include "shared/config/service_registry.h"

#include "shared/utils/pending_work.h"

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

void ServiceRegistry::reset()
{
    // Work in flight ends first, while its services are still there: a request dropped with
    // its client, or a wait resuming into services that are gone, would never end cleanly.
    finishPendingWork();
    m_entries.clear();
    m_pending.clear();
}
