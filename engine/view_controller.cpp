#include "engine/view_controller.h"

#include <QEvent>
#include <QFileInfo>
#include <QLibrary>
#include <QMetaObject>

#include "engine/engine.h"
#include "engine/engine_view.h"

namespace engine {

std::unique_ptr<ViewController> ViewController::create(QSize physicalSize,
                                                       const EngineProject& project) {
    std::unique_ptr<ViewController> vc(new ViewController());
    const QString path = project.appModulePath;
    if (path.isEmpty() || !QFileInfo(path).isAbsolute()) {
        vc->m_error = QStringLiteral("app module path is not absolute: %1").arg(path);
        return vc;
    }
    if (!QFileInfo::exists(path)) {
        vc->m_error = QStringLiteral("app module not found: %1").arg(path);
        return vc;
    }
    auto module = std::make_unique<QLibrary>(path);
    if (!module->load()) {
        vc->m_error = QStringLiteral("app module could not be loaded: %1").arg(module->errorString());
        return vc;
    }
    const QByteArray entryName = (project.entryPoint.isEmpty()
                                      ? QString::fromLatin1(EngineProject::kDefaultEntryPoint)
                                      : project.entryPoint).toLatin1();
    void* entry = reinterpret_cast<void*>(module->resolve(entryName.constData()));
    if (!entry) {
        vc->m_error = QStringLiteral("app module %1 has no entry point %2")
                          .arg(path, QString::fromLatin1(entryName));
        return vc;
    }
    vc->m_module = std::move(module);
    vc->m_entry = entry;

    auto* view = new EngineView();
    view->resize(physicalSize);
    vc->m_view = view;
    vc->m_engine = new Engine(project, view, vc.get());
    connect(vc->m_engine, &Engine::exitRequestedWith, vc.get(), &ViewController::exitRequested);
    connect(view, &EngineView::rootInstalled, vc.get(), [raw = vc.get()] {
        if (auto cb = std::exchange(raw->m_nextFrame, nullptr)) cb();
    }, Qt::QueuedConnection);

    // The entry point runs from the event loop, after the host has
    // registered every plugin.
    QMetaObject::invokeMethod(vc.get(), [raw = vc.get()] { raw->runEntry(); },
                              Qt::QueuedConnection);
    return vc;
}

ViewController::~ViewController() {
    // The view holds the app module's root; it goes before the engine and
    // its services. The module itself stays loaded: objects it made may
    // still have deferred deletions queued.
    delete m_view.data();
    delete m_engine.data();
}

void ViewController::runEntry() {
    if (!m_engine || !m_entry || m_engine->exitRequested()) return;
    auto entry = reinterpret_cast<AppEntryFunction>(m_entry);
    const int rc = entry(m_engine);
    if (rc != 0) m_engine->requestExit(1);
}

void ViewController::setNextFrameCallback(std::function<void()> callback) {
    if (m_view && m_view->hasRoot()) {
        // Already drawn: run on the next turn of the loop.
        QMetaObject::invokeMethod(this, [cb = std::move(callback)] { if (cb) cb(); },
                                  Qt::QueuedConnection);
        return;
    }
    m_nextFrame = std::move(callback);
}

void ViewController::forceRedraw() {
    if (m_view) m_view->update();
}

void ViewController::reloadSystemFonts() {
    // Qt refreshes its font database itself; the view only has to repaint.
    if (m_view) m_view->update();
}

std::optional<bool> ViewController::handleTopLevelEvent(QEvent* event) {
    if (!m_engine) return std::nullopt;
    return m_engine->handleTopLevelEvent(event);
}

}  // namespace engine
