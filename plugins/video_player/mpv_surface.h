#pragma once

#include <QOpenGLWidget>
#include <QString>

#include "plugins/video_player/mpv_video_surface.h"

namespace video_player {

// The OpenGL surface mpv draws into through its render API. Being a
// QOpenGLWidget, it is composed with the widgets above it like any other
// widget, so the app's controls can overlay the picture.
class MpvSurface : public QOpenGLWidget, public MpvVideoSurface {
    Q_OBJECT
public:
    MpvSurface(mpv_handle* mpv, QWidget* parent);
    ~MpvSurface() override;

    QWidget* widget() override { return this; }
    // QOpenGLWidget only makes its GL context once it is shown; this makes
    // the context and the render context right away.
    bool ensureRenderContext(QString* error) override;
    void releaseRenderContext() override;
    void frameReady() override;

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    mpv_handle* m_mpv;
    mpv_render_context* m_render = nullptr;
    QString m_error;
    bool m_frameDue = false;
    bool m_frameDrawn = false;
};

}  // namespace video_player
