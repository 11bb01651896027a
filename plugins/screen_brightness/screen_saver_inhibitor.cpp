#include "plugins/screen_brightness/screen_saver_inhibitor.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcKeepAwake, "reelvane.keepawake")

namespace plugins {

namespace {

QDBusMessage screenSaverCall(const QString& method) {
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.ScreenSaver"),
                                          QStringLiteral("/org/freedesktop/ScreenSaver"),
                                          QStringLiteral("org.freedesktop.ScreenSaver"), method);
}

}  // namespace

ScreenSaverInhibitor::ScreenSaverInhibitor(std::optional<QDBusConnection> bus, QObject* parent)
    : engine::DisplayKeepAwake(parent), m_bus(std::move(bus)) {}

ScreenSaverInhibitor::~ScreenSaverInhibitor() {
    for (const auto& c : std::as_const(m_owners)) disconnect(c);
    m_owners.clear();
    // The screen saver also drops an inhibition when our connection closes.
    if (m_cookie) uninhibit();
}

QDBusConnection& ScreenSaverInhibitor::bus() {
    if (!m_bus) m_bus = QDBusConnection::sessionBus();
    return *m_bus;
}

void ScreenSaverInhibitor::acquire(const QObject* owner) {
    if (!owner || m_owners.contains(owner)) return;
    m_owners.insert(owner, connect(owner, &QObject::destroyed, this, [this, owner] { release(owner); }));
    update();
}

void ScreenSaverInhibitor::release(const QObject* owner) {
    const auto it = m_owners.find(owner);
    if (it == m_owners.end()) return;
    disconnect(it.value());
    m_owners.erase(it);
    update();
}

void ScreenSaverInhibitor::update() {
    // One request at a time: its answer calls update() again.
    if (m_requestPending) return;
    if (isActive() && !m_cookie) inhibit();
    else if (!isActive() && m_cookie) uninhibit();
}

void ScreenSaverInhibitor::inhibit() {
    QDBusMessage call = screenSaverCall(QStringLiteral("Inhibit"));
    call << QStringLiteral("Reelvane") << QStringLiteral("Reproduciendo vídeo");
    m_requestPending = true;
    auto* watcher = new QDBusPendingCallWatcher(bus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        m_requestPending = false;
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isError()) {
            // No screen saver service: the display may blank, nothing more.
            qCDebug(lcKeepAwake) << "The screen saver did not take the request:" << reply.error().name();
            emit inhibitionChanged();
            return;
        }
        m_cookie = reply.value();
        emit inhibitionChanged();
        // Everyone may have let go while the answer was on its way.
        if (!isActive()) uninhibit();
    });
}

void ScreenSaverInhibitor::uninhibit() {
    if (!m_cookie) return;
    QDBusMessage call = screenSaverCall(QStringLiteral("UnInhibit"));
    call << *m_cookie;
    m_cookie.reset();
    // Not waited for: a failure leaves nothing to do.
    bus().asyncCall(call);
    emit inhibitionChanged();
}

}  // namespace plugins
