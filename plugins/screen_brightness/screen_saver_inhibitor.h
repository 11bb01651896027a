#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QMetaObject>
#include <optional>

#include "engine/services/keep_awake.h"

namespace plugins {

// Keeps the display awake through the desktop's screen saver service
// (org.freedesktop.ScreenSaver): one inhibition for the whole process,
// taken when the first owner asks and given back when the last one lets go.
class ScreenSaverInhibitor : public engine::DisplayKeepAwake {
    Q_OBJECT
public:
    // `bus`: where the screen saver answers; none for the session bus.
    explicit ScreenSaverInhibitor(std::optional<QDBusConnection> bus = std::nullopt,
                                  QObject* parent = nullptr);
    ~ScreenSaverInhibitor() override;

    void acquire(const QObject* owner) override;
    void release(const QObject* owner) override;
    bool isHeldBy(const QObject* owner) const override { return m_owners.contains(owner); }
    bool isActive() const override { return !m_owners.isEmpty(); }

    // The screen saver's cookie while the inhibition is in place.
    std::optional<uint> cookie() const { return m_cookie; }

signals:
    // The screen saver answered (or failed to answer) a request; for tests
    // and diagnostics.
    void inhibitionChanged();

private:
    void update();
    void inhibit();
    void uninhibit();
    QDBusConnection& bus();

    std::optional<QDBusConnection> m_bus;
    QHash<const QObject*, QMetaObject::Connection> m_owners;
    std::optional<uint> m_cookie;
    bool m_requestPending = false;
};

}  // namespace plugins
