#pragma once

#include <memory>

#include "engine/engine_project.h"
#include "host/top_level_window.h"

namespace engine {
class ViewController;
}

namespace host {

// The main window: starts the engine with the app module inside itself,
// registers the native plugins and shows itself once the app module has
// drawn its first frame.
class EngineWindow : public TopLevelWindow {
    Q_OBJECT
public:
    explicit EngineWindow(const engine::EngineProject& project);
    ~EngineWindow() override;

    engine::ViewController* viewController() const { return m_viewController.get(); }
    const engine::EngineProject& project() const { return m_project; }
    // Why creation failed, for the one line the program prints.
    QString errorString() const { return m_error; }
    // Where the native plugins are loaded from; <exe dir>/plugins unless set.
    void setPluginDir(const QString& dir) { m_pluginDir = dir; }

signals:
    // The program should end with this code.
    void exitRequested(int exitCode);

protected:
    bool onCreate() override;
    bool handleWindowEvent(QEvent* event) override;
    void onWindowDestroyed() override;

private:
    engine::EngineProject m_project;
    std::unique_ptr<engine::ViewController> m_viewController;
    QString m_error;
    QString m_pluginDir;
};

}  // namespace host
