/*
 * Builds episode ids, playlists and season records from backend rows or from a title's own
 * episodes, and picks the season to select. Ids are episodeId plus a season part, which
 * seasonPartOf and titleIdOf take apart again. Season rows go through sortedByEpisodeNumber before
 * seasonPlaylist. groupIntoSeasons gives own episodes the same row shape through episodeRecord,
 * and selectGroupedSeason chooses among its seasons.
 */
#include "app/utils/episode_utils.h"

#include <QJsonArray>
#include <QMap>
#include <algorithm>

#include "app/models/json_values.h"

namespace episodes {

namespace {
const QString kEpisodeNumber = QStringLiteral("episode_number");
const QString kSeasonNumber = QStringLiteral("season_number");
}  // namespace

QString episodeId(const std::optional<QString>& titleId, const QString& episodeNumber, const QString& seasonPart) {
    // A missing title id gives an id that begins with "_ep_". Title "215", number "3" and part
    // "_s2" give "215_ep_3_s2".
    return titleId.value_or(QString()) + QStringLiteral("_ep_") + episodeNumber + seasonPart;
}

QString episodeId(const std::optional<QString>& titleId, int episodeNumber, const QString& seasonPart) {
    return episodeId(titleId, QString::number(episodeNumber), seasonPart);
}

QString seasonPart(std::optional<int> seasonNumber) {
    // Season 1 and an unknown season both give "", so their episodes share one id form.
    if (!seasonNumber || *seasonNumber == 1) return {};
    return QStringLiteral("_s") + QString::number(*seasonNumber);
}

QString seasonPart(const QJsonObject& season) {
    if (const std::optional<int> number = json::intOf(season.value(kSeasonNumber))) return seasonPart(number);
    // A record whose season_number is not a readable integer falls back to "_sid" and the text of
    // its id.
    return QStringLiteral("_sid") + json::valueText(season.value(QStringLiteral("id")));
}

QString seasonPartOf(const QString& movieId) {
    const qsizetype marker = movieId.indexOf(QLatin1String("_ep_"));
    if (marker < 0) return {};
    // The episode number holds no "_": the season part begins at the first one after it.
    const qsizetype at = movieId.indexOf(QLatin1String("_s"), marker + 4);
    // The search starts 4 characters on, past "_ep_": "215_ep_3_s2" gives "_s2".
    return at < 0 ? QString() : movieId.mid(at);
}

QString titleIdOf(const QString& movieId) {
    const qsizetype at = movieId.indexOf(QLatin1String("_ep_"));
    // Only the first "_ep_" counts: "a_ep_b_ep_1" gives "a".
    return at < 0 ? movieId : movieId.left(at);
}

QString episodeNumberText(const QJsonObject& row) { return json::valueText(row.value(kEpisodeNumber)); }

std::optional<int> episodeNumberOf(const QJsonObject& row) { return json::intOf(row.value(kEpisodeNumber)); }

QString episodeLabelNumber(const QJsonObject& row) {
    return json::isAbsent(row.value(kEpisodeNumber)) ? QStringLiteral("??") : episodeNumberText(row);
}

QList<QJsonObject> sortedByEpisodeNumber(QList<QJsonObject> rows) {
    // stable_sort keeps rows of equal number in their incoming order, including every unreadable
    // one counted as 0.
    std::stable_sort(rows.begin(), rows.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return episodeNumberOf(a).value_or(0) < episodeNumberOf(b).value_or(0);
    });
    return rows;
}

QList<PlaylistEntry> seasonPlaylist(const QList<QJsonObject>& sortedRows, const QJsonObject& season) {
    // Every entry carries the same season text, read once from the season record.
    const QString seasonText = json::valueText(season.value(kSeasonNumber));
    QList<PlaylistEntry> list;
    list.reserve(sortedRows.size());
    for (const QJsonObject& row : sortedRows) {
        PlaylistEntry entry;
        entry.insert(QStringLiteral("url"), json::valueText(row.value(QStringLiteral("iframe_url"))));
        entry.insert(QStringLiteral("title"), QStringLiteral("Episodio ") + episodeLabelNumber(row));
        entry.insert(QStringLiteral("episodeNumber"), episodeNumberText(row));
        entry.insert(QStringLiteral("seasonNumber"), seasonText);
        list.append(entry);
    }
    return list;
}

QString serversJson(const QList<VideoIframe>& servers) {
    // Quotation marks are deleted, not escaped, so a server named A"1 is written as A1.
    const auto bare = [](QString text) { return text.remove(QLatin1Char('"')); };
    QStringList items;
    items.reserve(servers.size());
    for (const VideoIframe& s : servers)
        items << QStringLiteral("{\"server\":\"%1\",\"url\":\"%2\"}").arg(bare(s.server), bare(s.iframeUrl));
    return QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']');
}

QList<PlaylistEntry> ownEpisodePlaylist(const QList<Episode>& list, bool withServersJson) {
    QList<PlaylistEntry> playlist;
    playlist.reserve(list.size());
    for (const Episode& e : list) {
        PlaylistEntry entry;
        // An episode without servers still gets an entry with an empty url, so the playlist keeps
        // one entry per episode.
        entry.insert(QStringLiteral("url"), e.videoIframes.isEmpty() ? QString() : e.videoIframes.first().iframeUrl);
        entry.insert(QStringLiteral("title"), QStringLiteral("Capítulo ") + QString::number(e.number));
        entry.insert(QStringLiteral("episodeNumber"), QString::number(e.number));
        if (withServersJson) entry.insert(QStringLiteral("servers_json"), serversJson(e.videoIframes));
        playlist.append(entry);
    }
    return playlist;
}

QList<ServerEntry> serverEntries(const Episode& episode) {
    QList<ServerEntry> list;
    list.reserve(episode.videoIframes.size());
    for (const VideoIframe& s : episode.videoIframes)
        list.append(ServerEntry{{QStringLiteral("server"), s.server}, {QStringLiteral("url"), s.iframeUrl}});
    return list;
}

QString serverLabel(const ServerEntry& entry, int index) {
    const auto it = entry.constFind(QStringLiteral("server"));
    // A "server" key that is present but empty is still used. Index 0 with no key gives "Opción
    // 1".
    return it != entry.constEnd() ? *it : QStringLiteral("Opción %1").arg(index + 1);
}

QJsonObject episodeRecord(const Episode& episode, int seasonNumber, const std::optional<QString>& posterUrl) {
    QJsonArray iframes;
    for (const VideoIframe& s : episode.videoIframes)
        iframes.append(QJsonObject{{QStringLiteral("server"), s.server}, {QStringLiteral("iframe_url"), s.iframeUrl}});
    const auto orNull = [](const std::optional<QString>& v) { return v ? QJsonValue(*v) : QJsonValue(); };
    // id and episode_number both hold the episode number. img_url falls back to the title's poster
    // when the episode has no image, while thumbnail_url stays null.
    return QJsonObject{
        {QStringLiteral("id"), episode.number},
        {kEpisodeNumber, episode.number},
        {QStringLiteral("title"), episode.title},
        {QStringLiteral("thumbnail_url"), orNull(episode.image)},
        {QStringLiteral("img_url"), orNull(episode.image ? episode.image : posterUrl)},
        {QStringLiteral("iframe_url"), episode.videoIframes.isEmpty() ? QString() : episode.videoIframes.first().iframeUrl},
        {QStringLiteral("video_iframes"), iframes},
        {kSeasonNumber, seasonNumber},
    };
}

std::optional<SeasonGroups> groupIntoSeasons(const Movie& title) {
    const QList<Episode>& list = title.episodes();
    // Gives none rather than one season 1, so a title without any season number stays ungrouped.
    if (std::none_of(list.begin(), list.end(), [](const Episode& e) { return e.seasonNumber.has_value(); }))
        return std::nullopt;
    QMap<int, QList<QJsonObject>> bySeason;  // ascending season numbers
    for (const Episode& e : list) {
        // Episodes without a season number join season 1, alongside those numbered 1 explicitly.
        const int season = e.seasonNumber.value_or(1);
        bySeason[season].append(episodeRecord(e, season, title.imagenUrl()));
    }
    SeasonGroups groups;
    // QMap iterates by ascending key, which gives seasons its ascending order. The hash itself
    // keeps no order.
    for (auto it = bySeason.cbegin(); it != bySeason.cend(); ++it) {
        groups.seasons.append(QJsonObject{{QStringLiteral("id"), it.key()},
                                          {kSeasonNumber, it.key()},
                                          {QStringLiteral("season_name"), QStringLiteral("Temporada %1").arg(it.key())}});
        groups.episodesBySeason.insert(it.key(), it.value());
    }
    return groups;
}

std::optional<qsizetype> selectFetchedSeason(const QList<QJsonObject>& rows, std::optional<int> initialSeason) {
    if (rows.isEmpty()) return std::nullopt;
    if (initialSeason) {
        for (qsizetype i = 0; i < rows.size(); ++i) {
            // The number is read from its text form, so both 2 and "2" match initial season 2.
            const auto number = json::parseInteger(json::valueText(rows[i].value(kSeasonNumber)));
            if (number && *number == *initialSeason) return i;
        }
    }
    // With no initial season, or none that matched, the first row is used.
    return 0;
}

std::optional<qint64> selectGroupedSeason(const QList<QJsonObject>& seasons, std::optional<int> initialSeason) {
    std::optional<qint64> smallest;
    for (const QJsonObject& s : seasons) {
        // An unreadable season_number counts as 0, so it can be the smallest.
        const qint64 n = json::integerOf(s.value(kSeasonNumber)).value_or(0);
        // The requested season returns at once. Otherwise the loop keeps the minimum: seasons 3,
        // 1, 2 with initial season 5 give 1.
        if (initialSeason && n == *initialSeason) return n;
        if (!smallest || n < *smallest) smallest = n;
    }
    return smallest;
}

bool hasNumberedEpisode(const Movie& title) {
    const QList<Episode>& list = title.episodes();
    // Episodes numbered 0 count as unnumbered.
    return std::any_of(list.begin(), list.end(), [](const Episode& e) { return e.number != 0; });
}

}  // namespace episodes
