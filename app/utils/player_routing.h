#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "app/providers/download_provider.h"
#include "app/utils/download_key.h"
#include "app/utils/player_request.h"

// Which player opens for an address, and with what: a completed download of
// the recording id plays from its file in the native player (offline), a
// direct stream plays in the native player, anything else in the web-view
// player. The details page and the continue-watching row both decide here.
namespace routing {

// What is asked to play.
struct PlayArgs {
    std::optional<QString> address;
    QString title;
    std::optional<int> episodeNumber;
    int index = 0;
    // The id to record under instead of the title's own (an episode id, or the
    // continue-watching row's stored movieId, handed on unchanged).
    std::optional<QString> movieIdOverride;
    // The download that would play instead of the address: the title's for
    // its play button, the episode's for an episode (also from the server
    // chooser, whose play records under the title id); none: no download.
    std::optional<DownloadKey> download;
    QList<PlaylistEntry> playlist;
    std::optional<int> seasonNumber;
    QList<ServerEntry> servers;
};

// The shown title's facts the players get.
struct TitleFacts {
    std::optional<QString> id;
    std::optional<QString> imagenUrl;
    std::optional<QString> type;
};

// Where the decision looks.
struct Environment {
    // The download of an id; empty: downloads are not looked at (the
    // continue-watching row), so nothing opens offline.
    DownloadLookup download;
    // Only a completed download's file inside this folder is played.
    QString downloadsFolder;
    QStringList directStreamHostFragments;
};

// The player request, or none when there is nothing that may be played: no
// address or an empty one, an address that is neither http nor https, or a
// completed download whose file lies outside the downloads folder. The caller
// then shows "No hay video disponible".
std::optional<PlayerRequest> routePlayer(const PlayArgs& args, const TitleFacts& title, const Environment& env);

}  // namespace routing
