#include "plugins/video_player/mpv_video_surface.h"

#include <mpv/render.h>

#include <QMetaObject>
#include <QWidget>

#include "plugins/video_player/mpv_soft_surface.h"
#include "plugins/video_player/mpv_surface.h"

namespace video_player {

namespace {

// Called by mpv from one of its threads when a new frame is due.
void onMpvRenderUpdate(void* ctx) {
    auto* surface = static_cast<MpvVideoSurface*>(ctx);
    QMetaObject::invokeMethod(surface->widget(), [surface] { surface->frameReady(); }, Qt::QueuedConnection);
}

}  // namespace

MpvVideoSurface* MpvVideoSurface::create(mpv_handle* mpv, QWidget* parent, bool software) {
    if (software) return new MpvSoftSurface(mpv, parent);
    return new MpvSurface(mpv, parent);
}

void MpvVideoSurface::startFrameNotices(mpv_render_context* render) {
    mpv_render_context_set_update_callback(render, &onMpvRenderUpdate, this);
}

void MpvVideoSurface::stopFrameNotices(mpv_render_context* render) {
    mpv_render_context_set_update_callback(render, nullptr, nullptr);
}

}  // namespace video_player
