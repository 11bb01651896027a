// The catalogue project's authentication service, over real HTTP.
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QUrlQuery>
#include <QTest>

#include "http_client.h"
#include "testbackend/jwt.h"
#include "testbackend/test_backend.h"
#include "tests/support/test_main.h"

using namespace tbtest;
using testbackend::TestBackend;

class TestAuth : public QObject {
    Q_OBJECT
    TestBackend backend{withoutSampleData()};
    QString anon;

    QUrl auth(const QByteArray& pathAndQuery) const { return rawUrl(backend.projectUrl("catalogue"), "/auth/v1/" + pathAndQuery); }
    Headers headers(const QString& bearer = {}) const {
        Headers h = keyHeaders(anon, bearer);
        h << QPair<QByteArray, QByteArray>{"X-Supabase-Api-Version", "2024-01-01"};
        return h;
    }
    Reply post(const QByteArray& pathAndQuery, const QByteArray& body, const QString& bearer = {}) {
        return send("POST", auth(pathAndQuery), headers(bearer), body);
    }
    static QByteArray credentials(const QString& email, const QString& password) {
        return "{\"email\":\"" + email.toUtf8() + "\",\"password\":\"" + password.toUtf8() + "\"}";
    }
    static QString challengeOf(const QByteArray& verifier) {
        return QString::fromLatin1(QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                                       .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    }

private slots:
    void initTestCase() {
        QVERIFY(backend.start());
        anon = backend.anonKey("catalogue");
    }

    void signUpWithoutConfirmationGivesASession() {
        backend.setEmailConfirmationRequired(false);
        Reply r = post("signup", "{\"email\":\"Nueva@Example.com\",\"password\":\"123456\",\"data\":{\"display_name\":\"Nueva\"}}");
        QCOMPARE(r.status, 200);
        const QJsonObject s = r.object();
        QVERIFY(!s.value("access_token").toString().isEmpty());
        QVERIFY(!s.value("refresh_token").toString().isEmpty());
        QCOMPARE(s.value("token_type").toString(), QStringLiteral("bearer"));
        QCOMPARE(s.value("expires_in").toInt(), 3600);
        const QJsonObject user = s.value("user").toObject();
        QCOMPARE(user.value("email").toString(), QStringLiteral("nueva@example.com"));
        QCOMPARE(user.value("user_metadata").toObject().value("display_name").toString(), QStringLiteral("Nueva"));
        QCOMPARE(user.value("app_metadata").toObject().value("provider").toString(), QStringLiteral("email"));
        QCOMPARE(user.value("identities").toArray().at(0).toObject().value("provider").toString(), QStringLiteral("email"));
        // The token is the service's HS256 JWT for this user.
        const auto v = testbackend::jwt::verify(s.value("access_token").toString().toLatin1(), backend.jwtSecret("catalogue"),
                                                QDateTime::currentSecsSinceEpoch());
        QVERIFY(v.ok());
        QCOMPARE(v.claims.value("sub").toString(), user.value("id").toString());
        QCOMPARE(v.claims.value("role").toString(), QStringLiteral("authenticated"));
        QCOMPARE(v.claims.value("aud").toString(), QStringLiteral("authenticated"));
        QCOMPARE(v.claims.value("exp").toInteger() - v.claims.value("iat").toInteger(), 3600);
        QVERIFY(!v.claims.value("session_id").toString().isEmpty());
        // The same address again.
        r = post("signup", credentials("nueva@example.com", "123456"));
        QCOMPARE(r.status, 422);
        QCOMPARE(r.object().value("code").toString(), QStringLiteral("user_already_exists"));
        QCOMPARE(r.object().value("message").toString(), QStringLiteral("User already registered"));
        QCOMPARE(r.header("x-sb-error-code"), QByteArray("user_already_exists"));
    }

    void signUpWithConfirmation() {
        backend.setEmailConfirmationRequired(true);
        backend.setEmailResendInterval(60);
        Reply r = post("signup", credentials("confirma@example.com", "abcdef"));
        QCOMPARE(r.status, 200);
        QVERIFY(!r.object().contains("access_token"));
        QVERIFY(r.object().contains("confirmation_sent_at"));
        const QString id = r.object().value("id").toString();
        QVERIFY(!id.isEmpty());
        // Not yet confirmed.
        r = post("token?grant_type=password", credentials("confirma@example.com", "abcdef"));
        QCOMPARE(r.status, 400);
        QCOMPARE(r.object().value("code").toString(), QStringLiteral("email_not_confirmed"));
        QCOMPARE(r.object().value("message").toString(), QStringLiteral("Email not confirmed"));
        // Asking again too soon is rate limited, in the service's words.
        r = post("signup", credentials("confirma@example.com", "abcdef"));
        QCOMPARE(r.status, 429);
        QCOMPARE(r.object().value("code").toString(), QStringLiteral("over_email_send_rate_limit"));
        QVERIFY(QRegularExpression(QStringLiteral("^For security purposes, you can only request this after (\\d+) seconds\\.$"))
                    .match(r.object().value("message").toString()).hasMatch());
        QVERIFY(backend.confirmUser("confirma@example.com"));
        r = post("token?grant_type=password", credentials("confirma@example.com", "abcdef"));
        QCOMPARE(r.status, 200);
        QCOMPARE(r.object().value("user").toObject().value("id").toString(), id);
        // A confirmed address signed up again: a made-up user, no session, no hint.
        r = post("signup", credentials("confirma@example.com", "abcdef"));
        QCOMPARE(r.status, 200);
        QVERIFY(!r.object().contains("access_token"));
        QVERIFY(r.object().value("id").toString() != id);
        QCOMPARE(r.object().value("identities").toArray(), QJsonArray());
        backend.setEmailConfirmationRequired(false);
    }

    void signUpValidation_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("short password") << credentials("a@example.com", "12345") << 422 << "weak_password" << "Password should be at least 6 characters.";
        QTest::newRow("no password") << QByteArray("{\"email\":\"a@example.com\"}") << 400 << "validation_failed" << "Signup requires a valid password";
        QTest::newRow("bad address") << credentials("not-an-address", "123456") << 400 << "validation_failed" << "Unable to validate email address: invalid format";
        QTest::newRow("bad JSON") << QByteArray("{\"email\":") << 400 << "bad_json" << "";
    }
    void signUpValidation() {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(QString, message);
        const Reply r = post("signup", body);
        QCOMPARE(r.status, status);
        QCOMPARE(r.object().value("code").toString(), code);
        if (!message.isEmpty()) QCOMPARE(r.object().value("message").toString(), message);
    }

    void passwordGrantErrors() {
        backend.createUser("pw@example.com", "right-one");
        Reply r = post("token?grant_type=password", credentials("pw@example.com", "wrong-one"));
        QCOMPARE(r.status, 400);
        QCOMPARE(r.object(), (QJsonObject{{"code", "invalid_credentials"}, {"message", "Invalid login credentials"}}));
        r = post("token?grant_type=password", credentials("nobody@example.com", "right-one"));
        QCOMPARE(r.object().value("code").toString(), QStringLiteral("invalid_credentials"));
        // Without the API-version header: the older error shape.
        r = send("POST", auth("token?grant_type=password"), keyHeaders(anon), credentials("pw@example.com", "wrong-one"));
        QCOMPARE(r.object(), (QJsonObject{{"code", 400}, {"error_code", "invalid_credentials"}, {"msg", "Invalid login credentials"}}));
        r = post("token?grant_type=magic", "{}");
        QCOMPARE(r.object().value("message").toString(), QStringLiteral("unsupported_grant_type"));
        // Auth needs the project key as well.
        r = send("POST", auth("token?grant_type=password"), {}, credentials("pw@example.com", "right-one"));
        QCOMPARE(r.status, 401);
    }

    void refreshRotatesAndDetectsReplay() {
        backend.createUser("refresh@example.com", "secret1");
        const QString first = backend.signIn("refresh@example.com").value("refresh_token").toString();
        Reply r = post("token?grant_type=refresh_token", "{\"refresh_token\":\"" + first.toLatin1() + "\"}");
        QCOMPARE(r.status, 200);
        const QString second = r.object().value("refresh_token").toString();
        QVERIFY(second != first);
        const QString access = r.object().value("access_token").toString();
        QCOMPARE(get(auth("user"), headers(access)).status, 200);
        // Replaying the old token ends the session, so the new one fails too.
        r = post("token?grant_type=refresh_token", "{\"refresh_token\":\"" + first.toLatin1() + "\"}");
        QCOMPARE(r.object().value("code").toString(), QStringLiteral("refresh_token_already_used"));
        r = post("token?grant_type=refresh_token", "{\"refresh_token\":\"" + second.toLatin1() + "\"}");
        QCOMPARE(r.object().value("code").toString(), QStringLiteral("session_not_found"));
        r = post("token?grant_type=refresh_token", "{\"refresh_token\":\"unknown\"}");
        QCOMPARE(r.object().value("code").toString(), QStringLiteral("refresh_token_not_found"));
        QCOMPARE(r.object().value("message").toString(), QStringLiteral("Invalid Refresh Token: Refresh Token Not Found"));
    }

    void userAndLogout() {
        backend.createUser("me@example.com", "secret1", {{"full_name", "Yo Mismo"}});
        const QString token = backend.accessToken("me@example.com");
        Reply r = get(auth("user"), headers(token));
        QCOMPARE(r.status, 200);
        QCOMPARE(r.object().value("user_metadata").toObject().value("full_name").toString(), QStringLiteral("Yo Mismo"));
        r = get(auth("user"), {{"apikey", anon.toLatin1()}, {"X-Supabase-Api-Version", "2024-01-01"}});
        QCOMPARE(r.status, 401);
        QCOMPARE(r.object().value("code").toString(), QStringLiteral("no_authorization"));
        r = get(auth("user"), headers(anon));
        QCOMPARE(r.status, 403);
        QCOMPARE(r.object().value("message").toString(), QStringLiteral("invalid claim: missing sub claim"));
        backend.setAccessTokenLifetime(-120);
        const QString expired = backend.accessToken("me@example.com");
        backend.setAccessTokenLifetime(3600);
        r = get(auth("user"), headers(expired));
        QCOMPARE(r.status, 403);
        QCOMPARE(r.object().value("code").toString(), QStringLiteral("bad_jwt"));
        QVERIFY(r.object().value("message").toString().endsWith("token is expired"));
        // A token's lifetime is what the backend is set to.
        backend.setAccessTokenLifetime(5);
        QCOMPARE(backend.signIn("me@example.com").value("expires_in").toInt(), 5);
        backend.setAccessTokenLifetime(3600);
        // After logout the session is gone: /user and refresh refuse it.
        const QJsonObject session = backend.signIn("me@example.com");
        const QString access = session.value("access_token").toString();
        QCOMPARE(send("POST", auth("logout?scope=local"), headers(access)).status, 204);
        r = get(auth("user"), headers(access));
        QCOMPARE(r.status, 403);
        QCOMPARE(r.object().value("code").toString(), QStringLiteral("session_not_found"));
        r = post("token?grant_type=refresh_token", "{\"refresh_token\":\"" + session.value("refresh_token").toString().toLatin1() + "\"}");
        QCOMPARE(r.object().value("code").toString(), QStringLiteral("session_not_found"));
        // Local scope leaves the account's other sessions alone.
        QCOMPARE(get(auth("user"), headers(token)).status, 200);
    }

    void pkceGoogleSignIn() {
        backend.setGoogleAccount("google.person@example.com", {{"full_name", "Persona Google"}, {"avatar_url", "https://lh3.example/a.png"}});
        const QByteArray verifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
        const QString challenge = challengeOf(verifier);
        QCOMPARE(challenge, QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
        // Opened in a browser: no key. The consent is given at once.
        Reply r = get(auth("authorize?provider=google&redirect_to=io.supabase.quorrel%3A%2F%2Flogin-callback&code_challenge=" +
                           challenge.toLatin1() + "&code_challenge_method=s256"));
        QCOMPARE(r.status, 302);
        const QByteArray location = r.header("Location");
        QVERIFY2(location.startsWith("io.supabase.quorrel://login-callback?code="), location.constData());
        const QString code = QUrlQuery(QUrl(QString::fromUtf8(location)).query()).queryItemValue("code");
        QVERIFY(!code.isEmpty());
        // A wrong verifier is refused and does not use up the code.
        r = post("token?grant_type=pkce", "{\"auth_code\":\"" + code.toLatin1() + "\",\"code_verifier\":\"" + QByteArray(43, 'a') + "\"}");
        QCOMPARE(r.status, 400);
        QCOMPARE(r.object().value("code").toString(), QStringLiteral("bad_code_verifier"));
        r = post("token?grant_type=pkce", "{\"auth_code\":\"" + code.toLatin1() + "\",\"code_verifier\":\"" + verifier + "\"}");
        QCOMPARE(r.status, 200);
        const QJsonObject user = r.object().value("user").toObject();
        QCOMPARE(user.value("email").toString(), QStringLiteral("google.person@example.com"));
        QCOMPARE(user.value("app_metadata").toObject().value("provider").toString(), QStringLiteral("google"));
        QCOMPARE(user.value("user_metadata").toObject().value("avatar_url").toString(), QStringLiteral("https://lh3.example/a.png"));
        // A code works once.
        r = post("token?grant_type=pkce", "{\"auth_code\":\"" + code.toLatin1() + "\",\"code_verifier\":\"" + verifier + "\"}");
        QCOMPARE(r.status, 404);
        QCOMPARE(r.object().value("code").toString(), QStringLiteral("flow_state_not_found"));
        r = post("token?grant_type=pkce", "{\"auth_code\":\"\",\"code_verifier\":\"x\"}");
        QCOMPARE(r.object().value("code").toString(), QStringLiteral("validation_failed"));
        // A Google account has no password to sign in with.
        r = post("token?grant_type=password", credentials("google.person@example.com", ""));
        QCOMPARE(r.object().value("code").toString(), QStringLiteral("invalid_credentials"));
    }

    void pkceAuthorizeChecks() {
        Reply r = get(auth("authorize?provider=google&redirect_to=io.supabase.quorrel%3A%2F%2Flogin-callback&code_challenge=short&code_challenge_method=s256"));
        QCOMPARE(r.status, 400);
        r = get(auth("authorize?provider=github&redirect_to=io.supabase.quorrel%3A%2F%2Flogin-callback"));
        QCOMPARE(r.status, 400);
        // A redirect outside the allow-list goes to the site instead.
        const QString challenge = challengeOf(QByteArray(64, 'v'));
        r = get(auth("authorize?provider=google&redirect_to=https%3A%2F%2Fevil.example%2Fsteal&code_challenge=" + challenge.toLatin1() + "&code_challenge_method=s256"));
        QCOMPARE(r.status, 302);
        QVERIFY(r.header("Location").startsWith(backend.siteUrl().toEncoded() + "?code="));
    }

    void googleSignInLinksAnExistingAccount() {
        const auto existing = backend.createUser("both@example.com", "secret1");
        backend.setGoogleAccount("both@example.com", {{"full_name", "Ambos"}});
        const QByteArray verifier(80, 'k');
        const Reply r = get(auth("authorize?provider=google&redirect_to=http%3A%2F%2F127.0.0.1%3A9%2Fcb&code_challenge=" + challengeOf(verifier).toLatin1() + "&code_challenge_method=s256"));
        const QString code = QUrlQuery(QUrl(QString::fromUtf8(r.header("Location"))).query()).queryItemValue("code");
        const Reply t = post("token?grant_type=pkce", "{\"auth_code\":\"" + code.toLatin1() + "\",\"code_verifier\":\"" + verifier + "\"}");
        QCOMPARE(t.status, 200);
        const QJsonObject user = t.object().value("user").toObject();
        QCOMPARE(user.value("id").toString(), existing.id);
        QStringList providers;
        for (const auto& i : user.value("identities").toArray()) providers << i.toObject().value("provider").toString();
        QCOMPARE(providers, (QStringList{"email", "google"}));
    }

    void userTokensAreScopedToTheCatalogue() {
        backend.createUser("scope@example.com", "secret1");
        const QString token = backend.accessToken("scope@example.com");
        // The catalogue project accepts it; the anime project signs with another secret.
        QCOMPARE(get(rawUrl(backend.projectUrl("catalogue"), "/rest/v1/cuenta_perfiles?select=id"), keyHeaders(anon, token)).status, 200);
        const Reply r = get(rawUrl(backend.projectUrl("anime"), "/rest/v1/anime?select=id"), keyHeaders(backend.anonKey("anime"), token));
        QCOMPARE(r.status, 401);
    }

    void cleanupTestCase() { backend.stop(); }
};

REELVANE_TEST_GUILESS_MAIN(tst_testbackend_auth, TestAuth)
#include "tst_auth.moc"
