#pragma once

#include <QString>
#include <array>

namespace engine {
class Engine;
}

namespace host {

struct NativePlugin {
    const char* registrationName;  // the name the engine's registrar is asked for
    const char* library;           // file under <exe dir>/plugins/
    const char* function;          // the one exported registration function
};

// The nine native plugins, in the order they are registered.
extern const std::array<NativePlugin, 9> kNativePlugins;

// The folder the plugin libraries are loaded from: <exe dir>/plugins.
QString nativePluginDir();

// Loads each plugin library by absolute path and passes it the registrar
// for its name, in the fixed order. Fails on the first library or function
// that is missing, with `error` saying which.
bool registerNativePlugins(engine::Engine* engine, QString* error);
bool registerNativePlugins(engine::Engine* engine, const QString& pluginDir, QString* error);

}  // namespace host
