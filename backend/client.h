#pragma once

// The client of one hosted backend project (REST, auth, realtime, storage).
// The application holds one instance bound to the catalogue project.

#include "backend/auth.h"

#include <QObject>
#include <QString>
#include <QUrl>

namespace backend {

class Client : public QObject {
    Q_OBJECT
public:
    // baseUrl: the project's address without trailing slash, e.g.
    // "https://abcd.example.co" or "http://127.0.0.1:54321/catalogue".
    Client(const QUrl& baseUrl, const QString& key, QObject* parent = nullptr);
    ~Client() override;

    const QUrl& baseUrl() const { return _baseUrl; }
    const QString& key() const { return _key; }

    Auth& auth() { return *_auth; }
    const Auth& auth() const { return *_auth; }

private:
    QUrl _baseUrl;
    QString _key;
    Auth* _auth;
};

}  // namespace backend
