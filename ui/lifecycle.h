#pragma once

#include <QObject>

// Application lifecycle notifications from the platform's application state:
// resumed (active), inactive (no window has the focus), paused (hidden or
// suspended) and detached (the application is quitting).
//
//   connect(&ui::AppLifecycle::instance(), &ui::AppLifecycle::stateChanged, this,
//           [this](ui::LifecycleState s) { if (s == ui::LifecycleState::Resumed) ...; });
namespace ui {

enum class LifecycleState { Resumed, Inactive, Paused, Detached };

class AppLifecycle : public QObject {
    Q_OBJECT
public:
    static AppLifecycle& instance();
    LifecycleState state() const { return m_state; }
    static LifecycleState fromApplicationState(Qt::ApplicationState state);

signals:
    // Emitted only when the state changes.
    void stateChanged(ui::LifecycleState state);

public slots:
    void onApplicationStateChanged(Qt::ApplicationState state);
    void onAboutToQuit();

private:
    AppLifecycle();
    void setState(LifecycleState state);

    LifecycleState m_state = LifecycleState::Resumed;
};

}  // namespace ui
