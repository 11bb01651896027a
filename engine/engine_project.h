#pragma once

#include <QString>
#include <string>
#include <vector>

#include "engine/export.h"

namespace engine {

// What the engine is started with. Every path is absolute, resolved against
// the folder of the executable, never against the current folder.
struct REELVANE_EXPORT EngineProject {
    QString dataDir;        // <exe dir>/data
    QString assetsDir;      // <exe dir>/data/assets
    QString icuDataPath;    // <exe dir>/data/icudtl.dat (kept for the layout; Qt uses the system ICU)
    QString appModulePath;  // <exe dir>/data/app.so
    QString entryPoint;     // empty: the module's default entry point
    std::vector<std::string> entryArgs;  // command-line arguments without the program name, UTF-8

    static EngineProject fromExecutableDir(const QString& exeDir,
                                           std::vector<std::string> args = {});
    static constexpr const char* kAssetsFolderName = "assets";
    static constexpr const char* kDefaultEntryPoint = "reelvane_app_main";
};

}  // namespace engine
