// Authentication against the local test backend over real HTTP: sign-up with
// and without confirmation, sign-in and its errors, sign-out, the whole PKCE
// round trip, refresh ahead of expiry, restore of a stored session, user
// update, and the auth-state stream.

#include "auth_recorder.h"
#include "server_fixture.h"

#include "backend/pkce.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QUrlQuery>
#include "tests/support/test_main.h"

using namespace backend;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(backend::CallbackResult)

namespace {

const QString kCallback = QStringLiteral("io.supabase.quorrel://login-callback");
using testserver::kPassword;

// What the browser does with the authorise address: ask the service, which
// (its consent stand-in agreeing) answers with a redirect to the callback.
QUrl followAuthorize(const QUrl& authorize) {
    QNetworkAccessManager nam;
    nam.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = nam.get(QNetworkRequest(authorize));
    testasync::until([reply] { return reply->isFinished(); }, 10000);
    const QUrl location = QUrl::fromEncoded(reply->rawHeader("Location"));
    reply->deleteLater();
    return location;
}

}  // namespace

class TestServerAuth : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void signUpWithoutConfirmation();
    void signUpWithConfirmation();
    void signInAndSignOut();
    void signInFailures_data();
    void signInFailures();
    void pkceRoundTrip();
    void pkceCodeOfAnotherFlowIsRefused();
    void refreshBeforeExpiry();
    void restoreRefreshesExpiredSession();
    void restoreWithRevokedSessionSignsOut();
    void newListenerGetsCurrentState();
    void updateUser();

private:
    testserver::Server _server;
};

void TestServerAuth::initTestCase() {
    testlog::install();
    testlog::secret(kPassword);
    QVERIFY(_server.start());
    _server.user(QStringLiteral("falla@example.com"), kPassword);
}

void TestServerAuth::cleanupTestCase() {
    const QString leak = testlog::leak();
    QVERIFY2(leak.isEmpty(), qPrintable(leak));
}

void TestServerAuth::init() {
    _server.backend.setEmailConfirmationRequired(false);
    _server.backend.setAccessTokenLifetime(3600);
    _server.backend.clearRequestLog();
}

void TestServerAuth::signUpWithoutConfirmation() {
    auto client = _server.client();
    Recorder rec;
    client->auth().onAuthStateChange(this, [&rec](const AuthState& s) { rec.states << s; });
    QVERIFY(testasync::until([&] { return rec.states.size() == 1; }));

    const AuthResponse r = testasync::wait(client->auth().signUp(
        QStringLiteral("nueva@example.com"), kPassword, {{"display_name", "Nueva Persona"}}));
    QVERIFY(r.session.has_value());
    QVERIFY(r.user.has_value());
    QCOMPARE(r.user->email, QStringLiteral("nueva@example.com"));
    QCOMPARE(r.user->userMetadata.value("display_name").toString(), QStringLiteral("Nueva Persona"));
    QCOMPARE(rec.events(), (QList<AuthEvent>{AuthEvent::InitialSession, AuthEvent::SignedIn}));
    QCOMPARE(client->auth().currentSession()->accessToken, r.session->accessToken);

    // No redirect address goes with the sign-up.
    const auto requests = _server.backend.requestsTo(QStringLiteral("/catalogue/auth/v1/signup"));
    QCOMPARE(requests.size(), 1);
    QVERIFY(requests.first().queryValue(QStringLiteral("redirect_to")).isEmpty());

    // The same address again: the service's own text reaches the caller.
    auto other = _server.client();
    const AuthError again = testasync::failure<AuthError>(
        other->auth().signUp(QStringLiteral("nueva@example.com"), kPassword, {}));
    QCOMPARE(again.status(), 422);
    QCOMPARE(again.code(), QStringLiteral("user_already_exists"));
    QCOMPARE(again.message(), QStringLiteral("User already registered"));
}

void TestServerAuth::signUpWithConfirmation() {
    _server.backend.setEmailConfirmationRequired(true);
    auto client = _server.client();
    Recorder rec;
    client->auth().onAuthStateChange(this, [&rec](const AuthState& s) { rec.states << s; });
    const AuthResponse r = testasync::wait(
        client->auth().signUp(QStringLiteral("confirma@example.com"), kPassword, {{"display_name", "Confirma"}}));
    QVERIFY(!r.session.has_value());
    QVERIFY(r.user.has_value());
    QVERIFY(!r.user->id.isEmpty());
    QTest::qWait(20);
    QCOMPARE(rec.events(), QList<AuthEvent>{AuthEvent::InitialSession});
    QVERIFY(!client->auth().currentSession().has_value());

    // Before confirmation the service refuses the sign-in with its own words.
    const AuthError unconfirmed = testasync::failure<AuthError>(
        client->auth().signInWithPassword(QStringLiteral("confirma@example.com"), kPassword));
    QCOMPARE(unconfirmed.code(), QStringLiteral("email_not_confirmed"));
    QCOMPARE(unconfirmed.message(), QStringLiteral("Email not confirmed"));

    QVERIFY(_server.backend.confirmUser(QStringLiteral("confirma@example.com")));
    QVERIFY(testserver::signIn(*client, QStringLiteral("confirma@example.com"), kPassword));
    QCOMPARE(rec.events().last(), AuthEvent::SignedIn);
}

void TestServerAuth::signInAndSignOut() {
    _server.user(QStringLiteral("entra@example.com"), kPassword);
    auto store = std::make_shared<MemorySessionStore>();
    auto client = _server.client(testserver::fastOptions(store));
    Recorder rec;
    client->auth().onAuthStateChange(this, [&rec](const AuthState& s) { rec.states << s; });
    const AuthResponse r =
        testasync::wait(client->auth().signInWithPassword(QStringLiteral("entra@example.com"), kPassword));
    QVERIFY(r.session && r.user);
    QCOMPARE(r.user->email, QStringLiteral("entra@example.com"));
    QCOMPARE(rec.events().last(), AuthEvent::SignedIn);
    QVERIFY(testasync::until([&] { return store->contents().has_value(); }));
    const QString access = r.session->accessToken;

    auto task = client->auth().signOut();
    // At once: signed out, nothing stored, requests back on the key.
    QCOMPARE(rec.events().last(), AuthEvent::SignedOut);
    QVERIFY(!rec.states.last().session.has_value());
    QVERIFY(!store->contents().has_value());
    QCOMPARE(client->from(QStringLiteral("t")).request().header("Authorization"),
             "Bearer " + _server.anonKey().toUtf8());
    testasync::wait(std::move(task));

    // Then the service was told, for this session only, with the user's token.
    const auto logout = _server.backend.requestsTo(QStringLiteral("/catalogue/auth/v1/logout"));
    QCOMPARE(logout.size(), 1);
    QCOMPARE(logout.first().queryValue(QStringLiteral("scope")), QStringLiteral("local"));
    QCOMPARE(logout.first().header("Authorization"), "Bearer " + access.toUtf8());

    // The ended session's refresh token no longer works.
    auto stale = std::make_shared<MemorySessionStore>();
    QJsonObject old = r.session->toJson();
    old.insert("expires_at", double(QDateTime::currentSecsSinceEpoch() - 10));
    stale->setContents(QJsonDocument(old).toJson(QJsonDocument::Compact));
    auto later = _server.client(testserver::fastOptions(stale));
    QVERIFY(testasync::until([&] { return later->auth().isRestored(); }));
    QVERIFY(!later->auth().currentSession().has_value());
}

void TestServerAuth::signInFailures_data() {
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("wrong password") << "falla@example.com" << "otra-clave-mala" << 400 << "invalid_credentials"
                                    << "Invalid login credentials";
    QTest::newRow("unknown address") << "nadie@example.com" << kPassword << 400 << "invalid_credentials"
                                     << "Invalid login credentials";
}

void TestServerAuth::signInFailures() {
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(int, status);
    QFETCH(QString, code);
    QFETCH(QString, message);
    testlog::secret(password);
    auto client = _server.client();
    const AuthError error = testasync::failure<AuthError>(client->auth().signInWithPassword(email, password));
    QCOMPARE(error.kind(), Error::Kind::Http);
    QCOMPARE(error.status(), status);
    QCOMPARE(error.code(), code);
    QCOMPARE(error.message(), message);
    QVERIFY(!client->auth().currentSession().has_value());
}

void TestServerAuth::pkceRoundTrip() {
    _server.backend.setGoogleAccount(QStringLiteral("lucia.google@example.com"),
                                     {{"full_name", "Lucía Fernández"}, {"avatar_url", "https://img.example/l.png"}});
    auto client = _server.client();
    Recorder rec;
    client->auth().onAuthStateChange(this, [&rec](const AuthState& s) { rec.states << s; });
    QVERIFY(testasync::until([&] { return rec.states.size() == 1; }));

    QUrl opened;
    const bool ok = testasync::wait(client->auth().signInWithOAuth(QStringLiteral("google"), QUrl(kCallback),
                                                                  [&opened](const QUrl& url) {
                                                                      opened = url;
                                                                      return true;
                                                                  }));
    QVERIFY(ok);
    const QUrl link = followAuthorize(opened);
    QCOMPARE(link.scheme(), QStringLiteral("io.supabase.quorrel"));
    const QString code = QUrlQuery(link).queryItemValue(QStringLiteral("code"));
    QVERIFY(!code.isEmpty());
    testlog::secret(code);
    testlog::secret(link.toString());

    QCOMPARE(testasync::wait(client->auth().handleCallbackLink(link)), CallbackResult::SignedIn);
    QCOMPARE(rec.events(), (QList<AuthEvent>{AuthEvent::InitialSession, AuthEvent::SignedIn}));
    const auto user = client->auth().currentUser();
    QVERIFY(user.has_value());
    QCOMPARE(user->email, QStringLiteral("lucia.google@example.com"));
    QCOMPARE(user->appMetadata.value("provider").toString(), QStringLiteral("google"));

    // The exchange sent the code with a verifier matching the challenge.
    const auto token = _server.backend.requestsTo(QStringLiteral("/catalogue/auth/v1/token"));
    QCOMPARE(token.size(), 1);
    QCOMPARE(token.first().queryValue(QStringLiteral("grant_type")), QStringLiteral("pkce"));
    const QJsonObject body = QJsonDocument::fromJson(token.first().body).object();
    QCOMPARE(body.value("auth_code").toString(), code);
    const QString verifier = body.value("code_verifier").toString();
    testlog::secret(verifier);
    QCOMPARE(QUrlQuery(opened).queryItemValue(QStringLiteral("code_challenge")), pkce::challengeS256(verifier));

    // The verifier is used once: the same link again is refused here, before
    // it reaches the service.
    QCOMPARE(testasync::wait(client->auth().handleCallbackLink(link)), CallbackResult::NoPendingFlow);
    QCOMPARE(_server.backend.requestsTo(QStringLiteral("/catalogue/auth/v1/token")).size(), 1);
    QCOMPARE(rec.states.size(), 2);
}

void TestServerAuth::pkceCodeOfAnotherFlowIsRefused() {
    // A code obtained by someone else's flow (another challenge) cannot sign
    // this process in, even while a flow of its own is pending.
    auto attacker = _server.client();
    QUrl attackerUrl;
    testasync::wait(attacker->auth().signInWithOAuth(QStringLiteral("google"), QUrl(kCallback), [&](const QUrl& u) {
        attackerUrl = u;
        return true;
    }));
    const QUrl forged = followAuthorize(attackerUrl);
    testlog::secret(forged.toString());

    auto victim = _server.client();
    QVERIFY(testasync::wait(victim->auth().signInWithOAuth(QStringLiteral("google"), QUrl(kCallback),
                                                          [](const QUrl&) { return true; })));
    QCOMPARE(testasync::wait(victim->auth().handleCallbackLink(forged)), CallbackResult::ExchangeFailed);
    QVERIFY(!victim->auth().currentSession().has_value());
    QVERIFY(!victim->auth().hasPendingOAuth());
}

void TestServerAuth::refreshBeforeExpiry() {
    _server.backend.setAccessTokenLifetime(4);
    _server.user(QStringLiteral("refresca@example.com"), kPassword);
    auto store = std::make_shared<MemorySessionStore>();
    auto client = _server.client(testserver::fastOptions(store));
    QVERIFY(testserver::signIn(*client, QStringLiteral("refresca@example.com"), kPassword));
    const Session first = *client->auth().currentSession();
    QCOMPARE(first.expiresIn, 4);

    Recorder rec;
    client->auth().onAuthStateChange(this, [&rec](const AuthState& s) { rec.states << s; });
    QElapsedTimer timer;
    timer.start();
    QVERIFY(testasync::until([&] { return rec.events().contains(AuthEvent::TokenRefreshed); }, 6000));
    // Ahead of expiry, not after it.
    QVERIFY2(timer.elapsed() < 3900, qPrintable(QString::number(timer.elapsed())));
    const Session second = *client->auth().currentSession();
    QVERIFY(second.accessToken != first.accessToken);
    QVERIFY(second.refreshToken != first.refreshToken);  // rotated
    QVERIFY(second.expiresAt >= first.expiresAt);
    // The store follows, and requests use the new token.
    QVERIFY(testasync::until([&] {
        return store->contents() && store->contents()->contains(second.refreshToken.toUtf8());
    }));
    _server.backend.clearRequestLog();
    testasync::wait(client->from(QStringLiteral("cuenta_perfiles")).rows());
    QCOMPARE(_server.backend.requestsTo(QStringLiteral("/catalogue/rest/v1/*")).last().header("Authorization"),
             "Bearer " + client->auth().currentSession()->accessToken.toUtf8());
    // And it keeps going.
    QVERIFY(testasync::until([&] { return rec.events().count(AuthEvent::TokenRefreshed) >= 2; }, 6000));
    QVERIFY(client->auth().currentSession().has_value());
}

void TestServerAuth::restoreRefreshesExpiredSession() {
    _server.user(QStringLiteral("vuelve@example.com"), kPassword);
    auto first = std::make_shared<MemorySessionStore>();
    {
        auto client = _server.client(testserver::fastOptions(first));
        QVERIFY(testserver::signIn(*client, QStringLiteral("vuelve@example.com"), kPassword));
        QVERIFY(testasync::until([&] { return first->contents().has_value(); }));
    }
    // The next start finds a session whose access token has run out.
    QJsonObject stored = QJsonDocument::fromJson(*first->contents()).object();
    const QString oldRefresh = stored.value("refresh_token").toString();
    stored.insert("expires_at", double(QDateTime::currentSecsSinceEpoch() - 60));
    auto store = std::make_shared<MemorySessionStore>();
    store->setContents(QJsonDocument(stored).toJson(QJsonDocument::Compact));

    _server.backend.clearRequestLog();
    auto client = _server.client(testserver::fastOptions(store));
    Recorder rec;
    client->auth().onAuthStateChange(this, [&rec](const AuthState& s) { rec.states << s; });
    QVERIFY(testasync::until([&] { return !rec.states.isEmpty(); }));
    // The very first state already holds the refreshed session (the refresh
    // token rotates with every refresh).
    QCOMPARE(rec.states.first().event, AuthEvent::InitialSession);
    QVERIFY(rec.states.first().session.has_value());
    QVERIFY(rec.states.first().session->refreshToken != oldRefresh);
    const auto token = _server.backend.requestsTo(QStringLiteral("/catalogue/auth/v1/token"));
    QCOMPARE(token.size(), 1);
    QCOMPARE(token.first().queryValue(QStringLiteral("grant_type")), QStringLiteral("refresh_token"));
    // Refreshed with the project key, not the expired token.
    QCOMPARE(token.first().header("Authorization"), "Bearer " + _server.anonKey().toUtf8());
    QVERIFY(rec.states.first().session->expiresAt > QDateTime::currentSecsSinceEpoch());
    QCOMPARE(rec.states.first().session->user.email, QStringLiteral("vuelve@example.com"));
    QVERIFY(testasync::until([&] {
        return QJsonDocument::fromJson(store->contents().value_or(QByteArray())).object().value("access_token").toString() ==
               client->auth().currentSession()->accessToken;
    }));
}

void TestServerAuth::restoreWithRevokedSessionSignsOut() {
    _server.user(QStringLiteral("revocada@example.com"), kPassword);
    auto store = std::make_shared<MemorySessionStore>();
    QByteArray saved;
    {
        auto client = _server.client(testserver::fastOptions(store));
        QVERIFY(testserver::signIn(*client, QStringLiteral("revocada@example.com"), kPassword));
        QVERIFY(testasync::until([&] { return store->contents().has_value(); }));
        saved = *store->contents();
        // Another device signs out everywhere.
        testasync::wait(client->auth().signOut());
    }
    QJsonObject stored = QJsonDocument::fromJson(saved).object();
    stored.insert("expires_at", double(QDateTime::currentSecsSinceEpoch() - 60));
    store->setContents(QJsonDocument(stored).toJson(QJsonDocument::Compact));
    auto client = _server.client(testserver::fastOptions(store));
    Recorder rec;
    client->auth().onAuthStateChange(this, [&rec](const AuthState& s) { rec.states << s; });
    QVERIFY(testasync::until([&] { return !rec.states.isEmpty(); }));
    QCOMPARE(rec.events(), QList<AuthEvent>{AuthEvent::InitialSession});
    QVERIFY(!rec.states.first().session.has_value());
    QVERIFY(testasync::until([&] { return !store->contents().has_value(); }));
}

void TestServerAuth::newListenerGetsCurrentState() {
    _server.user(QStringLiteral("oyente@example.com"), kPassword);
    auto client = _server.client();
    QVERIFY(testserver::signIn(*client, QStringLiteral("oyente@example.com"), kPassword));
    // A screen opened now learns at once that a session exists.
    Recorder rec;
    client->auth().onAuthStateChange(this, [&rec](const AuthState& s) { rec.states << s; });
    QVERIFY(testasync::until([&] { return !rec.states.isEmpty(); }));
    QCOMPARE(rec.states.first().event, AuthEvent::SignedIn);
    QCOMPARE(rec.states.first().session->user.email, QStringLiteral("oyente@example.com"));
}

void TestServerAuth::updateUser() {
    _server.user(QStringLiteral("cambia@example.com"), kPassword);
    auto client = _server.client();
    QVERIFY(testserver::signIn(*client, QStringLiteral("cambia@example.com"), kPassword));
    Recorder rec;
    client->auth().onAuthStateChange(this, [&rec](const AuthState& s) { rec.states << s; });
    QVERIFY(testasync::until([&] { return rec.states.size() == 1; }));
    const User user = testasync::wait(client->auth().updateUser({{"data", QJsonObject{{"display_name", "Otro Nombre"}}}}));
    QCOMPARE(user.userMetadata.value("display_name").toString(), QStringLiteral("Otro Nombre"));
    QCOMPARE(rec.events().last(), AuthEvent::UserUpdated);
    QCOMPARE(client->auth().currentUser()->userMetadata.value("display_name").toString(), QStringLiteral("Otro Nombre"));
}

REELVANE_TEST_GUILESS_MAIN(backend_server_auth, TestServerAuth)
#include "tst_server_auth.moc"
