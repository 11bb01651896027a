#include "plugins/video_player/mpv_surface.h"

#include <mpv/client.h>
#include <mpv/render_gl.h>

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include "engine/texture_composition.h"

namespace video_player {

namespace {

void* getProcAddress(void* /*ctx*/, const char* name) {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context) return nullptr;
    return reinterpret_cast<void*>(context->getProcAddress(QByteArray(name)));
}

}  // namespace

MpvSurface::MpvSurface(mpv_handle* mpv, QWidget* parent) : QOpenGLWidget(parent), m_mpv(mpv) {
    setFocusPolicy(Qt::NoFocus);
    // Rendered frames are composed through the shared context; without
    // sharing, moving the player to another window would throw the GL
    // context (and mpv's video output with it) away.
    if (!QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts)) {
        qWarning("video_player: Qt::AA_ShareOpenGLContexts is not set; video may stop when "
                 "the player changes windows");
    }
}

MpvSurface::~MpvSurface() {
    releaseRenderContext();
    // QOpenGLWidget destroys its context after this part of the object is
    // gone: the context's last notice must not reach it.
    if (QOpenGLContext* gl = context()) disconnect(gl, nullptr, this, nullptr);
    // Without a GL surface the window need not be composed with OpenGL.
    engine::restoreRasterFlushLater(this);
}

bool MpvSurface::ensureRenderContext(QString* error) {
    if (!m_render && !isValid()) {
        // grabFramebuffer() initialises a hidden QOpenGLWidget (with the
        // global share context, so it is kept when the widget is shown).
        grabFramebuffer();
    }
    if (!m_render && error) {
        *error = m_error.isEmpty() ? QStringLiteral("OpenGL is not available") : m_error;
    }
    return m_render != nullptr;
}

void MpvSurface::initializeGL() {
    if (m_render) return;
    // A GL context that goes away takes mpv's GL objects with it.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this,
            &MpvSurface::releaseRenderContext, Qt::DirectConnection);

    mpv_opengl_init_params glInit{&getProcAddress, nullptr};
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glInit},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    const int rc = mpv_render_context_create(&m_render, m_mpv, params);
    if (rc < 0) {
        m_render = nullptr;
        m_error = QStringLiteral("the video renderer could not start: %1")
                      .arg(QString::fromUtf8(mpv_error_string(rc)));
        qWarning("video_player: %s", qUtf8Printable(m_error));
        return;
    }
    startFrameNotices(m_render);
    connect(this, &QOpenGLWidget::frameSwapped, this, [this] {
        if (m_render) mpv_render_context_report_swap(m_render);
        if (m_frameDrawn) {
            m_frameDrawn = false;
            reportFrameRendered();
        }
    });
}

void MpvSurface::paintGL() {
    const qreal dpr = devicePixelRatioF();
    const int w = qRound(width() * dpr);
    const int h = qRound(height() * dpr);
    if (!m_render) {
        QOpenGLFunctions* gl = context()->functions();
        gl->glClearColor(0, 0, 0, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    mpv_opengl_fbo fbo{static_cast<int>(defaultFramebufferObject()), w, h, 0};
    int flipY = 1;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
        {MPV_RENDER_PARAM_FLIP_Y, &flipY},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_context_render(m_render, params);
    if (m_frameDue) {
        m_frameDue = false;
        m_frameDrawn = true;
    }
}

void MpvSurface::frameReady() {
    // A hidden surface does not paint; mpv keeps its pace without it.
    if (!m_render) return;
    if (mpv_render_context_update(m_render) & MPV_RENDER_UPDATE_FRAME) m_frameDue = true;
    update();
}

void MpvSurface::releaseRenderContext() {
    if (!m_render) return;
    // mpv frees its GL objects here, so the context must be current.
    const bool current = isValid() && context();
    if (current) makeCurrent();
    stopFrameNotices(m_render);
    mpv_render_context_free(m_render);
    m_render = nullptr;
    if (current) doneCurrent();
}

}  // namespace video_player
