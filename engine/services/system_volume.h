#pragma once

#include <QObject>
#include <QString>
#include <optional>

#include "engine/export.h"

namespace engine {

// The volume of the system's default sound output, 0 (silent) to 1 (the
// output's normal full volume), as the desktop's own volume control shows it.
class REELVANE_EXPORT SystemVolume : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kServiceName = "system_volume";

    // None, with `error` set, when no sound server answers.
    virtual std::optional<double> volume(QString* error = nullptr) = 0;
    // Sets the volume (clamped to 0-1), keeping the balance between the
    // channels. False when no sound server answers.
    virtual bool setVolume(double value) = 0;

protected:
    using QObject::QObject;
};

}  // namespace engine
