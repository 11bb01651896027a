/*
 * Builds every page widget that screens open one another by, and performs the few navigations that
 * change the route stack themselves. Screens that read a shared store get it from the application
 * root through MyApp::instance(). When there is no root they get an empty placeholder widget named
 * after the screen, and its absence is logged under the routes category. The grid and chat screens
 * are wired so that their menu signal opens the side drawer on themselves. install() hands the
 * root the builders for the first page and the details page.
 */
#include "app/navigation/routes.h"

#include <QLoggingCategory>
#include <QWidget>

#include "app/app_root.h"
#include "app/providers/favorites_provider.h"
#include "app/providers/movies_provider.h"
#include "app/screens/anime_screen.h"
#include "app/screens/auth_screen.h"
#include "app/screens/chat_screen.h"
#include "app/screens/details_screen.h"
#include "app/screens/downloads_screen.h"
#include "app/screens/favorites_screen.h"
#include "app/screens/help_support_screen.h"
#include "app/screens/home_screen.h"
#include "app/screens/live_tv_screen.h"
#include "app/screens/movies_screen.h"
#include "app/screens/player_screen.h"
#include "app/screens/profile_edit_screen.h"
#include "app/screens/profile_selection_screen.h"
#include "app/screens/search_screen.h"
#include "app/screens/section_screen.h"
#include "app/screens/series_screen.h"
#include "app/screens/splash_screen.h"
#include "app/screens/tutorials_screen.h"
#include "app/screens/windows_webview_player_screen.h"
#include "app/widgets/custom_drawer.h"
#include "ui/navigator.h"

Q_LOGGING_CATEGORY(lcRoutes, "reelvane.routes")

// Every page is built here and nowhere else. A page whose screen this build
// does not have yet is an empty black page, and the fact is logged.

namespace routes {
namespace {

// The name becomes both the object name and the accessible name, so the placeholder can still be
// found by name in the widget tree. It has no children and no layout, and with a null parent it
// belongs to whoever receives it.
QWidget* missingPage(const char* name, QWidget* parent = nullptr) {
    qCDebug(lcRoutes).noquote() << QStringLiteral("routes: no %1 page on this build").arg(QLatin1String(name));
    auto* page = new QWidget(parent);
    page->setObjectName(QLatin1String(name));
    page->setAccessibleName(QLatin1String(name));
    return page;
}

}  // namespace

QWidget* details(const MoviePtr& movie, const QString& heroTag, std::optional<int> initialSeason) {
    return new DetailsScreen(movie, heroTag, initialSeason);
}

QWidget* player(const PlayerRequest& request) {
    // Only the Native kind gets PlayerScreen; every other value of request.player falls through to
    // the web-view player.
    if (request.player == PlayerRequest::Player::Native) return new PlayerScreen(request);
    return new WindowsWebviewPlayerScreen(request);
}

void openPlayer(const PlayerRequest& request) {
    // The navigator pointer may be null, for instance before the navigator exists; the player is
    // then never built, so no widget is left without an owner.
    ui::Navigator* navigator = ui::navigatorKey;
    if (!navigator) return;
    navigator->push(player(request), ui::Transition::Slide);
}

namespace {

// A page that reads a store needs the root; without one it is an empty page.
template <typename Screen>
QWidget* catalogueScreen(const char* name, QWidget* parent) {
    MyApp* root = MyApp::instance();
    // Both branches pass the given parent on, so the placeholder sits where the real screen would
    // have been.
    return root ? new Screen(root->moviesProvider(), parent) : missingPage(name, parent);
}

// A catalogue grid whose menu button opens the side menu.
template <typename Screen>
QWidget* gridScreen(const char* name, QWidget* parent) {
    MyApp* root = MyApp::instance();
    if (!root) return missingPage(name, parent);
    auto* screen = new Screen(root->moviesProvider(), parent);
    // The connection's context is the screen itself, so it ends when the screen is destroyed and
    // the drawer is always opened over the screen that asked for it.
    QObject::connect(screen, &CatalogueGridScreen::menuRequested, screen, [screen] { CustomDrawer::open(screen); });
    return screen;
}

}  // namespace

// The movies, series and anime tabs are the grid builders themselves. Live TV is built with false
// here (tab form), while liveTvPage passes true for the pushed page.
QWidget* moviesTab(QWidget* parent) { return moviesGrid(parent); }
QWidget* seriesTab(QWidget* parent) { return seriesGrid(parent); }
QWidget* animeTab(QWidget* parent) { return animeGrid(parent); }
QWidget* liveTvTab(QWidget* parent) { return new LiveTvScreen(false, parent); }
QWidget* chatTab(QWidget* parent) {
    MyApp* root = MyApp::instance();
    if (!root) return missingPage("ChatScreen", parent);
    // Chat is the only page here that needs three stores from the root: movies, favourites and
    // auth.
    auto* screen = new ChatScreen(root->moviesProvider(), root->favoritesProvider(), root->authProvider(), parent);
    QObject::connect(screen, &ChatScreen::menuRequested, screen, [screen] { CustomDrawer::open(screen); });
    return screen;
}

QWidget* search(QWidget* parent) { return catalogueScreen<SearchScreen>("SearchScreen", parent); }
QWidget* favorites() {
    MyApp* root = MyApp::instance();
    // Both branches return a widget without a parent, since this page is pushed and not embedded.
    return root ? new FavoritesScreen(root->favoritesProvider()) : missingPage("FavoritesScreen");
}
QWidget* section(const QString& title, const QList<MoviePtr>& items) { return new SectionScreen(title, items); }
QWidget* moviesGrid(QWidget* parent) { return gridScreen<MoviesScreen>("MoviesScreen", parent); }
QWidget* seriesGrid(QWidget* parent) { return gridScreen<SeriesScreen>("SeriesScreen", parent); }
QWidget* animeGrid(QWidget* parent) { return gridScreen<AnimeScreen>("AnimeScreen", parent); }
QWidget* auth(bool initialIsLogin) { return new AuthScreen(initialIsLogin); }
QWidget* profileSelection() { return new ProfileSelectionScreen; }
QWidget* profileEdit(const std::optional<QJsonObject>& profile) { return new ProfileEditScreen(profile); }
QWidget* liveTvPage() { return new LiveTvScreen(true); }
QWidget* downloads() { return new DownloadsScreen; }
QWidget* tutorials() { return new TutorialsScreen; }
QWidget* helpSupport() { return new HelpSupportScreen; }

QWidget* homeShell() { return new HomeScreen; }
QWidget* splash() { return new SplashScreen; }

void resetToHomeShell() {
    ui::Navigator* navigator = ui::navigatorKey;
    if (!navigator) return;
    // The predicate answers false for every route, so all existing routes are removed and the new
    // shell is the only one left.
    navigator->pushAndRemoveUntil(homeShell(), [](const ui::Route&) { return false; });
}

void install() {
    // Lambdas are stored rather than pages, so each page is built only when the root asks for it,
    // not when install() runs.
    MyApp::setFirstPageBuilder([] { return splash(); });
    MyApp::setDetailsPageBuilder([](const MoviePtr& movie, const QString& heroTag, std::optional<int> initialSeason) {
        return details(movie, heroTag, initialSeason);
    });
}

}  // namespace routes
