#pragma once

#include "engine/service_registry.h"

// The engine's table of platform services (what the plugins provided), for
// the screens that use a platform interface. Start-up sets it; tests set a
// table of their own with fakes in it.
namespace platform {

void setServices(engine::ServiceRegistry* registry);
engine::ServiceRegistry* services();

// The service of `Interface`, or null when no plugin provided one.
template <class Interface>
Interface* service() {
    engine::ServiceRegistry* registry = services();
    return registry ? registry->get<Interface>() : nullptr;
}

}  // namespace platform
