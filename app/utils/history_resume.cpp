/*
 * Rebuilds, from a watch-history entry, the playlist and start index to resume at, and finds or
 * makes its title. Season rows are picked by chooseSeasonRow and turned into entries by the
 * episodes helpers. A title's own episodes are grouped into seasons first when any carry a season
 * number, else played as one flat list.
 */
#include "app/utils/history_resume.h"

#include <QJsonValue>
#include <cmath>

#include "app/utils/episode_utils.h"
#include "app/utils/title_key.h"

namespace {

// A JSON scalar as text the way the rows compare it: integers without a
// fraction, texts as they are, anything else (absent, null) as nothing.
std::optional<QString> scalarText(const QJsonValue& value) {
    if (value.isString()) return value.toString();
    if (value.isDouble()) {
        const double d = value.toDouble();
        // Whole numbers below 9e15 are written without a fraction, so 5.0 gives "5" and 5.5 gives
        // "5.5". A numeric season 2 therefore matches the wanted "2".
        if (std::isfinite(d) && d == std::floor(d) && std::abs(d) < 9.0e15) return QString::number(qint64(d));
        return QString::number(d);
    }
    if (value.isBool()) return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return std::nullopt;
}

std::optional<QString> numberText(std::optional<int> n) {
    if (!n) return std::nullopt;
    return QString::number(*n);
}

int indexOfEpisode(const QList<Episode>& list, std::optional<int> episodeNumber) {
    // With no episode number, or none found, playback starts at the first episode, index 0.
    if (!episodeNumber) return 0;
    for (int i = 0; i < list.size(); ++i)
        if (list.at(i).number == *episodeNumber) return i;
    return 0;
}

int indexOfEntry(const QList<PlaylistEntry>& entries, std::optional<int> episodeNumber) {
    const std::optional<QString> wanted = numberText(episodeNumber);
    if (!wanted) return 0;
    for (int i = 0; i < entries.size(); ++i)
        if (entries.at(i).value(QStringLiteral("episodeNumber")) == *wanted) return i;
    return 0;
}

// The kind a history entry's or a title's type names: "premium_series" is a
// series, every type that is no series or anime a movie.
TitleKind kindOf(const QString& type) {
    // "premium_series" is checked first. Any name that titleKindFromName does not know is a movie.
    if (type == QLatin1String("premium_series")) return TitleKind::Series;
    return titleKindFromName(type).value_or(TitleKind::Movie);
}

}  // namespace

std::optional<QJsonObject> chooseSeasonRow(const QList<QJsonObject>& seasons, std::optional<int> seasonNumber) {
    if (seasons.isEmpty()) return std::nullopt;
    const std::optional<QString> wanted = numberText(seasonNumber);
    for (const QJsonObject& row : seasons)
        if (scalarText(row.value(QLatin1String("season_number"))) == wanted) return row;
    return seasons.first();
}

ResumePlaylist playlistFromEpisodeRows(const QList<QJsonObject>& rows, const QJsonObject& season,
                                       std::optional<int> episodeNumber) {
    ResumePlaylist out;
    out.entries = episodes::seasonPlaylist(episodes::sortedByEpisodeNumber(rows), season);
    out.index = indexOfEntry(out.entries, episodeNumber);
    return out;
}

ResumePlaylist playlistFromOwnEpisodes(const Movie& title, std::optional<int> seasonNumber,
                                       std::optional<int> episodeNumber) {
    ResumePlaylist out;
    if (const auto groups = episodes::groupIntoSeasons(title)) {
        const std::optional<qint64> chosen = episodes::selectGroupedSeason(groups->seasons, seasonNumber);
        if (!chosen) return out;
        for (const QJsonObject& season : groups->seasons) {
            // The chosen season is found again by number so that its record reaches
            // seasonPlaylist. Its episodes come from episodesBySeason under the same key.
            if (season.value(QLatin1String("season_number")).toInteger() == *chosen)
                return playlistFromEpisodeRows(groups->episodesBySeason.value(*chosen), season, episodeNumber);
        }
        return out;
    }
    // Without season numbers: one flat playlist with servers_json, indexed by episode number.
    out.entries = episodes::ownEpisodePlaylist(title.episodes());
    out.index = indexOfEpisode(title.episodes(), episodeNumber);
    return out;
}

ResumePlaylist playlistFromAnimeEpisodes(const QList<Episode>& list, std::optional<int> episodeNumber) {
    ResumePlaylist out;
    out.entries = episodes::ownEpisodePlaylist(list, false);
    out.index = indexOfEpisode(list, episodeNumber);
    return out;
}

MoviePtr catalogueTitleFor(const WatchHistoryItem& entry, const QList<MoviePtr>& movies,
                           const QList<MoviePtr>& series, const QList<MoviePtr>& anime) {
    // Both sides compare as a TitleKey whose id has its "_ep_" part stripped, so an episode's
    // entry finds its series.
    const TitleKey key{kindOf(entry.type), episodes::titleIdOf(entry.movieId)};
    const QList<MoviePtr>& list = key.kind == TitleKind::Series ? series : key.kind == TitleKind::Anime ? anime : movies;
    for (const MoviePtr& m : list) {
        // Titles without an id are skipped. A title's kind comes from its type, and an absent type
        // is read as an empty name.
        if (m && m->id() && TitleKey{kindOf(m->type().value_or(QString())), *m->id()} == key) return m;
    }
    return nullptr;
}

MoviePtr titleFromEntry(const WatchHistoryItem& entry) {
    // Only the id, title, image and type come from the entry; views is 0.
    return Movie::create({.id = episodes::titleIdOf(entry.movieId),
                          .titulo = entry.title,
                          .imagenUrl = entry.imageUrl,
                          .vistas = 0,
                          .type = entry.type});
}

QString episodeBadgeText(const WatchHistoryItem& entry) {
    if (!entry.episodeNumber) return {};
    // An unknown season shows as "-": season 2, episode 5 gives "T2 E5", and no season gives "T-
    // E5".
    const QString season = entry.seasonNumber ? QString::number(*entry.seasonNumber) : QStringLiteral("-");
    return QStringLiteral("T") + season + QStringLiteral(" E") + QString::number(*entry.episodeNumber);
}

QString progressPercentText(const WatchHistoryItem& entry) {
    // The percentage is floored, not rounded, so 99.9 shows as "99%".
    return QString::number(qint64(std::floor(entry.progressPercentage()))) + QLatin1Char('%');
}
