#pragma once

// The client of one hosted backend project: REST tables and remote
// procedures, authentication, realtime row changes and file storage.
// The application holds one instance bound to the catalogue project.
//
//   backend::Client client(QUrl("https://abcd.example.co"), anonKey);
//   auto rows = co_await client.from("user_favorites").select().eq("profile_id", id).rows();
//   co_await client.rpc("create_user_profile_secure", args).execute();
//   std::optional<backend::Session> s = client.auth().currentSession();
//
// Every request carries the project key as `apikey` and, as bearer
// authorization, the signed-in user's access token, or the key when nobody is
// signed in. No request has a time-out unless one is asked for, per request
// or for all of them (ClientOptions::requestTimeout).

#include "backend/auth.h"
#include "backend/error.h"
#include "backend/http.h"
#include "backend/realtime.h"
#include "backend/rest.h"
#include "backend/session.h"
#include "backend/session_store.h"
#include "backend/storage.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUrl>
#include <chrono>
#include <memory>
#include <optional>

namespace backend {

struct ClientOptions {
    // Where the session is kept; none: the operating system's credential
    // store under the service "Reelvane" (tests pass a MemorySessionStore).
    std::shared_ptr<SessionStore> sessionStore;
    AuthOptions auth;
    RealtimeOptions realtime;
    // How long a REST call, an auth call or an upload may take when it asks
    // for no time-out of its own; none: as long as the answer takes. The
    // realtime socket never times out this way.
    std::optional<std::chrono::milliseconds> requestTimeout;
};

class Client : public QObject {
    Q_OBJECT
public:
    // baseUrl: the project's address without trailing slash, e.g.
    // "https://abcd.example.co" or "http://127.0.0.1:54321/catalogue".
    // The stored session is read right away (see Auth::waitUntilRestored).
    Client(const QUrl& baseUrl, const QString& key, ClientOptions options = {}, QObject* parent = nullptr);
    ~Client() override;

    const QUrl& baseUrl() const { return _baseUrl; }
    const QString& key() const { return _key; }

    QUrl restUrl() const;       // <base>/rest/v1
    QUrl authUrl() const;       // <base>/auth/v1
    QUrl storageUrl() const;    // <base>/storage/v1
    QUrl functionsUrl() const;  // <base>/functions/v1
    QUrl realtimeUrl() const;   // <base>/realtime/v1 with http→ws, https→wss

    // A query on a table of the project (schema "public").
    QueryBuilder from(const QString& table);
    // A remote procedure: POST /rest/v1/rpc/<function> with `args` as body.
    QueryBuilder rpc(const QString& function, const QJsonObject& args = {});
    // The same with the arguments written in the order given.
    QueryBuilder rpcInOrder(const QString& function, const JsonMembers& args);

    Auth& auth() { return *_auth; }
    const Auth& auth() const { return *_auth; }
    Realtime& realtime() { return *_realtime; }
    Storage& storage() { return *_storage; }

    // apikey and Authorization of the current moment. Never log them.
    QList<QPair<QByteArray, QByteArray>> requestHeaders() const;
    Transport& transport() { return *_transport; }
    // ClientOptions::requestTimeout.
    std::optional<std::chrono::milliseconds> requestTimeout() const { return _requestTimeout; }

    // The credential-store entry of a project's session: "sb-<first label of
    // the host>-auth-token".
    static QString sessionStorageKey(const QUrl& baseUrl);

private:
    QUrl serviceUrl(const QString& path) const;

    QUrl _baseUrl;
    QString _key;
    std::optional<std::chrono::milliseconds> _requestTimeout;
    Transport* _transport;
    Auth* _auth;
    Realtime* _realtime;
    std::unique_ptr<Storage> _storage;
};

}  // namespace backend
