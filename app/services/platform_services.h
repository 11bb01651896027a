#pragma once

#include "engine/service_registry.h"

// The engine's table of platform services (web views, video players,
// keep-awake, ...) for the screens, which are built without the engine in
// hand. Start-up sets it; tests may set a table of fakes.
//
//   if (auto* webViews = platform::service<engine::WebViewFactory>()) ...
namespace platform {

void setServices(engine::ServiceRegistry* registry);
engine::ServiceRegistry* services();

template <class Interface>
Interface* service() {
    engine::ServiceRegistry* registry = services();
    return registry ? registry->get<Interface>() : nullptr;
}

}  // namespace platform
