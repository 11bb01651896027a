#pragma once

#include <QString>
#include <chrono>
#include <stdexcept>

#include <qcoro/qcorotask.h>

// Failure of StatsService::init: the preference store could not be read or
// the new identity could not be stored.
class StatsError : public std::runtime_error {
public:
    explicit StatsError(const QString& message);
    QString message() const { return QString::fromUtf8(what()); }
};

// The installation's lasting identity (a random UUID kept in the preference
// store) and the heartbeat that reports the installation as online to the
// device-statistics table of the anime project: one at once, then one per
// interval for the life of the process. Everything runs on the thread that
// called init (the UI thread).
class StatsService {
public:
    static constexpr std::chrono::milliseconds defaultHeartbeatInterval{std::chrono::seconds(300)};

    // Reads the UUID from the preference store, or creates and stores a new
    // one, then starts the heartbeat. Returns once the UUID is known; the
    // first heartbeat request runs on after it. Throws StatsError when the
    // preference store cannot be read or written; no heartbeat is started then.
    static void init();

    // This installation's UUID (36 characters with hyphens); empty until init
    // has read or created it.
    static QString deviceUuid();

    // The period of the heartbeat timer (tests shorten it); takes effect at
    // the next init.
    static void setHeartbeatInterval(std::chrono::milliseconds interval);
    static std::chrono::milliseconds heartbeatInterval();

    // Stops the heartbeat and forgets the UUID, as a new process would start
    // (tests).
    static void reset();

private:
    static void _startHeartbeat();
    static QCoro::Task<void> _sendHeartbeat();
};
