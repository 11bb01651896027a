/*
 * Turns QGuiApplication's state, plus whether one watched window is minimised, into a single
 * LifecycleState and emits stateChanged only when it changes. The singleton is parented to the
 * application object, and its constructor reads the starting state and connects to
 * applicationStateChanged and aboutToQuit, which it can only do when the application is a
 * QGuiApplication. current() combines the stored application state with the window's; once the
 * state is Detached, neither signal nor window event changes it again.
 */
#include "ui/lifecycle.h"

#include <QEvent>
#include <QGuiApplication>

namespace ui {

AppLifecycle& AppLifecycle::instance() {
    // Built on first use, parented to whatever application object exists then; without one it has
    // no parent and connects to nothing.
    static AppLifecycle* lifecycle = new AppLifecycle;
    return *lifecycle;
}

AppLifecycle::AppLifecycle() : QObject(QCoreApplication::instance()) {
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        m_appState = app->applicationState();
        m_state = fromApplicationState(m_appState);
        connect(app, &QGuiApplication::applicationStateChanged, this,
                &AppLifecycle::onApplicationStateChanged);
        connect(app, &QCoreApplication::aboutToQuit, this, &AppLifecycle::onAboutToQuit);
    }
}

LifecycleState AppLifecycle::fromApplicationState(Qt::ApplicationState state) {
    switch (state) {
    case Qt::ApplicationActive: return LifecycleState::Resumed;
    case Qt::ApplicationInactive: return LifecycleState::Inactive;
    case Qt::ApplicationHidden:
    case Qt::ApplicationSuspended: return LifecycleState::Paused;
    }
    // Any state outside the listed ones counts as inactive.
    return LifecycleState::Inactive;
}

void AppLifecycle::watchWindow(QWidget* window) {
    // The filter moves from the previous window to the new one; passing null stops watching.
    if (m_window) m_window->removeEventFilter(this);
    m_window = window;
    if (window) window->installEventFilter(this);
}

LifecycleState AppLifecycle::current() const {
    // A minimised watched window overrides the platform's state.
    if (m_window && m_window->isMinimized()) return LifecycleState::Paused;
    return fromApplicationState(m_appState);
}

void AppLifecycle::onApplicationStateChanged(Qt::ApplicationState state) {
    m_appState = state;
    if (m_state == LifecycleState::Detached) return;  // nothing comes back after quitting
    setState(current());
}

bool AppLifecycle::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && event->type() == QEvent::WindowStateChange &&
        m_state != LifecycleState::Detached)
        setState(current());
    // Returns false so the window still receives every event.
    return false;
}

void AppLifecycle::onAboutToQuit() { setState(LifecycleState::Detached); }

void AppLifecycle::setState(LifecycleState state) {
    if (state == m_state) return;
    m_state = state;
    emit stateChanged(state);
}

}  // namespace ui
