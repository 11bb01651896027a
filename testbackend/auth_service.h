#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <functional>

#include "testbackend/http_server.h"
#include "testbackend/project_db.h"

namespace testbackend {

// The authentication service of the catalogue project (/auth/v1): sign-up,
// the password, refresh-token and PKCE grants, the Google consent stand-in,
// /user and /logout, with the hosted service's error texts and codes.
class AuthService {
public:
    AuthService(ProjectDb& db, QByteArray secret);

    struct Settings {
        bool confirmationRequired = false;
        qint64 accessTokenLifetime = 3600;  // seconds
        int emailResendInterval = 60;       // seconds before a sign-up may mail again
        QString issuer;                      // ".../catalogue/auth/v1"
        QString siteUrl;                     // where a disallowed redirect goes
        QString googleEmail = QStringLiteral("google.user@example.com");
        QJsonObject googleMetadata;          // full_name, name, avatar_url, ...
    };
    Settings& settings() { return m_settings; }

    HttpResponse handle(const HttpRequest& req, const QString& subPath);

    // For the in-process API.
    struct CreatedUser {
        QString id;
        QString email;
    };
    CreatedUser createUser(const QString& email, const QString& password, const QJsonObject& metadata, bool confirmed,
                           const QString& provider, QString* error);
    bool confirmUser(const QString& email);
    // A session for the user, as a password grant would give it (without the password).
    QJsonObject sessionFor(const QString& email, QString* error);
    bool userExists(const QString& id);
    // Whether `password` is the user's password; false for an account without one.
    bool checkPassword(const QString& userId, const QString& password);
    bool hasPassword(const QString& userId);
    bool setPassword(const QString& userId, const QString& password);
    void clear();  // sessions and pending sign-ins
    // A user access token, verified and not revoked: its claims, or empty.
    QJsonObject verifyUserToken(const QByteArray& token, QString* error, int* status);

private:
    struct Session {
        QString userId;
        bool revoked = false;
    };
    struct FlowState {
        QString userId;
        QString challenge;
        QString method;
        QString provider;
        qint64 createdAt = 0;
    };

    HttpResponse signup(const HttpRequest& req);
    HttpResponse token(const HttpRequest& req);
    HttpResponse authorize(const HttpRequest& req);
    HttpResponse user(const HttpRequest& req);
    HttpResponse updateUser(const HttpRequest& req);
    HttpResponse logout(const HttpRequest& req);
    // The caller's verified claims, or the service's refusal.
    std::optional<HttpResponse> requireUser(const HttpRequest& req, QJsonObject* claims);

    HttpResponse error(const HttpRequest& req, int status, const QString& code, const QString& message,
                       const QJsonObject& extra = {}) const;
    QJsonObject userJson(const QString& userId);
    QJsonObject issueSession(const QString& userId, const QString& amrMethod, QString sessionId = {});
    QString passwordProblem(const QString& password) const;
    std::optional<QVector<QVariant>> userRow(const QString& column, const QVariant& value);
    QString ensureGoogleUser();
    QString allowedRedirect(const QString& redirectTo) const;
    std::optional<Session> session(const QString& id);
    void revokeSession(const QString& id);

    ProjectDb& m_db;
    QByteArray m_secret;
    Settings m_settings;
    QHash<QString, FlowState> m_flows;
};

QString hashPassword(const QString& password);
bool verifyPassword(const QString& password, const QString& stored);

}  // namespace testbackend
