/*
 * Reports this device as online to the analytics backend. init reads the device UUID from the
 * preferences, or creates and stores one. It then sends one heartbeat at once and another on every
 * timer tick. Device UUID, interval, timer and transport live in one function-local static State.
 * The timer and transport are parented to the application object. Each heartbeat posts a JSON row
 * with a fixed key order to the anime project's REST table; its outcome is only logged.
 */
#include "app/services/stats_service.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <QUuid>

#include "app/config/app_config.h"
#include "app/services/preference_keys.h"
#include "app/services/preferences.h"
#include "backend/http.h"

Q_LOGGING_CATEGORY(lcStats, "reelvane.stats")

namespace {

// Fixed texts of the heartbeat row.
const QString kDeviceKind = QStringLiteral("Móvil");
const QString kDeviceModel = QStringLiteral("Unknown");
const QString kHeartbeatAppVersion = QStringLiteral("1.1.0");

struct State {
    QString deviceUuid;
    std::chrono::milliseconds interval = StatsService::defaultHeartbeatInterval;
    // QPointer becomes null once the object is deleted, by reset or with the application, so the
    // code below creates it anew.
    QPointer<QTimer> timer;
    QPointer<backend::Transport> transport;
};

State& state() {
    static State s;
    return s;
}

// A text as a JSON string literal, quotes included.
QByteArray jsonString(const QString& text) {
    // For the text a"b, the compact array is ["a\"b"]; dropping the first and last byte leaves
    // "a\"b", quotes and escapes included.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// The heartbeat row with its keys in their fixed order (a QJsonObject would
// sort them).
QByteArray heartbeatBody(const QString& uuid, const QDateTime& nowUtc) {
    const std::pair<const char*, QString> fields[] = {
        {"device_uuid", uuid},
        {"tipo", kDeviceKind},
        {"modelo", kDeviceModel},
        {"ultima_conexion", nowUtc.toString(Qt::ISODateWithMs)},
        {"version_app", kHeartbeatAppVersion},
    };
    QByteArray body = "{";
    for (const auto& [key, value] : fields) {
        // The body holds only "{" before the first field, so a comma precedes every field but the
        // first.
        if (body.size() > 1) body += ',';
        body += '"';
        body += key;
        body += "\":";
        body += jsonString(value);
    }
    body += '}';
    return body;
}

// The stored value is used only when it is a UUID in its usual form; any
// other text (an empty or damaged entry) counts as none, since the
// statistics table would refuse every heartbeat carrying it.
bool isUsableUuid(const QString& text) {
    // The length check excludes the braced form of 38 characters, which QUuid::fromString would
    // also accept.
    return text.size() == 36 && !QUuid::fromString(text).isNull();
}

backend::Transport* transport() {
    State& s = state();
    // Requires a QCoreApplication to exist; the transport is made lazily on the first heartbeat.
    if (!s.transport) s.transport = new backend::Transport(QCoreApplication::instance());
    return s.transport;
}

}  // namespace

StatsError::StatsError(const QString& message) : std::runtime_error(message.toStdString()) {}

void StatsService::init() {
    QString error;
    Preferences* prefs = Preferences::instance(&error);
    // Without a readable preference store no UUID can be kept, so init fails with the store's own
    // error text.
    if (!prefs) throw StatsError(error);

    QString uuid = prefs->getString(prefkeys::deviceUuid).value_or(QString());
    if (!isUsableUuid(uuid)) {
        const QString created = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // The new UUID is saved before use; if the write fails, init throws and no heartbeat
        // starts.
        if (!prefs->setString(prefkeys::deviceUuid, created, &error)) throw StatsError(error);
        uuid = created;
    }
    state().deviceUuid = uuid;
    _startHeartbeat();
}

QString StatsService::deviceUuid() { return state().deviceUuid; }

void StatsService::setHeartbeatInterval(std::chrono::milliseconds interval) { state().interval = interval; }

std::chrono::milliseconds StatsService::heartbeatInterval() { return state().interval; }

void StatsService::reset() {
    State& s = state();
    if (s.timer) {
        s.timer->stop();
        // Deleting through the QPointer nulls it, so the next _startHeartbeat builds a new timer
        // and connection; the transport is kept.
        delete s.timer;
    }
    s.deviceUuid.clear();
}

void StatsService::_startHeartbeat() {
    (void)_sendHeartbeat();  // runs on by itself

    State& s = state();
    // A repeated init restarts the existing timer instead of connecting a second one.
    if (s.timer) {
        s.timer->stop();
    } else {
        s.timer = new QTimer(QCoreApplication::instance());
        QObject::connect(s.timer, &QTimer::timeout, [] { (void)_sendHeartbeat(); });
    }
    // The interval is read here, so a setHeartbeatInterval call takes effect at the next init.
    s.timer->start(s.interval);
}

QCoro::Task<void> StatsService::_sendHeartbeat() {
    const BackendProject& project = AppConfig::current().animeProject;
    const QByteArray key = project.key.toUtf8();

    backend::HttpRequest request;
    request.method = "POST";
    request.url = QUrl(project.baseUrl + QStringLiteral("/rest/v1/dispositivos_online"));
    request.setHeader("apikey", key);
    // The project key serves both as apikey and as the bearer token; no user session is involved.
    request.setHeader("Authorization", "Bearer " + key);
    request.setHeader("Content-Type", "application/json");
    // Asks the server to merge a row whose key already exists instead of rejecting it, so repeated
    // heartbeats update one device row.
    request.setHeader("Prefer", "resolution=merge-duplicates");
    request.body = heartbeatBody(state().deviceUuid, QDateTime::currentDateTimeUtc());

    const backend::HttpResponse response = co_await transport()->send(std::move(request));
    // Failures are only logged, never thrown, because every caller discards the task.
    if (response.transportFailed) {
        qCDebug(lcStats).noquote() << QStringLiteral("Error sending heartbeat: ") + response.transportError;
    } else if (response.status >= 200 && response.status <= 299) {
        qCDebug(lcStats).noquote() << QStringLiteral("Heartbeat enviado exitosamente a la base de datos de analíticas");
    } else {
        qCDebug(lcStats).noquote() << QStringLiteral("Error enviando heartbeat (") + QString::number(response.status) +
                                          QStringLiteral("): ") + QString::fromUtf8(response.body);
    }
}
