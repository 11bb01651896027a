/*
 * Builds the watch-history and download stores over a fresh temporary directory for one test. The
 * constructor resets the preferences singleton and points it at prefs.ini in that directory before
 * creating the providers, so they read and write only there; the destructor resets the singleton
 * again. Helpers seed a completed download through the stored metadata and reinitialise the
 * download provider, save progress entries, and bundle both providers into a PlayerContext whose
 * pointers live only as long as the Stores object.
 */
#pragma once

// The stores the players work with, on files of their own: the watch
// history in a private preference file and the downloads in a temporary
// folder.

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "app/providers/download_provider.h"
#include "app/providers/watch_history_provider.h"
#include "app/services/preference_keys.h"
#include "app/services/preferences.h"
#include "app/utils/player_context.h"

namespace playertest {

struct Stores {
    QTemporaryDir dir;
    std::unique_ptr<WatchHistoryProvider> history;
    std::unique_ptr<DownloadProvider> downloads;

    Stores() {
        // This must happen before the providers are built, or they would open the previous store
        // path.
        Preferences::resetInstance();
        Preferences::setStorePath(dir.filePath(QStringLiteral("prefs.ini")));
        QDir().mkpath(downloadsFolder());
        history = std::make_unique<WatchHistoryProvider>();
        downloads = std::make_unique<DownloadProvider>(downloadsFolder());
    }
    // Resets the singleton before the temporary directory is removed, so a later test cannot reach
    // a deleted file.
    ~Stores() { Preferences::resetInstance(); }

    QString downloadsFolder() const { return dir.filePath(QStringLiteral("Documents")); }

    // A finished download of `sourceFile` (copied into the folder), loaded
    // into the store the way start-up loads it. Returns its path.
    QString addCompletedDownload(const QString& id, const QString& sourceFile = {}) {
        // The file name is the id plus a fixed suffix; for id "a" it is a_1700000000000.mp4 inside
        // Documents.
        const QString path = QDir(downloadsFolder()).filePath(id + QStringLiteral("_1700000000000.mp4"));
        if (sourceFile.isEmpty()) {
            // Without a source file, a short placeholder is written so the file exists and has a
            // non-zero size.
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write("not really a video");
        } else {
            QFile::copy(sourceFile, path);
        }
        QJsonArray stored;
        // Existing entries are serialised again first, because the metadata key is overwritten as
        // a whole; this keeps earlier additions.
        for (const DownloadItem& item : downloads->downloads()) stored.append(item.toJson());
        DownloadItem item;
        item.id = id;
        item.title = QStringLiteral("Descarga ") + id;
        item.localPath = path;
        item.originalUrl = QStringLiteral("https://cdn.example/") + id + QStringLiteral(".mp4");
        item.isCompleted = true;
        // Both byte counts are set to the file's real size, so the item reads as fully downloaded.
        item.totalBytes = item.downloadedBytes = QFileInfo(path).size();
        stored.append(item.toJson());
        Preferences::instance()->setString(prefkeys::downloadsMetadata,
                                           QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact)));
        // Reloads the provider from the metadata just written, as start-up would.
        downloads->init();
        return path;
    }

    PlayerContext context() const {
        PlayerContext c;
        c.history = history.get();
        c.downloads = downloads.get();
        return c;
    }

    // Stores a progress entry with a fixed title and type "movie"; season and episode stay empty
    // unless given.
    void saveEntry(const QString& movieId, int position, int duration, std::optional<int> season = {},
                   std::optional<int> episode = {}) {
        WatchProgress p;
        p.movieId = movieId;
        p.title = QStringLiteral("Guardado");
        p.position = position;
        p.duration = duration;
        p.type = QStringLiteral("movie");
        p.seasonNumber = season;
        p.episodeNumber = episode;
        history->saveProgress(p);
    }
};

// Builds a PlaylistEntry from string pairs, with the season defaulting to "1".
inline PlaylistEntry entry(const QString& url, const QString& title, const QString& episode,
                           const QString& season = QStringLiteral("1")) {
    return PlaylistEntry{{QStringLiteral("url"), url},
                         {QStringLiteral("title"), title},
                         {QStringLiteral("episodeNumber"), episode},
                         {QStringLiteral("seasonNumber"), season}};
}

}  // namespace playertest
