/*
 * Stores the process-wide service registry pointer; services() answers null until setServices
 * runs.
 */
#include "app/services/platform_services.h"

namespace platform {
namespace {
engine::ServiceRegistry* g_registry = nullptr;
}

void setServices(engine::ServiceRegistry* registry) { g_registry = registry; }
engine::ServiceRegistry* services() { return g_registry; }

}  // namespace platform
