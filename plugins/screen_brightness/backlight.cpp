/*
 * Reads backlight levels from sysfs number files and sets them by asking logind over D-Bus.
 * device() scans every folder under the root and keeps the best-ranked one whose two brightness
 * files parse as numbers. brightness() and setBrightness() each scan again, so a device that
 * appears or vanishes is seen on the next call. toLevel and toRaw convert between the device's
 * steps and 0-1.
 */
#include "plugins/screen_brightness/backlight.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <cmath>

Q_LOGGING_CATEGORY(lcBrightness, "reelvane.brightness")

namespace plugins {

namespace {

std::optional<int> readNumber(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    bool ok = false;
    // trimmed() drops the trailing newline before parsing; a value that does not parse counts as
    // missing.
    const int value = file.read(64).trimmed().toInt(&ok);
    if (!ok) return std::nullopt;
    return value;
}

int kindRank(const QString& devicePath) {
    QFile file(devicePath + QStringLiteral("/type"));
    // A missing or unreadable type file ranks like a raw driver, 2.
    const QByteArray type = file.open(QIODevice::ReadOnly) ? file.read(32).trimmed() : QByteArray();
    if (type == "firmware") return 0;
    if (type == "platform") return 1;
    return 2;
}

}  // namespace

Backlight::Backlight(QString sysfsRoot, std::optional<QDBusConnection> bus, QObject* parent)
    : engine::ScreenBrightness(parent), m_root(std::move(sysfsRoot)), m_bus(std::move(bus)) {}

double Backlight::toLevel(int raw, int max) {
    if (max <= 0) return 0.0;
    return std::clamp(double(raw) / double(max), 0.0, 1.0);
}

int Backlight::toRaw(double level, int max) {
    if (max <= 0) return 0;
    if (!std::isfinite(level)) level = 0.0;
    // Example: level 0.5 with max 255 rounds 127.5 to 128; level 0.001 rounds to 0 and is raised
    // to 1.
    const int raw = int(std::lround(std::clamp(level, 0.0, 1.0) * max));
    return std::max(raw, 1);
}

std::optional<BacklightDevice> Backlight::device(QString* error) const {
    const QDir root(m_root);
    const QStringList names = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System,
                                             QDir::Name);
    std::optional<BacklightDevice> best;
    // Starting above every rank means the first usable device is always taken. The strict
    // less-than keeps the earlier of two equal ranks, and names come sorted, so ties go to the
    // alphabetically first.
    int bestRank = 3;
    for (const QString& name : names) {
        const QString path = root.absoluteFilePath(name);
        const auto max = readNumber(path + QStringLiteral("/max_brightness"));
        const auto now = readNumber(path + QStringLiteral("/brightness"));
        if (!max || *max <= 0 || !now) continue;
        const int rank = kindRank(path);
        if (rank < bestRank) {
            bestRank = rank;
            best = BacklightDevice{name, *max, *now};
        }
    }
    if (!best && error) *error = QStringLiteral("no backlight under %1").arg(m_root);
    return best;
}

std::optional<double> Backlight::brightness(QString* error) {
    const auto dev = device(error);
    if (!dev) return std::nullopt;
    return toLevel(dev->brightness, dev->maxBrightness);
}

bool Backlight::setBrightness(double value) {
    const auto dev = device();
    if (!dev) return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1/session/auto"),
        QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("SetBrightness"));
    // The arguments are the subsystem, the device's folder name and the raw step as an unsigned
    // integer.
    call << QStringLiteral("backlight") << dev->name << uint(toRaw(value, dev->maxBrightness));
    if (!m_bus) m_bus = QDBusConnection::systemBus();
    auto* watcher = new QDBusPendingCallWatcher(m_bus->asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<> reply = *w;
        if (reply.isError()) {
            qCInfo(lcBrightness) << "The system did not change the brightness:" << reply.error().message();
        }
        w->deleteLater();
    });
    // True means only that a device was found and the request was sent; the answer comes later,
    // and a refusal is only logged.
    return true;
}

}  // namespace plugins
