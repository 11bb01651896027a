// Start-up and the application root, run headless: the whole start-up
// sequence against a backend that is not there and with steps that fail,
// the lazily created stores, and opening a title from a notification payload
// against the local test backend.

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLocale>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include "app/app_root.h"
#include "app/config/app_config.h"
#include "app/providers/auth_provider.h"
#include "app/providers/download_provider.h"
#include "app/providers/favorites_provider.h"
#include "app/providers/movies_provider.h"
#include "app/providers/watch_history_provider.h"
#include "app/services/backend_client.h"
#include "app/services/database_worker.h"
#include "app/services/notification_service.h"
#include "app/services/preferences.h"
#include "app/services/stats_service.h"
#include "backend/client.h"
#include "backend/session_store.h"
#include "engine/engine.h"
#include "engine/engine_view.h"
#include "engine/services/url_launcher.h"
#include "testbackend/test_backend.h"
#include "tests/backend/async_support.h"
#include "tests/backend/log_capture.h"
#include "ui/navigator.h"
#include "tests/support/test_main.h"

namespace {

// A loopback port with nothing listening on it.
quint16 closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

AppConfig configAt(const QString& base, const QString& key = QStringLiteral("anon-key-for-tests")) {
    AppConfig config;
    config.catalogueProject = {base + QStringLiteral("/catalogue"), key};
    config.commentsProject = {base + QStringLiteral("/comments"), key};
    config.animeProject = {base + QStringLiteral("/anime"), key};
    config.siteBaseUrl = base + QStringLiteral("/site");
    config.webBackendBaseUrl = base + QStringLiteral("/web");
    config.fontUrls = {base + QStringLiteral("/site/fonts/Outfit_400Regular.ttf")};
    return config;
}

class FailingFacility : public InertNotificationFacility {
public:
    bool initialize(TapHandler, QString* error) override {
        *error = QStringLiteral("no notification daemon");
        return false;
    }
};

// The platform's address opener, recording what it is handed.
class RecordingLauncher : public engine::UrlLauncher {
public:
    QList<QUrl> opened;
    bool openUrl(const QUrl& url, Mode) override {
        opened.append(url);
        return true;
    }
};

// The host's part: a top-level window holding the engine's view.
struct Host {
    QWidget window;
    engine::EngineView* view;
    std::unique_ptr<engine::Engine> engine;

    explicit Host(const QString& dataDir) {
        view = new engine::EngineView(&window);
        engine::EngineProject project;
        project.dataDir = dataDir;
        project.assetsDir = QDir(dataDir).filePath(QStringLiteral("assets"));
        engine = std::make_unique<engine::Engine>(project, view);
        engine->setTopLevelWindow(&window);
    }
    ~Host() {
        delete view->root();
        engine.reset();
    }
};

}  // namespace

class TestStartup : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;

    void resetProcessState() {
        NotificationService::instance().setFacility(nullptr);
        NotificationService::onNotificationTap = nullptr;
        StatsService::reset();
        setBackendClient(nullptr);
        setDatabaseWorker(nullptr);
        MyApp::setDetailsPageBuilder(nullptr);
        MyApp::setFirstPageBuilder(nullptr);
    }

private slots:
    void initTestCase() {
        testlog::install();
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(_dir.isValid());
    }
    void init() {
        resetProcessState();
        Preferences::setStorePath(_dir.filePath(QStringLiteral("prefs-%1.ini").arg(QTest::currentTestFunction())));
        Preferences::resetInstance();
    }
    void cleanup() { resetProcessState(); }
    void cleanupTestCase() { QCOMPARE(testlog::leak(), QString()); }

    // No backend at all: start-up still reaches the root; the failures show
    // up later in the stores' own handling.
    void startsWithTheBackendDown() {
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(closedPort());
        AppConfig::setCurrent(configAt(base));
        Host host(_dir.path());
        StartupOptions options;
        options.sessionStore = std::make_shared<backend::MemorySessionStore>();
        MyApp* root = testasync::wait(startApp(*host.engine, options));

        QVERIFY(root);
        QCOMPARE(host.view->root(), root);
        QCOMPARE(MyApp::instance(), root);
        QCOMPARE(ui::navigatorKey.data(), root->navigator());
        QCOMPARE(root->navigator()->depth(), 1);
        QCOMPARE(root->navigator()->top()->page()->objectName(), QStringLiteral("EmptyFirstPage"));

        // The window as every start sets it.
        QCOMPARE(host.window.size(), QSize(1280, 720));
        QCOMPARE(host.window.minimumSize(), QSize(800, 600));
        QCOMPARE(host.window.windowTitle(), QStringLiteral("Reel Vane Desktop"));
        QVERIFY(host.window.isVisible());

        // The client is bound to the catalogue project; the database worker is in place.
        QVERIFY(backendClient());
        QCOMPARE(backendClient()->restUrl().toString(), base + QStringLiteral("/catalogue/rest/v1"));
        QVERIFY(databaseWorker());
        QVERIFY(NotificationService::instance().isInitialized());
        QVERIFY(NotificationService::onNotificationTap);
        QVERIFY(testlog::contains(QStringLiteral("NotificationService initialized successfully")));
        QVERIFY(!testlog::contains(QStringLiteral("Error initializing Supabase: ")));
        QVERIFY(!testlog::contains(QStringLiteral("Error initializing StatsService: ")));

        // Later: the heartbeat fails in its own handling, and so does the
        // catalogue once a page reads it.
        QVERIFY(testasync::until([] { return testlog::contains(QStringLiteral("Error sending heartbeat: ")); }));
        QVERIFY(!root->hasMoviesProvider());
        MoviesProvider& movies = root->moviesProvider();
        QCOMPARE(&root->moviesProvider(), &movies);
        QVERIFY(testasync::until([&] { return !movies.isLoading && movies.isOffline; }));
        QCOMPARE(movies.errorMessage, std::optional<QString>(QStringLiteral("Modo Offline: Verificando conexión...")));
    }

    // The steps that guard themselves log their failure and start-up goes on.
    void failingStepsAreLoggedAndStartupGoesOn() {
        AppConfig config = configAt(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
        config.catalogueProject.baseUrl = QStringLiteral("not an address");
        AppConfig::setCurrent(config);
        // The preference file cannot be written: the device identity cannot be stored.
        QFile blocker(_dir.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        Preferences::setStorePath(_dir.filePath(QStringLiteral("blocker/prefs.ini")));
        Preferences::resetInstance();
        NotificationService::instance().setFacility(std::make_unique<FailingFacility>());

        Host host(_dir.path());
        MyApp* root = testasync::wait(startApp(*host.engine, {}));
        QVERIFY(root);
        QCOMPARE(host.view->root(), root);
        QVERIFY(testlog::contains(QStringLiteral("Error initializing Supabase: ")));
        QVERIFY(testlog::contains(QStringLiteral("Error initializing StatsService: ")));
        QVERIFY(testlog::contains(QStringLiteral("Failed to initialize NotificationService: no notification daemon")));
        QVERIFY(!backendClient());
        QVERIFY(!NotificationService::instance().isInitialized());
    }

    // A first page that reads the accounts store at once still gets an
    // accounts store that can open the sign-in page; and the application's
    // locale is the one it supports, whatever it was before.
    void firstPageReadsTheAccountsStoreEarly() {
        AppConfig::setCurrent(configAt(QStringLiteral("http://127.0.0.1:%1").arg(closedPort())));
        QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
        Host host(_dir.path());
        auto* launcher = new RecordingLauncher;
        host.engine->services().provide<engine::UrlLauncher>(launcher);
        bool readEarly = false;
        MyApp::setFirstPageBuilder([&readEarly] {
            MyApp::instance()->authProvider();
            readEarly = true;
            return new QWidget;
        });
        StartupOptions options;
        options.sessionStore = std::make_shared<backend::MemorySessionStore>();
        MyApp* root = testasync::wait(startApp(*host.engine, options));
        QVERIFY(root);
        QVERIFY(readEarly);
        QCOMPARE(QLocale().name(), QStringLiteral("en_US"));
        QCOMPARE(QLocale().toString(1234.5, 'f', 1), QStringLiteral("1,234.5"));

        QVERIFY(testasync::wait(root->authProvider().loginWithGoogle()));
        QCOMPARE(launcher->opened.size(), 1);
        QVERIFY(launcher->opened.first().path().endsWith(QStringLiteral("/auth/v1/authorize")));
    }

    // The stores the root makes exist only once read, and stay the same.
    void lazyStoresAreCreatedOnceOnFirstRead() {
        AppConfig::setCurrent(configAt(QStringLiteral("http://127.0.0.1:%1").arg(closedPort())));
        WatchHistoryProvider history;
        DownloadProvider downloads(_dir.filePath(QStringLiteral("downloads")));
        MyApp root(history, downloads);
        QCOMPARE(&root.watchHistoryProvider(), &history);
        QCOMPARE(&root.downloadProvider(), &downloads);
        QVERIFY(!root.hasMoviesProvider());
        MoviesProvider* first = &root.moviesProvider();
        QVERIFY(root.hasMoviesProvider());
        QCOMPARE(&root.moviesProvider(), first);
        QVERIFY(first->isLoading);  // its constructor started the fetch
        QVERIFY(!root.hasFavoritesProvider());
        FavoritesProvider* favourites = &root.favoritesProvider();
        QCOMPARE(&root.favoritesProvider(), favourites);
        QVERIFY(!root.hasAuthProvider());
        AuthProvider* accounts = &root.authProvider();
        QCOMPARE(&root.authProvider(), accounts);
        QLabel page(QStringLiteral("página"));
        page.setParent(root.navigator());
        QCOMPARE(MyApp::of(&page), &root);
        QCOMPARE(&MyApp::of(&page)->moviesProvider(), first);
    }
};

REELVANE_TEST_MAIN(core_startup, TestStartup)
#include "tst_startup.moc"
