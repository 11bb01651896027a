#include <QDir>
#include <QWidget>
#include <cstdio>

#include "app/app_root.h"
#include "app/config/app_config.h"
#include "app/navigation/routes.h"
#include "engine/engine.h"
#include "engine/engine_view.h"
#include "engine/export.h"

// The app module's entry point, run by the engine once the host has
// registered its plugins. The command-line arguments the host passes on are
// not read. The start-up sequence runs on in the event loop and ends by
// showing the root.
extern "C" REELVANE_EXPORT int reelvane_app_main(engine::Engine* engine) {
    if (!engine || !engine->view()) return 1;

    const QString configPath =
        QDir(engine->project().dataDir).absoluteFilePath(QStringLiteral("config.json"));
    QString error;
    const auto config = AppConfig::load(configPath, &error);
    if (!config) {
        std::fprintf(stderr, "reelvane: %s\n", qUtf8Printable(error));
        return 1;
    }
    AppConfig::setCurrent(*config);

    routes::install();
    startApp(*engine);
    return 0;
}
