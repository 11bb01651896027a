#pragma once

// Authentication of the project: e-mail and password sign-up and sign-in,
// OAuth sign-in with PKCE and its callback link, sign-out, the current session
// with its automatic refresh, the stored session and the auth-state stream.
//
//   client.auth().onAuthStateChange(this, [this](const backend::AuthState& s) { ... });
//   co_await client.auth().signInWithPassword(email, password);
//   bool opened = co_await client.auth().signInWithOAuth("google", callbackUrl, opener);
//   co_await client.auth().handleCallbackLink(link);   // from the deep-links service

#include "backend/error.h"
#include "backend/http.h"
#include "backend/session.h"
#include "backend/url_encoding.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace backend {

class Client;
class SessionStore;

enum class AuthEvent { InitialSession, SignedIn, SignedOut, TokenRefreshed, UserUpdated };

struct AuthState {
    AuthEvent event = AuthEvent::InitialSession;
    std::optional<Session> session;  // none when signed out
};

// What sign-up and sign-in answer: sign-up with confirmation required has a
// user and no session.
struct AuthResponse {
    std::optional<Session> session;
    std::optional<User> user;
};

// What became of a link handed to handleCallbackLink.
enum class CallbackResult {
    SignedIn,          // the code was exchanged; a signed-in state was emitted
    NotCallback,       // another scheme, host or path than the pending flow's
    TokensInFragment,  // implicit-flow tokens: refused, they were not asked for
    NoPendingFlow,     // no sign-in started by this process is waiting
    MissingCode,       // the link carries no code
    ProviderError,     // the service reported a failed sign-in; the flow ends
    ExchangeFailed,    // the service refused the code; the flow ends
};

// One listener of the auth-state stream. It lives as a child of the context
// given to onAuthStateChange; deleting it (or the context) stops delivery.
class AuthStateListener : public QObject {
    Q_OBJECT
public:
    using Callback = std::function<void(const AuthState&)>;
    AuthStateListener(QObject* context, Callback callback);

private:
    friend class Auth;
    void deliver(const AuthState& state, quint64 sequence);
    Callback _callback;
    quint64 _lastSequence = 0;
};

struct AuthOptions {
    // Refresh this long before the access token expires (at most half its
    // lifetime, so short-lived tokens are refreshed in time too).
    std::chrono::seconds refreshMargin{90};
    bool autoRefresh = true;
    // Waits between retries of a refresh that failed for want of an answer.
    std::chrono::milliseconds refreshRetryFirst{1000};
    std::chrono::milliseconds refreshRetryMax{30000};
};

class Auth : public QObject {
    Q_OBJECT
public:
    // Opens an address in the user's browser and tells whether it did (the
    // application passes its address-opener service).
    using UrlOpener = std::function<bool(const QUrl&)>;

    Auth(Client& client, std::shared_ptr<SessionStore> store, AuthOptions options);
    ~Auth() override;

    // Reads the stored session (the client calls this once it is set up).
    void start();

    // The session of the signed-in user, or none when nobody is signed in.
    std::optional<Session> currentSession() const { return _session; }
    std::optional<User> currentUser() const;

    // True once the stored session has been read (and refreshed when it had
    // expired) and the initial state emitted.
    bool isRestored() const { return _restored; }
    // Completes when isRestored() is true.
    QCoro::Task<void> waitUntilRestored();

    // The latest state of the stream, none before the stored session is read.
    std::optional<AuthState> latestState() const { return _latest; }

    // Calls `callback` with the latest state first (queued, once the stored
    // session has been read) and then with every later state, in order, on
    // the context's thread. Returns the listener, owned by `context`.
    AuthStateListener* onAuthStateChange(QObject* context, AuthStateListener::Callback callback);

    // Sign-up with e-mail and password; `data` becomes the user's metadata.
    // No redirect address is sent. A session comes back only when the project
    // confirms addresses on its own; then a signed-in state is emitted.
    QCoro::Task<AuthResponse> signUp(QString email, QString password, QJsonObject data = {});
    QCoro::Task<AuthResponse> signInWithPassword(QString email, QString password);

    // Local sign-out: the stored session is dropped and the signed-out state
    // emitted at once, then the service is told to end this session (its
    // failure is only logged).
    QCoro::Task<void> signOut();

    // Starts an OAuth sign-in with PKCE: makes a fresh verifier, keeps it for
    // this process, builds the authorise address with `redirectTo` and opens
    // it through `opener`. Returns whether it was opened; when not, the flow
    // is dropped again.
    QCoro::Task<bool> signInWithOAuth(QString provider, QUrl redirectTo, UrlOpener opener, QString scopes = {});
    bool hasPendingOAuth() const { return _pending.has_value(); }
    // The authorise address the last signInWithOAuth opened (tests).
    QUrl lastAuthorizeUrl() const { return _lastAuthorizeUrl; }

    // A link from the deep-links service. It becomes a session only while a
    // flow started here is pending and the link, at that flow's callback
    // address, carries a code; the verifier is used once. Refusals are logged
    // without the link.
    QCoro::Task<CallbackResult> handleCallbackLink(QUrl link);

    // Exchanges the refresh token for a new session (single flight: callers
    // during a refresh share its result). Emits token refreshed.
    QCoro::Task<Session> refreshSession();

    // Changes the user's attributes (data, email, password); emits user updated.
    QCoro::Task<User> updateUser(QJsonObject attributes);

signals:
    void stateChanged(const backend::AuthState& state);
    void restoredChanged();
    void refreshFinished();

private:
    struct PendingFlow {
        QString verifier;
        QUrl redirectTo;
    };

    QCoro::Task<void> restore();
    QCoro::Task<HttpResponse> call(QByteArray method, QString path, QString grantType, QJsonObject body,
                                   QString bearer);
    QCoro::Task<HttpResponse> requestRefresh(QString refreshToken);
    AuthError errorOf(const HttpResponse& response) const;
    Session sessionFrom(const HttpResponse& response) const;

    // Sets (or clears) the session, persists it, schedules its refresh and
    // emits `event`.
    void setSession(std::optional<Session> session, AuthEvent event);
    void emitState(AuthEvent event);
    void persist();
    QCoro::Task<void> persistLoop();
    void scheduleRefresh();
    void onRefreshTimer();
    QCoro::Task<void> refreshInBackground();

    Client& _client;
    std::shared_ptr<SessionStore> _store;
    AuthOptions _options;

    std::optional<Session> _session;
    quint64 _generation = 0;  // bumped on every session change
    bool _restored = false;
    std::optional<AuthState> _latest;
    quint64 _sequence = 0;
    QList<QPointer<AuthStateListener>> _listeners;

    std::optional<PendingFlow> _pending;
    QUrl _lastAuthorizeUrl;

    QTimer _refreshTimer;
    std::chrono::milliseconds _retryDelay{0};
    bool _refreshing = false;
    std::optional<Session> _refreshResult;
    std::exception_ptr _refreshError;

    bool _persisting = false;
    bool _persistDirty = false;
};

}  // namespace backend
