// The splash against the local test backend: the update check's answers
// (none, defaults, a mistyped value, a stalled server), the forced and the
// optional dialog, a splash closed while it waits, and a screenshot.

#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <qcoro/qcorotimer.h>

#include "app/navigation/routes.h"
#include "app/screens/splash_screen.h"
#include "app/services/api_service.h"
#include "app/services/backend_client.h"
#include "backend/client.h"
#include "backend/session_store.h"
#include "engine/services/url_launcher.h"
#include "tests/backend/server_fixture.h"
#include "tests/screens_home/home_test_support.h"
#include "ui/modal.h"
#include "ui/palette.h"
#include "ui/timing.h"
#include "testbackend/build_paths.h"

namespace {

// A credential store that takes `delayMs` to read the session it holds.
class SlowSessionStore : public backend::SessionStore {
public:
    SlowSessionStore(std::shared_ptr<backend::MemorySessionStore> inner, int delayMs)
        : _inner(std::move(inner)), _delayMs(delayMs) {}
    QCoro::Task<std::optional<QByteArray>> read() override {
        QTimer wait;
        wait.setSingleShot(true);
        wait.start(_delayMs);
        co_await wait;
        co_return co_await _inner->read();
    }
    QCoro::Task<void> write(QByteArray data) override { return _inner->write(std::move(data)); }
    QCoro::Task<void> erase() override { return _inner->erase(); }

private:
    std::shared_ptr<backend::MemorySessionStore> _inner;
    int _delayMs;
};

class RecordingLauncher : public engine::UrlLauncher {
public:
    QList<QUrl> opened;
    bool openUrl(const QUrl& url, Mode) override {
        opened << url;
        return true;
    }
};

// The bounding rectangles of the paint events a widget gets.
class PaintRecorder : public QObject {
public:
    explicit PaintRecorder(QWidget* widget) { widget->installEventFilter(this); }
    QList<QRect> rects;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) rects << static_cast<QPaintEvent*>(event)->region().boundingRect();
        return false;
    }
};

QByteArray versionAnswer(const QByteArray& value) { return "[{\"value\":" + value + "}]"; }

QPushButton* dialogButton(ui::Dialog* dialog, const QString& text) {
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

}  // namespace

class TestSplash : public QObject {
    Q_OBJECT

    testbackend::TestBackend _backend{coretest::emptyBackend()};
    std::unique_ptr<backend::Client> _client;  // outlives the root that uses it
    std::unique_ptr<hometest::Root> _root;
    RecordingLauncher _launcher;

    // Pushes a splash above a base page and shows the window.
    SplashScreen* startSplash() {
        auto* splash = new SplashScreen;
        _root->navigator()->push(splash, ui::Transition::None);
        _root->root->show();
        return splash;
    }
    bool routedTo(const QString& name, int timeoutMs = 5000) {
        return QTest::qWaitFor([&] { return hometest::routeNames(_root->navigator()).last() == name; }, timeoutMs);
    }

private slots:
    void initTestCase() {
        QVERIFY(hometest::startBackend(_backend));
        SplashScreen::setWaitMs(50);
    }
    void init() {
        _backend.clearFaults();
        _backend.clearRequestLog();
        _launcher.opened.clear();
        ApiService::setRequestTimeouts(ApiService::kRequestTimeout, ApiService::kUpdateCheckTimeout);
        MyApp::setFirstPageBuilder([] {
            auto* base = new QWidget;
            base->setObjectName(QStringLiteral("Base"));
            return base;
        });
        _root = std::make_unique<hometest::Root>(&_launcher);
    }
    void cleanup() {
        _root.reset();
        setBackendClient(nullptr);
        _client.reset();
        SplashScreen::setSessionWaitMs(-1);
        MyApp::setFirstPageBuilder(nullptr);
    }
    void cleanupTestCase() {
        SplashScreen::setWaitMs(-1);
        ui::timing::setScale(1.0);
    }

    // No row, an empty value (defaults: 1.0.0), a mistyped flag: no dialog,
    // the shell replaces the splash.
    void answersWithoutDialog_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("logged");
        QTest::newRow("no row") << QByteArray("[]") << QString();
        QTest::newRow("missing keys") << versionAnswer("{}") << QString();
        QTest::newRow("same version") << versionAnswer("{\"latest_version\":\"1.1.0\"}") << QString();
        QTest::newRow("mistyped force_update")
            << versionAnswer("{\"latest_version\":\"9.0.0\",\"force_update\":\"yes\"}")
            << QStringLiteral("Error in update check: \"force_update\" is not a boolean");
    }
    void answersWithoutDialog() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, logged);
        _backend.setFault(QStringLiteral("/anime/rest/v1/app_config"), testbackend::Fault::withStatus(200, answer));
        SplashScreen* splash = startSplash();
        QVERIFY(routedTo(QStringLiteral("HomeScreen")));
        QCOMPARE(hometest::routeNames(_root->navigator()), (QStringList{"Base", "HomeScreen"}));
        QVERIFY(!splash->parent() || !_root->navigator()->routeOf(splash));
        if (!logged.isEmpty()) QVERIFY(testlog::contains(logged));
        const auto requests = _backend.requestsTo(QStringLiteral("/anime/rest/v1/app_config"));
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].queryValue(QStringLiteral("key")), QStringLiteral("eq.android_version"));
    }

    // A server that takes the request and never answers: the check gives up
    // after its time-out and the splash routes on.
    void stalledServer() {
        ApiService::setRequestTimeouts(ApiService::kRequestTimeout, std::chrono::milliseconds(500));
        _backend.setFault(QStringLiteral("/anime/rest/v1/app_config"), testbackend::Fault::neverAnswer());
        QElapsedTimer clock;
        clock.start();
        startSplash();
        QVERIFY(routedTo(QStringLiteral("HomeScreen"), 8000));
        QVERIFY(clock.elapsed() >= 500);
        QVERIFY(testlog::contains(QStringLiteral("Error checking app version: ")));
    }

    // A signed-in user whose stored session is read slowly is routed as
    // signed in (to the profile chooser: no profile is active yet at start),
    // not as a guest; a read slower than the splash's limit does not hold it.
    void sessionReadSlowly_data() {
        QTest::addColumn<int>("readMs");
        QTest::addColumn<int>("limitMs");  // negative: the splash's own
        QTest::addColumn<QString>("page");
        QTest::newRow("read after the update check") << 1500 << -1 << "ProfileSelectionScreen";
        QTest::newRow("read slower than the limit") << 4000 << 300 << "HomeScreen";
    }
    void sessionReadSlowly() {
        QFETCH(int, readMs);
        QFETCH(int, limitMs);
        QFETCH(QString, page);
        const QString email = QStringLiteral("lento%1@mail.com").arg(readMs);
        _backend.createUser(email, testserver::kPassword);
        auto saved = std::make_shared<backend::MemorySessionStore>();
        {
            auto first = std::make_unique<backend::Client>(_backend.projectUrl(QStringLiteral("catalogue")),
                                                           _backend.anonKey(QStringLiteral("catalogue")),
                                                           testserver::fastOptions(saved));
            testserver::watchSecrets(*first);
            testasync::until([&] { return first->auth().isRestored(); });
            QVERIFY(testserver::signIn(*first, email));
            testasync::until([&] { return saved->contents().has_value(); }, 3000);
        }
        backend::ClientOptions options = testserver::fastOptions();
        options.sessionStore = std::make_shared<SlowSessionStore>(saved, readMs);
        _client = std::make_unique<backend::Client>(_backend.projectUrl(QStringLiteral("catalogue")),
                                                    _backend.anonKey(QStringLiteral("catalogue")), options);
        testserver::watchSecrets(*_client);
        setBackendClient(_client.get());
        SplashScreen::setSessionWaitMs(limitMs);
        QElapsedTimer clock;
        clock.start();
        startSplash();
        QVERIFY(routedTo(page, 8000));
        if (limitMs >= 0) QVERIFY2(clock.elapsed() < readMs, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(_client->auth().isRestored(), limitMs < 0);
    }

    // Closed while it waits: nothing more happens, not even the request.
    void closedDuringWait() {
        SplashScreen::setWaitMs(300);
        startSplash();
        QTest::qWait(50);
        QVERIFY(_root->navigator()->pop());
        QTest::qWait(700);
        SplashScreen::setWaitMs(50);
        QCOMPARE(hometest::routeNames(_root->navigator()), QStringList{"Base"});
        QCOMPARE(_backend.requestsTo(QStringLiteral("/anime/rest/v1/app_config")).size(), 0);
    }

    // Forced: only "Actualizar", which opens the address and keeps the
    // dialog; Escape and clicks outside do nothing; the splash stays.
    void forcedDialog() {
        _backend.setFault(QStringLiteral("/anime/rest/v1/app_config"),
                          testbackend::Fault::withStatus(200, versionAnswer("{\"latest_version\":\"9.0.0\",\"url\":\"https://example.org/get\",\"force_update\":true}")));
        SplashScreen* splash = startSplash();
        QVERIFY(QTest::qWaitFor([&] { return splash->updateDialog() != nullptr; }, 5000));
        ui::Dialog* dialog = splash->updateDialog();
        QVERIFY(!dialogButton(dialog, QStringLiteral("Más tarde")));
        QPushButton* update = dialogButton(dialog, QStringLiteral("Actualizar"));
        QVERIFY(update);

        _root->navigator()->handleBack();  // taken by the dialog, which stays
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3));
        QTest::qWait(100);
        QVERIFY(splash->updateDialog());
        QVERIFY(!dialog->isClosing());

        update->click();
        update->click();
        QCOMPARE(_launcher.opened, (QList<QUrl>{QUrl("https://example.org/get"), QUrl("https://example.org/get")}));
        QTest::qWait(200);
        QVERIFY(splash->updateDialog());
        QCOMPARE(hometest::routeNames(_root->navigator()).last(), QStringLiteral("SplashScreen"));
    }

    // Optional: the back key closes it and routing goes on; an address that
    // is not a web address is refused, logged, and opens nothing.
    void optionalDialog() {
        _backend.setFault(QStringLiteral("/anime/rest/v1/app_config"),
                          testbackend::Fault::withStatus(200, versionAnswer("{\"latest_version\":\"1.2.0\",\"url\":\"file:///etc/passwd\"}")));
        SplashScreen* splash = startSplash();
        QVERIFY(QTest::qWaitFor([&] { return splash->updateDialog() != nullptr; }, 5000));
        ui::Dialog* dialog = splash->updateDialog();
        QVERIFY(dialogButton(dialog, QStringLiteral("Más tarde")));
        dialogButton(dialog, QStringLiteral("Actualizar"))->click();
        QVERIFY(_launcher.opened.isEmpty());
        QVERIFY(testlog::contains(QStringLiteral("Error launching update URL: Could not launch file:///etc/passwd")));
        QCOMPARE(hometest::routeNames(_root->navigator()).last(), QStringLiteral("SplashScreen"));

        QVERIFY(_root->navigator()->handleBack());
        QVERIFY(routedTo(QStringLiteral("HomeScreen")));
    }

    // "Más tarde" also lets routing go on.
    void laterButton() {
        _backend.setFault(QStringLiteral("/anime/rest/v1/app_config"),
                          testbackend::Fault::withStatus(200, versionAnswer("{\"latest_version\":\"1.1.1\"}")));
        SplashScreen* splash = startSplash();
        QVERIFY(QTest::qWaitFor([&] { return splash->updateDialog() != nullptr; }, 5000));
        dialogButton(splash->updateDialog(), QStringLiteral("Más tarde"))->click();
        QVERIFY(routedTo(QStringLiteral("HomeScreen")));
    }

    // The logo's entrance draws the splash again only where the glow behind
    // the logo lies (not the whole page for every frame), and the glow, grown,
    // is the half-opaque red of its gradient next to the logo, fading to
    // black past its blur.
    void entranceRepaintsTheGlowOnly() {
        ui::timing::setScale(1.0);
        SplashScreen::setWaitMs(60000);
        const auto restore = qScopeGuard([] {
            ui::timing::setScale(0.0);
            SplashScreen::setWaitMs(50);
        });
        _backend.setFault(QStringLiteral("/anime/rest/v1/app_config"), testbackend::Fault::withStatus(200, "[]"));
        _root->root->resize(1280, 800);
        auto* splash = new SplashScreen;
        PaintRecorder painted(splash);
        _root->navigator()->push(splash, ui::Transition::None);
        _root->root->show();
        QTest::qWait(1500);  // the logo grows for 800 ms
        int whole = 0, glow = 0;
        for (const QRect& r : painted.rects) {
            if (r.contains(splash->rect())) ++whole;
            else if (r.width() < splash->width() / 2 && r.height() < splash->height() / 2) ++glow;
        }
        QVERIFY2(whole <= 3, qPrintable(QString::number(whole)));
        QVERIFY2(glow >= 10, qPrintable(QString::number(glow)));

        auto* logo = splash->findChild<QWidget*>(QStringLiteral("SplashLogo"));
        QVERIFY(logo);
        const QImage shot = splash->grab().toImage();
        const QPoint centre = logo->geometry().center();
        const QColor spread = shot.pixelColor(centre + QPoint(logo->width() / 2 + 5, 0));
        const QColor red = QColor::fromRgb(ui::palette::kRed);
        QVERIFY2(qAbs(spread.red() - red.red() / 2) < 16 && qAbs(spread.green() - red.green() / 2) < 16,
                 qPrintable(spread.name()));
        QCOMPARE(shot.pixelColor(centre + QPoint(logo->width() / 2 + 45, 0)), QColor(Qt::black));
    }

    // What the splash looks like once its entrance has run.
    void screenshot() {
        SplashScreen::setWaitMs(60000);
        _backend.setFault(QStringLiteral("/anime/rest/v1/app_config"), testbackend::Fault::withStatus(200, "[]"));
        _root->root->resize(1280, 800);
        SplashScreen* splash = startSplash();
        QTest::qWait(300);
        const QImage shot = _root->root->grab().toImage();
        SplashScreen::setWaitMs(50);
        QDir().mkpath(buildpaths::binaryDir() + QStringLiteral("/screenshots"));
        QVERIFY(shot.save(buildpaths::binaryDir() + QStringLiteral("/screenshots/splash.png")));
        // The logo sits in the middle, red beside its white ring; the corner
        // is black. (Where exactly depends on the text font's line heights.)
        auto* logo = splash->findChild<QWidget*>(QStringLiteral("SplashLogo"));
        QVERIFY(logo);
        const QPoint centre = logo->mapTo(_root->root.get(), logo->rect().center());
        QVERIFY(qAbs(centre.x() - shot.width() / 2) <= 2);
        QVERIFY(qAbs(centre.y() - shot.height() / 2) < shot.height() / 4);
        const QColor red = shot.pixelColor(logo->mapTo(_root->root.get(), QPoint(15, logo->height() / 2)));
        QVERIFY2(red.red() > 150 && red.green() < 120, qPrintable(red.name()));
        QCOMPARE(shot.pixelColor(5, 5), QColor(Qt::black));
    }
};

static hometest::Register<TestSplash> registeredTestSplash;

#include "tst_splash.moc"
