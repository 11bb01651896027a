/*
 * Looks for catalogue movies created since the last saved check and shows a notification for each
 * of the first three. runCheck does the work and reports each failure by throwing through fail();
 * checkAndNotifyNewReleases catches and logs it, so the task itself never fails. The saved check
 * time in the preferences links runs: each run reads it to set its window and writes a new one
 * once the request gets an answer.
 */
#include "app/services/background_check_service.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <stdexcept>

#include "app/models/json_values.h"
#include "app/services/notification_service.h"
#include "app/services/preference_keys.h"
#include "app/services/preferences.h"
#include "backend/http.h"
#include "backend/url_encoding.h"

namespace BackgroundCheckService {

namespace {

[[noreturn]] void fail(const QString& message) { throw std::runtime_error(message.toStdString()); }

// A missing or null field gives the fallback; any other value, an empty text included, goes
// through json::valueText instead.
QString textOr(const QJsonObject& row, const QString& key, const QString& fallback) {
    const QJsonValue v = row.value(key);
    if (v.isNull() || v.isUndefined()) return fallback;
    return json::valueText(v);
}

Preferences& preferences() {
    QString error;
    Preferences* prefs = Preferences::instance(&error);
    if (!prefs) fail(error);
    return *prefs;
}

QCoro::Task<void> runCheck(Options options) {
    Preferences& prefs = preferences();
    const QDateTime now = QDateTime::currentDateTime();
    QDateTime since = parseReleaseCheckTime(prefs.getString(prefkeys::backgroundLastCheck).value_or(QString()));
    // An absent or unparsable saved time falls back to kFirstLookBack before now, so a first run
    // looks at the last day only.
    if (!since.isValid()) since = now.addSecs(-kFirstLookBack.count());

    // The filter is sent as UTC with "Z": the column holds instants, and a
    // local time without offset would be read in the server's own zone.
    const QString sinceUtc = since.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
    // With the since time at 10:00 local in a UTC+2 zone, the filter reads gt.…T08:00:00.000Z; at
    // most five rows come back, newest first.
    backend::QueryString query;
    query.add(QStringLiteral("select"), QStringLiteral("id,titulo,type,poster"));
    query.add(QStringLiteral("created_at"), QStringLiteral("gt.") + sinceUtc);
    query.add(QStringLiteral("order"), QStringLiteral("created_at.desc"));
    query.add(QStringLiteral("limit"), QStringLiteral("5"));

    backend::HttpRequest request;
    request.method = "GET";
    request.url = query.applyTo(QUrl(options.project.baseUrl + QStringLiteral("/rest/v1/premium_movies")));
    request.setHeader("apikey", options.project.key.toUtf8());
    request.setHeader("Authorization", "Bearer " + options.project.key.toUtf8());
    request.timeout = options.timeout;

    backend::Transport transport;
    const backend::HttpResponse response = co_await transport.send(request);
    // A time-out or connection failure ends the run before the check time is saved, so the next
    // run asks for the same window again.
    if (response.timedOut) fail(QStringLiteral("the request timed out"));
    if (response.transportFailed) fail(response.transportError);

    QString writeError;
    // The time is saved before the status and body are examined: a non-200 answer or a body that
    // is not a list still moves the next window forward.
    if (!prefs.setString(prefkeys::backgroundLastCheck, releaseCheckTimeText(QDateTime::currentDateTime()),
                         &writeError))
        fail(writeError);

    if (response.status != 200) co_return;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(response.body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isArray())
        fail(QStringLiteral("the answer is not a list of rows"));
    const QJsonArray rows = doc.array();
    if (rows.isEmpty()) co_return;

    NotificationFacility& facility =
        options.facility ? *options.facility : NotificationService::instance().facility();
    QString error;
    if (!facility.initialize({}, &error)) fail(error);
    const NotificationChannel channel = NotificationService::backgroundReleaseChannel();
    if (facility.hasChannels() && !facility.createChannel(channel, &error)) fail(error);

    // Only three of up to five rows are announced; the check time has already moved past the
    // others, so no later run sees them.
    for (qsizetype i = 0; i < rows.size() && i < 3; ++i) {
        // A non-object row ends the run; notifications already shown for earlier rows stay.
        if (!rows.at(i).isObject()) fail(QStringLiteral("a row is not an object"));
        const QJsonObject row = rows.at(i).toObject();
        const QString id = textOr(row, QStringLiteral("id"), QString());
        const QString name = textOr(row, QStringLiteral("titulo"), QStringLiteral("Nuevo contenido"));
        const QString type = textOr(row, QStringLiteral("type"), QStringLiteral("movie"));

        LocalNotification notification;
        notification.id = NotificationService::notificationIdFor(id);
        notification.title = NotificationService::releaseTitle();
        notification.body = NotificationService::releaseBody(type, name);
        notification.channel = channel;
        notification.payload = QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("content_id"), id},
                                                                            {QStringLiteral("content_type"), type},
                                                                            {QStringLiteral("content_title"), name}})
                                                     .toJson(QJsonDocument::Compact));
        if (!facility.show(notification, &error)) fail(error);
    }
}

}  // namespace

Options defaultOptions() {
    Options options;
    options.project = AppConfig::current().catalogueProject;
    return options;
}

QCoro::Task<void> checkAndNotifyNewReleases(Options options) {
    try {
        co_await runCheck(std::move(options));
    } catch (const std::exception& e) {
        qCDebug(lcNotifications).noquote() << "BackgroundCheckService error: " + QString::fromUtf8(e.what());
    }
}

TaskHandler callbackDispatcher() {
    return [](QString taskName) -> QCoro::Task<bool> {
        // Every task name answers true, even when the check failed, because failures never leave
        // checkAndNotifyNewReleases.
        if (taskName == QLatin1String(kTaskName)) co_await checkAndNotifyNewReleases(defaultOptions());
        co_return true;
    };
}

}  // namespace BackgroundCheckService
