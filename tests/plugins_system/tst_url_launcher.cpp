#include <QTest>

#include "engine/engine.h"
#include "engine/services/url_launcher.h"
#include "engine/services/url_policy.h"
#include "plugins/url_launcher/desktop_url_launcher.h"
#include "tests/support/test_main.h"

extern "C" void reelvane_register_url_launcher(engine::PluginRegistrar* registrar);

class TestUrlLauncher : public QObject {
    Q_OBJECT
private slots:
    void onlyWebAndMailAddressesReachTheDesktop_data();
    void onlyWebAndMailAddressesReachTheDesktop();
    void theDesktopsAnswerIsTheResult();
    void registersTheService();
};

void TestUrlLauncher::onlyWebAndMailAddressesReachTheDesktop_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("opened");
    QTest::addColumn<bool>("webAddress");
    QTest::newRow("https") << "https://example.org/descargar#descargas" << true << true;
    QTest::newRow("http") << "http://127.0.0.1:8080/docs" << true << true;
    QTest::newRow("upper-case scheme") << "HTTPS://example.org/" << true << true;
    QTest::newRow("sign-in page with query")
        << "https://auth.example.org/auth/v1/authorize?provider=google&redirect_to=io.supabase.quorrel%3A%2F%2Flogin-callback"
        << true << true;
    QTest::newRow("mailto") << "mailto:soporte@example.org?subject=Hola" << true << false;
    QTest::newRow("mailto without address") << "mailto:" << false << false;
    QTest::newRow("https without host") << "https:///etc/passwd" << false << false;
    QTest::newRow("file") << "file:///etc/passwd" << false << false;
    QTest::newRow("relative path") << "/usr/bin/xterm" << false << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false << false;
    QTest::newRow("data") << "data:text/html,<script>alert(1)</script>" << false << false;
    QTest::newRow("custom scheme") << "steam://run/10" << false << false;
    QTest::newRow("our own callback") << "io.supabase.quorrel://login-callback?code=1" << false << false;
    QTest::newRow("ftp") << "ftp://example.org/file" << false << false;
    QTest::newRow("smb") << "smb://server/share" << false << false;
    QTest::newRow("empty") << "" << false << false;
}

void TestUrlLauncher::onlyWebAndMailAddressesReachTheDesktop() {
    QFETCH(QString, address);
    QFETCH(bool, opened);
    QFETCH(bool, webAddress);
    QList<QUrl> handed;
    plugins::DesktopUrlLauncher launcher([&handed](const QUrl& url) {
        handed << url;
        return true;
    });
    const QUrl url(address);
    QCOMPARE(engine::UrlPolicy::isWebAddress(url), webAddress);
    for (auto mode : {engine::UrlLauncher::Mode::PlatformDefault,
                      engine::UrlLauncher::Mode::ExternalApplication}) {
        QCOMPARE(launcher.openUrl(url, mode), opened);
    }
    QCOMPARE(handed.size(), opened ? 2 : 0);
    if (opened) QCOMPARE(handed.first(), url);
}

void TestUrlLauncher::theDesktopsAnswerIsTheResult() {
    // No handler for the address on this desktop: not opened.
    plugins::DesktopUrlLauncher launcher([](const QUrl&) { return false; });
    QVERIFY(!launcher.openUrl(QUrl(QStringLiteral("https://example.org/"))));
}

void TestUrlLauncher::registersTheService() {
    engine::EngineView view;
    engine::Engine eng(engine::EngineProject::fromExecutableDir(QDir::tempPath()), &view);
    reelvane_register_url_launcher(eng.registrarFor(QStringLiteral("url_launcher")));
    auto* launcher = eng.services().get<engine::UrlLauncher>();
    QVERIFY(launcher);
    // The registered one holds to the same rule (nothing is opened here).
    QVERIFY(!launcher->openUrl(QUrl(QStringLiteral("file:///etc/passwd"))));
}

REELVANE_TEST_MAIN(tst_plugins_url_launcher, TestUrlLauncher)
#include "tst_url_launcher.moc"
