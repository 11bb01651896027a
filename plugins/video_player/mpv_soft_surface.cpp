#include "plugins/video_player/mpv_soft_surface.h"

#include <mpv/client.h>
#include <mpv/render.h>

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPainter>
#include <cstdlib>

namespace video_player {

namespace {

bool probeSoftwareGl() {
    if (qEnvironmentVariableIntValue("LIBGL_ALWAYS_SOFTWARE") == 1) return true;
    QOpenGLContext context;
    if (!context.create()) return false;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!context.makeCurrent(&surface)) return false;
    const auto* renderer = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    const QByteArray name = QByteArray(renderer ? renderer : "").toLower();
    context.doneCurrent();
    return name.contains("llvmpipe") || name.contains("softpipe") || name.contains("software");
}

}  // namespace

bool MpvSoftSurface::openGlIsSoftware() {
    static const bool software = probeSoftwareGl();
    return software;
}

MpvSoftSurface::MpvSoftSurface(mpv_handle* mpv, QWidget* parent) : QWidget(parent), m_mpv(mpv) {
    setFocusPolicy(Qt::NoFocus);
    // Every pixel is painted: the widgets beneath are never drawn for it.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

MpvSoftSurface::~MpvSoftSurface() { releaseRenderContext(); }

bool MpvSoftSurface::ensureRenderContext(QString* error) {
    if (m_render) return true;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    const int rc = mpv_render_context_create(&m_render, m_mpv, params);
    if (rc < 0) {
        m_render = nullptr;
        if (error)
            *error = QStringLiteral("the video renderer could not start: %1").arg(QString::fromUtf8(mpv_error_string(rc)));
        return false;
    }
    startFrameNotices(m_render);
    return true;
}

void MpvSoftSurface::releaseRenderContext() {
    if (!m_render) return;
    stopFrameNotices(m_render);
    mpv_render_context_free(m_render);
    m_render = nullptr;
}

void MpvSoftSurface::frameReady() {
    if (!m_render) return;
    if (mpv_render_context_update(m_render) & MPV_RENDER_UPDATE_FRAME) {
        m_frameDue = true;
        update();
    }
}

void MpvSoftSurface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const qreal dpr = devicePixelRatioF();
    const QSize size(qRound(width() * dpr), qRound(height() * dpr));
    if (!m_render || size.isEmpty()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    if (m_frameDue || m_frame.size() != size) {
        // Bytes B, G, R, X in memory: mpv's "bgr0", Qt's RGB32 on little endian.
        if (m_frame.size() != size) {
            // Lines and start on 64-byte boundaries: mpv's fast conversion paths need them.
            const qsizetype stride = (qsizetype(size.width()) * 4 + 63) / 64 * 64;
            m_buffer.reset(static_cast<uchar*>(std::aligned_alloc(64, size_t(stride * size.height()))));
            m_frame = QImage(m_buffer.get(), size.width(), size.height(), stride, QImage::Format_RGB32);
        }
        int dims[2] = {size.width(), size.height()};
        size_t stride = size_t(m_frame.bytesPerLine());
        char format[] = "bgr0";
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_SW_SIZE, dims},
            {MPV_RENDER_PARAM_SW_FORMAT, format},
            {MPV_RENDER_PARAM_SW_STRIDE, &stride},
            {MPV_RENDER_PARAM_SW_POINTER, m_frame.bits()},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        mpv_render_context_render(m_render, params);
        m_frame.setDevicePixelRatio(dpr);
        const bool drawn = m_frameDue;
        m_frameDue = false;
        painter.drawImage(QPointF(0, 0), m_frame);
        mpv_render_context_report_swap(m_render);
        // Reported once this paint has reached the window.
        if (drawn) QMetaObject::invokeMethod(this, [this] { reportFrameRendered(); }, Qt::QueuedConnection);
        return;
    }
    painter.drawImage(QPointF(0, 0), m_frame);
}

}  // namespace video_player
