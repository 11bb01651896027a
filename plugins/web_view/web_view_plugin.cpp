#include "engine/plugin_registrar.h"

// Registers this plugin's services with the engine.
REELVANE_PLUGIN_EXPORT void reelvane_register_web_view(engine::PluginRegistrar* registrar) {
    Q_UNUSED(registrar);
}
