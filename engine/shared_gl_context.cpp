#include "engine/shared_gl_context.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QThread>

QT_BEGIN_NAMESPACE
// Exported by QtGui for the modules that install the share context
// themselves (QtWebEngine does the same).
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();
QT_END_NAMESPACE

Q_LOGGING_CATEGORY(lcSharedGl, "reelvane.engine.gl")

namespace engine {

namespace {

QOpenGLContext* g_context = nullptr;
bool g_failed = false;

// Runs as the application goes, after every window and while the platform
// that made the context is still there.
void releaseContext() {
    if (qt_gl_global_share_context() == g_context) qt_gl_set_global_share_context(nullptr);
    delete g_context;
    g_context = nullptr;
}

}  // namespace

bool ensureSharedGlContext() {
    if (QOpenGLContext* existing = qt_gl_global_share_context()) {
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        return existing->isValid();
    }
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app || app->thread() != QThread::currentThread() || g_failed) return false;
    auto* context = new QOpenGLContext;
    context->setFormat(QSurfaceFormat::defaultFormat());
    if (!context->create()) {
        qCWarning(lcSharedGl) << "no OpenGL context could be made; GL widgets will not share resources";
        delete context;
        g_failed = true;
        return false;
    }
    g_context = context;
    qAddPostRoutine(releaseContext);
    qt_gl_set_global_share_context(context);
    // Read by QOpenGLWidget and QQuickWidget when they make their contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}

}  // namespace engine
