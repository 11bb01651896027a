/*
 * Builds the release notifications and routes them to a replaceable platform facility. The service
 * is one static instance that holds the facility, which is inert unless setFacility replaces it,
 * and a flag recording whether that facility initialised. showNotification initialises on demand
 * and then asks the facility to show. The facility reports taps to handleTap, which forwards a
 * JSON-object payload to the static onNotificationTap. Facility failures, whether returned or
 * thrown as std::exception, are logged under lcNotifications and never reach the caller.
 */
#include "app/services/notification_service.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <exception>

Q_LOGGING_CATEGORY(lcNotifications, "reelvane.notifications")

QString releaseCheckTimeText(const QDateTime& time) {
    // Converting to local time and formatting without an offset means a UTC input is stored as the
    // matching local clock time.
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QDateTime parseReleaseCheckTime(const QString& text) {
    // Trimming first keeps surrounding whitespace or a trailing newline from making the time
    // invalid.
    return QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
}

bool InertNotificationFacility::initialize(TapHandler, QString*) { return true; }

bool InertNotificationFacility::createChannel(const NotificationChannel&, QString*) { return true; }

// Reporting failure with a message is what makes showNotification log every show request in this
// build.
bool InertNotificationFacility::show(const LocalNotification&, QString* error) {
    if (error) *error = QStringLiteral("no local-notification handler on this platform");
    return false;
}

NotificationService::TapCallback NotificationService::onNotificationTap;

NotificationService& NotificationService::instance() {
    static NotificationService service;
    return service;
}

NotificationService::NotificationService() : _facility(std::make_unique<InertNotificationFacility>()) {}

void NotificationService::setFacility(std::unique_ptr<NotificationFacility> facility) {
    // A null facility falls back to the inert one, so _facility is never null; clearing the flag
    // makes the next use initialise the new facility.
    _facility = facility ? std::move(facility) : std::make_unique<InertNotificationFacility>();
    _initialized = false;
}

QString NotificationService::releaseTitle() { return QStringLiteral("¡Nuevo Estreno en Reelvane! 🍿"); }

QString NotificationService::releaseBody(const QString& type, const QString& name) {
    QString word = QStringLiteral("la película");
    if (type == QLatin1String("series"))
        word = QStringLiteral("la serie");
    else if (type == QLatin1String("anime"))
        word = QStringLiteral("el anime");
    return QStringLiteral("Ya está disponible ") + word + QStringLiteral(" '") + name +
           QStringLiteral("'. ¡Míralo ahora!");
}

// For "ab": h = 31*0 + 97 = 97, then 31*97 + 98 = 3105, so the id is 3105.
int NotificationService::notificationIdFor(const QString& titleId) {
    // h = 31 * h + unit over the UTF-16 units, wrapping at 32 bits: stable,
    // unlike qHash, which is seeded per process.
    quint32 h = 0;
    for (const QChar c : titleId) h = 31u * h + c.unicode();
    // The unsigned sum wraps, and values of 2^31 and above come out negative.
    return static_cast<qint32>(h);
}

NotificationChannel NotificationService::releaseChannel() {
    NotificationChannel channel;
    channel.id = QStringLiteral("reelvane_estrenos");
    channel.name = QStringLiteral("Estrenos de Reelvane");
    channel.description = QStringLiteral("Notificaciones sobre nuevos estrenos en la app");
    return channel;
}

NotificationChannel NotificationService::backgroundReleaseChannel() {
    // Copies the service channel so that id, name, colour and flags stay identical and only the
    // description changes.
    NotificationChannel channel = releaseChannel();
    channel.description = QStringLiteral("Notificaciones sobre nuevos estrenos");
    return channel;
}

void NotificationService::initialize() {
    if (_initialized) return;
    QString error;
    bool ok = false;
    try {
        // The static handleTap converts to the TapHandler std::function, so no instance pointer is
        // needed to route taps.
        ok = _facility->initialize(&NotificationService::handleTap, &error);
    } catch (const std::exception& e) {
        // Only std::exception is caught; the what() text becomes the logged reason.
        error = QString::fromUtf8(e.what());
    }
    // The flag stays false on failure, so a later initialize or showNotification tries again.
    if (!ok) {
        qCDebug(lcNotifications).noquote() << "Failed to initialize NotificationService: " + error;
        return;
    }
    _initialized = true;
    qCDebug(lcNotifications).noquote() << "NotificationService initialized successfully";
}

void NotificationService::showNotification(const QString& body, int id) {
    // Show is attempted even if this initialisation failed; the facility's own error is then
    // logged.
    if (!_initialized) initialize();
    LocalNotification notification;
    notification.id = id;
    notification.title = releaseTitle();
    notification.body = body;
    // The notification always uses releaseChannel and leaves the payload empty, so taps on it are
    // ignored by handleTap.
    notification.channel = releaseChannel();
    QString error;
    bool ok = false;
    try {
        ok = _facility->show(notification, &error);
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    if (!ok)
        qCDebug(lcNotifications).noquote() << "Failed to show notification: " + error;
}

void NotificationService::handleTap(const QString& payload) {
    if (payload.isEmpty()) return;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(payload.toUtf8(), &parseError);
    // Malformed JSON, or a JSON array or scalar, is dropped silently.
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) return;
    if (!onNotificationTap) return;
    try {
        // Exceptions from the callback are swallowed so they never propagate into the facility
        // that delivered the tap.
        onNotificationTap(doc.object().toVariantMap());
    } catch (...) {
        // A tap that cannot be handled is dropped.
    }
}
