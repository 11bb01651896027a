#include "host/engine_window.h"

#include <QEvent>

#include "engine/engine.h"
#include "engine/engine_view.h"
#include "engine/view_controller.h"
#include "host/plugin_registration.h"

namespace host {

EngineWindow::EngineWindow(const engine::EngineProject& project) : m_project(project) {
    setObjectName(QStringLiteral("EngineWindow"));
}

EngineWindow::~EngineWindow() {
    m_viewController.reset();
}

bool EngineWindow::onCreate() {
    if (!TopLevelWindow::onCreate()) return false;
    const QSize physical = clientRect().size() * devicePixelRatioF();
    m_viewController.reset();
    m_viewController = engine::ViewController::create(physical, m_project);
    if (!m_viewController->engine() || !m_viewController->view()) {
        m_error = m_viewController->errorString();
        m_viewController.reset();
        return false;
    }
    // The view lives in logical pixels like every other widget.
    m_viewController->view()->resize(clientRect().size());
    connect(m_viewController.get(), &engine::ViewController::exitRequested, this,
            &EngineWindow::exitRequested);
    m_viewController->engine()->setTopLevelWindow(this);
    QString pluginError;
    const QString pluginDir = m_pluginDir.isEmpty() ? nativePluginDir() : m_pluginDir;
    if (!registerNativePlugins(m_viewController->engine(), pluginDir, &pluginError)) {
        // Without its plugins the app module must not start.
        m_error = pluginError;
        m_viewController.reset();
        return false;
    }
    attachContentView(m_viewController->view());
    m_viewController->setNextFrameCallback([this] { makeVisible(); });
    m_viewController->forceRedraw();
    return true;
}

bool EngineWindow::handleWindowEvent(QEvent* event) {
    if (m_viewController) {
        if (auto handled = m_viewController->handleTopLevelEvent(event)) {
            if (event->type() != QEvent::Close) return *handled;
            // A close event starts accepted: answered and left alone, it
            // would hide the window while the program ran on. A delegate
            // that accepts the close lets the window take its own close path
            // (teardown, and the exit of the main window); one that refuses
            // keeps the window open.
            if (*handled) return TopLevelWindow::handleWindowEvent(event);
            event->ignore();
            return true;
        }
        if (event->type() == QEvent::ApplicationFontChange) m_viewController->reloadSystemFonts();
    }
    return TopLevelWindow::handleWindowEvent(event);
}

void EngineWindow::onWindowDestroyed() {
    if (auto vc = std::move(m_viewController)) vc.reset();
}

}  // namespace host
