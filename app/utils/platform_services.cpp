#include "app/utils/platform_services.h"

namespace platform {

namespace {
engine::ServiceRegistry* g_services = nullptr;
}

void setServices(engine::ServiceRegistry* registry) { g_services = registry; }
engine::ServiceRegistry* services() { return g_services; }

}  // namespace platform
