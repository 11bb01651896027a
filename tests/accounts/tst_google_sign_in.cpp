// Google sign-in end to end: the sign-in screen opens the local backend's
// authorise address in the "browser", the browser's redirect carries the
// callback link, a second start of the real program hands the link to this
// (running) instance, and the screen gives way to the profile chooser of the
// new Google account.

#include <QLocalServer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QPushButton>
#include <QUrlQuery>

#include "app/screens/auth_screen.h"
#include "app/navigation/routes.h"
#include "engine/services/url_launcher.h"
#include "plugins/deep_links/deep_links_service.h"
#include "tests/accounts/account_screen_fixture.h"
#include "testbackend/build_paths.h"
#include "tests/support/test_main.h"

namespace {

// The browser: it records what it is asked to open.
class RecordingLauncher : public engine::UrlLauncher {
public:
    QList<QUrl> opened;
    bool openUrl(const QUrl& url, Mode) override {
        opened << url;
        return true;
    }
};

}  // namespace

class TestGoogleSignIn : public QObject {
    Q_OBJECT
    accountstest::Fixture f;
    QTemporaryDir runtimeDir;

private slots:
    void initTestCase() {
        QVERIFY(f.startOnce());
        QVERIFY(runtimeDir.isValid());
        QFile::setPermissions(runtimeDir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void cleanupTestCase() { QCOMPARE(testlog::leak(), QString()); }

    void callbackLinkFromASecondStart() {
        f.backend().setGoogleAccount(QStringLiteral("lucia.google@example.com"), {{"full_name", "Lucía Fernández"}});
        RecordingLauncher browser;
        f.setUp({}, &browser);

        // This process is the running instance that later starts hand links to.
        plugins::DeepLinksService links;
        const QString socketPath = runtimeDir.filePath(QStringLiteral("reelvane-links"));
        QCOMPARE(links.start(socketPath, std::nullopt), plugins::DeepLinksService::StartOutcome::Primary);
        backend::Client* client = f.client.get();
        connect(&links, &engine::DeepLinks::linkReceived, client,
                [client](const QUrl& link) { client->auth().handleCallbackLink(link); });

        auto* screen = f.open<AuthScreen>(routes::auth());
        accountstest::click(accountstest::child<QPushButton>(screen, QStringLiteral("google")));
        QVERIFY(testasync::until([&] { return !screen->isGoogleLoading(); }));
        QCOMPARE(screen->errorMessage(), QString());
        QCOMPARE(browser.opened.size(), 1);
        const QUrl authorize = browser.opened.first();
        QCOMPARE(authorize.path(), f.server.catalogue().path() + QStringLiteral("/auth/v1/authorize"));
        QCOMPARE(QUrlQuery(authorize).queryItemValue(QStringLiteral("redirect_to"), QUrl::FullyDecoded),
                 QStringLiteral("io.supabase.quorrel://login-callback"));

        // The user agrees in the browser, which is redirected to the callback.
        QNetworkAccessManager nam;
        nam.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply* reply = nam.get(QNetworkRequest(authorize));
        QVERIFY(testasync::until([reply] { return reply->isFinished(); }));
        const QByteArray link = reply->rawHeader("Location");
        reply->deleteLater();
        QVERIFY(link.startsWith("io.supabase.quorrel://login-callback?code="));
        testlog::secret(QString::fromUtf8(link));
        testlog::secret(QUrlQuery(QUrl::fromEncoded(link)).queryItemValue(QStringLiteral("code")));
        QCOMPARE(f.topPage(), screen);

        // The desktop starts the program again with the link.
        QProcess second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        second.setProcessEnvironment(env);
        second.start(buildpaths::bundleDir() + QStringLiteral("/reelvane"), {QString::fromUtf8(link)});
        QVERIFY(second.waitForStarted(10000));
        QVERIFY(testasync::until([&] { return second.state() == QProcess::NotRunning; }, 30000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);

        QVERIFY(testasync::until([&] { return f.topName() == QLatin1String("ProfileSelectionScreen"); }, 10000));
        QVERIFY(testasync::until([&] { return f.auth().profiles().size() == 1; }));
        QCOMPARE(f.auth().profiles().first().value("nombre").toString(), QStringLiteral("Lucía Fernández"));
        QCOMPARE(f.client->auth().currentUser()->email, QStringLiteral("lucia.google@example.com"));
        f.tearDown();
    }
};

REELVANE_TEST_MAIN(accounts_google_sign_in, TestGoogleSignIn)
#include "tst_google_sign_in.moc"
