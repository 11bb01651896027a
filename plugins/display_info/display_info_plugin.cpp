/*
 * Registers a ScreenDisplays object as the program's DisplayInfo service.
 */
#include "engine/plugin_registrar.h"
#include "engine/service_registry.h"
#include "plugins/display_info/screen_displays.h"

REELVANE_PLUGIN_EXPORT void reelvane_register_display_info(engine::PluginRegistrar* registrar) {
    registrar->services().provide<engine::DisplayInfo>(new plugins::ScreenDisplays());
}
