#include "shared/config/register_services.h"

#include "shared/config/service_registry.h"

void registerServices()
{
    ServiceRegistry &registry = ServiceRegistry::instance();
    (void)registry;
}
