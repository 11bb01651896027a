#include "ui/lifecycle.h"

#include <QGuiApplication>

namespace ui {

AppLifecycle& AppLifecycle::instance() {
    static AppLifecycle* lifecycle = new AppLifecycle;
    return *lifecycle;
}

AppLifecycle::AppLifecycle() : QObject(QCoreApplication::instance()) {
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        m_state = fromApplicationState(app->applicationState());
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
    return LifecycleState::Inactive;
}

void AppLifecycle::onApplicationStateChanged(Qt::ApplicationState state) {
    if (m_state == LifecycleState::Detached) return;  // nothing comes back after quitting
    setState(fromApplicationState(state));
}

void AppLifecycle::onAboutToQuit() { setState(LifecycleState::Detached); }

void AppLifecycle::setState(LifecycleState state) {
    if (state == m_state) return;
    m_state = state;
    emit stateChanged(state);
}

}  // namespace ui
