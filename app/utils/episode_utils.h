#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

#include "app/models/movie.h"
#include "app/utils/player_request.h"

// Episode and season rules shared by the details page and the
// continue-watching row. Season and episode records are the backend's rows
// (QJsonObject) or records built from a title's own episodes in the same
// shape.
namespace episodes {

// An episode's id: the title id, "_ep_", the episode number as text and the
// season part, so that episodes of different seasons never share one. It is
// the episode's download id and the id its watch history is kept under.
//
//   episodeId("215", "1")                      "215_ep_1"     (season 1, or no seasons)
//   episodeId("215", "1", seasonPart(2))       "215_ep_1_s2"
//
// Season 1 keeps the form ids had before they named a season, so the
// downloads and history stored under it stay valid; the part holds only
// letters, digits, "_" and "-", as download file names do.
QString episodeId(const std::optional<QString>& titleId, const QString& episodeNumber,
                  const QString& seasonPart = {});
QString episodeId(const std::optional<QString>& titleId, int episodeNumber, const QString& seasonPart = {});
// The season part of an episode id: "" for season 1 and for an episode of a
// title without seasons, else "_s" and the number ("_s2", "_s0", "_s-1").
QString seasonPart(std::optional<int> seasonNumber);
// The season part for the episodes of a season record: by its
// "season_number"; a record without a readable number is told apart from
// the others by its "id" ("_sid" and the id).
QString seasonPart(const QJsonObject& season);
// The season part of an episode id ("" when it has none or is no episode id).
QString seasonPartOf(const QString& movieId);
// The title id of a history entry's movieId: the part before its first
// "_ep_", or the whole id when it holds none.
QString titleIdOf(const QString& movieId);

// A season row's "episode_number" as text ("" when absent) and as an integer
// (none when absent or not a number).
QString episodeNumberText(const QJsonObject& row);
std::optional<int> episodeNumberOf(const QJsonObject& row);
// The label number of a season row: its episode number text, "??" when absent.
QString episodeLabelNumber(const QJsonObject& row);

// The rows sorted by episode number ascending (absent or unreadable counts
// as 0); rows of equal number keep their order.
QList<QJsonObject> sortedByEpisodeNumber(QList<QJsonObject> rows);

// The playlist of season rows (already sorted): "url", "title" ("Episodio "
// and the label number), "episodeNumber", "seasonNumber" (the season
// record's "season_number" as text).
QList<PlaylistEntry> seasonPlaylist(const QList<QJsonObject>& sortedRows, const QJsonObject& season);

// "servers_json" of an episode: [{"server":"…","url":"…"},…] without spaces;
// double quotation marks are removed from the values, nothing else escaped.
QString serversJson(const QList<VideoIframe>& servers);
// The playlist of a title's own episodes in their order: "url" (the first
// server's address), "title" ("Capítulo " and the number), "episodeNumber"
// and, when `withServersJson`, "servers_json".
QList<PlaylistEntry> ownEpisodePlaylist(const QList<Episode>& list, bool withServersJson = true);
// One ServerEntry per server of the episode, in order.
QList<ServerEntry> serverEntries(const Episode& episode);
// A server tile's label: the entry's "server" (even when empty), or "Opción "
// and its position counted from 1 when the entry has no such key.
QString serverLabel(const ServerEntry& entry, int index);

// A title's own episodes grouped into seasons (by seasonNumber, 1 when
// absent; the title's order within a season), when at least one episode has
// a season number. Seasons are {"id": n, "season_number": n, "season_name":
// "Temporada n"} in ascending order; the episodes, keyed by n, are records
// with "id", "episode_number", "title", "thumbnail_url", "img_url",
// "iframe_url", "video_iframes" and "season_number".
struct SeasonGroups {
    QList<QJsonObject> seasons;
    QHash<qint64, QList<QJsonObject>> episodesBySeason;
};
std::optional<SeasonGroups> groupIntoSeasons(const Movie& title);
QJsonObject episodeRecord(const Episode& episode, int seasonNumber, const std::optional<QString>& posterUrl);

// The season to select among fetched season rows: the first whose
// "season_number", read as an integer from its text, equals `initialSeason`,
// else the first row. Gives the row's index; none for no rows.
std::optional<qsizetype> selectFetchedSeason(const QList<QJsonObject>& rows, std::optional<int> initialSeason);
// Among grouped seasons: `initialSeason` when it is one of them, else the
// smallest. None for no seasons.
std::optional<qint64> selectGroupedSeason(const QList<QJsonObject>& seasons, std::optional<int> initialSeason);

// Whether the title carries at least one episode whose number is not 0.
bool hasNumberedEpisode(const Movie& title);

}  // namespace episodes
