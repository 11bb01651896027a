#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

#include "app/providers/watch_history_provider.h"
#include "app/utils/player_request.h"

struct DownloadItem;

// Rules both players apply to what they are handed: which addresses may be
// played and how, the playlist entries' numbers, the history id of an
// episode and the server list of the web-view player.
namespace player_rules {

// An http or https address with a host (streams::webUrl); none for anything
// else ("javascript:x", "httpx://h/x.mp4", "file:///etc/passwd", "/x.mp4").
std::optional<QUrl> webAddress(const QString& text);

// Whether `path` is the file of a completed download of `downloads` and lies
// inside `folder` (also after following links, when the file exists).
bool isCompletedDownloadFile(const QString& path, const QList<DownloadItem>& downloads, const QString& folder);

// How the native player treats an address.
enum class NativeSource {
    LocalFile,   // a completed download's file
    Network,     // an http(s) media address
    WebContent,  // embedded frame markup: nothing is played
    Refused,     // anything else: the error view, nothing is opened
};
NativeSource classifyNativeAddress(const QString& address, const QList<DownloadItem>& downloads,
                                   const QString& downloadsFolder);

// A number text of a playlist entry ("episodeNumber", "seasonNumber"); none
// when absent or not a whole number.
std::optional<int> entryNumber(const PlaylistEntry& entry, const QString& key);

// The history id of another episode of the same title: an episode id
// ("<title id>_ep_<n>" and its season part) gets the new episode number
// ("??" without one) and the season part of `seasonNumber`, or keeps its
// own season part when the entry names no season; any other id stays as it is.
QString episodeMovieId(const QString& movieId, std::optional<int> episodeNumber,
                       std::optional<int> seasonNumber = std::nullopt);

// The native player's history duration when the stored one is unusable:
// 7200 s for a movie, 2700 s for anything else (also no type).
int defaultDuration(const QString& type);
// Whether a stored entry at `position` of `duration` seconds is resumed.
bool shouldResume(int position, int duration);
// Whether a stream whose source was read up to `readTo` of `duration`
// seconds when it reported its end stopped short of it: its source went away
// (the connection dropped), which is a playback failure, not the end of the
// video.
bool endedShort(double readTo, double duration);

// A history record of what `request` opened, at `position` of `duration`
// seconds under `movieId`: its title, poster and type ("movie" when it has
// none). The caller adds the item now playing (numbers, title, address).
WatchProgress historyRecord(const PlayerRequest& request, const QString& movieId, int position, int duration);

// The web-view player's address rule: an address that does not begin with
// "http" gets "https:" in front (a scheme-relative "//h/x" turns secure);
// the result must then be an http(s) address, else none.
std::optional<QUrl> webPlayerAddress(const QString& address);

// Where the web-view player starts: the position of the server whose "url"
// is `videoUrl`, else 0; and the address to load (the first server's, or
// `videoUrl` when it has none).
struct StartServer {
    int index = 0;
    QString url;
};
StartServer startServer(const QList<ServerEntry>& servers, const QString& videoUrl);
// "server", or "Servidor <position from 1>" when the entry has none.
QString serverLabel(const QList<ServerEntry>& servers, int index);
// An entry's servers from its "servers_json" text; a text that is absent or
// does not read as a list of servers with addresses gives just `entryUrl`.
QList<ServerEntry> entryServers(const PlaylistEntry& entry);

}  // namespace player_rules
