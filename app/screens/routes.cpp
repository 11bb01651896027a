#include "app/screens/routes.h"

#include <QLoggingCategory>
#include <QWidget>

#include "app/app_root.h"
#include "app/screens/details_screen.h"
#include "app/screens/downloads_screen.h"
#include "app/screens/home_screen.h"
#include "app/screens/live_tv_screen.h"
#include "app/screens/splash_screen.h"
#include "ui/navigator.h"

Q_LOGGING_CATEGORY(lcRoutes, "reelvane.routes")

// Every page is built here and nowhere else. A page whose screen this build
// does not have yet is an empty black page, and the fact is logged.

namespace routes {
namespace {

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
    return missingPage(request.player == PlayerRequest::Player::Native ? "PlayerScreen"
                                                                       : "WindowsWebviewPlayerScreen");
}

void openPlayer(const PlayerRequest& request) {
    ui::Navigator* navigator = ui::navigatorKey;
    if (!navigator) return;
    navigator->push(player(request), ui::Transition::Slide);
}

QWidget* moviesTab() { return missingPage("MoviesScreen"); }
QWidget* seriesTab() { return missingPage("SeriesScreen"); }
QWidget* animeTab() { return missingPage("AnimeScreen"); }
QWidget* chatTab() { return missingPage("ChatScreen"); }

QWidget* search() { return missingPage("SearchScreen"); }
QWidget* favorites() { return missingPage("FavoritesScreen"); }
QWidget* section(const QString& title, const QList<MoviePtr>& items) {
    Q_UNUSED(title);
    Q_UNUSED(items);
    return missingPage("SectionScreen");
}
QWidget* auth(bool initialIsLogin) {
    Q_UNUSED(initialIsLogin);
    return missingPage("AuthScreen");
}
QWidget* profileSelection() { return missingPage("ProfileSelectionScreen"); }
QWidget* liveTvPage() { return new LiveTvScreen(true); }
QWidget* liveTvTab() { return new LiveTvScreen(false); }
QWidget* downloads() { return new DownloadsScreen; }
QWidget* tutorials() { return missingPage("TutorialsScreen"); }
QWidget* helpSupport() { return missingPage("HelpSupportScreen"); }

QWidget* homeShell() { return new HomeScreen; }
QWidget* splash() { return new SplashScreen; }

void resetToHomeShell() {
    ui::Navigator* navigator = ui::navigatorKey;
    if (!navigator) return;
    navigator->pushAndRemoveUntil(homeShell(), [](const ui::Route&) { return false; });
}

void install() {
    MyApp::setFirstPageBuilder([] { return splash(); });
    MyApp::setDetailsPageBuilder([](const MoviePtr& movie, const QString& heroTag, std::optional<int> initialSeason) {
        return details(movie, heroTag, initialSeason);
    });
}

}  // namespace routes
