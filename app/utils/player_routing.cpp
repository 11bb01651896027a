#include "app/utils/player_routing.h"

#include "app/utils/stream_address.h"

namespace routing {

std::optional<PlayerRequest> routePlayer(const PlayArgs& args, const TitleFacts& title, const Environment& env) {
    if (!args.address || args.address->isEmpty()) return std::nullopt;
    const std::optional<QString> recordingId = args.movieIdOverride ? args.movieIdOverride : title.id;

    if (recordingId && env.download && args.download) {
        const std::optional<DownloadItem> item = downloadFor(*args.download, env.download);
        if (item && item->isCompleted) {
            if (!streams::isInsideFolder(item->localPath, env.downloadsFolder)) return std::nullopt;
            PlayerRequest r;
            r.player = PlayerRequest::Player::Native;
            r.videoUrl = item->localPath;
            r.title = args.title;
            r.initialIndex = 0;
            r.episodeNumber = args.episodeNumber;
            r.isOffline = true;
            r.movieId = recordingId;
            r.imageUrl = title.imagenUrl.value_or(QString());
            r.type = title.type.value_or(QString());
            r.seasonNumber = args.seasonNumber;
            return r;
        }
    }

    if (!streams::isWebAddress(*args.address)) return std::nullopt;

    PlayerRequest r;
    r.videoUrl = *args.address;
    r.title = args.title;
    r.playlist = args.playlist;
    r.initialIndex = args.index;
    r.episodeNumber = args.episodeNumber;
    r.seasonNumber = args.seasonNumber;
    // Blanks around an address are not part of it.
    if (streams::isDirectStream(args.address->trimmed(), env.directStreamHostFragments)) {
        r.player = PlayerRequest::Player::Native;
        r.isOffline = false;
        r.movieId = recordingId;
        r.imageUrl = title.imagenUrl.value_or(QString());
        r.type = title.type.value_or(QString());
    } else {
        r.player = PlayerRequest::Player::WebView;
        r.movieId = recordingId.value_or(QString());
        r.imageUrl = title.imagenUrl.value_or(QString());
        r.type = title.type.value_or(QStringLiteral("movie"));
        r.servers = args.servers;
    }
    return r;
}

}  // namespace routing
