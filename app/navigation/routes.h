#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

#include "app/models/movie.h"
#include "app/utils/player_request.h"

class QWidget;

// The pages screens open one another by. Each builds the page (the caller
// pushes it) or, for the few that change the whole route stack, does so
// itself. Screens open other screens only through these, so that no screen
// includes another's header and the side menu, the chat and the grids share
// one way in.
namespace routes {

// The details page of a title; `heroTag` names the poster it flies from,
// `initialSeason` the season to select first.
QWidget* details(const MoviePtr& movie, const QString& heroTag = {}, std::optional<int> initialSeason = {});

// The native or the web-view player for a request.
QWidget* player(const PlayerRequest& request);
// Pushes the player for `request` on the navigator (a slide, never a fade:
// a fade would composite the video surface).
void openPlayer(const PlayerRequest& request);

// The tabs of the shell (the search tab is search()), built inside `parent`
// where one is given: a page built where it stays is not styled a second
// time over all its widgets, as a page moved into its place is.
QWidget* moviesTab(QWidget* parent = nullptr);
QWidget* seriesTab(QWidget* parent = nullptr);
QWidget* animeTab(QWidget* parent = nullptr);
QWidget* liveTvTab(QWidget* parent = nullptr);
QWidget* chatTab(QWidget* parent = nullptr);

QWidget* search(QWidget* parent = nullptr);
// The three catalogue grids (pages of the home shell).
QWidget* moviesGrid(QWidget* parent = nullptr);
QWidget* seriesGrid(QWidget* parent = nullptr);
QWidget* animeGrid(QWidget* parent = nullptr);
QWidget* favorites();
QWidget* section(const QString& title, const QList<MoviePtr>& items);
QWidget* auth(bool initialIsLogin = true);
QWidget* profileSelection();
// The profile editor: create mode without a profile, edit mode with one.
QWidget* profileEdit(const std::optional<QJsonObject>& profile = std::nullopt);
// The live TV screen pushed as a page of its own (with a back control).
QWidget* liveTvPage();
QWidget* downloads();
QWidget* tutorials();
QWidget* helpSupport();

// The tab shell (tab 0 shown).
QWidget* homeShell();
// The first page of the application: the splash.
QWidget* splash();

// Clears the whole route stack and pushes one new tab shell, so that
// switching profiles never leaves an earlier shell alive.
void resetToHomeShell();

// Registers the details page with the root (notifications open it) and the
// splash as the first page.
void install();

}  // namespace routes
