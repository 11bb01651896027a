/*
 * Registers one window-manager service, built on the top-level window that the registrar hands
 * over, with the plugin registrar.
 */
#include "engine/plugin_registrar.h"
#include "engine/service_registry.h"
#include "plugins/window_manager/top_level_window_manager.h"

REELVANE_PLUGIN_EXPORT void reelvane_register_window_manager(engine::PluginRegistrar* registrar) {
    registrar->services().provide<engine::WindowManager>(
        new plugins::TopLevelWindowManager(registrar->topLevelWindow()));
}
