#pragma once

#include <QString>
#include <functional>

class QWidget;
struct mpv_handle;
struct mpv_render_context;

namespace video_player {

// A picture mpv draws into through its render API, as the player sees it:
// a widget in the player's layout with a render context of mpv's. Media may
// be opened while the picture is still hidden (behind a loading spinner),
// and mpv's video output refuses to start without a render context.
class MpvVideoSurface {
public:
    virtual ~MpvVideoSurface() = default;

    // One of the two pictures over `mpv`: mpv's software renderer painted
    // like any other widget when `software`, otherwise OpenGL.
    static MpvVideoSurface* create(mpv_handle* mpv, QWidget* parent, bool software);

    virtual QWidget* widget() = 0;
    // Makes the render context now if there is none; false, with the reason
    // in `error`, when it cannot be made.
    virtual bool ensureRenderContext(QString* error) = 0;
    // Frees the render context; mpv then disables its video output. Must
    // run before the mpv core is destroyed.
    virtual void releaseRenderContext() = 0;
    // mpv has a new frame for us (queued from mpv's update callback).
    virtual void frameReady() = 0;

    // Runs each time a new picture of mpv's has been drawn and shown.
    void setOnFrameRendered(std::function<void()> onFrameRendered) { m_onFrameRendered = std::move(onFrameRendered); }

protected:
    void reportFrameRendered() {
        if (m_onFrameRendered) m_onFrameRendered();
    }
    // mpv's update callback for `render`: frameReady() runs on the widget's
    // thread for each notice. stopFrameNotices returns only when no notice
    // is under way (mpv calls the callback under a lock that it takes).
    void startFrameNotices(mpv_render_context* render);
    static void stopFrameNotices(mpv_render_context* render);

private:
    std::function<void()> m_onFrameRendered;
};

}  // namespace video_player
