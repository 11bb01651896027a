#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

#include "app/models/movie.h"
#include "app/models/watch_history_item.h"
#include "app/utils/player_request.h"

// Rules of resuming a watch-history entry from the continue-watching row.

// A rebuilt playlist and where in it the saved episode is.
struct ResumePlaylist {
    QList<PlaylistEntry> entries;
    int index = 0;
};

// Rules of the continue-watching row on top of the details page's episode
// rules (app/utils/episode_utils.h) and address tests (stream_address.h).

// Season rows of the older series tables: the first whose "season_number"
// as text equals `seasonNumber` as text (an absent value matches only an
// absent one), else the first row. None for no rows.
std::optional<QJsonObject> chooseSeasonRow(const QList<QJsonObject>& seasons, std::optional<int> seasonNumber);

// Episode rows of one season, sorted by episode number, as the details page
// lists them, and the index of the first row whose episode number as text
// equals `episodeNumber` as text (0 when none does).
ResumePlaylist playlistFromEpisodeRows(const QList<QJsonObject>& rows, const QJsonObject& season,
                                       std::optional<int> episodeNumber);

// A title's own episodes. When any carries a season number they are grouped
// into seasons as the details page groups them, the saved season is chosen
// (else the smallest) and its episodes become its season playlist;
// otherwise the title's flat "Capítulo" list of the details page.
ResumePlaylist playlistFromOwnEpisodes(const Movie& title, std::optional<int> seasonNumber,
                                       std::optional<int> episodeNumber);

// An anime's episodes, in their order: "Capítulo <n>" entries without a
// season or servers, and the index of the first whose number equals
// `episodeNumber`.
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
