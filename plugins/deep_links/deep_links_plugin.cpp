#include "engine/plugin_registrar.h"
#include "engine/service_registry.h"
#include "engine/engine_project.h"
#include "plugins/deep_links/deep_links_service.h"

// Registers the sign-in callback intake. A start that only carried the link
// for the running instance ends here with code 0, before the app module runs.
REELVANE_PLUGIN_EXPORT void reelvane_register_deep_links(engine::PluginRegistrar* registrar) {
    using plugins::DeepLinksService;
    auto* service = new DeepLinksService();
    const auto link = DeepLinksService::callbackLinkFromArguments(registrar->project().entryArgs);
    const auto outcome = service->start(DeepLinksService::defaultSocketPath(), link);
    registrar->services().provide<engine::DeepLinks>(service);
    if (outcome == DeepLinksService::StartOutcome::HandedOver) registrar->requestExit(0);
}
