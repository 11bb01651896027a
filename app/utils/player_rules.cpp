#include "app/utils/player_rules.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "app/models/watch_history_item.h"
#include "app/providers/download_provider.h"
#include "app/utils/episode_utils.h"
#include "app/utils/stream_address.h"
#include <algorithm>

namespace player_rules {

namespace {

const QString kEpisodeMarker = QStringLiteral("_ep_");

bool isInside(const QString& path, const QString& folder) {
    if (folder.isEmpty()) return false;
    const QString base = QDir::cleanPath(folder) + QLatin1Char('/');
    return QDir::cleanPath(path).startsWith(base);
}

}  // namespace

std::optional<QUrl> webAddress(const QString& text) { return streams::webUrl(text); }

bool isCompletedDownloadFile(const QString& path, const QList<DownloadItem>& downloads, const QString& folder) {
    if (path.isEmpty() || folder.isEmpty()) return false;
    const QFileInfo info(path);
    if (!info.isAbsolute()) return false;
    const QString absolute = QDir::cleanPath(info.absoluteFilePath());
    const bool listed = std::any_of(downloads.cbegin(), downloads.cend(), [&](const DownloadItem& item) {
        return item.isCompleted && !item.localPath.isEmpty() &&
               QDir::cleanPath(QFileInfo(item.localPath).absoluteFilePath()) == absolute;
    });
    if (!listed || !isInside(absolute, QFileInfo(folder).absoluteFilePath())) return false;
    // A link inside the folder must not lead out of it.
    if (info.exists()) {
        const QString realFolder = QFileInfo(folder).canonicalFilePath();
        if (realFolder.isEmpty() || !isInside(info.canonicalFilePath(), realFolder)) return false;
    }
    return true;
}

NativeSource classifyNativeAddress(const QString& address, const QList<DownloadItem>& downloads,
                                   const QString& downloadsFolder) {
    if (address.contains(QLatin1String("<iframe"))) return NativeSource::WebContent;
    if (isCompletedDownloadFile(address, downloads, downloadsFolder)) return NativeSource::LocalFile;
    if (webAddress(address)) return NativeSource::Network;
    return NativeSource::Refused;
}

std::optional<int> entryNumber(const PlaylistEntry& entry, const QString& key) {
    const auto it = entry.constFind(key);
    if (it == entry.constEnd()) return std::nullopt;
    bool ok = false;
    const int value = it.value().trimmed().toInt(&ok);
    if (!ok) return std::nullopt;
    return value;
}

QString episodeMovieId(const QString& movieId, std::optional<int> episodeNumber, std::optional<int> seasonNumber) {
    if (!movieId.contains(kEpisodeMarker)) return movieId;
    return episodes::episodeId(episodes::titleIdOf(movieId),
                               episodeNumber ? QString::number(*episodeNumber) : QStringLiteral("??"),
                               seasonNumber ? episodes::seasonPart(seasonNumber) : episodes::seasonPartOf(movieId));
}

int defaultDuration(const QString& type) { return type == QLatin1String("movie") ? 7200 : 2700; }

bool shouldResume(int position, int duration) {
    if (position <= 5) return false;
    WatchHistoryItem item;
    item.lastPosition = position;
    item.totalDuration = duration;
    return !item.isAlmostFinished();
}

bool endedShort(double readTo, double duration) {
    // The last frames of a finished file may end a little before its nominal length.
    constexpr double kSlackSeconds = 1.5;
    return duration > 0 && readTo >= 0 && readTo < duration - kSlackSeconds;
}

WatchProgress historyRecord(const PlayerRequest& request, const QString& movieId, int position, int duration) {
    WatchProgress progress;
    progress.movieId = movieId;
    progress.title = request.title;
    progress.imageUrl = request.imageUrl;
    progress.position = position;
    progress.duration = duration;
    progress.type = request.type.isEmpty() ? QStringLiteral("movie") : request.type;
    return progress;
}

std::optional<QUrl> webPlayerAddress(const QString& text) {
    const QString address = text.trimmed();
    const bool hasScheme = address.startsWith(QLatin1String("http"), Qt::CaseInsensitive);
    const QString fixed = hasScheme ? address : QStringLiteral("https:") + address;
    return webAddress(fixed);
}

StartServer startServer(const QList<ServerEntry>& servers, const QString& videoUrl) {
    if (servers.isEmpty()) return {0, videoUrl};
    for (int i = 0; i < servers.size(); ++i) {
        if (servers[i].value(QStringLiteral("url")) == videoUrl) return {i, videoUrl};
    }
    const auto first = servers.first().constFind(QStringLiteral("url"));
    return {0, first != servers.first().constEnd() ? first.value() : videoUrl};
}

QString serverLabel(const QList<ServerEntry>& servers, int index) {
    if (index < 0 || index >= servers.size()) return {};
    const auto it = servers[index].constFind(QStringLiteral("server"));
    if (it != servers[index].constEnd()) return it.value();
    return QStringLiteral("Servidor %1").arg(index + 1);
}

QList<ServerEntry> entryServers(const PlaylistEntry& entry) {
    const QList<ServerEntry> fallback{ServerEntry{{QStringLiteral("url"), entry.value(QStringLiteral("url"))}}};
    const auto text = entry.constFind(QStringLiteral("servers_json"));
    if (text == entry.constEnd()) return fallback;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.value().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) return fallback;
    QList<ServerEntry> servers;
    for (const QJsonValue& value : doc.array()) {
        const QJsonObject object = value.toObject();
        if (!object.value(QStringLiteral("url")).isString()) return fallback;
        ServerEntry server{{QStringLiteral("url"), object.value(QStringLiteral("url")).toString()}};
        if (object.value(QStringLiteral("server")).isString())
            server.insert(QStringLiteral("server"), object.value(QStringLiteral("server")).toString());
        servers.append(server);
    }
    return servers.isEmpty() ? fallback : servers;
}

}  // namespace player_rules
