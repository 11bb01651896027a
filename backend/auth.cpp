/*
 * Signs users in and out against a token-based authentication service, keeps the resulting session
 * fresh and stored, and tells listeners of each change. Every change of session goes through
 * setSession, which bumps a generation counter, queues a write to the session store, re-arms the
 * single-shot refresh timer and emits the new state with a rising sequence number. Asynchronous
 * operations capture the generation before awaiting and discard their outcome if it moved
 * meanwhile. start() must run first: restore() reads the stored session, refreshes it if near
 * expiry, and only then marks the object restored and emits the initial state.
 */
#include "backend/auth.h"

#include "backend/client.h"
#include "backend/logging.h"
#include "backend/pkce.h"
#include "backend/session_store.h"
#include "backend/url_encoding.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QUrlQuery>
#include <limits>

#include <qcoro/qcorosignal.h>

namespace backend {

namespace {

qint64 nowSecs() {
    return QDateTime::currentSecsSinceEpoch();
}

// Returns the value of the first key, in the given order, whose value is a non-empty string. Other
// types and empty strings are skipped, and if none qualifies the result is an empty string.
QString firstString(const QJsonObject& o, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isString() && !v.toString().isEmpty())
            return v.toString();
    }
    return {};
}

// A refresh that failed for want of an answer (or a server fault) is retried;
// anything else means the refresh token is no good and the session is over.
bool isRetryable(const AuthError& error) {
    // A 429 or a 503 therefore keeps the session, while a 400 or 401 from the service ends it.
    return error.kind() == Error::Kind::Network || error.kind() == Error::Kind::Timeout ||
           error.status() >= 500 || error.status() == 429;
}

}  // namespace

AuthStateListener::AuthStateListener(QObject* context, Callback callback)
    : QObject(context), _callback(std::move(callback)) {}

void AuthStateListener::deliver(const AuthState& state, quint64 sequence) {
    // The replay of the latest state and a change emitted meanwhile may
    // arrive in either order; each state is handed on once, oldest first.
    if (sequence <= _lastSequence)
        return;
    _lastSequence = sequence;
    if (_callback)
        _callback(state);
}

Auth::Auth(Client& client, std::shared_ptr<SessionStore> store, AuthOptions options)
    : QObject(&client), _client(client), _store(std::move(store)), _options(options) {
    // The timer is single-shot, so each scheduleRefresh or retry arms one refresh.
    _refreshTimer.setSingleShot(true);
    connect(&_refreshTimer, &QTimer::timeout, this, &Auth::onRefreshTimer);
}

Auth::~Auth() = default;

std::optional<User> Auth::currentUser() const {
    if (!_session)
        return std::nullopt;
    return _session->user;
}

QCoro::Task<void> Auth::waitUntilRestored() {
    if (_restored)
        co_return;
    // Suspends until restore() emits restoredChanged, which it does once, at its end.
    co_await qCoro(this, &Auth::restoredChanged);
}

AuthStateListener* Auth::onAuthStateChange(QObject* context, AuthStateListener::Callback callback) {
    auto* listener = new AuthStateListener(context, std::move(callback));
    // Listeners are parented to their context, so a destroyed context leaves a null pointer here;
    // those are pruned on each registration.
    _listeners.removeAll(QPointer<AuthStateListener>());
    _listeners.append(listener);
    if (_latest) {
        // The replay is queued so the callback never runs before the caller holds the listener. It
        // reads the newest state and sequence when it runs: if a change numbered 4 reached the
        // listener first, the replay also carries 4 and is dropped.
        QMetaObject::invokeMethod(
            listener,
            [self = QPointer<Auth>(this), listener] {
                if (self && self->_latest)
                    listener->deliver(*self->_latest, self->_sequence);
            },
            Qt::QueuedConnection);
    }
    return listener;
}

void Auth::emitState(AuthEvent event) {
    _latest = AuthState{event, _session};
    // The number rises before anyone is told, so a listener can order this state against a queued
    // replay.
    const quint64 sequence = ++_sequence;
    const AuthState state = *_latest;
    emit stateChanged(state);
    // Iterates over a copy because a callback may register new listeners, which appends to the
    // list.
    const auto listeners = _listeners;
    for (const QPointer<AuthStateListener>& listener : listeners)
        if (listener)
            listener->deliver(state, sequence);
}

void Auth::setSession(std::optional<Session> session, AuthEvent event) {
    _session = std::move(session);
    // The bump tells awaiting operations that captured the old generation to leave the session
    // alone. Notification comes last, after the store write is queued and the timer re-armed.
    ++_generation;
    persist();
    scheduleRefresh();
    emitState(event);
}

// ---- requests -------------------------------------------------------------

namespace {

HttpRequest authRequest(Client& client, const QByteArray& method, const QString& path, const QueryString& query,
                        const QJsonObject& body, const QString& bearer) {
    HttpRequest req;
    req.method = method;
    QUrl url = client.authUrl();
    // The endpoint is appended to the path of the configured auth URL, so any path it already
    // holds is kept as a prefix.
    url.setPath(url.path() + path, QUrl::StrictMode);
    req.url = query.applyTo(url);
    req.setHeader("apikey", client.key().toUtf8());
    req.setHeader("Authorization", "Bearer " + bearer.toUtf8());
    req.setHeader("X-Supabase-Api-Version", "2024-01-01");
    req.timeout = client.requestTimeout();
    // GET requests carry no body or content type. Every other method sends the compact JSON body,
    // even an empty object.
    if (method != "GET") {
        req.setHeader("Content-Type", "application/json;charset=UTF-8");
        req.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    }
    return req;
}

}  // namespace

AuthError Auth::errorOf(const HttpResponse& response) const {
    // A transport failure is classified before the body is read: Timeout when the request timed
    // out, otherwise Network.
    if (response.transportFailed)
        return AuthError(response.timedOut ? Error::Kind::Timeout : Error::Kind::Network,
                         QStringLiteral("Network error: ") + response.transportError);
    const QJsonDocument doc = QJsonDocument::fromJson(response.body);
    if (doc.isObject()) {
        const QJsonObject o = doc.object();
        // For {"error":"invalid_grant","error_description":"Invalid Refresh Token"}, the message
        // comes from error_description, the first of the four keys present. With no code or
        // error_code key, the code falls back to error, giving invalid_grant.
        QString message = firstString(o, {"msg", "message", "error_description", "error"});
        QString code;
        if (o.value(QLatin1String("code")).isString())
            code = o.value(QLatin1String("code")).toString();
        else
            code = firstString(o, {"error_code", "error"});
        if (message.isEmpty())
            message = QStringLiteral("The authentication service refused the request");
        return AuthError(Error::Kind::Http, message, response.status, code);
    }
    // A body that is not a JSON object is shown trimmed and cut to 300 characters; an empty one
    // gives a message naming the status.
    QString text = QString::fromUtf8(response.body).trimmed().left(300);
    if (text.isEmpty())
        text = QStringLiteral("The authentication service answered with status %1").arg(response.status);
    return AuthError(Error::Kind::Http, text, response.status);
}

Session Auth::sessionFrom(const HttpResponse& response) const {
    const QJsonDocument doc = QJsonDocument::fromJson(response.body);
    auto session = Session::fromJson(doc.object(), nowSecs());
    // A non-object body and one that Session::fromJson rejects fail the same way, with
    // BadResponse.
    if (!doc.isObject() || !session)
        throw AuthError(Error::Kind::BadResponse, QStringLiteral("The authentication service's answer holds no session"),
                        response.status);
    return *session;
}

QCoro::Task<HttpResponse> Auth::call(QByteArray method, QString path, QString grantType, QJsonObject body,
                                     QString bearer) {
    QueryString query;
    // grant_type goes into the query only when given, and the logout call alone also gets
    // scope=local.
    if (!grantType.isEmpty())
        query.add(QStringLiteral("grant_type"), grantType);
    if (path == QLatin1String("/logout"))
        query.add(QStringLiteral("scope"), QStringLiteral("local"));
    return _client.transport().send(authRequest(_client, method, path, query, body, bearer));
}

QCoro::Task<HttpResponse> Auth::requestRefresh(QString refreshToken) {
    // The refresh goes out with the project key, not the expiring token.
    return call("POST", QStringLiteral("/token"), QStringLiteral("refresh_token"),
                {{QStringLiteral("refresh_token"), refreshToken}}, _client.key());
}

QCoro::Task<AuthResponse> Auth::signUp(QString email, QString password, QJsonObject data) {
    QPointer<Auth> self(this);
    QJsonObject body{{QStringLiteral("email"), email}, {QStringLiteral("password"), password}};
    if (!data.isEmpty())
        body.insert(QStringLiteral("data"), data);
    const QString path = QStringLiteral("/signup");
    const HttpResponse response = co_await call("POST", path, {}, body, _client.key());
    // The object may be destroyed while the request is pending, so no member is touched after
    // that.
    if (!self)
        throw AuthError(Error::Kind::Refused, QStringLiteral("The backend client is gone"));
    if (!response.isSuccess())
        throw errorOf(response);
    const QJsonObject o = QJsonDocument::fromJson(response.body).object();
    AuthResponse out;
    // An answer holding an access token means no confirmation is needed, and the user is signed in
    // at once.
    if (o.contains(QLatin1String("access_token"))) {
        out.session = sessionFrom(response);
        out.user = out.session->user;
        setSession(out.session, AuthEvent::SignedIn);
        co_return out;
    }
    // Confirmation required: the answer is the user (no tokens).
    out.user = User::fromJson(o);
    // The user may be the answer itself or sit under a user key; if neither is found the result is
    // BadResponse.
    if (!out.user)
        out.user = User::fromJson(o.value(QLatin1String("user")).toObject());
    if (!out.user)
        throw AuthError(Error::Kind::BadResponse, QStringLiteral("The authentication service's answer holds no user"),
                        response.status);
    co_return out;
}

QCoro::Task<AuthResponse> Auth::signInWithPassword(QString email, QString password) {
    QPointer<Auth> self(this);
    // (Arguments are prepared outside co_await: GCC 12 miscompiles string
    // literals inside a co_await expression.)
    const QJsonObject body{{QStringLiteral("email"), email}, {QStringLiteral("password"), password}};
    const QString path = QStringLiteral("/token");
    const QString grant = QStringLiteral("password");
    const HttpResponse response = co_await call("POST", path, grant, body, _client.key());
    if (!self)
        throw AuthError(Error::Kind::Refused, QStringLiteral("The backend client is gone"));
    if (!response.isSuccess())
        throw errorOf(response);
    AuthResponse out;
    // A malformed success answer throws here, before setSession, so the current session stays as
    // it was.
    out.session = sessionFrom(response);
    out.user = out.session->user;
    setSession(out.session, AuthEvent::SignedIn);
    co_return out;
}

QCoro::Task<void> Auth::signOut() {
    const std::optional<Session> old = _session;
    // The local session ends before the request, so the app signs out even when the service cannot
    // be reached; the request uses the old access token.
    setSession(std::nullopt, AuthEvent::SignedOut);
    if (!old)
        co_return;
    QPointer<Auth> self(this);
    const QString path = QStringLiteral("/logout");
    const HttpResponse response = co_await call("POST", path, {}, {}, old->accessToken);
    if (!self)
        co_return;
    // The session is already gone here; a service that did not hear of it
    // lets the refresh token lapse on its own.
    if (!response.isSuccess()) {
        const AuthError error = errorOf(response);
        qCInfo(lcAuth).noquote() << "Sign-out: the service did not confirm the end of the session:"
                                 << error.toString();
    }
}

// ---- OAuth with PKCE ----------------------------------------------------------

QCoro::Task<bool> Auth::signInWithOAuth(QString provider, QUrl redirectTo, UrlOpener opener, QString scopes) {
    QPointer<Auth> self(this);
    // A new flow's verifier replaces any earlier pending one, so only the latest sign-in page can
    // complete.
    const QString verifier = pkce::generateVerifier();
    _pending = PendingFlow{verifier, redirectTo};

    QueryString query;
    query.add(QStringLiteral("provider"), provider);
    query.add(QStringLiteral("redirect_to"), redirectTo.toString(QUrl::FullyEncoded));
    if (!scopes.isEmpty())
        query.add(QStringLiteral("scopes"), scopes);
    query.add(QStringLiteral("code_challenge"), pkce::challengeS256(verifier));
    query.add(QStringLiteral("code_challenge_method"), QStringLiteral("s256"));
    QUrl url = _client.authUrl();
    url.setPath(url.path() + QStringLiteral("/authorize"), QUrl::StrictMode);
    url = query.applyTo(url);
    _lastAuthorizeUrl = url;

    bool opened = false;
    std::exception_ptr failure;
    try {
        // An opener that throws is caught so the pending flow can be dropped before the exception
        // goes on. A missing opener counts as not opened.
        opened = opener ? opener(url) : false;
    } catch (...) {
        failure = std::current_exception();
    }
    // The flow is cleared only if it is still this one, so an opener that started another sign-in
    // keeps that newer flow.
    if (self && (!opened || failure) && _pending && _pending->verifier == verifier)
        _pending.reset();
    if (failure)
        std::rethrow_exception(failure);
    if (!opened)
        qCWarning(lcAuth) << "Sign-in: the sign-in page could not be opened";
    co_return opened;
}

QCoro::Task<CallbackResult> Auth::handleCallbackLink(QUrl link) {
    // Nothing here logs the link: it may carry a code or tokens.
    if (!_pending) {
        qCWarning(lcAuth) << "Sign-in link refused: no sign-in started here is waiting for it";
        co_return CallbackResult::NoPendingFlow;
    }
    const QUrl& expected = _pending->redirectTo;
    auto trimmedPath = [](QString p) {
        while (p.endsWith(QLatin1Char('/')))
            p.chop(1);
        return p;
    };
    // Scheme and host compare case-insensitively, the port exactly, and paths without trailing
    // slashes, so /callback/ matches /callback.
    if (link.scheme().compare(expected.scheme(), Qt::CaseInsensitive) != 0 ||
        link.host().compare(expected.host(), Qt::CaseInsensitive) != 0 || link.port() != expected.port() ||
        trimmedPath(link.path()) != trimmedPath(expected.path())) {
        qCWarning(lcAuth) << "Sign-in link refused: not the sign-in callback address";
        co_return CallbackResult::NotCallback;
    }
    // Tokens in the fragment are refused like a wrong address: the pending flow stays, so a later,
    // proper link can still finish the sign-in.
    const QUrlQuery fragment(link.fragment(QUrl::FullyEncoded));
    if (fragment.hasQueryItem(QStringLiteral("access_token")) ||
        fragment.hasQueryItem(QStringLiteral("refresh_token")) ||
        fragment.hasQueryItem(QStringLiteral("provider_token"))) {
        qCWarning(lcAuth) << "Sign-in link refused: it carries tokens in its fragment";
        co_return CallbackResult::TokensInFragment;
    }
    const QUrlQuery query(link.query(QUrl::FullyEncoded));
    if (query.hasQueryItem(QStringLiteral("error")) || query.hasQueryItem(QStringLiteral("error_code"))) {
        _pending.reset();
        qCWarning(lcAuth) << "Sign-in failed at the provider; the sign-in link carries an error";
        co_return CallbackResult::ProviderError;
    }
    const QString code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    if (code.isEmpty()) {
        qCWarning(lcAuth) << "Sign-in link refused: it carries no code";
        co_return CallbackResult::MissingCode;
    }

    // The verifier is used once, whatever the answer.
    const QString verifier = _pending->verifier;
    _pending.reset();
    QPointer<Auth> self(this);
    const QJsonObject body{{QStringLiteral("auth_code"), code}, {QStringLiteral("code_verifier"), verifier}};
    const QString path = QStringLiteral("/token");
    const QString grant = QStringLiteral("pkce");
    const HttpResponse response = co_await call("POST", path, grant, body, _client.key());
    // A destroyed object and a refused code both report ExchangeFailed, and in either case a new
    // sign-in must be started.
    if (!self)
        co_return CallbackResult::ExchangeFailed;
    if (!response.isSuccess()) {
        qCWarning(lcAuth).noquote() << "Sign-in: the service refused the sign-in code:" << errorOf(response).toString();
        co_return CallbackResult::ExchangeFailed;
    }
    try {
        setSession(sessionFrom(response), AuthEvent::SignedIn);
    } catch (const AuthError& error) {
        qCWarning(lcAuth).noquote() << "Sign-in:" << error.toString();
        co_return CallbackResult::ExchangeFailed;
    }
    co_return CallbackResult::SignedIn;
}

// ---- refresh ------------------------------------------------------------------

QCoro::Task<Session> Auth::refreshSession() {
    // Only one refresh runs at a time: a second caller waits for refreshFinished and receives the
    // same session or the same error.
    if (_refreshing) {
        co_await qCoro(this, &Auth::refreshFinished);
        if (_refreshError)
            std::rethrow_exception(_refreshError);
        co_return *_refreshResult;
    }
    if (!_session)
        throw AuthError(Error::Kind::Refused, QStringLiteral("Nobody is signed in"));

    QPointer<Auth> self(this);
    _refreshing = true;
    // The generation is captured so that an answer arriving after a sign-out or a new sign-in
    // changes nothing, though it is still returned to this caller.
    const quint64 generation = _generation;
    const HttpResponse response = co_await requestRefresh(_session->refreshToken);
    if (!self)
        throw AuthError(Error::Kind::Refused, QStringLiteral("The backend client is gone"));
    // The shared result is reset before refreshFinished is emitted, so waiters read this round's
    // outcome and not an older one.
    _refreshing = false;
    _refreshError = nullptr;
    _refreshResult.reset();
    try {
        if (!response.isSuccess())
            throw errorOf(response);
        Session fresh = sessionFrom(response);
        if (generation == _generation)
            setSession(fresh, AuthEvent::TokenRefreshed);
        _refreshResult = fresh;
    } catch (const AuthError& error) {
        _refreshError = std::current_exception();
        // A refused refresh token signs the user out only if no other change happened meanwhile
        // and there is still a session to end.
        if (generation == _generation && !isRetryable(error) && _session) {
            qCWarning(lcAuth).noquote() << "Session refresh refused; signing out:" << error.toString();
            setSession(std::nullopt, AuthEvent::SignedOut);
        }
    }
    emit refreshFinished();
    if (_refreshError)
        std::rethrow_exception(_refreshError);
    co_return *_refreshResult;
}

void Auth::scheduleRefresh() {
    _refreshTimer.stop();
    _retryDelay = std::chrono::milliseconds(0);
    if (!_session || !_options.autoRefresh)
        return;
    const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
    const qint64 expiresMs = _session->expiresAt * 1000;
    // The margin is capped at half the session's lifetime. With a 60 s margin and a 3600 s
    // lifetime ending an hour from now, the timer fires after 3,540,000 ms; with a 60 s lifetime
    // the margin becomes 30 s.
    const qint64 lifetimeMs = qMax<qint64>(_session->expiresIn * 1000, 0);
    const qint64 marginMs =
        qMin<qint64>(std::chrono::duration_cast<std::chrono::milliseconds>(_options.refreshMargin).count(),
                     lifetimeMs / 2);
    // The delay is clamped to what QTimer's int milliseconds can hold, about 24.8 days. It is also
    // clamped to zero for a session already inside its margin, which therefore refreshes at once.
    const qint64 delay = qBound(qint64(0), expiresMs - marginMs - nowMs, qint64(std::numeric_limits<int>::max()));
    _refreshTimer.start(static_cast<int>(delay));
}

void Auth::onRefreshTimer() {
    // The background task is started and not awaited; it handles its own errors.
    refreshInBackground();
}

QCoro::Task<void> Auth::refreshInBackground() {
    QPointer<Auth> self(this);
    try {
        co_await refreshSession();
    } catch (const AuthError& error) {
        // Non-retryable errors end here because refreshSession has already dealt with them. A
        // retry is also dropped when the object or the session is gone.
        if (!self || !_session || !isRetryable(error))
            co_return;
        // No answer: keep the session and try again, waiting longer each time.
        _retryDelay = _retryDelay.count() == 0 ? _options.refreshRetryFirst
                                               : std::min(_retryDelay * 2, _options.refreshRetryMax);
        // The delay starts at refreshRetryFirst and doubles on each failure up to refreshRetryMax.
        // A successful refresh goes through setSession, whose scheduleRefresh puts it back to
        // zero.
        qCInfo(lcAuth).noquote() << QStringLiteral("Session refresh failed (%1); retrying in %2 ms")
                                        .arg(error.toString(), QString::number(_retryDelay.count()));
        _refreshTimer.start(static_cast<int>(_retryDelay.count()));
    } catch (...) {
    }
}

// ---- user -----------------------------------------------------------------------

QCoro::Task<User> Auth::updateUser(QJsonObject attributes) {
    if (!_session)
        throw AuthError(Error::Kind::Refused, QStringLiteral("Nobody is signed in"));
    QPointer<Auth> self(this);
    const quint64 generation = _generation;
    const QString path = QStringLiteral("/user");
    const HttpResponse response = co_await call("PUT", path, {}, attributes, _session->accessToken);
    if (!self)
        throw AuthError(Error::Kind::Refused, QStringLiteral("The backend client is gone"));
    if (!response.isSuccess())
        throw errorOf(response);
    const auto user = User::fromJson(QJsonDocument::fromJson(response.body).object());
    if (!user)
        throw AuthError(Error::Kind::BadResponse, QStringLiteral("The authentication service's answer holds no user"),
                        response.status);
    // The new user is merged into the session only if the session did not change during the
    // request; the caller gets the user either way.
    if (generation == _generation && _session) {
        Session updated = *_session;
        updated.user = *user;
        setSession(updated, AuthEvent::UserUpdated);
    }
    co_return *user;
}

// ---- stored session ---------------------------------------------------------------

void Auth::start() {
    // restore() runs as a detached task; callers that need to know when it has finished use
    // waitUntilRestored.
    restore();
}

QCoro::Task<void> Auth::restore() {
    QPointer<Auth> self(this);
    const quint64 generation = _generation;
    std::shared_ptr<SessionStore> store = _store;
    std::optional<QByteArray> stored;
    try {
        // A store that fails to read counts as holding nothing, and the app starts signed out.
        stored = co_await store->read();
    } catch (...) {
        stored.reset();
    }
    if (!self)
        co_return;

    // A sign-in completed while the store was being read wins, and the stored session is then
    // ignored.
    if (generation == _generation && stored) {
        const QJsonDocument doc = QJsonDocument::fromJson(*stored);
        std::optional<Session> session = doc.isObject() ? Session::fromJson(doc.object(), nowSecs()) : std::nullopt;
        if (!session) {
            qCWarning(lcAuth) << "The stored session is unreadable; starting signed out";
            persist();  // erases it
        } else {
            _session = session;
            const qint64 marginSecs = qMin<qint64>(_options.refreshMargin.count(), session->expiresIn / 2);
            if (session->secondsLeft(nowSecs()) <= marginSecs) {
                // Expired (or about to): refresh before anyone sees it.
                const HttpResponse response = co_await requestRefresh(session->refreshToken);
                if (!self)
                    co_return;
                if (generation == _generation) {
                    if (response.isSuccess()) {
                        try {
                            _session = sessionFrom(response);
                            // Bumping the generation here marks the change for any operation that
                            // started during restore.
                            ++_generation;
                            persist();
                        } catch (const AuthError&) {
                            _session.reset();
                            persist();
                        }
                    } else {
                        const AuthError error = errorOf(response);
                        // A retryable failure keeps the stale session. scheduleRefresh below then
                        // finds its delay clamped to zero and tries again at once.
                        if (isRetryable(error)) {
                            qCInfo(lcAuth).noquote()
                                << "The stored session could not be refreshed yet:" << error.toString();
                        } else {
                            qCWarning(lcAuth).noquote()
                                << "The stored session was refused; starting signed out:" << error.toString();
                            _session.reset();
                            persist();
                        }
                    }
                }
            }
        }
    }
    // These steps run on every path, so waiters are released and listeners get InitialSession even
    // when nothing was stored.
    _restored = true;
    scheduleRefresh();
    emitState(AuthEvent::InitialSession);
    emit restoredChanged();
}

void Auth::persist() {
    // Writes are coalesced: only one loop runs, and changes made during a write are picked up by
    // one more pass that stores the newest session. Three session changes during one write lead to
    // a single further write.
    _persistDirty = true;
    if (!_persisting)
        persistLoop();
}

QCoro::Task<void> Auth::persistLoop() {
    QPointer<Auth> self(this);
    std::shared_ptr<SessionStore> store = _store;
    _persisting = true;
    while (self && _persistDirty) {
        _persistDirty = false;
        // The session is copied so a change during the write cannot alter what is being written.
        // The store pointer is held for the same span so the store stays alive across the await.
        const std::optional<Session> snapshot = _session;
        try {
            if (snapshot)
                co_await store->write(QJsonDocument(snapshot->toJson()).toJson(QJsonDocument::Compact));
            else
                co_await store->erase();
        } catch (...) {
            // Storage failures are only logged, and the in-memory session stays in effect.
            qCWarning(lcAuth) << "The session could not be stored";
        }
    }
    // When the object is gone, its members are no longer touched.
    if (self)
        _persisting = false;
}

}  // namespace backend
