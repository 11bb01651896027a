#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

#include "app/models/movie.h"
#include "app/models/watch_history_item.h"
#include "app/utils/player_request.h"

// Rules of resuming a watch-history entry from the continue-watching row.

// The title an entry belongs to: the part of `movieId` before its first
// "_ep_", else the whole id ("57_ep_3" → "57").
QString titleIdOf(const QString& movieId);

// Whether the native player plays `url` itself: it ends with ".mp4" or
// ".m3u8", or holds one of the configured direct-stream host fragments
// (case-sensitive, the whole address); everything else goes to the web view.
bool isDirectStream(const QString& url);
bool isDirectStream(const QString& url, const QStringList& hostFragments);

// Whether `url` may reach a player: an http or https address with a host.
bool isPlayableAddress(const QString& url);

// A rebuilt playlist and where in it the saved episode is.
struct ResumePlaylist {
    QList<PlaylistEntry> entries;
    int index = 0;
};

// Season rows of the older series tables: the first whose "season_number"
// as text equals `seasonNumber` as text (an absent value matches only an
// absent one), else the first row. None for no rows.
std::optional<QJsonObject> chooseSeasonRow(const QList<QJsonObject>& seasons, std::optional<int> seasonNumber);

// Episode rows of one season, sorted by "episode_number" read as an integer
// (0 when absent or unreadable): "Episodio <n>" entries with the row's
// "iframe_url", the season's number, and the index of the first row whose
// episode number as text equals `episodeNumber` as text (0 when none does).
ResumePlaylist playlistFromEpisodeRows(QList<QJsonObject> rows, const QJsonValue& seasonNumber,
                                       std::optional<int> episodeNumber);

// A title's own episodes. When any carries a season number they are grouped
// by season (an episode without one belongs to season 1), the saved season is
// chosen (else the smallest) and its episodes, in the title's order, become
// "Episodio <n>" entries; otherwise every episode becomes a "Capítulo <n>"
// entry. Each entry plays the episode's first server ("" without one).
ResumePlaylist playlistFromOwnEpisodes(const QList<Episode>& episodes, std::optional<int> seasonNumber,
                                       std::optional<int> episodeNumber);

// An anime's episodes, in their order: "Capítulo <n>" entries without a
// season, and the index of the first whose number equals `episodeNumber`.
ResumePlaylist playlistFromAnimeEpisodes(const QList<Episode>& episodes, std::optional<int> episodeNumber);

// The catalogue title of an entry in the list of its own kind ("series" and
// "premium_series": the series; "anime": the anime; anything else: the
// movies), matched by kind and id; null when none matches.
MoviePtr catalogueTitleFor(const WatchHistoryItem& entry, const QList<MoviePtr>& movies,
                           const QList<MoviePtr>& series, const QList<MoviePtr>& anime);
// A stand-in title made of the entry: its title id, title, picture and type.
MoviePtr titleFromEntry(const WatchHistoryItem& entry);

// "T2 E5": the badge of an entry with an episode number ("T- E5" without a
// season); empty without an episode number.
QString episodeBadgeText(const WatchHistoryItem& entry);
// "45%": the whole part of the progress.
QString progressPercentText(const WatchHistoryItem& entry);
