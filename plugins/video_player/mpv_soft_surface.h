#pragma once

#include <QImage>
#include <QString>
#include <QWidget>
#include <cstdlib>
#include <memory>

#include "plugins/video_player/mpv_video_surface.h"

namespace video_player {

// The picture drawn by mpv's software renderer into an image that is
// painted like any other widget. Used where OpenGL itself runs on the CPU:
// there a GL surface costs a second, full-window composition for every video
// frame on top of mpv's own GL work, while this costs one scaled conversion
// and a plain blit of the picture's area.
class MpvSoftSurface : public QWidget, public MpvVideoSurface {
    Q_OBJECT
public:
    MpvSoftSurface(mpv_handle* mpv, QWidget* parent);
    ~MpvSoftSurface() override;

    QWidget* widget() override { return this; }
    bool ensureRenderContext(QString* error) override;
    void releaseRenderContext() override;
    void frameReady() override;

    // Whether OpenGL renders on the CPU here (Mesa's llvmpipe or softpipe,
    // or LIBGL_ALWAYS_SOFTWARE set). Probed once per process.
    static bool openGlIsSoftware();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    mpv_handle* m_mpv;
    mpv_render_context* m_render = nullptr;
    struct FreeBuffer {
        void operator()(uchar* p) const { std::free(p); }
    };
    std::unique_ptr<uchar, FreeBuffer> m_buffer;
    QImage m_frame;  // over m_buffer
    bool m_frameDue = false;
};

}  // namespace video_player
