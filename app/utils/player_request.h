#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <optional>

// One episode of a playlist handed to a player: "url", "title",
// "episodeNumber", "seasonNumber" and, for a title's own episodes,
// "servers_json". Values are texts.
using PlaylistEntry = QMap<QString, QString>;
// One video server of an episode: "server" (its display name) and "url".
using ServerEntry = QMap<QString, QString>;

// What a screen asks of a player: which of the two players opens, and
// everything that player is built with. Made by the routing rule of the
// details page and the continue-watching row; opened by routes::openPlayer.
struct PlayerRequest {
    enum class Player { Native, WebView };
    Player player = Player::WebView;

    QString videoUrl;
    QString title;
    QList<PlaylistEntry> playlist;
    int initialIndex = 0;
    std::optional<int> episodeNumber;
    std::optional<int> seasonNumber;
    // Native player only: the address is a completed download's file.
    bool isOffline = false;
    // The id the watch history is read and written under; none: nothing is
    // recorded (the web-view player records under "" then).
    std::optional<QString> movieId;
    QString imageUrl;
    QString type;
    // Web-view player only: the servers of the starting episode.
    QList<ServerEntry> servers;

    bool operator==(const PlayerRequest&) const = default;
};
