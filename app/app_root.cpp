#include "app/app_root.h"

#include <QApplication>
#include <QLocale>
#include <QPalette>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>
#include <exception>
#include <stdexcept>

#include "app/config/app_config.h"
#include "app/providers/auth_provider.h"
#include "app/providers/download_provider.h"
#include "app/providers/favorites_provider.h"
#include "app/providers/movies_provider.h"
#include "app/providers/watch_history_provider.h"
#include "app/services/api_service.h"
#include "app/services/backend_client.h"
#include "app/services/database_helper.h"
#include "app/services/database_worker.h"
#include "app/services/notification_service.h"
#include "app/services/platform_services.h"
#include "app/services/stats_service.h"
#include "app/utils/desktop_setup.h"
#include "backend/client.h"
#include "engine/engine.h"
#include "engine/services/deep_links.h"
#include "engine/services/file_picker.h"
#include "engine/services/url_launcher.h"
#include "ui/navigator.h"
#include "ui/toolkit.h"

Q_LOGGING_CATEGORY(lcStartup, "reelvane.startup")

namespace {

QPointer<MyApp> g_root;

MyApp::PageBuilder& firstPageBuilder() {
    static MyApp::PageBuilder builder;
    return builder;
}

MyApp::DetailsPageBuilder& detailsBuilder() {
    static MyApp::DetailsPageBuilder builder;
    return builder;
}

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

// Opens the catalogue cache on its worker while the splash shows, so that the
// first write of the fetched lists does not also wait for the file to be
// checked, created or upgraded. A failure is left to that first use, which
// opens again and reports it.
QCoro::Task<void> openCatalogueCacheEarly() {
    try {
        co_await DatabaseHelper::instance().database();
    } catch (const std::exception&) {
    }
}

}  // namespace

MyApp::MyApp(WatchHistoryProvider& history, DownloadProvider& downloads, QWidget* parent)
    : MyApp(history, downloads, nullptr, parent) {}

MyApp::MyApp(WatchHistoryProvider& history, DownloadProvider& downloads, engine::UrlLauncher* urlLauncher,
             QWidget* parent)
    : QWidget(parent), _history(history), _downloads(downloads), _urlLauncher(urlLauncher) {
    setObjectName(QStringLiteral("AppRoot"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _navigator = new ui::Navigator(this);
    layout->addWidget(_navigator);
    ui::navigatorKey = _navigator;
    g_root = this;

    // A tapped release notification opens its title.
    NotificationService::onNotificationTap = [](const QVariantMap& payload) { navigateToContent(payload); };

    QWidget* first = firstPageBuilder() ? firstPageBuilder()() : nullptr;
    if (!first) {
        first = new QWidget;
        first->setObjectName(QStringLiteral("EmptyFirstPage"));
    }
    _navigator->push(first, ui::Transition::None);
}

MyApp::~MyApp() {
    // The pages go before the stores they read.
    delete _navigator;
    _navigator = nullptr;
}

MyApp* MyApp::instance() { return g_root; }

MyApp* MyApp::of(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* root = qobject_cast<MyApp*>(const_cast<QWidget*>(w))) return root;
    }
    return g_root;
}

MoviesProvider& MyApp::moviesProvider() {
    if (!_movies) _movies = std::make_unique<MoviesProvider>();
    return *_movies;
}

FavoritesProvider& MyApp::favoritesProvider() {
    if (!_favorites) _favorites = std::make_unique<FavoritesProvider>();
    return *_favorites;
}

AuthProvider& MyApp::authProvider() {
    if (!_auth) {
        _auth = std::make_unique<AuthProvider>(AuthProvider::openerFor(_urlLauncher));
        // The favourites follow the active profile: whenever its id changes
        // (a choice, a sign-in or sign-out, or a deleted active profile
        // giving way to the first one), they are loaded again.
        const auto activeId = [this] {
            return _auth->activeProfile() ? profileIdText(*_auth->activeProfile()) : QString();
        };
        _favoritesProfileId = activeId();
        connect(_auth.get(), &AuthProvider::changed, this, [this, activeId] {
            const QString id = activeId();
            if (id == _favoritesProfileId) return;
            _favoritesProfileId = id;
            if (_favorites) _favorites->loadFavorites();
        });
    }
    return *_auth;
}

void MyApp::setFirstPageBuilder(PageBuilder builder) { firstPageBuilder() = std::move(builder); }
void MyApp::setDetailsPageBuilder(DetailsPageBuilder builder) { detailsBuilder() = std::move(builder); }
const MyApp::DetailsPageBuilder& MyApp::detailsPageBuilder() { return detailsBuilder(); }

QCoro::Task<void> navigateToContent(QVariantMap payload) {
    const QString id = payload.value(QStringLiteral("content_id")).toString();
    const QVariant typeValue = payload.value(QStringLiteral("content_type"));
    const QString type = typeValue.isNull() ? QStringLiteral("movie") : typeValue.toString();
    if (id.isEmpty()) co_return;
    try {
        ApiService api;
        const MoviePtr movie = co_await api.fetchMovieById(id, type);
        if (!movie) co_return;
        QPointer<ui::Navigator> navigator = ui::navigatorKey;
        if (!navigator) co_return;
        const auto& builder = MyApp::detailsPageBuilder();
        if (!builder) throw std::runtime_error("no details page is available");
        QWidget* page = builder(movie, QString(), std::nullopt);
        if (!page) throw std::runtime_error("the details page could not be built");
        navigator->push(page);
    } catch (const std::exception& e) {
        qCDebug(lcStartup).noquote() << "Error navigating to content from notification: " + errorText(e);
    }
}

namespace {

// The client of the catalogue project, with its stored session being
// restored and sign-in callback links handed to it.
void initBackendClient(engine::Engine& engine, const StartupOptions& options) {
    const BackendProject& project = AppConfig::current().catalogueProject;
    const QUrl base(project.baseUrl);
    if (!base.isValid() || base.isRelative() ||
        (base.scheme() != QLatin1String("http") && base.scheme() != QLatin1String("https")) || base.host().isEmpty())
        throw std::runtime_error("the catalogue project's address is not an http(s) address");
    if (project.key.isEmpty()) throw std::runtime_error("the catalogue project has no key");

    backend::ClientOptions clientOptions;
    clientOptions.sessionStore = options.sessionStore;
    // The stores' REST calls, the auth calls and uploads give up like
    // ApiService's requests do.
    clientOptions.requestTimeout = ApiService::requestTimeout();
    auto* client = new backend::Client(base, project.key, clientOptions, &engine);
    setBackendClient(client);
    QObject::connect(client, &QObject::destroyed, [client] {
        if (backendClient() == client) setBackendClient(nullptr);
    });
    if (auto* links = engine.services().get<engine::DeepLinks>()) {
        QObject::connect(links, &engine::DeepLinks::linkReceived, client,
                         [client](const QUrl& link) { client->auth().handleCallbackLink(link); });
    }
}

}  // namespace

QCoro::Task<MyApp*> startApp(engine::Engine& engine, StartupOptions options) {
    QPointer<engine::Engine> guard(&engine);

    // The one locale the application supports, whatever the system's is:
    // numbers and dates are formatted the same everywhere.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    // The database layer: SQLite proven to work, statements on its worker.
    // Without it the cache fails in its own operations (the catalogue then
    // shows what it can), so start-up goes on.
    try {
        prepareDesktopDatabase();
        openCatalogueCacheEarly();
    } catch (const std::exception& e) {
        qCDebug(lcStartup).noquote() << "Error preparing the local database: " + errorText(e);
    }

    DesktopSetup::init(engine);
    platform::setServices(&engine.services());
    QObject::connect(&engine, &QObject::destroyed, [] { platform::setServices(nullptr); });

    // Theme, icon fonts, the image cache (50 images, 50 MiB) and the text font.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        ui::ToolkitSetup setup;
        setup.dataDir = engine.project().dataDir;
        setup.cacheDir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        for (const QString& font : AppConfig::current().fontUrls) setup.fontUrls << QUrl(font);
        ui::initToolkit(*app, setup);
    }

    try {
        initBackendClient(engine, options);
    } catch (const std::exception& e) {
        qCDebug(lcStartup).noquote() << "Error initializing Supabase: " + errorText(e);
    }

    try {
        StatsService::init();
    } catch (const std::exception& e) {
        qCDebug(lcStartup).noquote() << "Error initializing StatsService: " + errorText(e);
    }
    if (!guard) co_return nullptr;

    auto* history = new WatchHistoryProvider(&engine);
    co_await history->init();
    if (!guard) co_return nullptr;
    auto* downloads = new DownloadProvider(QString(), &engine);
    co_await downloads->init();
    if (!guard) co_return nullptr;

    try {
        NotificationService::instance().initialize();
    } catch (const std::exception& e) {
        qCDebug(lcStartup).noquote() << "Error initializing NotificationService: " + errorText(e);
    }

    auto* root = new MyApp(*history, *downloads, engine.services().get<engine::UrlLauncher>());
    root->setFilePicker(engine.services().get<engine::FilePicker>());
    if (engine.view()) engine.view()->installRoot(root);
    co_return root;
}
