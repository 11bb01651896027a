#include "app/utils/history_resume.h"

#include <QJsonValue>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <map>

#include "app/config/app_config.h"

namespace {

const QString kEpisodeMarker = QStringLiteral("_ep_");

// A JSON scalar as text the way the rows compare it: integers without a
// fraction, texts as they are, anything else (absent, null) as nothing.
std::optional<QString> scalarText(const QJsonValue& value) {
    if (value.isString()) return value.toString();
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (std::isfinite(d) && d == std::floor(d) && std::abs(d) < 9.0e15)
            return QString::number(qint64(d));
        return QString::number(d);
    }
    if (value.isBool()) return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return std::nullopt;
}

std::optional<QString> numberText(std::optional<int> n) {
    if (!n) return std::nullopt;
    return QString::number(*n);
}

qint64 episodeNumberOf(const QJsonObject& row) {
    const QJsonValue v = row.value(QLatin1String("episode_number"));
    if (v.isDouble()) {
        const double d = v.toDouble();
        return std::isfinite(d) ? qint64(d) : 0;
    }
    if (v.isString()) {
        bool ok = false;
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        return ok ? n : 0;
    }
    return 0;
}

QString firstServer(const Episode& episode) {
    return episode.videoIframes.isEmpty() ? QString() : episode.videoIframes.first().iframeUrl;
}

PlaylistEntry ownEntry(const Episode& e, const QString& titleWord, std::optional<int> season) {
    PlaylistEntry entry;
    entry.insert(QStringLiteral("url"), firstServer(e));
    entry.insert(QStringLiteral("title"), titleWord + QString::number(e.number));
    entry.insert(QStringLiteral("episodeNumber"), QString::number(e.number));
    if (season) entry.insert(QStringLiteral("seasonNumber"), QString::number(*season));
    return entry;
}

int indexOfEpisode(const QList<Episode>& episodes, std::optional<int> episodeNumber) {
    if (!episodeNumber) return 0;
    for (int i = 0; i < episodes.size(); ++i)
        if (episodes.at(i).number == *episodeNumber) return i;
    return 0;
}

enum class Kind { Movie, Series, Anime };

Kind kindOf(const QString& type) {
    if (type == QLatin1String("series") || type == QLatin1String("premium_series")) return Kind::Series;
    if (type == QLatin1String("anime")) return Kind::Anime;
    return Kind::Movie;
}

}  // namespace

QString titleIdOf(const QString& movieId) {
    const qsizetype at = movieId.indexOf(kEpisodeMarker);
    return at < 0 ? movieId : movieId.left(at);
}

bool isDirectStream(const QString& url, const QStringList& hostFragments) {
    if (url.endsWith(QLatin1String(".mp4")) || url.endsWith(QLatin1String(".m3u8"))) return true;
    for (const QString& fragment : hostFragments)
        if (!fragment.isEmpty() && url.contains(fragment)) return true;
    return false;
}

bool isDirectStream(const QString& url) { return isDirectStream(url, AppConfig::current().directStreamHostFragments); }

bool isPlayableAddress(const QString& url) {
    const QUrl address(url, QUrl::StrictMode);
    const QString scheme = address.scheme().toLower();
    return address.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !address.host().isEmpty();
}

std::optional<QJsonObject> chooseSeasonRow(const QList<QJsonObject>& seasons, std::optional<int> seasonNumber) {
    if (seasons.isEmpty()) return std::nullopt;
    const std::optional<QString> wanted = numberText(seasonNumber);
    for (const QJsonObject& row : seasons)
        if (scalarText(row.value(QLatin1String("season_number"))) == wanted) return row;
    return seasons.first();
}

ResumePlaylist playlistFromEpisodeRows(QList<QJsonObject> rows, const QJsonValue& seasonNumber,
                                       std::optional<int> episodeNumber) {
    std::stable_sort(rows.begin(), rows.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return episodeNumberOf(a) < episodeNumberOf(b);
    });
    ResumePlaylist out;
    const QString season = scalarText(seasonNumber).value_or(QString());
    const std::optional<QString> wanted = numberText(episodeNumber);
    bool found = false;
    for (int i = 0; i < rows.size(); ++i) {
        const QJsonObject& row = rows.at(i);
        const std::optional<QString> number = scalarText(row.value(QLatin1String("episode_number")));
        PlaylistEntry entry;
        entry.insert(QStringLiteral("url"), scalarText(row.value(QLatin1String("iframe_url"))).value_or(QString()));
        entry.insert(QStringLiteral("title"), QStringLiteral("Episodio ") + number.value_or(QString()));
        entry.insert(QStringLiteral("episodeNumber"), number.value_or(QString()));
        entry.insert(QStringLiteral("seasonNumber"), season);
        out.entries.append(entry);
        if (!found && number == wanted) {
            out.index = i;
            found = true;
        }
    }
    return out;
}

ResumePlaylist playlistFromOwnEpisodes(const QList<Episode>& episodes, std::optional<int> seasonNumber,
                                       std::optional<int> episodeNumber) {
    ResumePlaylist out;
    const bool seasoned = std::any_of(episodes.begin(), episodes.end(),
                                      [](const Episode& e) { return e.seasonNumber.has_value(); });
    if (!seasoned) {
        for (const Episode& e : episodes) out.entries.append(ownEntry(e, QStringLiteral("Capítulo "), std::nullopt));
        out.index = indexOfEpisode(episodes, episodeNumber);
        return out;
    }
    std::map<int, QList<Episode>> bySeason;
    for (const Episode& e : episodes) bySeason[e.seasonNumber.value_or(1)].append(e);
    int season = bySeason.begin()->first;
    if (seasonNumber && bySeason.count(*seasonNumber)) season = *seasonNumber;
    const QList<Episode>& chosen = bySeason[season];
    for (const Episode& e : chosen) out.entries.append(ownEntry(e, QStringLiteral("Episodio "), season));
    out.index = indexOfEpisode(chosen, episodeNumber);
    return out;
}

ResumePlaylist playlistFromAnimeEpisodes(const QList<Episode>& episodes, std::optional<int> episodeNumber) {
    ResumePlaylist out;
    for (const Episode& e : episodes) out.entries.append(ownEntry(e, QStringLiteral("Capítulo "), std::nullopt));
    out.index = indexOfEpisode(episodes, episodeNumber);
    return out;
}

MoviePtr catalogueTitleFor(const WatchHistoryItem& entry, const QList<MoviePtr>& movies,
                           const QList<MoviePtr>& series, const QList<MoviePtr>& anime) {
    const Kind kind = kindOf(entry.type);
    const QList<MoviePtr>& list = kind == Kind::Series ? series : kind == Kind::Anime ? anime : movies;
    const QString id = titleIdOf(entry.movieId);
    for (const MoviePtr& m : list) {
        if (!m || m->id() != id) continue;
        if (kindOf(m->type().value_or(QString())) == kind) return m;
    }
    return nullptr;
}

MoviePtr titleFromEntry(const WatchHistoryItem& entry) {
    return Movie::create({.id = titleIdOf(entry.movieId),
                          .titulo = entry.title,
                          .imagenUrl = entry.imageUrl,
                          .vistas = 0,
                          .type = entry.type});
}

QString episodeBadgeText(const WatchHistoryItem& entry) {
    if (!entry.episodeNumber) return {};
    const QString season = entry.seasonNumber ? QString::number(*entry.seasonNumber) : QStringLiteral("-");
    return QStringLiteral("T") + season + QStringLiteral(" E") + QString::number(*entry.episodeNumber);
}

QString progressPercentText(const WatchHistoryItem& entry) {
    return QString::number(qint64(std::floor(entry.progressPercentage()))) + QLatin1Char('%');
}
