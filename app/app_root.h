#pragma once

#include <QLoggingCategory>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/models/movie.h"
#include "engine/services/file_picker.h"
#include "engine/services/url_launcher.h"

Q_DECLARE_LOGGING_CATEGORY(lcStartup)

namespace backend {
class SessionStore;
}
namespace engine {
class Engine;
class FilePicker;
}
namespace ui {
class Navigator;
}

class MoviesProvider;
class FavoritesProvider;
class AuthProvider;
class WatchHistoryProvider;
class DownloadProvider;

// The application's root: the five shared stores above the navigator that
// holds every page. Pages reach the stores through MyApp::of(this).
//
// The catalogue, favourites and accounts stores are created on their first
// read and released with the root; the history and download stores are the
// instances start-up made and outlive it.
class MyApp : public QWidget {
    Q_OBJECT
public:
    MyApp(WatchHistoryProvider& history, DownloadProvider& downloads, QWidget* parent = nullptr);
    // `urlLauncher` is the address opener the accounts store gets when it is
    // created; it is in place before the first page is built, which may
    // already read that store.
    MyApp(WatchHistoryProvider& history, DownloadProvider& downloads, engine::UrlLauncher* urlLauncher,
          QWidget* parent = nullptr);
    ~MyApp() override;

    // The root above `widget`, else the root of the application.
    static MyApp* of(const QWidget* widget);
    static MyApp* instance();

    MoviesProvider& moviesProvider();
    FavoritesProvider& favoritesProvider();
    AuthProvider& authProvider();
    WatchHistoryProvider& watchHistoryProvider() { return _history; }
    DownloadProvider& downloadProvider() { return _downloads; }
    // Whether a lazily created store exists yet.
    bool hasMoviesProvider() const { return bool(_movies); }
    bool hasFavoritesProvider() const { return bool(_favorites); }
    bool hasAuthProvider() const { return bool(_auth); }

    ui::Navigator* navigator() const { return _navigator; }
    // The address opener the accounts store gets when it is created.
    void setUrlLauncher(engine::UrlLauncher* launcher) { _urlLauncher = launcher; }
    // The picture picker of the profile editor (none: picking fails).
    void setFilePicker(engine::FilePicker* picker) { _filePicker = picker; }
    engine::FilePicker* filePicker() const { return _filePicker; }
    // The address opener of the platform (null when the engine has none).
    engine::UrlLauncher* urlLauncher() const { return _urlLauncher; }

    // Where the pages that this module cannot know yet come from. The first
    // page is an empty one until a builder is set; without a details page
    // builder a notification opens nothing.
    using PageBuilder = std::function<QWidget*()>;
    using DetailsPageBuilder =
        std::function<QWidget*(const MoviePtr& movie, const QString& heroTag, std::optional<int> initialSeason)>;
    static void setFirstPageBuilder(PageBuilder builder);
    static void setDetailsPageBuilder(DetailsPageBuilder builder);
    static const DetailsPageBuilder& detailsPageBuilder();

private:
    WatchHistoryProvider& _history;
    DownloadProvider& _downloads;
    std::unique_ptr<MoviesProvider> _movies;
    std::unique_ptr<FavoritesProvider> _favorites;
    std::unique_ptr<AuthProvider> _auth;
    ui::Navigator* _navigator = nullptr;
    QPointer<engine::UrlLauncher> _urlLauncher;
    QPointer<engine::FilePicker> _filePicker;
    // The active profile the favourites were last loaded for (its id text).
    QString _favoritesProfileId;
};

// Opens the details page of the title a tapped notification names:
// `content_id` (nothing happens when it is absent or empty), `content_type`
// ("movie" when absent). A title that cannot be fetched opens nothing; a
// failure is logged as "Error navigating to content from notification: ".
QCoro::Task<void> navigateToContent(QVariantMap payload);

// What start-up may be given instead of its defaults (tests).
struct StartupOptions {
    // Where the backend client keeps the session; none: the system's
    // credential store.
    std::shared_ptr<backend::SessionStore> sessionStore;
};

// The start-up sequence after the configuration is read: the local database
// layer, the window, the toolkit and image cache, the backend client, the
// device heartbeat, the history and downloads, the notifications, and then
// the root in the engine's view. The steps that can fail on their own log
// their failure and start-up goes on. Completes with the root.
QCoro::Task<MyApp*> startApp(engine::Engine& engine, StartupOptions options = {});
