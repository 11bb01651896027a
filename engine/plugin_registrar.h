#pragma once

#include <QEvent>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

#include "engine/export.h"

class QWidget;

namespace engine {

class Engine;
class EngineView;
struct EngineProject;
class ServiceRegistry;

// What a native plugin is given when it registers: the engine's service
// table, the view and the top-level window around it, and a hook on the
// top-level window's events.
class REELVANE_EXPORT PluginRegistrar {
public:
    // A delegate sees top-level window events before the window does; a
    // value means it handled the event (true: accepted). For the close event
    // the answer decides: true lets the window close (the main window then
    // ends the program), false keeps it open.
    using TopLevelEventDelegate = std::function<std::optional<bool>(QEvent*)>;

    PluginRegistrar(Engine* engine, QString name);

    const QString& name() const { return m_name; }
    // What the engine was started with (data folder, entry arguments).
    const EngineProject& project() const;
    ServiceRegistry& services() const;
    EngineView* view() const;
    QWidget* topLevelWindow() const;
    void addTopLevelEventDelegate(TopLevelEventDelegate delegate);
    // Ends the program with `exitCode` once the event loop runs; the app
    // module's entry then does not run.
    void requestExit(int exitCode);

private:
    Engine* m_engine;
    QString m_name;
};

// Every plugin library exports one function of this type, with a name of
// its own (see host/plugin_registration.cpp).
using PluginRegisterFunction = void (*)(PluginRegistrar*);

}  // namespace engine

#define REELVANE_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
