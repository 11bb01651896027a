#include "app/utils/now_playing.h"

#include "app/utils/player_rules.h"

NowPlaying NowPlaying::start(const PlayerRequest& request) {
    NowPlaying now;
    now.url = request.videoUrl;
    now.title = request.title;
    now.index = request.initialIndex;
    now.episodeNumber = request.episodeNumber;
    now.seasonNumber = request.seasonNumber;
    now.movieId = request.movieId;
    return now;
}

std::optional<NowPlaying> NowPlaying::stepped(const QList<PlaylistEntry>& playlist, int step) const {
    const qsizetype target = qsizetype(index) + step;
    if (target < 0 || target >= playlist.size()) return std::nullopt;
    const PlaylistEntry& entry = playlist[target];
    NowPlaying next;
    next.index = int(target);
    next.url = entry.value(QStringLiteral("url"));
    next.title = entry.value(QStringLiteral("title"));
    next.episodeNumber = player_rules::entryNumber(entry, QStringLiteral("episodeNumber"));
    next.seasonNumber = player_rules::entryNumber(entry, QStringLiteral("seasonNumber"));
    if (movieId) next.movieId = player_rules::episodeMovieId(*movieId, next.episodeNumber, next.seasonNumber);
    return next;
}

WatchProgress NowPlaying::record(const PlayerRequest& request, int position, int duration) const {
    WatchProgress progress = player_rules::historyRecord(request, movieId.value_or(QString()), position, duration);
    progress.seasonNumber = seasonNumber;
    progress.episodeNumber = episodeNumber;
    progress.episodeTitle = title;
    progress.videoUrl = url;
    return progress;
}
