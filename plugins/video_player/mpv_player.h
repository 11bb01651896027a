#pragma once

#include <QPointer>
#include <QSize>
#include <QString>
#include <atomic>
#include <cstdint>

#include "engine/services/video_player.h"

struct mpv_handle;
struct mpv_event;
struct mpv_event_property;

namespace video_player {

class MpvVideoSurface;

// A player on one mpv core. mpv runs its own threads; its wake-up callback
// only queues a call here, and every event is handled on the GUI thread.
class MpvPlayer : public engine::VideoPlayerWidget {
    Q_OBJECT
public:
    MpvPlayer(const engine::VideoPlayerOptions& options, QWidget* parent);
    ~MpvPlayer() override;

    void openUrl(const QUrl& address) override;
    void openFile(const QString& path) override;
    void play() override;
    void pause() override;
    void seek(double seconds) override;
    void setSpeed(double factor) override;
    void setVolume(double level) override;

    bool isPrepared() const override { return m_prepared; }
    bool isPaused() const override { return m_paused; }
    bool isBuffering() const override { return m_pausedForCache || m_seeking; }
    bool hasEnded() const override { return m_ended; }
    double position() const override { return m_position; }
    double duration() const override { return m_duration; }
    double speed() const override { return m_speed; }
    double volume() const override { return m_volume; }
    QSize videoSize() const override { return m_videoSize; }
    QString errorString() const override { return m_error; }
    engine::MediaEnd mediaEnd() const override { return m_end; }
    qint64 droppedFrameCount() const override;

private:
    enum class Source { Network, LocalFile };

    void setUp(const engine::VideoPlayerOptions& options);
    void startLoad(const QByteArray& target, Source source);
    bool restrictProtocols(Source source);
    void beginMedia();
    void failLater(const QString& message);
    void fail(const QString& message);

    void drainEvents();
    void handleEvent(const mpv_event& event);
    void handlePropertyChange(const mpv_event_property& property);
    void chooseDecoderThreads();
    void onFileLoaded();
    void onLoadedState();
    void onPlaybackRestart();
    void updateBuffering(bool pausedForCache, bool seeking);
    void updateEnded(bool eofReached);
    double demuxedUntil() const;
    void updateVideoSize(QSize size);
    void setPauseProperty(bool paused);

    static void onWakeup(void* ctx);

    mpv_handle* m_mpv = nullptr;
    // One of the two pictures: OpenGL, or mpv's software renderer where
    // OpenGL runs on the CPU anyway. None without video.
    MpvVideoSurface* m_surface = nullptr;
    QString m_setupError;
    std::atomic_bool m_drainQueued{false};

    // Each open is one generation; what mpv reports about an earlier one is
    // dropped. mpv names the playlist entry it made for our loadfile in the
    // command's reply, and start/end events carry that id.
    uint64_t m_generation = 0;
    int64_t m_expectedEntry = -1;
    int64_t m_activeEntry = -1;
    bool m_failed = false;

    bool m_prepared = false;
    bool m_firstFrameReported = false;
    bool m_paused = true;
    bool m_pausedForCache = false;
    bool m_seeking = false;
    bool m_ended = false;
    bool m_seekPending = false;
    // mpv has answered the pending seek's command (see handleEvent).
    bool m_seekQueued = false;
    uint64_t m_seekRequest = 0;
    double m_position = 0;
    double m_duration = 0;
    double m_speed = 1;
    double m_volume = 1;
    QSize m_videoSize;
    // The GUI thread draws the picture, so it never waits on mpv's core (the
    // core may be waiting for a drawing): what it needs from mpv comes from
    // change events and asynchronous reads. The display size as the change
    // events report it (taken as a pair once the events at hand are read),
    // and the reads the load asked for.
    QSize m_reportedSize;
    bool m_sizeChanged = false;
    int m_loadReadsPending = 0;
    double m_loadedDuration = 0;
    double m_loadedPosition = 0;
    QString m_error;
    engine::MediaEnd m_end;
};

}  // namespace video_player
