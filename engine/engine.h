#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "engine/engine_project.h"
#include "engine/engine_view.h"
#include "engine/export.h"
#include "engine/plugin_registrar.h"
#include "engine/service_registry.h"

namespace engine {


// The running engine: the project it was started with, the table of
// platform services, the plugin registrars and the view. The app module is
// handed this object by its entry point.
class REELVANE_EXPORT Engine : public QObject {
    Q_OBJECT
public:
    Engine(EngineProject project, EngineView* view, QObject* parent = nullptr);
    ~Engine() override;

    const EngineProject& project() const { return m_project; }
    ServiceRegistry& services() { return m_services; }
    EngineView* view() const { return m_view; }
    // The window the view lives in; set by the host before plugins register.
    QWidget* topLevelWindow() const;
    void setTopLevelWindow(QWidget* window) { m_topLevel = window; }

    // One registrar per plugin name; the names are recorded in the order in
    // which they were first asked for.
    PluginRegistrar* registrarFor(const QString& pluginName);
    QStringList registeredPluginNames() const { return m_pluginOrder; }

    void addTopLevelEventDelegate(PluginRegistrar::TopLevelEventDelegate delegate);
    std::optional<bool> handleTopLevelEvent(QEvent* event);

    // Ends the program with `exitCode` from the event loop. The app module
    // calls it when its start-up cannot go on (an unusable configuration:
    // code 1); a plugin may call it before the app module's entry has run
    // (a second instance that handed its work to the first one: code 0), and
    // the entry then does not run.
    void requestExit(int exitCode);
    bool exitRequested() const { return m_exitRequested; }

signals:
    void exitRequestedWith(int exitCode);

private:
    EngineProject m_project;
    QPointer<EngineView> m_view;
    QPointer<QWidget> m_topLevel;
    bool m_exitRequested = false;
    ServiceRegistry m_services;
    std::map<QString, std::unique_ptr<PluginRegistrar>> m_registrars;
    QStringList m_pluginOrder;
    std::vector<PluginRegistrar::TopLevelEventDelegate> m_delegates;
};

// The app module's entry point: `extern "C" int reelvane_app_main(engine::Engine*)`.
// 0 means the module started (its asynchronous start-up goes on); any other
// value is a start-up failure and the host exits with code 1.
using AppEntryFunction = int (*)(Engine*);

}  // namespace engine
