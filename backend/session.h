#pragma once

// The signed-in user and the session of the authentication service, as the
// service's JSON describes them (token response and user object).

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace backend {

struct User {
    QString id;
    QString email;
    QJsonObject userMetadata;  // user_metadata (display_name, full_name, avatar_url, ...)
    QJsonObject appMetadata;   // app_metadata (provider, providers)
    QJsonArray identities;     // each with a "provider"
    QJsonObject raw;           // the whole user object as received

    // A user object needs a non-empty text id; anything else is not a user.
    static std::optional<User> fromJson(const QJsonObject& json);
    QJsonObject toJson() const { return raw; }
};

struct Session {
    QString accessToken;
    QString refreshToken;
    QString tokenType = QStringLiteral("bearer");
    qint64 expiresIn = 0;  // lifetime in seconds as the service gave it
    qint64 expiresAt = 0;  // Unix seconds
    User user;

    QDateTime expiresAtTime() const { return QDateTime::fromSecsSinceEpoch(expiresAt, Qt::UTC); }
    // Seconds left before expiry at `nowSecs` (negative once expired).
    qint64 secondsLeft(qint64 nowSecs) const { return expiresAt - nowSecs; }

    // A token response: access_token, refresh_token and user are required;
    // expires_at is computed from expires_in when absent. `nowSecs` is the
    // receive time.
    static std::optional<Session> fromJson(const QJsonObject& json, qint64 nowSecs);
    QJsonObject toJson() const;
};

}  // namespace backend
