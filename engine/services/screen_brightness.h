#pragma once

#include <QObject>
#include <QString>
#include <optional>

#include "engine/export.h"

namespace engine {

// The brightness of the screen's backlight, 0 (darkest) to 1 (brightest).
class REELVANE_EXPORT ScreenBrightness : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kServiceName = "screen_brightness";

    // None, with `error` set, when the machine has no backlight to control
    // (desktop monitors, virtual machines).
    virtual std::optional<double> brightness(QString* error = nullptr) = 0;
    // Asks for a new brightness (clamped to 0-1) and returns at once; false
    // when there is no backlight. A refusal by the system is only logged.
    virtual bool setBrightness(double value) = 0;

protected:
    using QObject::QObject;
};

}  // namespace engine
