#include "plugins/video_player/mpv_player.h"

#include <mpv/client.h>

#include <QFileInfo>
#include <QLoggingCategory>
#include <QThread>
#include <QPalette>
#include <QVBoxLayout>
#include <clocale>
#include <cmath>
#include <cstring>

#include "engine/shared_gl_context.h"
#include "plugins/video_player/decoder_threads.h"
#include "plugins/video_player/mpv_soft_surface.h"
#include "plugins/video_player/mpv_video_surface.h"

namespace video_player {

namespace {

Q_LOGGING_CATEGORY(lcPlayer, "reelvane.video_player")

// Observed properties, told apart by their reply id.
enum PropertyId : uint64_t {
    kTimePos = 1,
    kDuration,
    kPause,
    kPausedForCache,
    kSeeking,
    kEofReached,
    kDisplayWidth,
    kDisplayHeight,
};

// The reply id of the hook that runs once a file is open.
constexpr uint64_t kPreloadedHook = 1;

// What ffmpeg may open on behalf of a source. A network playlist must not
// pull local files (or anything else) in; a local one must not reach out.
constexpr const char* kNetworkProtocols = "http,https,tcp,tls,crypto";
constexpr const char* kLocalProtocols = "file";

// Replies to seek commands carry this bit with the seek's number; those to
// loadfile carry the open's generation, which never reaches it.
constexpr uint64_t kSeekReplyTag = uint64_t(1) << 63;
// Replies to the load's asynchronous reads carry one of these bits with the
// open's generation.
constexpr uint64_t kLoadDurationTag = uint64_t(1) << 62;
constexpr uint64_t kLoadPositionTag = uint64_t(1) << 61;
constexpr uint64_t kTagBits = kSeekReplyTag | kLoadDurationTag | kLoadPositionTag;

constexpr double kMinSpeed = 0.1;
constexpr double kMaxSpeed = 4.0;

QString mpvError(int code) { return QString::fromUtf8(mpv_error_string(code)); }

bool readDouble(mpv_handle* mpv, const char* name, double* out) {
    double value = 0;
    if (mpv_get_property(mpv, name, MPV_FORMAT_DOUBLE, &value) < 0 || !std::isfinite(value)) {
        return false;
    }
    *out = value;
    return true;
}

int64_t readInt(mpv_handle* mpv, const char* name) {
    int64_t value = 0;
    if (mpv_get_property(mpv, name, MPV_FORMAT_INT64, &value) < 0) return 0;
    return value;
}

// The id of the playlist entry a loadfile made, from the command's reply.
int64_t entryIdFromReply(const mpv_event& event) {
    const auto* command = static_cast<const mpv_event_command*>(event.data);
    if (!command || command->result.format != MPV_FORMAT_NODE_MAP) return -1;
    const mpv_node_list* map = command->result.u.list;
    for (int i = 0; i < map->num; ++i) {
        if (std::strcmp(map->keys[i], "playlist_entry_id") == 0 &&
            map->values[i].format == MPV_FORMAT_INT64) {
            return map->values[i].u.int64;
        }
    }
    return -1;
}

}  // namespace

MpvPlayer::MpvPlayer(const engine::VideoPlayerOptions& options, QWidget* parent)
    : engine::VideoPlayerWidget(parent) {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);
    setUp(options);
}

void MpvPlayer::setUp(const engine::VideoPlayerOptions& options) {
    m_mpv = mpv_create();
    if (!m_mpv) {
        const char* numeric = std::setlocale(LC_NUMERIC, nullptr);
        m_setupError = (numeric && std::strcmp(numeric, "C") != 0)
                           ? QStringLiteral("the video engine needs the C numeric locale")
                           : QStringLiteral("the video engine could not be created");
        qWarning("video_player: %s", qUtf8Printable(m_setupError));
        return;
    }

    // Nothing from the user's mpv set-up, no scripts (neither the user's nor
    // mpv's own: statistics, console, profiles), no downloader hook for web
    // pages, no on-screen controls and no key handling of mpv's own: the
    // app's controls drive the player.
    const std::pair<const char*, const char*> settings[] = {
        {"config", "no"},
        {"load-scripts", "no"},
        {"load-stats-overlay", "no"},
        {"load-osd-console", "no"},
        {"load-auto-profiles", "no"},
        {"ytdl", "no"},
        {"osc", "no"},
        {"input-default-bindings", "no"},
        {"input-vo-keyboard", "no"},
        {"terminal", "no"},
        {"idle", "yes"},
        // At the end the last picture stays and a seek back still works;
        // playback never moves on to another entry by itself.
        {"keep-open", "always"},
        {"pause", "yes"},
        {"vo", options.renderVideo ? "libmpv" : "null"},
        // Decoding stays in software, so no GPU decoder bridge (CUDA,
        // VA-API) is probed when the renderer starts.
        {"gpu-hwdec-interop", "no"},
#ifdef Q_OS_LINUX
        // The sound servers and ALSA, not the wrappers over the same ones
        // (SDL tries them all again, slowly, before it gives up).
        {"ao", "pipewire,pulse,alsa,jack"},
#endif
    };
    for (const auto& [name, value] : settings) {
        const int rc = mpv_set_option_string(m_mpv, name, value);
        if (rc < 0) {
            m_setupError = QStringLiteral("the video engine refused %1=%2: %3")
                               .arg(QLatin1String(name), QLatin1String(value), mpvError(rc));
            break;
        }
    }
    if (m_setupError.isEmpty() && !options.playAudio) {
        const int rc = mpv_set_option_string(m_mpv, "ao", "null");
        if (rc < 0) m_setupError = QStringLiteral("the video engine refused ao=null: %1").arg(mpvError(rc));
    }
    if (m_setupError.isEmpty()) {
        const int rc = mpv_initialize(m_mpv);
        if (rc < 0) m_setupError = QStringLiteral("the video engine could not start: %1").arg(mpvError(rc));
    }
    if (!m_setupError.isEmpty()) {
        qWarning("video_player: %s", qUtf8Printable(m_setupError));
        mpv_terminate_destroy(m_mpv);
        m_mpv = nullptr;
        return;
    }

    mpv_observe_property(m_mpv, kTimePos, "time-pos", MPV_FORMAT_DOUBLE);
    mpv_observe_property(m_mpv, kDuration, "duration", MPV_FORMAT_DOUBLE);
    mpv_observe_property(m_mpv, kPause, "pause", MPV_FORMAT_FLAG);
    mpv_observe_property(m_mpv, kPausedForCache, "paused-for-cache", MPV_FORMAT_FLAG);
    mpv_observe_property(m_mpv, kSeeking, "seeking", MPV_FORMAT_FLAG);
    mpv_observe_property(m_mpv, kEofReached, "eof-reached", MPV_FORMAT_FLAG);
    mpv_observe_property(m_mpv, kDisplayWidth, "dwidth", MPV_FORMAT_INT64);
    mpv_observe_property(m_mpv, kDisplayHeight, "dheight", MPV_FORMAT_INT64);
    // Once a file is open and before its decoders are made: the decoder's
    // threads are chosen for the picture's size.
    mpv_hook_add(m_mpv, kPreloadedHook, "on_preloaded", 0);
    mpv_set_wakeup_callback(m_mpv, &MpvPlayer::onWakeup, this);

    if (options.renderVideo) {
        const auto onFrame = [this] {
            // Pictures drawn before the media is loaded are the earlier media's.
            if (!m_prepared || m_firstFrameReported) return;
            m_firstFrameReported = true;
            emit firstFrameRendered();
        };
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        // REELVANE_VIDEO_OUTPUT=gl or =software chooses; otherwise software
        // where OpenGL is itself software.
        const QByteArray forced = qgetenv("REELVANE_VIDEO_OUTPUT");
        const bool software = forced == "software" || (forced != "gl" && MpvSoftSurface::openGlIsSoftware());
        if (!software) engine::ensureSharedGlContext();
        m_surface = MpvVideoSurface::create(m_mpv, this, software);
        m_surface->setOnFrameRendered(onFrame);
        layout->addWidget(m_surface->widget());
    }
}

MpvPlayer::~MpvPlayer() {
    if (!m_mpv) return;
    // No wake-up may reach this object once it starts going away; mpv holds
    // its callback lock while calling, so this returns only when none runs.
    mpv_set_wakeup_callback(m_mpv, nullptr, nullptr);
    if (m_surface) m_surface->releaseRenderContext();
    mpv_terminate_destroy(m_mpv);
    m_mpv = nullptr;
}

void MpvPlayer::onWakeup(void* ctx) {
    auto* self = static_cast<MpvPlayer*>(ctx);
    if (self->m_drainQueued.exchange(true)) return;
    QMetaObject::invokeMethod(self, [self] { self->drainEvents(); }, Qt::QueuedConnection);
}

// --- opening -------------------------------------------------------------

void MpvPlayer::openUrl(const QUrl& address) {
    beginMedia();
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || address.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        failLater(QStringLiteral("unsupported address: only http and https media can be played"));
        return;
    }
    startLoad(address.toString(QUrl::FullyEncoded).toUtf8(), Source::Network);
}

void MpvPlayer::openFile(const QString& path) {
    beginMedia();
    const QFileInfo info(path);
    if (path.isEmpty() || (info.exists() && !info.isFile())) {
        failLater(QStringLiteral("not a media file"));
        return;
    }
    // An absolute path always starts with '/', so mpv never reads it as one
    // of its own protocols (edl://, av://, ...).
    startLoad(QFile::encodeName(info.absoluteFilePath()), Source::LocalFile);
}

void MpvPlayer::beginMedia() {
    ++m_generation;
    m_expectedEntry = -1;
    m_activeEntry = -1;
    m_failed = false;
    m_prepared = false;
    m_firstFrameReported = false;
    m_ended = false;
    m_seekPending = false;
    m_seekQueued = false;
    m_pausedForCache = false;
    m_seeking = false;
    m_position = 0;
    m_duration = 0;
    m_videoSize = QSize();
    m_loadReadsPending = 0;
    m_error.clear();
    m_end = {};
}

void MpvPlayer::startLoad(const QByteArray& target, Source source) {
    if (!m_mpv) {
        failLater(m_setupError);
        return;
    }
    QString error;
    if (m_surface && !m_surface->ensureRenderContext(&error)) {
        failLater(error);
        return;
    }
    if (!restrictProtocols(source)) {
        failLater(QStringLiteral("the video engine could not restrict what it opens"));
        return;
    }
    setPauseProperty(true);
    const char* command[] = {"loadfile", target.constData(), "replace", nullptr};
    const int rc = mpv_command_async(m_mpv, m_generation, command);
    if (rc < 0) failLater(mpvError(rc));
}

bool MpvPlayer::restrictProtocols(Source source) {
    const char* protocols = source == Source::Network ? kNetworkProtocols : kLocalProtocols;
    char* key = const_cast<char*>("protocol_whitelist");
    mpv_node value;
    value.format = MPV_FORMAT_STRING;
    value.u.string = const_cast<char*>(protocols);
    mpv_node_list list{1, &value, &key};
    mpv_node node;
    node.format = MPV_FORMAT_NODE_MAP;
    node.u.list = &list;
    // The demuxer's list covers what a playlist opens (HLS segments, keys);
    // the stream's covers the network stream itself and its redirects.
    return mpv_set_property(m_mpv, "demuxer-lavf-o", MPV_FORMAT_NODE, &node) >= 0 &&
           mpv_set_property(m_mpv, "stream-lavf-o", MPV_FORMAT_NODE, &node) >= 0;
}

void MpvPlayer::failLater(const QString& message) {
    const uint64_t generation = m_generation;
    QMetaObject::invokeMethod(
        this,
        [this, generation, message] {
            if (generation == m_generation) fail(message);
        },
        Qt::QueuedConnection);
}

void MpvPlayer::fail(const QString& message) {
    if (m_failed) return;
    m_failed = true;
    m_prepared = false;
    m_error = message.isEmpty() ? QStringLiteral("playback failed") : message;
    // Nothing may go on playing behind a reported failure: neither the media
    // an open replaced nor the next entry of a playlist.
    if (m_mpv) {
        const char* command[] = {"stop", nullptr};
        mpv_command_async(m_mpv, 0, command);
    }
    emit errorOccurred(m_error);
}

qint64 MpvPlayer::droppedFrameCount() const { return m_mpv ? readInt(m_mpv, "frame-drop-count") : 0; }

// --- controls ------------------------------------------------------------

void MpvPlayer::setPauseProperty(bool paused) {
    if (!m_mpv) return;
    int flag = paused ? 1 : 0;
    mpv_set_property_async(m_mpv, 0, "pause", MPV_FORMAT_FLAG, &flag);
}

void MpvPlayer::play() {
    if (!m_mpv || !m_prepared) return;
    if (m_ended) {
        const char* command[] = {"seek", "0", "absolute", nullptr};
        mpv_command_async(m_mpv, 0, command);
    }
    setPauseProperty(false);
}

void MpvPlayer::pause() {
    if (!m_mpv || !m_prepared) return;
    setPauseProperty(true);
}

void MpvPlayer::seek(double seconds) {
    if (!m_mpv || !m_prepared || !std::isfinite(seconds)) return;
    seconds = std::max(0.0, seconds);
    if (m_duration > 0) seconds = std::min(seconds, m_duration);
    // Formatted without the locale: mpv parses "7.5", never "7,5".
    const QByteArray target = QByteArray::number(seconds, 'f', 3);
    const char* command[] = {"seek", target.constData(), "absolute", nullptr};
    const uint64_t request = kSeekReplyTag | ++m_seekRequest;
    if (mpv_command_async(m_mpv, request, command) >= 0) {
        m_seekPending = true;
        m_seekQueued = false;
    }
}

void MpvPlayer::setSpeed(double factor) {
    if (!std::isfinite(factor)) return;
    m_speed = std::clamp(factor, kMinSpeed, kMaxSpeed);
    if (m_mpv) mpv_set_property_async(m_mpv, 0, "speed", MPV_FORMAT_DOUBLE, &m_speed);
}

void MpvPlayer::setVolume(double level) {
    if (!std::isfinite(level)) return;
    m_volume = std::clamp(level, 0.0, 1.0);
    double mpvVolume = m_volume * 100.0;
    if (m_mpv) mpv_set_property_async(m_mpv, 0, "volume", MPV_FORMAT_DOUBLE, &mpvVolume);
}

// --- events --------------------------------------------------------------

void MpvPlayer::drainEvents() {
    m_drainQueued = false;
    // A slot connected to one of our signals may delete this player.
    QPointer<MpvPlayer> alive(this);
    while (alive && m_mpv) {
        mpv_event* event = mpv_wait_event(m_mpv, 0);
        if (!event || event->event_id == MPV_EVENT_NONE) break;
        handleEvent(*event);
    }
    if (alive && m_sizeChanged) {
        // Width and height change together: taken as a pair, so that no
        // half-changed size is reported.
        m_sizeChanged = false;
        if (m_prepared) updateVideoSize(m_reportedSize);
    }
}

void MpvPlayer::handleEvent(const mpv_event& event) {
    switch (event.event_id) {
    case MPV_EVENT_COMMAND_REPLY:
        if (event.reply_userdata & kSeekReplyTag) {
            // mpv has taken the latest seek: the next restart of playback is
            // its landing. A restart reported before this one (the opening's
            // own, say) says nothing of where the seek went.
            if (event.reply_userdata != (kSeekReplyTag | m_seekRequest) || !m_seekPending) return;
            m_seekQueued = true;
            if (event.error < 0) {
                m_seekPending = false;
                emit seekFinished(m_position);
            }
            return;
        }
        if (event.reply_userdata != m_generation || m_failed) return;
        if (event.error < 0) {
            fail(mpvError(event.error));
            return;
        }
        m_expectedEntry = entryIdFromReply(event);
        return;
    case MPV_EVENT_START_FILE: {
        const auto* start = static_cast<const mpv_event_start_file*>(event.data);
        m_activeEntry = start ? start->playlist_entry_id : -1;
        return;
    }
    case MPV_EVENT_FILE_LOADED:
        if (m_expectedEntry >= 0 && m_activeEntry == m_expectedEntry && !m_failed) onFileLoaded();
        return;
    case MPV_EVENT_GET_PROPERTY_REPLY: {
        const auto* property = static_cast<const mpv_event_property*>(event.data);
        double value = 0;
        const bool known = event.error >= 0 && property && property->format == MPV_FORMAT_DOUBLE &&
                           property->data && std::isfinite(*static_cast<const double*>(property->data));
        if (known) value = *static_cast<const double*>(property->data);
        const uint64_t tag = event.reply_userdata & kTagBits;
        const uint64_t generation = event.reply_userdata & ~kTagBits;
        if ((tag != kLoadDurationTag && tag != kLoadPositionTag) || generation != m_generation || m_failed ||
            m_loadReadsPending <= 0)
            return;
        if (known) (tag == kLoadDurationTag ? m_loadedDuration : m_loadedPosition) = value;
        if (--m_loadReadsPending == 0) onLoadedState();
        return;
    }
    case MPV_EVENT_PLAYBACK_RESTART:
        if (m_prepared) onPlaybackRestart();
        return;
    case MPV_EVENT_END_FILE: {
        const auto* end = static_cast<const mpv_event_end_file*>(event.data);
        if (!end || end->playlist_entry_id != m_expectedEntry || m_expectedEntry < 0) return;
        if (end->reason == MPV_END_FILE_REASON_ERROR) {
            fail(mpvError(end->error));
        } else if (end->reason == MPV_END_FILE_REASON_REDIRECT) {
            // A playlist (m3u and the like) that mpv opened itself replaces
            // its entry by the entries it names: follow the first one only.
            if (end->playlist_insert_num_entries > 0) m_expectedEntry = end->playlist_insert_id;
            else fail(mpvError(MPV_ERROR_NOTHING_TO_PLAY));
        } else if (end->reason == MPV_END_FILE_REASON_EOF) {
            // keep-open holds files at their end, so this is media that
            // ended before it ever played.
            if (m_prepared) updateEnded(true);
            else fail(mpvError(MPV_ERROR_NOTHING_TO_PLAY));
        }
        return;
    }
    case MPV_EVENT_PROPERTY_CHANGE:
        handlePropertyChange(*static_cast<const mpv_event_property*>(event.data));
        return;
    case MPV_EVENT_HOOK: {
        // The player waits until the hook is answered, whatever it was.
        const auto* hook = static_cast<const mpv_event_hook*>(event.data);
        if (!hook) return;
        if (event.reply_userdata == kPreloadedHook) chooseDecoderThreads();
        mpv_hook_continue(m_mpv, hook->id);
        return;
    }
    default:
        return;
    }
}

void MpvPlayer::chooseDecoderThreads() {
    // The largest picture among the file's video tracks (cover pictures of
    // audio files aside).
    qint64 width = 0, height = 0;
    mpv_node tracks;
    if (mpv_get_property(m_mpv, "track-list", MPV_FORMAT_NODE, &tracks) >= 0) {
        if (tracks.format == MPV_FORMAT_NODE_ARRAY)
            for (int i = 0; i < tracks.u.list->num; ++i) {
                const mpv_node& track = tracks.u.list->values[i];
                if (track.format != MPV_FORMAT_NODE_MAP) continue;
                bool video = false, picture = false;
                qint64 w = 0, h = 0;
                for (int k = 0; k < track.u.list->num; ++k) {
                    const char* key = track.u.list->keys[k];
                    const mpv_node& value = track.u.list->values[k];
                    if (!std::strcmp(key, "type") && value.format == MPV_FORMAT_STRING)
                        video = !std::strcmp(value.u.string, "video");
                    else if (!std::strcmp(key, "albumart") && value.format == MPV_FORMAT_FLAG)
                        picture = value.u.flag;
                    else if (!std::strcmp(key, "demux-w") && value.format == MPV_FORMAT_INT64)
                        w = value.u.int64;
                    else if (!std::strcmp(key, "demux-h") && value.format == MPV_FORMAT_INT64)
                        h = value.u.int64;
                }
                if (video && !picture && w * h > width * height) {
                    width = w;
                    height = h;
                }
            }
        mpv_free_node_contents(&tracks);
    }
    const int threads = decoderThreadsFor(width, height, QThread::idealThreadCount());
    if (mpv_set_property_string(m_mpv, "vd-lavc-threads", QByteArray::number(threads).constData()) >= 0)
        qCDebug(lcPlayer, "decoder threads: %d for %lldx%lld", threads, width, height);
}

void MpvPlayer::onFileLoaded() {
    m_loadedDuration = 0;
    m_loadedPosition = 0;
    m_loadReadsPending = 2;
    mpv_get_property_async(m_mpv, kLoadDurationTag | m_generation, "duration", MPV_FORMAT_DOUBLE);
    mpv_get_property_async(m_mpv, kLoadPositionTag | m_generation, "time-pos", MPV_FORMAT_DOUBLE);
}

void MpvPlayer::onLoadedState() {
    m_duration = m_loadedDuration;
    m_position = m_loadedPosition;
    if (m_reportedSize.width() > 0 && m_reportedSize.height() > 0) m_videoSize = m_reportedSize;
    m_prepared = true;
    emit prepared(m_duration);
}

void MpvPlayer::onPlaybackRestart() {
    double position = m_position;
    if (readDouble(m_mpv, "time-pos", &position) && position != m_position) {
        m_position = position;
        QPointer<MpvPlayer> alive(this);
        emit positionChanged(m_position);
        if (!alive) return;
    }
    if (m_seekPending && m_seekQueued) {
        m_seekPending = false;
        emit seekFinished(m_position);
    }
}

void MpvPlayer::handlePropertyChange(const mpv_event_property& property) {
    const bool hasFlag = property.format == MPV_FORMAT_FLAG && property.data;
    const bool flag = hasFlag && *static_cast<const int*>(property.data) != 0;
    const bool hasDouble = property.format == MPV_FORMAT_DOUBLE && property.data;
    const double number = hasDouble ? *static_cast<const double*>(property.data) : 0.0;

    // Until the media of this generation is loaded, what mpv reports about
    // the media (time, duration, end) may still be about the earlier one.
    if (property.name && std::strcmp(property.name, "pause") == 0) {
        if (hasFlag && flag != m_paused) {
            m_paused = flag;
            emit pausedChanged(m_paused);
        }
        return;
    }
    if (property.name && (std::strcmp(property.name, "dwidth") == 0 || std::strcmp(property.name, "dheight") == 0)) {
        const int value = property.format == MPV_FORMAT_INT64 && property.data
                              ? int(*static_cast<const int64_t*>(property.data))
                              : 0;
        if (property.name[1] == 'w') m_reportedSize.setWidth(value);
        else m_reportedSize.setHeight(value);
        m_sizeChanged = true;
        return;
    }
    if (!m_prepared || !property.name) return;

    if (std::strcmp(property.name, "time-pos") == 0) {
        if (hasDouble && std::isfinite(number) && number != m_position) {
            m_position = number;
            emit positionChanged(m_position);
        }
    } else if (std::strcmp(property.name, "duration") == 0) {
        if (hasDouble && std::isfinite(number) && number != m_duration) {
            m_duration = number;
            emit durationChanged(m_duration);
        }
    } else if (std::strcmp(property.name, "paused-for-cache") == 0) {
        updateBuffering(hasFlag && flag, m_seeking);
    } else if (std::strcmp(property.name, "seeking") == 0) {
        updateBuffering(m_pausedForCache, hasFlag && flag);
    } else if (std::strcmp(property.name, "eof-reached") == 0) {
        updateEnded(hasFlag && flag);
    }
}

void MpvPlayer::updateBuffering(bool pausedForCache, bool seeking) {
    const bool before = isBuffering();
    m_pausedForCache = pausedForCache;
    m_seeking = seeking;
    if (isBuffering() != before) emit bufferingChanged(isBuffering());
}

void MpvPlayer::updateEnded(bool eofReached) {
    if (eofReached == m_ended) return;
    m_ended = eofReached;
    if (!m_ended) return;
    // Taken as mpv reports the end, before anything else moves: a play or
    // seek right after the end reports other positions at once.
    m_end.lastPosition = m_position;
    m_end.duration = m_duration;
    m_end.readTo = std::max(m_position, demuxedUntil());
    emit ended();
}

double MpvPlayer::demuxedUntil() const {
    // The demuxer's cache state names the media time it has read up to
    // ("cache-end"); at the end of a source read whole, the length.
    mpv_node state;
    if (!m_mpv || mpv_get_property(m_mpv, "demuxer-cache-state", MPV_FORMAT_NODE, &state) < 0) return 0;
    double end = 0;
    if (state.format == MPV_FORMAT_NODE_MAP) {
        const mpv_node_list* map = state.u.list;
        for (int i = 0; i < map->num; ++i) {
            if (std::strcmp(map->keys[i], "cache-end") == 0 && map->values[i].format == MPV_FORMAT_DOUBLE &&
                std::isfinite(map->values[i].u.double_)) {
                end = map->values[i].u.double_;
            }
        }
    }
    mpv_free_node_contents(&state);
    return end;
}

void MpvPlayer::updateVideoSize(QSize size) {
    if (size.width() <= 0 || size.height() <= 0 || size == m_videoSize) return;
    m_videoSize = size;
    emit videoSizeChanged(m_videoSize);
}

}  // namespace video_player
