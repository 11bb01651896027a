// Auth behaviour that needs no service: PKCE values, the auth-state stream
// and its replay, the restore of the stored session, and the refusals of the
// sign-in callback. The service address points at a closed port, so any call
// that reaches the network fails at once.

#include "async_support.h"
#include "auth_recorder.h"
#include "log_capture.h"

#include "backend/client.h"
#include "backend/pkce.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>
#include <QUrlQuery>
#include "tests/support/test_main.h"

using namespace backend;

Q_DECLARE_METATYPE(backend::CallbackResult)

namespace {

const QString kCallback = QStringLiteral("io.supabase.quorrel://login-callback");

// An address nothing listens on: a port we bound and released.
QUrl closedAddress() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1/catalogue").arg(port));
}

QByteArray storedSession(const QString& access, const QString& refresh, qint64 expiresAt, qint64 expiresIn = 3600) {
    const QJsonObject user{{QStringLiteral("id"), QStringLiteral("8d8e1c0e-0000-4000-8000-000000000001")},
                           {QStringLiteral("email"), QStringLiteral("ana@example.com")},
                           {QStringLiteral("user_metadata"), QJsonObject{{QStringLiteral("display_name"), QStringLiteral("Ana")}}}};
    const QJsonObject session{{QStringLiteral("access_token"), access},
                              {QStringLiteral("refresh_token"), refresh},
                              {QStringLiteral("token_type"), QStringLiteral("bearer")},
                              {QStringLiteral("expires_in"), double(expiresIn)},
                              {QStringLiteral("expires_at"), double(expiresAt)},
                              {QStringLiteral("user"), user}};
    return QJsonDocument(session).toJson(QJsonDocument::Compact);
}

// The session the store holds at start: valid for another hour by default,
// expired for a negative offset.
QByteArray validStoredSession(qint64 offsetSecs = 3600) {
    return storedSession(QStringLiteral("stored-access-token-1"), QStringLiteral("stored-refresh-token-1"),
                         QDateTime::currentSecsSinceEpoch() + offsetSecs);
}

bool openerAnswering(bool answer, QUrl* seen, const QUrl& url) {
    *seen = url;
    return answer;
}

}  // namespace

class TestAuthLocal : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void pkceRfcVector();
    void pkceVerifierShape();

    void restoresStoredSessionBeforeFirstState();
    void newListenerGetsLatestStateFirst();
    void replayNeverDeliversAStaleState();
    void listenerStopsWithItsContext();
    void unreadableStoredSession_data();
    void unreadableStoredSession();
    void expiredSessionWithoutAnswerIsKept();
    void signOutDropsSessionAtOnce();

    void authorizeAddress();
    void openerFailureDropsTheFlow();
    void callbackRefusals_data();
    void callbackRefusals();

private:
    std::shared_ptr<MemorySessionStore> _store;
    std::unique_ptr<Client> makeClient(std::optional<QByteArray> stored);
};

void TestAuthLocal::initTestCase() {
    testlog::install();
    testlog::secret(QStringLiteral("stored-access-token-1"));
    testlog::secret(QStringLiteral("stored-refresh-token-1"));
}

void TestAuthLocal::cleanupTestCase() {
    const QString leak = testlog::leak();
    QVERIFY2(leak.isEmpty(), qPrintable(leak));
}

std::unique_ptr<Client> TestAuthLocal::makeClient(std::optional<QByteArray> stored) {
    _store = std::make_shared<MemorySessionStore>();
    _store->setContents(std::move(stored));
    ClientOptions options;
    options.sessionStore = _store;
    return std::make_unique<Client>(closedAddress(), QStringLiteral("anon-key-for-tests"), std::move(options));
}

void TestAuthLocal::pkceRfcVector() {
    QCOMPARE(pkce::challengeS256(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
             QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
}

void TestAuthLocal::pkceVerifierShape() {
    static const QRegularExpression unreserved(QStringLiteral("^[A-Za-z0-9._~-]{43,128}$"));
    QSet<QString> seen;
    for (int i = 0; i < 50; ++i) {
        const QString v = pkce::generateVerifier();
        QVERIFY2(unreserved.match(v).hasMatch(), qPrintable(v));
        QCOMPARE(pkce::challengeS256(v).size(), 43);
        seen.insert(v);
    }
    QCOMPARE(seen.size(), 50);
}

void TestAuthLocal::restoresStoredSessionBeforeFirstState() {
    const qint64 expiresAt = QDateTime::currentSecsSinceEpoch() + 3600;
    auto client = makeClient(storedSession(QStringLiteral("stored-access-token-1"),
                                           QStringLiteral("stored-refresh-token-1"), expiresAt));
    QVERIFY(testasync::until([&] { return client->auth().isRestored(); }));
    const auto session = client->auth().currentSession();
    QVERIFY(session.has_value());
    QCOMPARE(session->accessToken, QStringLiteral("stored-access-token-1"));
    QCOMPARE(session->refreshToken, QStringLiteral("stored-refresh-token-1"));
    QCOMPARE(session->expiresAt, expiresAt);
    QCOMPARE(session->user.email, QStringLiteral("ana@example.com"));

    Recorder rec;
    client->auth().onAuthStateChange(this, [&rec](const AuthState& s) { rec.states << s; });
    QVERIFY(testasync::until([&] { return !rec.states.isEmpty(); }));
    QCOMPARE(rec.events(), QList<AuthEvent>{AuthEvent::InitialSession});
    QCOMPARE(rec.states.first().session->accessToken, QStringLiteral("stored-access-token-1"));
    // Requests now carry the user's token.
    QCOMPARE(client->from(QStringLiteral("t")).request().header("Authorization"),
             QByteArray("Bearer stored-access-token-1"));
}

void TestAuthLocal::newListenerGetsLatestStateFirst() {
    auto client = makeClient(validStoredSession());
    QVERIFY(testasync::until([&] { return client->auth().isRestored(); }));
    Recorder early;
    client->auth().onAuthStateChange(this, [&early](const AuthState& s) { early.states << s; });
    QVERIFY(testasync::until([&] { return early.states.size() == 1; }));

    testasync::wait(client->auth().signOut());
    QCOMPARE(early.events(), (QList<AuthEvent>{AuthEvent::InitialSession, AuthEvent::SignedOut}));

    // A listener that comes now sees the signed-out state, not the initial one.
    Recorder late;
    client->auth().onAuthStateChange(this, [&late](const AuthState& s) { late.states << s; });
    QVERIFY(late.states.isEmpty());  // handed over from the event loop, not inside the call
    QVERIFY(testasync::until([&] { return !late.states.isEmpty(); }));
    QTest::qWait(20);
    QCOMPARE(late.events(), QList<AuthEvent>{AuthEvent::SignedOut});
    QVERIFY(!late.states.first().session.has_value());
}

void TestAuthLocal::replayNeverDeliversAStaleState() {
    auto client = makeClient(validStoredSession());
    QVERIFY(testasync::until([&] { return client->auth().isRestored(); }));
    Recorder rec;
    client->auth().onAuthStateChange(this, [&rec](const AuthState& s) { rec.states << s; });
    // A change before the replay runs: the listener must not get the older
    // initial state after the newer signed-out one.
    client->auth().signOut();
    QTest::qWait(50);
    QCOMPARE(rec.events(), QList<AuthEvent>{AuthEvent::SignedOut});
}

void TestAuthLocal::listenerStopsWithItsContext() {
    auto client = makeClient(validStoredSession());
    int calls = 0;
    auto* context = new QObject;
    client->auth().onAuthStateChange(context, [&calls](const AuthState&) { ++calls; });
    QVERIFY(testasync::until([&] { return calls == 1; }));
    delete context;
    testasync::wait(client->auth().signOut());
    QTest::qWait(20);
    QCOMPARE(calls, 1);
}

void TestAuthLocal::unreadableStoredSession_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("not json") << QByteArray("\x01garbage{");
    QTest::newRow("json array") << QByteArray("[1,2]");
    QTest::newRow("no refresh token")
        << QByteArray(R"({"access_token":"a","expires_at":9999999999,"user":{"id":"u1"}})");
    QTest::newRow("no user id")
        << QByteArray(R"({"access_token":"a","refresh_token":"r","expires_at":9999999999,"user":{}})");
    QTest::newRow("no expiry") << QByteArray(R"({"access_token":"a","refresh_token":"r","user":{"id":"u1"}})");
}

void TestAuthLocal::unreadableStoredSession() {
    QFETCH(QByteArray, stored);
    auto client = makeClient(stored);
    Recorder rec;
    client->auth().onAuthStateChange(this, [&rec](const AuthState& s) { rec.states << s; });
    QVERIFY(testasync::until([&] { return !rec.states.isEmpty(); }));
    QCOMPARE(rec.events(), QList<AuthEvent>{AuthEvent::InitialSession});
    QVERIFY(!rec.states.first().session.has_value());
    QVERIFY(!client->auth().currentSession().has_value());
    QVERIFY(testasync::until([&] { return !_store->contents().has_value(); }));
    QVERIFY(testlog::contains(QStringLiteral("The stored session is unreadable")));
}

void TestAuthLocal::expiredSessionWithoutAnswerIsKept() {
    // Expired an hour ago, and the service cannot be reached: the user stays
    // signed in (the refresh is retried), rather than being signed out by a
    // network fault.
    auto client = makeClient(validStoredSession(-3600));
    Recorder rec;
    client->auth().onAuthStateChange(this, [&rec](const AuthState& s) { rec.states << s; });
    QVERIFY(testasync::until([&] { return !rec.states.isEmpty(); }));
    QCOMPARE(rec.states.first().event, AuthEvent::InitialSession);
    QVERIFY(rec.states.first().session.has_value());
    QVERIFY(_store->contents().has_value());
}

void TestAuthLocal::signOutDropsSessionAtOnce() {
    auto client = makeClient(validStoredSession());
    QVERIFY(testasync::until([&] { return client->auth().isRestored(); }));
    Recorder rec;
    client->auth().onAuthStateChange(this, [&rec](const AuthState& s) { rec.states << s; });
    QVERIFY(testasync::until([&] { return rec.states.size() == 1; }));

    // Before the service has been reached, the state and the store are clear.
    auto task = client->auth().signOut();
    QCOMPARE(rec.events(), (QList<AuthEvent>{AuthEvent::InitialSession, AuthEvent::SignedOut}));
    QVERIFY(!client->auth().currentSession().has_value());
    QVERIFY(!_store->contents().has_value());
    QCOMPARE(client->from(QStringLiteral("t")).request().header("Authorization"),
             QByteArray("Bearer anon-key-for-tests"));
    testasync::wait(std::move(task));  // the unreachable service is only logged
}

void TestAuthLocal::authorizeAddress() {
    auto client = makeClient(std::nullopt);
    QUrl opened;
    const bool ok = testasync::wait(client->auth().signInWithOAuth(
        QStringLiteral("google"), QUrl(kCallback), [&opened](const QUrl& url) { return openerAnswering(true, &opened, url); }));
    QVERIFY(ok);
    QVERIFY(client->auth().hasPendingOAuth());
    QCOMPARE(opened, client->auth().lastAuthorizeUrl());
    QCOMPARE(opened.path(), client->authUrl().path() + QStringLiteral("/authorize"));
    const QUrlQuery query(opened);
    QCOMPARE(query.queryItemValue(QStringLiteral("provider")), QStringLiteral("google"));
    QCOMPARE(query.queryItemValue(QStringLiteral("redirect_to"), QUrl::FullyDecoded), kCallback);
    QCOMPARE(query.queryItemValue(QStringLiteral("code_challenge_method")), QStringLiteral("s256"));
    QCOMPARE(query.queryItemValue(QStringLiteral("code_challenge")).size(), 43);
    // The redirect address is one encoded value, not raw ':' and '/'.
    QVERIFY(opened.toEncoded().contains("redirect_to=io.supabase.quorrel%3A%2F%2Flogin-callback"));

    // A second sign-in makes a fresh challenge.
    QUrl second;
    testasync::wait(client->auth().signInWithOAuth(
        QStringLiteral("google"), QUrl(kCallback), [&second](const QUrl& url) { return openerAnswering(true, &second, url); }));
    QVERIFY(QUrlQuery(second).queryItemValue(QStringLiteral("code_challenge")) !=
            query.queryItemValue(QStringLiteral("code_challenge")));
}

void TestAuthLocal::openerFailureDropsTheFlow() {
    auto client = makeClient(std::nullopt);
    QUrl opened;
    const bool ok = testasync::wait(client->auth().signInWithOAuth(
        QStringLiteral("google"), QUrl(kCallback), [&opened](const QUrl& url) { return openerAnswering(false, &opened, url); }));
    QVERIFY(!ok);
    QVERIFY(opened.isValid());
    QVERIFY(!client->auth().hasPendingOAuth());
    // So a link arriving now is refused.
    const auto result = testasync::wait(
        client->auth().handleCallbackLink(QUrl(kCallback + QStringLiteral("?code=0f4c8c3e-aaaa-4bbb-8ccc-123456789abc"))));
    QCOMPARE(result, CallbackResult::NoPendingFlow);
}

void TestAuthLocal::callbackRefusals_data() {
    QTest::addColumn<bool>("pending");
    QTest::addColumn<QString>("link");
    QTest::addColumn<CallbackResult>("result");
    const QString code = QStringLiteral("code=0f4c8c3e-aaaa-4bbb-8ccc-123456789abc");
    QTest::newRow("no pending flow") << false << kCallback + "?" + code << CallbackResult::NoPendingFlow;
    QTest::newRow("another host") << true << "io.supabase.quorrel://evil-callback?" + code << CallbackResult::NotCallback;
    QTest::newRow("another scheme") << true << "https://login-callback/?" + code << CallbackResult::NotCallback;
    QTest::newRow("another path") << true << "io.supabase.quorrel://login-callback/other?" + code
                                  << CallbackResult::NotCallback;
    QTest::newRow("tokens in fragment")
        << true << kCallback + "#access_token=eyJforgedaccesstoken&expires_in=3600&refresh_token=forgedrefresh&token_type=bearer"
        << CallbackResult::TokensInFragment;
    QTest::newRow("code and tokens") << true << kCallback + "?" + code + "#access_token=eyJforgedaccesstoken"
                                     << CallbackResult::TokensInFragment;
    QTest::newRow("no code") << true << kCallback + "?state=x" << CallbackResult::MissingCode;
    QTest::newRow("provider error") << true
                                    << kCallback + "?error=access_denied&error_description=User%20cancelled"
                                    << CallbackResult::ProviderError;
}

void TestAuthLocal::callbackRefusals() {
    QFETCH(bool, pending);
    QFETCH(QString, link);
    QFETCH(CallbackResult, result);
    testlog::secret(link);
    testlog::secret(QStringLiteral("0f4c8c3e-aaaa-4bbb-8ccc-123456789abc"));
    testlog::secret(QStringLiteral("eyJforgedaccesstoken"));
    auto client = makeClient(std::nullopt);
    QVERIFY(testasync::until([&] { return client->auth().isRestored(); }));
    if (pending) {
        QUrl opened;
        QVERIFY(testasync::wait(client->auth().signInWithOAuth(
            QStringLiteral("google"), QUrl(kCallback),
            [&opened](const QUrl& url) { return openerAnswering(true, &opened, url); })));
    }
    Recorder rec;
    client->auth().onAuthStateChange(this, [&rec](const AuthState& s) { rec.states << s; });
    QVERIFY(testasync::until([&] { return rec.states.size() == 1; }));

    QCOMPARE(testasync::wait(client->auth().handleCallbackLink(QUrl(link))), result);
    QTest::qWait(10);
    QCOMPARE(rec.events(), QList<AuthEvent>{AuthEvent::InitialSession});
    QVERIFY(!client->auth().currentSession().has_value());
    // A forged or stray link does not cancel a sign-in in progress; a
    // reported failure ends it.
    if (pending)
        QCOMPARE(client->auth().hasPendingOAuth(), result != CallbackResult::ProviderError);
    QVERIFY(testlog::contains(result == CallbackResult::ProviderError ? QStringLiteral("Sign-in failed at the provider")
                                                                       : QStringLiteral("Sign-in link refused")));
}

REELVANE_TEST_GUILESS_MAIN(backend_auth_local, TestAuthLocal)
#include "tst_auth_local.moc"
