#pragma once

#include <QOpenGLWidget>
#include <QString>

struct mpv_handle;
struct mpv_render_context;

namespace video_player {

// The OpenGL surface mpv draws into through its render API. Being a
// QOpenGLWidget, it is composed with the widgets above it like any other
// widget, so the app's controls can overlay the picture.
class MpvSurface : public QOpenGLWidget {
    Q_OBJECT
public:
    MpvSurface(mpv_handle* mpv, QWidget* parent);
    ~MpvSurface() override;

    // mpv's video output refuses to start without a render context, and
    // QOpenGLWidget only makes its GL context once it is shown. Media may be
    // opened while the surface is still hidden (behind a loading spinner), so
    // this makes the context and the render context right away.
    bool ensureRenderContext(QString* error);
    // Frees the render context; mpv then disables its video output. Must run
    // before the mpv core is destroyed.
    void releaseRenderContext();
    // mpv has a new frame for us (queued from mpv's update callback).
    void frameReady();

signals:
    // A new picture of mpv's has been drawn and shown.
    void frameRendered();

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
