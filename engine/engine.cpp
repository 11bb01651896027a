/*
 * Implements the engine object, which holds the project, the service table and one lazily created
 * registrar per plugin name, and the registrar, which forwards every call to its engine. Top-level
 * events pass through the delegates in the order they were added until one answers.
 */
#include "engine/engine.h"

#include "engine/engine_view.h"

namespace engine {

Engine::Engine(EngineProject project, EngineView* view, QObject* parent)
    : QObject(parent), m_project(std::move(project)), m_view(view) {}

Engine::~Engine() = default;

QWidget* Engine::topLevelWindow() const {
    // A window set by the host wins; otherwise the view's window, or null once the view is gone.
    if (m_topLevel) return m_topLevel;
    return m_view ? m_view->window() : nullptr;
}

PluginRegistrar* Engine::registrarFor(const QString& pluginName) {
    auto it = m_registrars.find(pluginName);
    if (it != m_registrars.end()) return it->second.get();
    // Reached only for a new name, so each name appears once in the order list.
    m_pluginOrder << pluginName;
    auto registrar = std::make_unique<PluginRegistrar>(this, pluginName);
    auto* raw = registrar.get();
    m_registrars.emplace(pluginName, std::move(registrar));
    return raw;
}

void Engine::addTopLevelEventDelegate(PluginRegistrar::TopLevelEventDelegate delegate) {
    if (delegate) m_delegates.push_back(std::move(delegate));
}

std::optional<bool> Engine::handleTopLevelEvent(QEvent* event) {
    for (auto& d : m_delegates) {
        // The first delegate that returns a value decides; later ones never see the event.
        if (auto r = d(event)) return r;
    }
    return std::nullopt;
}

void Engine::requestExit(int exitCode) {
    m_exitRequested = true;
    emit exitRequestedWith(exitCode);
}

PluginRegistrar::PluginRegistrar(Engine* engine, QString name)
    : m_engine(engine), m_name(std::move(name)) {}

const EngineProject& PluginRegistrar::project() const { return m_engine->project(); }
ServiceRegistry& PluginRegistrar::services() const { return m_engine->services(); }
void PluginRegistrar::requestExit(int exitCode) { m_engine->requestExit(exitCode); }
EngineView* PluginRegistrar::view() const { return m_engine->view(); }
QWidget* PluginRegistrar::topLevelWindow() const { return m_engine->topLevelWindow(); }
void PluginRegistrar::addTopLevelEventDelegate(TopLevelEventDelegate delegate) {
    m_engine->addTopLevelEventDelegate(std::move(delegate));
}

}  // namespace engine
