#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QUuid>

// A D-Bus bus of the test's own, so that stand-ins for desktop services
// (which take well-known names) meet no other test and no real service.
class PrivateBus {
public:
    PrivateBus() {
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"),
                        QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        if (m_daemon.waitForStarted(5000) && m_daemon.waitForReadyRead(5000)) {
            m_address = QString::fromLatin1(m_daemon.readLine().trimmed());
        }
    }
    ~PrivateBus() {
        for (const QString& name : m_connections) QDBusConnection::disconnectFromBus(name);
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(3000)) m_daemon.kill();
    }
    bool isUp() const { return !m_address.isEmpty(); }
    // A new connection to the bus (each has a unique name of its own).
    QDBusConnection connect() {
        const QString name = QUuid::createUuid().toString();
        m_connections << name;
        return QDBusConnection::connectToBus(m_address, name);
    }

private:
    QProcess m_daemon;
    QString m_address;
    QStringList m_connections;
};
