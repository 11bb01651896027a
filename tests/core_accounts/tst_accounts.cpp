// The accounts and profiles store against the local test backend: first
// profile, active-profile choice, main profile, sign-up failures, sign-out,
// loads that overlap, profile writes and Google sign-in.

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <memory>

#include "app/providers/auth_provider.h"
#include "app/services/backend_client.h"
#include "app/services/preference_keys.h"
#include "app/services/preferences.h"
#include "tests/backend/server_fixture.h"
#include "tests/support/test_main.h"

using testbackend::Fault;

namespace {

const QString kPassword = QStringLiteral("Secreto-123!");
const QString kProfiles = QStringLiteral("/catalogue/rest/v1/cuenta_perfiles");
const QString kRpc = QStringLiteral("/catalogue/rest/v1/rpc/create_user_profile_secure");

QJsonObject profileRow(qint64 id, const QString& userId, const QString& name, const QString& createdAt) {
    return {{"id", double(id)}, {"user_id", userId}, {"nombre", name},
            {"avatar_url", "/avatars/blue.png"}, {"created_at", createdAt}};
}

std::optional<QString> storedActiveId() {
    return Preferences::instance()->getString(prefkeys::activeProfileId);
}

int countMethod(const QList<testbackend::LoggedRequest>& log, const QByteArray& method) {
    int n = 0;
    for (const auto& r : log)
        if (r.method == method) ++n;
    return n;
}

}  // namespace

class TestAccounts : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void firstProfileIsNamedFromTheAccount_data();
    void firstProfileIsNamedFromTheAccount();
    void activeProfileChoice_data();
    void activeProfileChoice();
    void activeProfileKeptWhenTheListComesBackEmpty();
    void mainProfileFollowsTheOldest();
    void signUpFailures_data();
    void signUpFailures();
    void signUpWithoutConfirmationMakesOneProfile();
    void signOutEventClearsState();
    void signOutDuringALoadKeepsItCleared();
    void restoredSessionMakesOneFirstProfile();
    void profileWritesNeedAUser();
    void profileWrites();
    void googleSignIn();
    void passwordSignIn();

private:
    // A client of the catalogue project, installed as the process-wide one.
    backend::Client& useClient(std::shared_ptr<backend::MemorySessionStore> store = {});
    AuthProvider& makeProvider(AuthProvider::UrlOpener opener = {});
    testbackend::TestBackend& backendOf() { return _server.backend; }

    testserver::Server _server;
    std::unique_ptr<QTemporaryDir> _prefsDir;
    std::unique_ptr<backend::Client> _client;
    std::unique_ptr<AuthProvider> _provider;
};

void TestAccounts::initTestCase() {
    testlog::install();
    QVERIFY(_server.start());
}

void TestAccounts::cleanupTestCase() { QCOMPARE(testlog::leak(), QString()); }

void TestAccounts::init() {
    _prefsDir = std::make_unique<QTemporaryDir>();
    Preferences::setStorePath(_prefsDir->filePath(QStringLiteral("prefs.ini")));
    Preferences::resetInstance();
    backendOf().clearData();
    backendOf().clearFaults();
    backendOf().setEmailConfirmationRequired(false);
    backendOf().clearRequestLog();
}

void TestAccounts::cleanup() {
    _provider.reset();
    setBackendClient(nullptr);
    _client.reset();
    Preferences::resetInstance();
}

backend::Client& TestAccounts::useClient(std::shared_ptr<backend::MemorySessionStore> store) {
    _client = _server.client(testserver::fastOptions(std::move(store)));
    setBackendClient(_client.get());
    [[maybe_unused]] const bool restored = testasync::until([this] { return _client->auth().isRestored(); });
    return *_client;
}

AuthProvider& TestAccounts::makeProvider(AuthProvider::UrlOpener opener) {
    _provider = std::make_unique<AuthProvider>(std::move(opener));
    // The stream's replay of its latest state arrives queued.
    QCoreApplication::processEvents();
    return *_provider;
}

void TestAccounts::firstProfileIsNamedFromTheAccount_data() {
    QTest::addColumn<QJsonObject>("metadata");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("avatar");
    QTest::newRow("full name first") << QJsonObject{{"full_name", "Ana Gómez"}, {"name", "anita"}}
                                     << "ana.g@example.com" << "Ana Gómez" << "/avatars/red.png";
    QTest::newRow("then name") << QJsonObject{{"name", "anita"}, {"avatar_url", "https://img.example/a.png"}}
                               << "ana.n@example.com" << "anita" << "https://img.example/a.png";
    QTest::newRow("then the e-mail's local part")
        << QJsonObject{{"display_name", "not used"}} << "ana+tv@x.com" << "ana+tv" << "/avatars/red.png";
}

void TestAccounts::firstProfileIsNamedFromTheAccount() {
    QFETCH(QJsonObject, metadata);
    QFETCH(QString, email);
    QFETCH(QString, name);
    QFETCH(QString, avatar);
    const auto account = backendOf().createUser(email, kPassword, metadata);
    auto& client = useClient();
    QVERIFY(testserver::signIn(client, email, kPassword));
    backendOf().clearRequestLog();

    auto& provider = makeProvider();
    testasync::wait(provider.loadProfiles());

    QCOMPARE(provider.profiles().size(), 1);
    const ProfileRecord& first = provider.profiles().first();
    QCOMPARE(first.value("nombre").toString(), name);
    QCOMPARE(first.value("avatar_url").toString(), avatar);
    QCOMPARE(first.value("user_id").toString(), account.id);
    QVERIFY(provider.activeProfile().has_value());
    QCOMPARE(storedActiveId(), std::optional<QString>(profileIdText(first)));

    const auto rpc = backendOf().requestsTo(kRpc);
    QCOMPARE(rpc.size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(rpc.first().body).object();
    QCOMPARE(body, (QJsonObject{{"target_user_id", account.id}, {"target_nombre", name}, {"target_avatar_url", avatar}}));
    // The list was read, the profile made, and the list read again; later
    // loads found the profile and made no other.
    const auto reads = backendOf().requestsTo(kProfiles);
    QVERIFY(reads.size() >= 2);
    QVERIFY(reads[0].receivedAt <= rpc.first().receivedAt && rpc.first().receivedAt <= reads[1].receivedAt);
    QCOMPARE(reads[0].queryValue("user_id"), "eq." + account.id);
    QCOMPARE(reads[0].queryValue("order"), QStringLiteral("created_at.asc"));
}

void TestAccounts::activeProfileChoice_data() {
    QTest::addColumn<QString>("stored");  // "-" for nothing stored
    QTest::addColumn<int>("expected");    // index into the list
    QTest::addColumn<QString>("storedAfter");
    QTest::newRow("nothing stored: the first, stored") << "-" << 0 << "5";
    QTest::newRow("the second's id (numeric id 7 as text)") << "7" << 1 << "7";
    QTest::newRow("a stale id: the first, overwritten") << "99" << 0 << "5";
}

void TestAccounts::activeProfileChoice() {
    QFETCH(QString, stored);
    QFETCH(int, expected);
    QFETCH(QString, storedAfter);
    const auto account = backendOf().createUser(QStringLiteral("elige@example.com"), kPassword);
    // Inserted out of order: the list follows created_at.
    QString error;
    backendOf().insertRows("catalogue", "cuenta_perfiles",
                           {profileRow(7, account.id, "Niños", "2026-02-01T10:00:00+00:00"),
                            profileRow(5, account.id, "Principal", "2026-01-01T10:00:00+00:00")},
                           &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    if (stored != QLatin1String("-")) QVERIFY(Preferences::instance()->setString(prefkeys::activeProfileId, stored));

    auto& client = useClient();
    QVERIFY(testserver::signIn(client, account.email, kPassword));
    auto& provider = makeProvider();
    testasync::wait(provider.loadProfiles());

    QCOMPARE(provider.profiles().size(), 2);
    QCOMPARE(profileIdText(provider.profiles()[0]), QStringLiteral("5"));
    QVERIFY(provider.activeProfile().has_value());
    QCOMPARE(profileIdText(*provider.activeProfile()), profileIdText(provider.profiles()[expected]));
    QCOMPARE(storedActiveId(), std::optional<QString>(storedAfter));
    QCOMPARE(backendOf().requestsTo(kRpc).size(), 0);
}

void TestAccounts::activeProfileKeptWhenTheListComesBackEmpty() {
    const auto account = backendOf().createUser(QStringLiteral("vacia@example.com"), kPassword);
    backendOf().insertRow("catalogue", "cuenta_perfiles", profileRow(3, account.id, "Uno", "2026-01-01T00:00:00+00:00"));
    auto& client = useClient();
    QVERIFY(testserver::signIn(client, account.email, kPassword));
    auto& provider = makeProvider();
    testasync::wait(provider.loadProfiles());
    QCOMPARE(profileIdText(*provider.activeProfile()), QStringLiteral("3"));

    // The row is gone and the first profile cannot be made: no profiles and
    // no stored id leave the active profile as it was.
    backendOf().sql("catalogue", "DELETE FROM cuenta_perfiles");
    QVERIFY(Preferences::instance()->remove(prefkeys::activeProfileId));
    backendOf().setFault(kRpc, Fault::withStatus(500));
    testasync::wait(provider.loadProfiles());
    QVERIFY(provider.profiles().isEmpty());
    QVERIFY(provider.activeProfile().has_value());
    QCOMPARE(profileIdText(*provider.activeProfile()), QStringLiteral("3"));
    QCOMPARE(storedActiveId(), std::nullopt);
    QVERIFY(testlog::contains("Error calling create_user_profile_secure RPC: injected failure"));
    // The user is still main on their own (nothing to compare with).
    QVERIFY(provider.isMainProfile());
}

void TestAccounts::mainProfileFollowsTheOldest() {
    const auto account = backendOf().createUser(QStringLiteral("main@example.com"), kPassword);
    backendOf().insertRows("catalogue", "cuenta_perfiles",
                           {profileRow(12, account.id, "Mayor", "2026-01-01T00:00:00+00:00"),
                            profileRow(13, account.id, "Menor", "2026-01-02T00:00:00+00:00")});
    auto& client = useClient();
    auto& provider = makeProvider();
    QVERIFY2(provider.isMainProfile(), "no user: main");
    QVERIFY(!provider.isAuthenticated());

    QVERIFY(testserver::signIn(client, account.email, kPassword));
    QVERIFY(provider.isAuthenticated());
    testasync::wait(provider.loadProfiles());
    QVERIFY2(provider.isMainProfile(), "the oldest is active");

    testasync::wait(provider.selectProfile(provider.profiles()[1]));
    QVERIFY2(!provider.isMainProfile(), "a younger profile is active");
    QCOMPARE(storedActiveId(), std::optional<QString>(QStringLiteral("13")));

    // Ids are compared by their text: a record holding the id as text is
    // the same profile as the row holding the number.
    ProfileRecord sameAsFirst = provider.profiles()[0];
    sameAsFirst.insert("id", QStringLiteral("12"));
    testasync::wait(provider.selectProfile(sameAsFirst));
    QVERIFY(provider.isMainProfile());
}

void TestAccounts::signUpFailures_data() {
    QTest::addColumn<QByteArray>("rpcBody");  // empty: no injected fault
    QTest::addColumn<int>("rpcStatus");
    QTest::addColumn<bool>("mapped");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("status");
    QTest::newRow("an address already registered (real answer)")
        << QByteArray() << 0 << true << AuthProvider::kDuplicateAddressMessage << 400;
    QTest::newRow("foreign key, any case")
        << QByteArray(R"({"code":"23503","message":"insert violates FOREIGN KEY constraint"})") << 409 << true
        << AuthProvider::kDuplicateAddressMessage << 400;
    QTest::newRow("the word users, any case")
        << QByteArray(R"({"message":"relation USERS is locked"})") << 500 << true
        << AuthProvider::kDuplicateAddressMessage << 400;
    QTest::newRow("the constraint's name")
        << QByteArray(R"({"message":"cuenta_perfiles_user_id_fkey"})") << 409 << true
        << AuthProvider::kDuplicateAddressMessage << 400;
    QTest::newRow("anything else passes on")
        << QByteArray(R"({"code":"42501","message":"permission denied for function"})") << 403 << false
        << QStringLiteral("permission denied for function") << 403;
}

void TestAccounts::signUpFailures() {
    QFETCH(QByteArray, rpcBody);
    QFETCH(int, rpcStatus);
    QFETCH(bool, mapped);
    QFETCH(QString, message);
    QFETCH(int, status);
    const QString email = QStringLiteral("nueva@example.com");
    backendOf().setEmailConfirmationRequired(true);
    if (rpcBody.isEmpty())
        backendOf().createUser(email, kPassword);  // the address is taken
    else
        backendOf().setFault(kRpc, Fault::withStatus(rpcStatus, rpcBody));
    useClient();
    auto& provider = makeProvider();
    QSignalSpy changes(&provider, &AuthProvider::changed);
    testlog::secret(kPassword);

    QString gotMessage;
    int gotStatus = 0;
    bool gotAuthFailure = false;
    try {
        testasync::wait(provider.registerUser(email, kPassword, "Nueva"));
        QFAIL("the sign-up succeeded");
    } catch (const backend::AuthError& e) {
        gotAuthFailure = true;
        gotMessage = e.message();
        gotStatus = e.status();
    } catch (const backend::RestError& e) {
        gotMessage = e.message();
        gotStatus = e.status();
    }
    QCOMPARE(gotMessage, message);
    QCOMPARE(gotStatus, status);
    QCOMPARE(gotAuthFailure, mapped);
    QVERIFY(testlog::contains("Error calling create_user_profile_secure RPC: "));
    QVERIFY(testlog::contains("Registration error: " + message));
    QCOMPARE(changes.count(), 0);
    QCOMPARE(backendOf().rows("catalogue", "cuenta_perfiles").size(), 0);
}

void TestAccounts::signUpWithoutConfirmationMakesOneProfile() {
    useClient();
    auto& provider = makeProvider();
    // The sign-up's own profile call is slow: the load that its signed-in
    // state starts must not make a profile of its own meanwhile.
    backendOf().setFault(kRpc, Fault::delay(400), 1);
    const bool ok = testasync::wait(provider.registerUser("rapida@example.com", kPassword, "Rápida"));
    QVERIFY(ok);
    QVERIFY(testasync::until([&] { return provider.profiles().size() == 1; }));
    testasync::wait(provider.loadProfiles());

    const QJsonArray rows = backendOf().rows("catalogue", "cuenta_perfiles");
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].toObject().value("nombre").toString(), QStringLiteral("Rápida"));
    QCOMPARE(rows[0].toObject().value("avatar_url").toString(), QStringLiteral("/avatars/red.png"));
    QCOMPARE(backendOf().requestsTo(kRpc).size(), 1);
    QCOMPARE(provider.profiles().first().value("nombre").toString(), QStringLiteral("Rápida"));
    const auto signup = backendOf().requestsTo("/catalogue/auth/v1/signup");
    QCOMPARE(QJsonDocument::fromJson(signup.first().body).object().value("data").toObject(),
             (QJsonObject{{"display_name", "Rápida"}}));
}

void TestAccounts::signOutEventClearsState() {
    const auto account = backendOf().createUser(QStringLiteral("sale@example.com"), kPassword);
    backendOf().insertRow("catalogue", "cuenta_perfiles", profileRow(21, account.id, "P", "2026-01-01T00:00:00+00:00"));
    auto& client = useClient();
    QVERIFY(testserver::signIn(client, account.email, kPassword));
    auto& provider = makeProvider();
    testasync::wait(provider.loadProfiles());
    QVERIFY(storedActiveId().has_value());

    QSignalSpy changes(&provider, &AuthProvider::changed);
    // Signed out by the client itself (another screen), not through logout().
    testasync::wait(client.auth().signOut());
    QVERIFY(provider.profiles().isEmpty());
    QVERIFY(!provider.activeProfile().has_value());
    QVERIFY(!provider.isAuthenticated());
    QCOMPARE(storedActiveId(), std::nullopt);
    QCOMPARE(changes.count(), 1);
}

void TestAccounts::signOutDuringALoadKeepsItCleared() {
    const auto account = backendOf().createUser(QStringLiteral("lenta@example.com"), kPassword);
    backendOf().insertRow("catalogue", "cuenta_perfiles", profileRow(31, account.id, "P", "2026-01-01T00:00:00+00:00"));
    auto& client = useClient();
    QVERIFY(testserver::signIn(client, account.email, kPassword));
    backendOf().setFault(kProfiles, Fault::delay(400));
    auto& provider = makeProvider();
    auto load = provider.loadProfiles();
    QVERIFY(testasync::until([&] { return !backendOf().requestsTo(kProfiles).isEmpty(); }));

    testasync::wait(provider.logout());
    testasync::wait(std::move(load));
    // The answer for the signed-out account arrived after the sign-out and
    // changed nothing.
    QVERIFY(provider.profiles().isEmpty());
    QVERIFY(!provider.activeProfile().has_value());
    QCOMPARE(storedActiveId(), std::nullopt);
}

void TestAccounts::restoredSessionMakesOneFirstProfile() {
    const auto account = backendOf().createUser(QStringLiteral("vuelve@example.com"), kPassword);
    auto store = std::make_shared<backend::MemorySessionStore>();
    const QJsonObject session = backendOf().signIn(account.email);
    testlog::secret(session.value("access_token").toString());
    testlog::secret(session.value("refresh_token").toString());
    store->setContents(QJsonDocument(session).toJson(QJsonDocument::Compact));
    useClient(store);
    QVERIFY(_client->auth().currentSession().has_value());

    // Slow reads widen the window in which overlapping loads would both see
    // an empty account.
    backendOf().setFault(kProfiles, Fault::delay(150), -1, "GET");
    backendOf().clearRequestLog();
    auto& provider = makeProvider();  // the start step and the replayed state both load
    auto extra = provider.loadProfiles();
    testasync::wait(provider.loadProfiles());
    testasync::wait(std::move(extra));

    QCOMPARE(backendOf().requestsTo(kRpc).size(), 1);
    QCOMPARE(backendOf().rows("catalogue", "cuenta_perfiles").size(), 1);
    QCOMPARE(provider.profiles().size(), 1);
    QCOMPARE(provider.profiles().first().value("nombre").toString(), QStringLiteral("vuelve"));
}

void TestAccounts::profileWritesNeedAUser() {
    useClient();
    auto& provider = makeProvider();
    backendOf().clearRequestLog();
    testasync::wait(provider.createProfile("Nadie", "/avatars/red.png"));
    QCOMPARE(backendOf().requestsTo(kProfiles).size(), 0);
    QVERIFY(provider.profiles().isEmpty());
}

void TestAccounts::profileWrites() {
    const auto account = backendOf().createUser(QStringLiteral("escribe@example.com"), kPassword);
    auto& client = useClient();
    QVERIFY(testserver::signIn(client, account.email, kPassword));
    auto& provider = makeProvider();
    testasync::wait(provider.loadProfiles());
    QCOMPARE(provider.profiles().size(), 1);

    testasync::wait(provider.createProfile("Segundo", "/avatars/green.png"));
    QCOMPARE(provider.profiles().size(), 2);
    const QString second = profileIdText(provider.profiles()[1]);
    QCOMPARE(provider.profiles()[1].value("nombre").toString(), QStringLiteral("Segundo"));

    testasync::wait(provider.updateProfile(second, "Cambiado", "https://img.example/c.png"));
    QCOMPARE(provider.profiles()[1].value("nombre").toString(), QStringLiteral("Cambiado"));
    QCOMPARE(provider.profiles()[1].value("avatar_url").toString(), QStringLiteral("https://img.example/c.png"));

    // Deleting the active profile: the reload makes the first one active.
    testasync::wait(provider.selectProfile(provider.profiles()[1]));
    testasync::wait(provider.deleteProfile(second));
    QCOMPARE(provider.profiles().size(), 1);
    QCOMPARE(storedActiveId(), std::optional<QString>(profileIdText(provider.profiles()[0])));

    // A refused write passes on and no reload runs (the account holds four).
    for (const char* name : {"2", "3", "4"})
        testasync::wait(provider.createProfile(QString::fromLatin1(name), "/avatars/red.png"));
    QCOMPARE(provider.profiles().size(), 4);
    backendOf().clearRequestLog();
    const auto refused = testasync::failure<backend::RestError>(provider.createProfile("5", "/avatars/red.png"));
    QCOMPARE(refused.code(), QStringLiteral("P0001"));
    const auto log = backendOf().requestsTo(kProfiles);
    QCOMPARE(countMethod(log, "POST"), 1);
    QCOMPARE(countMethod(log, "GET"), 0);
    QCOMPARE(provider.profiles().size(), 4);
}

void TestAccounts::googleSignIn() {
    backendOf().setGoogleAccount(QStringLiteral("lucia.google@example.com"),
                                 {{"full_name", "Lucía Fernández"}, {"avatar_url", "https://img.example/l.png"}});
    useClient();
    QList<QUrl> opened;
    bool answer = false;
    auto& provider = makeProvider([&](const QUrl& url) {
        opened << url;
        return answer;
    });

    // The browser could not be opened: false, and no flow stays pending.
    QCOMPARE(testasync::wait(provider.loginWithGoogle()), false);
    QVERIFY(!_client->auth().hasPendingOAuth());

    answer = true;
    QCOMPARE(testasync::wait(provider.loginWithGoogle()), true);
    QCOMPARE(opened.size(), 2);
    const QUrlQuery query(opened.last());
    QCOMPARE(query.queryItemValue("provider"), QStringLiteral("google"));
    QCOMPARE(query.queryItemValue("redirect_to", QUrl::FullyDecoded), AuthProvider::kOAuthCallback);
    QCOMPARE(query.queryItemValue("code_challenge_method"), QStringLiteral("s256"));

    // Completion arrives later, through the callback link.
    QNetworkAccessManager nam;
    nam.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = nam.get(QNetworkRequest(opened.last()));
    QVERIFY(testasync::until([reply] { return reply->isFinished(); }));
    const QUrl link = QUrl::fromEncoded(reply->rawHeader("Location"));
    reply->deleteLater();
    testlog::secret(QUrlQuery(link).queryItemValue("code"));
    testlog::secret(link.toString());
    QCOMPARE(testasync::wait(_client->auth().handleCallbackLink(link)), backend::CallbackResult::SignedIn);
    QVERIFY(testasync::until([&] { return provider.profiles().size() == 1; }));
    QCOMPARE(provider.profiles().first().value("nombre").toString(), QStringLiteral("Lucía Fernández"));
    QCOMPARE(provider.profiles().first().value("avatar_url").toString(), QStringLiteral("https://img.example/l.png"));
}

void TestAccounts::passwordSignIn() {
    const auto account = backendOf().createUser(QStringLiteral("clave@example.com"), kPassword);
    useClient();
    auto& provider = makeProvider();
    QSignalSpy changes(&provider, &AuthProvider::changed);
    const QString wrong = QStringLiteral("Incorrecta-987");
    testlog::secret(wrong);
    const auto refused = testasync::failure<backend::AuthError>(provider.login(account.email, wrong));
    QCOMPARE(refused.status(), 400);
    QVERIFY(testlog::contains("Login error: " + refused.toString()));
    QCOMPARE(changes.count(), 0);

    QVERIFY(testasync::wait(provider.login(account.email, kPassword)));
    // The signed-in state reaches the store, which loads the profiles.
    QVERIFY(testasync::until([&] { return provider.profiles().size() == 1; }));
    QCOMPARE(provider.user()->id, account.id);
}

REELVANE_TEST_GUILESS_MAIN(core_accounts, TestAccounts)
#include "tst_accounts.moc"
