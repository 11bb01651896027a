#include "host/plugin_registration.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include "engine/engine.h"
#include "engine/plugin_registrar.h"

namespace host {

const std::array<NativePlugin, 9> kNativePlugins{{
    {"deep_links", "libreelvane_deep_links.so", "reelvane_register_deep_links"},
    {"file_picker", "libreelvane_file_picker.so", "reelvane_register_file_picker"},
    {"system_volume", "libreelvane_system_volume.so", "reelvane_register_system_volume"},
    {"screen_brightness", "libreelvane_screen_brightness.so", "reelvane_register_screen_brightness"},
    {"display_info", "libreelvane_display_info.so", "reelvane_register_display_info"},
    {"url_launcher", "libreelvane_url_launcher.so", "reelvane_register_url_launcher"},
    {"video_player", "libreelvane_video_player.so", "reelvane_register_video_player"},
    {"web_view", "libreelvane_web_view.so", "reelvane_register_web_view"},
    {"window_manager", "libreelvane_window_manager.so", "reelvane_register_window_manager"},
}};

QString nativePluginDir() {
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("plugins"));
}

bool registerNativePlugins(engine::Engine* engine, QString* error) {
    return registerNativePlugins(engine, nativePluginDir(), error);
}

bool registerNativePlugins(engine::Engine* engine, const QString& pluginDir, QString* error) {
    const QDir dir(QDir(pluginDir).absolutePath());
    for (const NativePlugin& plugin : kNativePlugins) {
        const QString path = dir.absoluteFilePath(QString::fromLatin1(plugin.library));
        if (!QFileInfo::exists(path)) {
            if (error) *error = QStringLiteral("native plugin not found: %1").arg(path);
            return false;
        }
        // Never unloaded: the services it registers live until the engine goes.
        auto* library = new QLibrary(path, engine);
        if (!library->load()) {
            if (error) *error = QStringLiteral("native plugin could not be loaded: %1")
                                    .arg(library->errorString());
            return false;
        }
        auto fn = reinterpret_cast<engine::PluginRegisterFunction>(library->resolve(plugin.function));
        if (!fn) {
            if (error) *error = QStringLiteral("native plugin %1 has no function %2")
                                    .arg(path, QString::fromLatin1(plugin.function));
            return false;
        }
        fn(engine->registrarFor(QString::fromLatin1(plugin.registrationName)));
    }
    return true;
}

}  // namespace host
