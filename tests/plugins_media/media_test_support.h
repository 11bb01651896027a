#pragma once

#include <QApplication>
#include <QLibrary>
#include <QString>
#include <QTest>
#include <clocale>
#include <memory>
#include <vector>

#include "engine/engine.h"
#include "engine/engine_view.h"
#include "tests/support/test_main.h"

namespace mediatest {

// Loads native plugin libraries from the bundle and registers them with a
// real engine, the way the host does, so tests reach a plugin only through
// its registration function and the service interfaces.
class PluginHarness {
public:
    PluginHarness();
    ~PluginHarness();

    // From the bundle's plugin folder, or from `folder` when given.
    bool registerPlugin(const QString& name, QString* error, const QString& folder = QString());

    // Registers `plugin` and returns the service it provided, or null with
    // `error` set.
    template <class Interface>
    Interface* registerFor(const QString& plugin, QString* error, const QString& folder = QString()) {
        if (!registerPlugin(plugin, error, folder)) return nullptr;
        Interface* service = m_engine->services().get<Interface>();
        if (!service) *error = plugin + QStringLiteral(" provided no ") + QLatin1String(Interface::kServiceName);
        return service;
    }

    // The services the plugins provided (what start-up hands the screens).
    engine::ServiceRegistry& services() { return m_engine->services(); }

private:
    std::unique_ptr<engine::EngineView> m_view;
    std::unique_ptr<engine::Engine> m_engine;
    std::vector<std::unique_ptr<QLibrary>> m_libraries;
};

// The fraction of pixels that are not (nearly) black.
double nonBlackShare(const QImage& image);

}  // namespace mediatest

// The host's start-up as far as these plugins care: no shared GL context
// until a plugin makes it on first use, and the C numeric locale mpv insists on.
#define REELVANE_MEDIA_TEST_MAIN(name, TestClass)                 \
    REELVANE_TEST_PROGRAM(name) {                                 \
        QApplication app(argc, argv);                             \
        std::setlocale(LC_NUMERIC, "C");                          \
        TestClass tc;                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                \
        return QTest::qExec(&tc, argc, argv);                     \
    }
