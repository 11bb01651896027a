#pragma once

// Shared by the home screens' tests: one application root over real
// preference files, the local test backend, and the list of test classes
// main() runs.

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>
#include <vector>

#include "app/app_root.h"
#include "app/config/app_config.h"
#include "app/providers/download_provider.h"
#include "app/providers/watch_history_provider.h"
#include "app/services/preferences.h"
#include "testbackend/test_backend.h"
#include "tests/backend/async_support.h"
#include "tests/backend/log_capture.h"
#include "tests/core_catalogue/core_test_support.h"
#include "ui/navigator.h"

namespace hometest {

using Runner = std::function<int(int, char**)>;
inline std::vector<Runner>& runners() {
    static std::vector<Runner> list;
    return list;
}
template <typename T>
struct Register {
    Register() {
        runners().push_back([](int argc, char** argv) {
            T test;
            return QTest::qExec(&test, argc, argv);
        });
    }
};

// Sends the log to testlog as well as to QtTest; each test class calls it
// first in initTestCase() (QtTest installs its own handler per class).
inline void captureLog() {
    const QtMessageHandler previous = qInstallMessageHandler(testlog::handler);
    if (previous != testlog::handler) testlog::state().previous = previous;
}

// The whole configuration pointed at `backend` (keys registered as secrets).
inline void useBackend(const testbackend::TestBackend& backend) {
    coretest::useBackend(backend);
    AppConfig config = AppConfig::current();
    config.webBackendBaseUrl = backend.webUrl().toString();
    config.placeholderImageUrl = backend.siteUrl().toString() + QStringLiteral("/placeholder/1280x720.png");
    config.directStreamHostFragments = {QStringLiteral("cdn.reelvane-media.net")};
    AppConfig::setCurrent(config);
}

// A root with its own preference file and history.
struct Root {
    QTemporaryDir dir;
    std::unique_ptr<WatchHistoryProvider> history;
    std::unique_ptr<DownloadProvider> downloads;
    std::unique_ptr<MyApp> root;

    Root() {
        Preferences::setStorePath(dir.filePath(QStringLiteral("prefs.ini")));
        Preferences::resetInstance();
        history = std::make_unique<WatchHistoryProvider>();
        downloads = std::make_unique<DownloadProvider>(dir.filePath(QStringLiteral("downloads")));
        root = std::make_unique<MyApp>(*history, *downloads);
        root->resize(1280, 800);
    }
    ~Root() {
        root.reset();
        downloads.reset();
        history.reset();
    }
    ui::Navigator* navigator() const { return root->navigator(); }
};

// The names of the pages on the route stack, bottom first.
inline QStringList routeNames(ui::Navigator* navigator) {
    QStringList names;
    for (ui::Route* route : navigator->routes())
        names << (route->page() ? route->page()->objectName() : QStringLiteral("<gone>"));
    return names;
}

}  // namespace hometest
