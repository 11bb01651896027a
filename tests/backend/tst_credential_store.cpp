// The session in the operating system's credential store: a private session
// bus first without any credential service (the store falls back to memory
// and says so), then with a real Secret Service daemon (round trip, restore at
// start, nothing readable in the files it writes).

#include "async_support.h"
#include "log_capture.h"

#include "backend/client.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDirIterator>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include "tests/support/test_main.h"

using namespace backend;

namespace {

const QString kAccess = QStringLiteral("keyring-access-token-abcdef");
const QString kRefresh = QStringLiteral("keyring-refresh-token-123456");

QByteArray sessionBytes() {
    const QJsonObject user{{QStringLiteral("id"), QStringLiteral("6a1f7c2e-0000-4000-8000-00000000beef")},
                           {QStringLiteral("email"), QStringLiteral("eva@example.com")}};
    return QJsonDocument(QJsonObject{{QStringLiteral("access_token"), kAccess},
                                     {QStringLiteral("refresh_token"), kRefresh},
                                     {QStringLiteral("expires_in"), 3600.0},
                                     {QStringLiteral("expires_at"), double(QDateTime::currentSecsSinceEpoch() + 3600)},
                                     {QStringLiteral("user"), user}})
        .toJson(QJsonDocument::Compact);
}

}  // namespace

class TestCredentialStore : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void withoutCredentialServiceKeepsSessionInMemory();
    void roundTripThroughSecretService();
    void clientRestoresFromCredentialStore();

private:
    bool startKeyring();

    QTemporaryDir _dir;
    QProcess _bus;
    QProcess _keyring;
    QByteArray _busAddress;
};

void TestCredentialStore::initTestCase() {
    testlog::install();
    testlog::secret(kAccess);
    testlog::secret(kRefresh);
    QVERIFY(_dir.isValid());
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty())
        QSKIP("dbus-daemon and gnome-keyring-daemon are needed (scripts/deps installs them)");

    // A bus of our own with no activatable services, so nothing else on the
    // machine answers for the credential store and no prompt can appear.
    QDir(_dir.path()).mkpath(QStringLiteral("services"));
    QFile config(_dir.filePath(QStringLiteral("bus.conf")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write(QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <servicedir>%2</servicedir>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                     .arg(_dir.path(), _dir.filePath(QStringLiteral("services")))
                     .toUtf8());
    config.close();
    _bus.start(QStringLiteral("dbus-daemon"),
               {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                QStringLiteral("--print-address=1")});
    QVERIFY(_bus.waitForStarted(5000));
    QVERIFY(testasync::until([this] { return _bus.canReadLine(); }, 5000));
    _busAddress = _bus.readLine().trimmed();
    QVERIFY(!_busAddress.isEmpty());
    // Before the first use of the session bus in this process.
    qputenv("DBUS_SESSION_BUS_ADDRESS", _busAddress);
}

void TestCredentialStore::cleanupTestCase() {
    for (QProcess* p : {&_keyring, &_bus}) {
        if (p->state() != QProcess::NotRunning) {
            p->terminate();
            if (!p->waitForFinished(3000))
                p->kill();
            p->waitForFinished(1000);
        }
    }
    const QString leak = testlog::leak();
    QVERIFY2(leak.isEmpty(), qPrintable(leak));
}

bool TestCredentialStore::startKeyring() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromLatin1(_busAddress));
    env.insert(QStringLiteral("HOME"), _dir.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), _dir.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), _dir.path());
    env.remove(QStringLiteral("DISPLAY"));
    _keyring.setProcessEnvironment(env);
    _keyring.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    _keyring.start(QStringLiteral("gnome-keyring-daemon"),
                   {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    if (!_keyring.waitForStarted(5000))
        return false;
    // The login keyring's password arrives on stdin: it is created unlocked,
    // without a prompt.
    _keyring.write("test-keyring-password");
    _keyring.closeWriteChannel();
    return testasync::until(
        [] {
            return QDBusConnection::sessionBus().interface()->isServiceRegistered(
                QStringLiteral("org.freedesktop.secrets"));
        },
        10000);
}

void TestCredentialStore::withoutCredentialServiceKeepsSessionInMemory() {
    CredentialSessionStore store(QStringLiteral("ReelvaneTest"), QStringLiteral("sb-none-auth-token"));
    // One value: the session's expiry moves with the clock.
    const QByteArray bytes = sessionBytes();
    testasync::wait(store.write(bytes));
    QVERIFY(store.usesMemoryOnly());
    QVERIFY(testlog::contains(QStringLiteral("the session is kept in memory only")));
    // Still works for the rest of the run.
    QCOMPARE(testasync::wait(store.read()), std::optional(bytes));
    testasync::wait(store.erase());
    QCOMPARE(testasync::wait(store.read()), std::optional<QByteArray>());
}

void TestCredentialStore::roundTripThroughSecretService() {
    QVERIFY2(startKeyring(), "the Secret Service daemon did not come up");
    CredentialSessionStore store(QStringLiteral("ReelvaneTest"), QStringLiteral("sb-roundtrip-auth-token"));
    QCOMPARE(testasync::wait(store.read()), std::optional<QByteArray>());
    const QByteArray bytes = sessionBytes();
    testasync::wait(store.write(bytes));
    QVERIFY(!store.usesMemoryOnly());

    // A second store on the same entry (a later run) reads it back.
    CredentialSessionStore later(QStringLiteral("ReelvaneTest"), QStringLiteral("sb-roundtrip-auth-token"));
    QCOMPARE(testasync::wait(later.read()), std::optional(bytes));

    // Nothing the daemon (or anyone) wrote under our folders holds the tokens
    // in the clear.
    QDirIterator it(_dir.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.fileName().endsWith(QLatin1String("bus.conf")) || !f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray content = f.readAll();
        QVERIFY2(!content.contains(kRefresh.toUtf8()) && !content.contains(kAccess.toUtf8()),
                 qPrintable(f.fileName()));
    }

    testasync::wait(later.erase());
    QCOMPARE(testasync::wait(store.read()), std::optional<QByteArray>());
}

void TestCredentialStore::clientRestoresFromCredentialStore() {
    if (_keyring.state() == QProcess::NotRunning)
        QVERIFY(startKeyring());
    const QUrl base(QStringLiteral("http://127.0.0.1:9/catalogue"));
    CredentialSessionStore seed(QStringLiteral("Reelvane"), Client::sessionStorageKey(base));
    testasync::wait(seed.write(sessionBytes()));

    // The default client options use the credential store.
    Client client(base, QStringLiteral("anon-key"));
    QList<AuthState> states;
    client.auth().onAuthStateChange(this, [&states](const AuthState& s) { states << s; });
    QVERIFY(testasync::until([&] { return !states.isEmpty(); }));
    QCOMPARE(states.first().event, AuthEvent::InitialSession);
    QVERIFY(states.first().session.has_value());
    QCOMPARE(states.first().session->refreshToken, kRefresh);
    QCOMPARE(client.auth().currentUser()->email, QStringLiteral("eva@example.com"));

    testasync::wait(seed.erase());
}

REELVANE_TEST_GUILESS_MAIN(backend_credential_store, TestCredentialStore)
#include "tst_credential_store.moc"
