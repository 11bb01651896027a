#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>

// The release notifications "¡Nuevo Estreno en Reelvane! 🍿" of newly added
// titles, and the hand-over of a tapped notification's payload to the root.
//
//   NotificationService::instance().initialize();
//   NotificationService::instance().showNotification(
//       NotificationService::releaseBody(movie->type, movie->titulo),
//       NotificationService::notificationIdFor(movie->id));
//
// This desktop build has no local-notification facility of its own: the
// service initialises, but every show request fails and is logged, and no
// tap ever arrives.

Q_DECLARE_LOGGING_CATEGORY(lcNotifications)

class QDateTime;

// The release checks keep their times as local date and time in ISO-8601
// without an offset ("2026-12-15T10:05:16.123"); a text with "Z" or an
// offset is read as well. An unreadable text gives an invalid QDateTime.
QString releaseCheckTimeText(const QDateTime& time);
QDateTime parseReleaseCheckTime(const QString& text);

// A notification channel, for platforms that group notifications in them.
struct NotificationChannel {
    QString id;
    QString name;
    QString description;
    QString accentColor = QStringLiteral("#E50914");
    bool maxImportance = true;
    bool highPriority = true;
    bool sound = true;
    bool vibration = true;
    bool badge = true;
    bool lights = false;
};

struct LocalNotification {
    int id = 0;
    QString title;
    QString body;
    NotificationChannel channel;
    QString payload;  // empty: none
};

// The platform's local-notification facility.
class NotificationFacility {
public:
    using TapHandler = std::function<void(const QString& payload)>;
    virtual ~NotificationFacility() = default;
    // `onTap` may be empty (no tap handling). False with `error` on failure.
    virtual bool initialize(TapHandler onTap, QString* error) = 0;
    virtual bool createChannel(const NotificationChannel& channel, QString* error) = 0;
    virtual bool show(const LocalNotification& notification, QString* error) = 0;
    // Whether the platform groups notifications in channels.
    virtual bool hasChannels() const = 0;
};

// The facility of this build: it initialises at once and refuses to show.
class InertNotificationFacility : public NotificationFacility {
public:
    bool initialize(TapHandler onTap, QString* error) override;
    bool createChannel(const NotificationChannel& channel, QString* error) override;
    bool show(const LocalNotification& notification, QString* error) override;
    bool hasChannels() const override { return false; }
};

class NotificationService {
public:
    using TapCallback = std::function<void(const QVariantMap& payload)>;

    // The one instance, made on first use.
    static NotificationService& instance();

    // Receives a tapped notification's payload; the root sets it.
    static TapCallback onNotificationTap;

    static QString releaseTitle();
    // "Ya está disponible la serie 'Dark'. ¡Míralo ahora!": "la serie" for
    // "series", "el anime" for "anime", "la película" for every other type.
    static QString releaseBody(const QString& type, const QString& name);
    // The same number for the same id text on every run and installation.
    static int notificationIdFor(const QString& titleId);
    // The release channel; the service's and the background check's differ
    // only in their description.
    static NotificationChannel releaseChannel();
    static NotificationChannel backgroundReleaseChannel();

    // Sets the facility up once; later calls do nothing. A failure is logged
    // and leaves the service uninitialised.
    void initialize();
    bool isInitialized() const { return _initialized; }

    // Shows one release notification (no payload), initialising first when
    // needed. A failure is logged.
    void showNotification(const QString& body, int id);

    // A tapped notification: a non-empty payload holding a JSON object goes
    // to onNotificationTap as a map. Anything else is ignored.
    static void handleTap(const QString& payload);

    NotificationFacility& facility() { return *_facility; }
    // Replaces the facility and forgets the initialisation (tests).
    void setFacility(std::unique_ptr<NotificationFacility> facility);

private:
    NotificationService();

    std::unique_ptr<NotificationFacility> _facility;
    bool _initialized = false;
};
