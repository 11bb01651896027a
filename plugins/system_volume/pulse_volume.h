#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

#include "engine/services/system_volume.h"

#include <pulse/volume.h>

struct pa_mainloop;
struct pa_context;

namespace plugins {

// 0-1 against the sound server's volume steps: 1 is the output's normal
// (100 %) volume, the same scale the desktop's volume slider uses. Volumes
// above 100 % read as 1.
double volumeFromPulse(std::uint32_t pulseVolume);
std::uint32_t pulseFromVolume(double value);

// The default output's volume through libpulse, which also talks to
// PipeWire's pulse server. One connection, made on first use and made again
// after it breaks; every call finishes (or gives up) before it returns.
class PulseVolume : public engine::SystemVolume {
    Q_OBJECT
public:
    static constexpr int kConnectTimeoutMs = 1000;
    static constexpr int kOperationTimeoutMs = 1000;

    // `server`: a libpulse server address ("unix:/path"); empty for the
    // user's default server.
    explicit PulseVolume(QString server = {}, QObject* parent = nullptr);
    ~PulseVolume() override;

    std::optional<double> volume(QString* error = nullptr) override;
    bool setVolume(double value) override;

private:
    bool ensureConnected(QString* error);
    std::optional<pa_cvolume> defaultOutputVolume(QString* error);
    void disconnectServer();
    // Runs the loop until `done` or the deadline; false on timeout or when
    // the connection broke.
    bool iterateUntil(const std::function<bool()>& done, int timeoutMs);

    QByteArray m_server;
    pa_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
};

}  // namespace plugins
