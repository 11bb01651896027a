/*
 * Derives the start-up paths from the executable's folder: data sits beside it, and the assets,
 * the ICU file and the app module sit inside data.
 */
#include "engine/engine_project.h"

#include <QDir>

namespace engine {

EngineProject EngineProject::fromExecutableDir(const QString& exeDir,
                                               std::vector<std::string> args) {
    const QDir exe(QDir(exeDir).absolutePath());
    const QString data = exe.absoluteFilePath(QStringLiteral("data"));
    EngineProject p;
    p.dataDir = data;
    p.assetsDir = data + QLatin1Char('/') + QLatin1String(kAssetsFolderName);
    p.icuDataPath = data + QStringLiteral("/icudtl.dat");
    p.appModulePath = data + QStringLiteral("/app.so");
    // entryPoint is left empty, which means the default entry point.
    p.entryArgs = std::move(args);
    return p;
}

}  // namespace engine
