/*
 * Registers a DesktopUrlLauncher that uses the desktop's opener as the URL launcher service.
 */
#include "engine/plugin_registrar.h"
#include "engine/service_registry.h"
#include "plugins/url_launcher/desktop_url_launcher.h"

REELVANE_PLUGIN_EXPORT void reelvane_register_url_launcher(engine::PluginRegistrar* registrar) {
    registrar->services().provide<engine::UrlLauncher>(new plugins::DesktopUrlLauncher());
}
