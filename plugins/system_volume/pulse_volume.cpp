/*
 * Talks to a PulseAudio-compatible server synchronously. Each public call first makes sure a
 * context on a private pa_mainloop is ready, then issues one operation with a result struct on the
 * stack as userdata. It spins the loop through iterateUntil until the callback marks the operation
 * done or the timeout passes. A timeout tears the connection down, so the next call reconnects
 * from scratch. volume() reads the default sink's loudest channel; setVolume() rescales every
 * channel of the current volume to the target.
 */
#include "plugins/system_volume/pulse_volume.h"

#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <cmath>
#include <pulse/pulseaudio.h>

Q_LOGGING_CATEGORY(lcVolume, "reelvane.volume")

namespace plugins {

namespace {

// The server's name for whatever output is the default at the moment.
constexpr const char* kDefaultSink = "@DEFAULT_SINK@";

struct SinkQuery {
    bool done = false;
    bool found = false;
    pa_cvolume volume{};
};

// eol is nonzero at the end of the list, and negative on error; either way the wait ends, and
// found stays false if no info arrived first.
void onSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* userdata) {
    auto* q = static_cast<SinkQuery*>(userdata);
    if (eol != 0) {
        q->done = true;
        return;
    }
    if (info) {
        q->found = true;
        q->volume = info->volume;
    }
}

void onSuccess(pa_context*, int success, void* userdata) {
    // userdata points at a pair: the first member means answered, the second means succeeded.
    auto* result = static_cast<std::pair<bool, bool>*>(userdata);
    result->first = true;
    result->second = success != 0;
}

QString contextError(pa_context* context) {
    return QString::fromUtf8(pa_strerror(context ? pa_context_errno(context) : PA_ERR_CONNECTIONREFUSED));
}

}  // namespace

double volumeFromPulse(std::uint32_t pulseVolume) {
    return std::clamp(double(pulseVolume) / double(PA_VOLUME_NORM), 0.0, 1.0);
}

std::uint32_t pulseFromVolume(double value) {
    if (!std::isfinite(value)) value = 0.0;
    // NaN and infinities become 0, so a bad value mutes instead of maxing out; 0.5 gives half of
    // PA_VOLUME_NORM.
    return std::uint32_t(std::lround(std::clamp(value, 0.0, 1.0) * double(PA_VOLUME_NORM)));
}

PulseVolume::PulseVolume(QString server, QObject* parent)
    : engine::SystemVolume(parent), m_server(server.toUtf8()) {}

PulseVolume::~PulseVolume() { disconnectServer(); }

void PulseVolume::disconnectServer() {
    if (m_context) {
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
    }
    if (m_loop) {
        pa_mainloop_free(m_loop);
        m_loop = nullptr;
    }
}

bool PulseVolume::iterateUntil(const std::function<bool()>& done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        // A failed or terminated context ends the wait at once instead of spinning until the
        // deadline.
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context))) return false;
        // At most 50 ms per turn, so that the deadline is kept.
        const int waitMs = int(std::min<qint64>(deadline.remainingTime(), 50));
        if (pa_mainloop_prepare(m_loop, waitMs * 1000) < 0 || pa_mainloop_poll(m_loop) < 0 ||
            pa_mainloop_dispatch(m_loop) < 0)
            return false;
    }
    return true;
}

bool PulseVolume::ensureConnected(QString* error) {
    // Only a ready context is reused; a failed, terminated or half-connected one is rebuilt on a
    // fresh loop.
    if (m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY) return true;
    disconnectServer();
    m_loop = pa_mainloop_new();
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Reelvane");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "reelvane");
    m_context = pa_context_new_with_proplist(pa_mainloop_get_api(m_loop), "Reelvane", props);
    pa_proplist_free(props);
    if (!m_context) {
        if (error) *error = QStringLiteral("cannot create a sound server connection");
        disconnectServer();
        return false;
    }
    // Never start a sound server of our own: no server means no volume.
    if (pa_context_connect(m_context, m_server.isEmpty() ? nullptr : m_server.constData(),
                           PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        if (error) *error = QStringLiteral("no sound server: %1").arg(contextError(m_context));
        disconnectServer();
        return false;
    }
    const bool ready = iterateUntil(
        [this] { return pa_context_get_state(m_context) == PA_CONTEXT_READY; }, kConnectTimeoutMs);
    if (!ready) {
        if (error) *error = QStringLiteral("no sound server: %1").arg(contextError(m_context));
        disconnectServer();
        return false;
    }
    return true;
}

std::optional<pa_cvolume> PulseVolume::defaultOutputVolume(QString* error) {
    if (!ensureConnected(error)) return std::nullopt;
    SinkQuery query;
    pa_operation* op = pa_context_get_sink_info_by_name(m_context, kDefaultSink, onSinkInfo, &query);
    if (!op) {
        if (error) *error = QStringLiteral("the sound server refused: %1").arg(contextError(m_context));
        return std::nullopt;
    }
    const bool finished = iterateUntil([&query] { return query.done; }, kOperationTimeoutMs);
    // Cancelling keeps the callback from writing into the query later, after this stack frame is
    // gone.
    if (!finished) pa_operation_cancel(op);
    pa_operation_unref(op);
    if (!finished) {
        if (error) *error = QStringLiteral("the sound server did not answer");
        // A server that stops answering is treated as broken, so the next call reconnects.
        disconnectServer();
        return std::nullopt;
    }
    if (!query.found) {
        if (error) *error = QStringLiteral("the sound server has no output");
        return std::nullopt;
    }
    return query.volume;
}

std::optional<double> PulseVolume::volume(QString* error) {
    const auto current = defaultOutputVolume(error);
    if (!current) return std::nullopt;
    // pa_cvolume_max takes the loudest channel, so an unbalanced output reports its highest level.
    return volumeFromPulse(pa_cvolume_max(&*current));
}

bool PulseVolume::setVolume(double value) {
    QString error;
    const auto current = defaultOutputVolume(&error);
    if (!current) {
        qCDebug(lcVolume) << "Cannot set the volume:" << error;
        return false;
    }
    // Scaling keeps the balance between the channels.
    pa_cvolume target = *current;
    // Example: channels at 40% and 80% with value 0.5 become 25% and 50%; the loudest is set to
    // the target and the others keep their ratio to it.
    pa_cvolume_scale(&target, pulseFromVolume(value));
    std::pair<bool, bool> result{false, false};
    pa_operation* op =
        pa_context_set_sink_volume_by_name(m_context, kDefaultSink, &target, onSuccess, &result);
    if (!op) return false;
    // The callback sets result.first on success and on failure alike, so this waits for any
    // answer.
    const bool done = iterateUntil([&result] { return result.first; }, kOperationTimeoutMs);
    if (!done) pa_operation_cancel(op);
    pa_operation_unref(op);
    if (!done) {
        disconnectServer();
        return false;
    }
    return result.second;
}

}  // namespace plugins
