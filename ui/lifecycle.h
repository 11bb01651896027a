#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

// Application lifecycle notifications from the platform's application state:
// resumed (active), inactive (no window has the focus), paused (hidden or
// suspended) and detached (the application is quitting).
//
//   ui::AppLifecycle::instance().watchWindow(mainWindow);   // once, at start
//   connect(&ui::AppLifecycle::instance(), &ui::AppLifecycle::stateChanged, this,
//           [this](ui::LifecycleState s) { if (s == ui::LifecycleState::Paused) ...; });
//
// On X11 and Windows the platform reports only active and inactive; a main
// window that is minimised counts as paused.
namespace ui {

enum class LifecycleState { Resumed, Inactive, Paused, Detached };

class AppLifecycle : public QObject {
    Q_OBJECT
public:
    static AppLifecycle& instance();
    LifecycleState state() const { return m_state; }
    static LifecycleState fromApplicationState(Qt::ApplicationState state);
    // Minimising `window` pauses the application; restoring it resumes.
    void watchWindow(QWidget* window);

signals:
    // Emitted only when the state changes.
    void stateChanged(ui::LifecycleState state);

public slots:
    void onApplicationStateChanged(Qt::ApplicationState state);
    void onAboutToQuit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AppLifecycle();
    void setState(LifecycleState state);
    LifecycleState current() const;

    LifecycleState m_state = LifecycleState::Resumed;
    Qt::ApplicationState m_appState = Qt::ApplicationActive;
    QPointer<QWidget> m_window;
};

}  // namespace ui
