#include "engine/plugin_registrar.h"
#include "engine/service_registry.h"
#include "plugins/screen_brightness/backlight.h"
#include "plugins/screen_brightness/screen_saver_inhibitor.h"

// The screen: its backlight, and keeping it awake while something plays.
REELVANE_PLUGIN_EXPORT void reelvane_register_screen_brightness(engine::PluginRegistrar* registrar) {
    registrar->services().provide<engine::ScreenBrightness>(new plugins::Backlight());
    registrar->services().provide<engine::DisplayKeepAwake>(new plugins::ScreenSaverInhibitor());
}
