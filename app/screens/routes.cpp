/*
 * Builds every page the navigator shows, as free functions in routes that each return a new
 * widget, and registers the splash and details builders with MyApp through install(). Pages that
 * read a provider take it from MyApp::instance() and fall back to an empty named page when there
 * is no app. The navigation helpers use the global navigatorKey and do nothing when it is null.
 */
#include "app/screens/routes.h"

#include <QLoggingCategory>
#include <QWidget>

#include "app/app_root.h"
#include "app/providers/favorites_provider.h"
#include "app/providers/movies_provider.h"
#include "app/screens/anime_screen.h"
#include "app/screens/auth_screen.h"
#include "app/screens/chat_screen.h"
#include "app/screens/details_screen.h"
#include "app/screens/favorites_screen.h"
#include "app/screens/home_screen.h"
#include "app/screens/movies_screen.h"
#include "app/screens/profile_edit_screen.h"
#include "app/screens/profile_selection_screen.h"
#include "app/screens/search_screen.h"
#include "app/screens/section_screen.h"
#include "app/screens/series_screen.h"
#include "app/screens/splash_screen.h"
#include "ui/navigator.h"

Q_LOGGING_CATEGORY(lcRoutes, "reelvane.routes")

// Every page is built here and nowhere else. A page whose screen this build
// does not have yet is an empty black page, and the fact is logged.

namespace routes {
namespace {

// The empty page carries the screen's name as both its object name and accessible name, so tests
// and accessibility tools can tell which page it stands in for.
QWidget* missingPage(const char* name) {
    qCDebug(lcRoutes).noquote() << QStringLiteral("routes: no %1 page on this build").arg(QLatin1String(name));
    auto* page = new QWidget;
    page->setObjectName(QLatin1String(name));
    page->setAccessibleName(QLatin1String(name));
    return page;
}

}  // namespace

QWidget* details(const MoviePtr& movie, const QString& heroTag, std::optional<int> initialSeason) {
    return new DetailsScreen(movie, heroTag, initialSeason);
}

QWidget* player(const PlayerRequest& request) {
    // Native requests and all other players map to different page names.
    return missingPage(request.player == PlayerRequest::Player::Native ? "PlayerScreen"
                                                                       : "WindowsWebviewPlayerScreen");
}

void openPlayer(const PlayerRequest& request) {
    ui::Navigator* navigator = ui::navigatorKey;
    if (!navigator) return;
    // The player page enters with a slide transition.
    navigator->push(player(request), ui::Transition::Slide);
}

namespace {

// A page that reads a store needs the root; without one it is an empty page.
template <typename Screen>
QWidget* catalogueScreen(const char* name) {
    // Shared by the screens that are built from moviesProvider alone.
    MyApp* root = MyApp::instance();
    return root ? new Screen(root->moviesProvider()) : missingPage(name);
}

}  // namespace

QWidget* moviesTab() { return missingPage("MoviesScreen"); }
QWidget* seriesTab() { return missingPage("SeriesScreen"); }
QWidget* animeTab() { return missingPage("AnimeScreen"); }
QWidget* liveTvTab() { return missingPage("LiveTvScreen"); }
QWidget* chatTab() {
    MyApp* root = MyApp::instance();
    // Chat needs three providers from the root, so it cannot use catalogueScreen.
    return root ? new ChatScreen(root->moviesProvider(), root->favoritesProvider(), root->authProvider())
                : missingPage("ChatScreen");
}

QWidget* search() { return catalogueScreen<SearchScreen>("SearchScreen"); }
QWidget* favorites() {
    MyApp* root = MyApp::instance();
    return root ? new FavoritesScreen(root->favoritesProvider()) : missingPage("FavoritesScreen");
}
QWidget* section(const QString& title, const QList<MoviePtr>& items) { return new SectionScreen(title, items); }
QWidget* moviesGrid() { return catalogueScreen<MoviesScreen>("MoviesScreen"); }
QWidget* seriesGrid() { return catalogueScreen<SeriesScreen>("SeriesScreen"); }
QWidget* animeGrid() { return catalogueScreen<AnimeScreen>("AnimeScreen"); }
QWidget* auth(bool initialIsLogin) { return new AuthScreen(initialIsLogin); }
QWidget* profileSelection() { return new ProfileSelectionScreen; }
QWidget* profileEdit(const std::optional<QJsonObject>& profile) { return new ProfileEditScreen(profile); }
QWidget* liveTvPage() { return missingPage("LiveTvScreen"); }
QWidget* downloads() { return missingPage("DownloadsScreen"); }
QWidget* tutorials() { return missingPage("TutorialsScreen"); }
QWidget* helpSupport() { return missingPage("HelpSupportScreen"); }

QWidget* homeShell() { return new HomeScreen; }
QWidget* splash() { return new SplashScreen; }

void resetToHomeShell() {
    ui::Navigator* navigator = ui::navigatorKey;
    if (!navigator) return;
    // A predicate that never holds removes every route below the new one, so the home shell
    // becomes the only page on the stack.
    navigator->pushAndRemoveUntil(homeShell(), [](const ui::Route&) { return false; });
}

void install() {
    // The first page MyApp shows is the splash screen, and the details builder forwards its three
    // arguments unchanged to details().
    MyApp::setFirstPageBuilder([] { return splash(); });
    MyApp::setDetailsPageBuilder([](const MoviePtr& movie, const QString& heroTag, std::optional<int> initialSeason) {
        return details(movie, heroTag, initialSeason);
    });
}

}  // namespace routes
