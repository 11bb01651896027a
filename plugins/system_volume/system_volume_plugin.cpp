/*
 * Registers a PulseVolume on the user's default sound server as the system volume service.
 */
#include "engine/plugin_registrar.h"
#include "engine/service_registry.h"
#include "plugins/system_volume/pulse_volume.h"

REELVANE_PLUGIN_EXPORT void reelvane_register_system_volume(engine::PluginRegistrar* registrar) {
    registrar->services().provide<engine::SystemVolume>(new plugins::PulseVolume());
}
