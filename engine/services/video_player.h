#pragma once

#include <QObject>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QWidget>

#include "engine/export.h"

namespace engine {

// What a player saw when its media reached the end (see ended()).
struct MediaEnd {
    double lastPosition = 0;  // the position it played last, seconds
    // How far its source was read, in seconds of media: the length for a
    // source read to its end, less for one whose data stopped coming (a
    // connection that dropped for good).
    double readTo = 0;
    double duration = 0;  // the length known then; 0 when unknown
};

// One video and the surface it is drawn on. The app owns the widget and lays
// its own controls above it (as siblings raised over it, or as its children).
//
// Opening prepares the media paused: prepared() reports it with its
// duration, and play() starts it. Opening again replaces the current media;
// nothing of the earlier one is reported after that. Every outcome arrives
// as a signal on the GUI thread, never from inside the call that caused it.
class REELVANE_EXPORT VideoPlayerWidget : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    ~VideoPlayerWidget() override = default;

    // Network media: http and https only. Any other address is refused with
    // errorOccurred() and nothing is opened.
    virtual void openUrl(const QUrl& address) = 0;
    // A file on this computer. A playlist inside it may only name other local
    // files; a network address of such a playlist may only name network media.
    virtual void openFile(const QString& path) = 0;

    // play(), pause() and seek() do nothing before prepared().
    virtual void play() = 0;  // at the end: starts again from the beginning
    virtual void pause() = 0;
    // Absolute position in seconds, clamped to the media; seekFinished()
    // follows once playback can go on from there.
    virtual void seek(double seconds) = 0;
    // Playback rate; values outside 0.1..4 are clamped, a non-number is ignored.
    virtual void setSpeed(double factor) = 0;
    // 0 (silent) to 1 (full), clamped.
    virtual void setVolume(double level) = 0;

    virtual bool isPrepared() const = 0;
    virtual bool isPaused() const = 0;
    virtual bool isBuffering() const = 0;
    virtual bool hasEnded() const = 0;
    virtual double position() const = 0;  // seconds
    virtual double duration() const = 0;  // seconds; 0 while unknown
    virtual double speed() const = 0;
    virtual double volume() const = 0;
    virtual QSize videoSize() const = 0;  // display size of the picture; empty while unknown
    virtual QString errorString() const = 0;  // last error; empty when none
    // How the media reached its end; all 0 until hasEnded() first turns
    // true for the current media. It stays as it was while the media plays
    // again or seeks after its end.
    virtual MediaEnd mediaEnd() const = 0;
    // Frames the player dropped since it was made (decoded too late to be
    // shown); 0 for a player that draws nothing.
    virtual qint64 droppedFrameCount() const = 0;

signals:
    void prepared(double durationSeconds);
    void durationChanged(double durationSeconds);
    void positionChanged(double seconds);
    void pausedChanged(bool paused);
    // Playback waits for network data (or for a seek to land).
    void bufferingChanged(bool buffering);
    void seekFinished(double positionSeconds);
    void videoSizeChanged(const QSize& size);
    // The first picture of the current media has been drawn on the surface
    // (once per open; never for a player that draws nothing).
    void firstFrameRendered();
    // Playback reached the end; the last picture stays and seek() still
    // works. mediaEnd() tells how it got there.
    void ended();
    // Opening or playing failed; the text is the player's own message
    // ("loading failed", "unrecognized file format", ...).
    void errorOccurred(const QString& message);
};

struct VideoPlayerOptions {
    // Draw the picture (OpenGL). Without it nothing is drawn, and the media
    // still plays and reports its position: for tests.
    bool renderVideo = true;
    // Play the sound through the system's audio output.
    bool playAudio = true;

    static VideoPlayerOptions headless() { return {false, false}; }
};

// The service: makes player widgets.
class REELVANE_EXPORT VideoPlayerFactory : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kServiceName = "video_player";

    using QObject::QObject;
    ~VideoPlayerFactory() override = default;

    // Never null: a player that could not be set up reports errorOccurred()
    // on its first open.
    virtual VideoPlayerWidget* create(QWidget* parent,
                                      const VideoPlayerOptions& options = {}) = 0;

    // Loads ahead what the first player needs (its libraries), on a worker
    // thread, without making a player or a drawing surface; returns at once.
    // A player made meanwhile waits for it. Calling it again does nothing.
    virtual void preload() {}
};

}  // namespace engine
