#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <memory>
#include <optional>

#include "engine/engine_project.h"
#include "engine/export.h"

class QEvent;
class QLibrary;
class QWidget;

namespace engine {

class Engine;
class EngineView;

// Loads the app module, makes the engine and its view, and runs the module's
// entry point once the host has finished registering its plugins.
class REELVANE_EXPORT ViewController : public QObject {
    Q_OBJECT
public:
    // Never null; engine() or view() is null when starting failed, and
    // errorString() then says why.
    static std::unique_ptr<ViewController> create(QSize physicalSize,
                                                  const EngineProject& project);
    ~ViewController() override;

    Engine* engine() const { return m_engine; }
    EngineView* view() const { return m_view; }
    QString errorString() const { return m_error; }

    // Calls `callback` once, after the app module has drawn its first frame
    // (installed its root in the view).
    void setNextFrameCallback(std::function<void()> callback);
    void forceRedraw();
    void reloadSystemFonts();
    // Offers a top-level window event to the engine's delegates first.
    std::optional<bool> handleTopLevelEvent(QEvent* event);

signals:
    // The program should end with this code (the app module could not
    // start, or a plugin asked for it).
    void exitRequested(int exitCode);

private:
    ViewController() = default;
    void runEntry();

    QString m_error;
    std::unique_ptr<QLibrary> m_module;
    void* m_entry = nullptr;
    QPointer<EngineView> m_view;
    QPointer<Engine> m_engine;
    std::function<void()> m_nextFrame;
};

}  // namespace engine
