#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "app/providers/watch_history_provider.h"
#include "app/utils/player_request.h"

// The item of a playlist a player is on: its position, the address it
// plays, its title and numbers, and the id its viewing is recorded under.
// Both players start it from their request, step it along the playlist and
// record it in the watch history.
struct NowPlaying {
    QString url;
    QString title;
    int index = 0;
    std::optional<int> episodeNumber;
    std::optional<int> seasonNumber;
    // None: the request records nothing under an id of its own.
    std::optional<QString> movieId;

    // What `request` opens first.
    static NowPlaying start(const PlayerRequest& request);

    // The item `step` places further along `playlist` (back for a negative
    // step): its address, title and numbers, with the history id moved to
    // its episode; none outside the playlist.
    std::optional<NowPlaying> stepped(const QList<PlaylistEntry>& playlist, int step) const;

    // A history record of this item of `request` at `position` of `duration`
    // seconds, under `movieId` ("" without one).
    WatchProgress record(const PlayerRequest& request, int position, int duration) const;

    bool operator==(const NowPlaying&) const = default;
};
