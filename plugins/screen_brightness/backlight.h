#pragma once

#include <QDBusConnection>
#include <QString>
#include <optional>

#include "engine/services/screen_brightness.h"

namespace plugins {

struct BacklightDevice {
    QString name;       // the folder name under the backlight class
    int maxBrightness = 0;
    int brightness = 0;
};

// The screen's backlight: read from the kernel's backlight class in sysfs,
// set through logind, which lets the user of the active session change it
// without any right of its own.
class Backlight : public engine::ScreenBrightness {
    Q_OBJECT
public:
    static constexpr const char* kDefaultSysfsRoot = "/sys/class/backlight";

    // `bus`: where logind answers; none for the system bus, connected on
    // first use.
    explicit Backlight(QString sysfsRoot = QString::fromLatin1(kDefaultSysfsRoot),
                       std::optional<QDBusConnection> bus = std::nullopt,
                       QObject* parent = nullptr);

    std::optional<double> brightness(QString* error = nullptr) override;
    bool setBrightness(double value) override;

    // The device a desktop would use: firmware interfaces first, then
    // platform ones, then raw drivers; by name within each kind.
    std::optional<BacklightDevice> device(QString* error = nullptr) const;

    // 0-1 against the device's steps. The lowest step set is 1, never 0:
    // many panels switch off entirely at 0, and a dark screen cannot be
    // found again.
    static double toLevel(int raw, int max);
    static int toRaw(double level, int max);

private:
    QString m_root;
    std::optional<QDBusConnection> m_bus;
};

}  // namespace plugins
