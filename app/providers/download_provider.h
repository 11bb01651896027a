#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QCoro/QCoroTask>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

// One download: running (not completed) or finished.
struct DownloadItem {
    QString id;  // a title id, or an episode id ("<titleId>_ep_<n>", "_s<season>" after it but for season 1)
    QString title;
    QString imageUrl;
    QString localPath;
    QString originalUrl;
    double progress = 0;  // 0..1; 0 while the size is unknown, 1 when finished
    bool isCompleted = false;
    qint64 downloadedBytes = 0;
    qint64 totalBytes = 0;  // below 1: unknown
    double speed = 0;       // bytes per second; 0 when finished

    DownloadItem copyWith(qint64 newDownloadedBytes, qint64 newTotalBytes, double newProgress, double newSpeed,
                          std::optional<bool> newIsCompleted = std::nullopt) const;

    // The stored object: id, title, imageUrl, localPath, originalUrl,
    // isCompleted, totalBytes, downloadedBytes (progress and speed are not kept).
    QByteArray toJsonText() const;
    QJsonObject toJson() const;
    // Absent or null values read as "", false or 0; a value of another kind fails.
    static std::optional<DownloadItem> fromJson(const QJsonObject& object, QString* error = nullptr);
};

// One received chunk: its size and when it arrived (monotonic milliseconds).
struct ChunkRecord {
    qint64 bytes = 0;
    qint64 atMs = 0;
};

// The chunks of the last 1.5 seconds of one transfer, oldest first.
class SpeedWindow {
public:
    static constexpr qint64 kSpanMs = 1500;

    // Adds a chunk, then drops the chunks more than 1.5 s older than it.
    void add(qint64 bytes, qint64 atMs);
    // Bytes of all kept chunks per second between the first and the last
    // (whole milliseconds); 0 with fewer than two chunks or no time between them.
    double speed() const;
    qsizetype size() const { return qsizetype(_records.size()); }

private:
    std::deque<ChunkRecord> _records;
    qint64 _bytes = 0;
};

// Texts for the screens (decimal point ".", no grouping).
QString formatBytes(qint64 bytes);             // "0 B", "1023 B", "1.5 KB", "1.0 MB", "1.00 GB"
QString formatSpeed(double bytesPerSecond);    // "512 B/s", "2.0 KB/s", "3.0 MB/s"
QString formatEta(qint64 downloadedBytes, qint64 totalBytes, double bytesPerSecond);  // "30s restantes", "2min restantes", ""

// Downloads video files into a folder for offline playing and keeps the list
// of downloads. Finished downloads are listed again after a restart (from the
// preference key "downloads_metadata") when their file still exists; running
// ones never survive a restart, and their partial files are deleted when they
// fail or are cancelled.
//
// Each start is its own transfer: a transfer that was cancelled, or replaced
// by a new start of the same id, never writes into, completes or removes the
// newer item.
class DownloadProvider : public QObject {
    Q_OBJECT
public:
    // `folder` empty: the user's documents folder. It is created when missing.
    explicit DownloadProvider(QString folder = {}, QObject* parent = nullptr);
    ~DownloadProvider() override;

    const QList<DownloadItem>& downloads() const { return _downloads; }
    QString folder() const { return _folder; }

    // Lists the finished downloads stored earlier whose files still exist.
    QCoro::Task<void> init();

    std::optional<DownloadItem> getById(const QString& id) const;

    // Starts downloading `url` (http or https only) unless an item with this
    // id exists; completes when the transfer has ended.
    QCoro::Task<void> startDownload(QString id, QString imageUrl, QString title, QString url);
    // Stops a running download, removes it and deletes its partial file.
    void cancelDownload(const QString& id);
    // Removes a finished download and deletes its file (only a file inside the folder).
    QCoro::Task<void> deleteDownload(QString id);

    // The milliseconds since the epoch that file names carry (tests fix it).
    void setEpochClock(std::function<qint64()> clock) { _epochMs = std::move(clock); }

    // Milliseconds after a cancel, or a failure, at which the file is deleted.
    static constexpr int kCancelDeleteDelayMs = 400;
    static constexpr int kFailureDeleteDelayMs = 300;

signals:
    void changed();
    // A transfer ended without its file: the item is gone from the list.
    // Also sent (from the event loop) for an address that is not downloaded.
    void failed(const QString& id);

private:
    struct Transfer;
    using TransferPtr = std::shared_ptr<Transfer>;
    struct TransferEnd;

    QString buildPath(const QString& id);
    bool isCurrent(const TransferPtr& transfer) const;
    void onReadyRead(const TransferPtr& transfer);
    void onFinished(const TransferPtr& transfer);
    bool beginBody(const TransferPtr& transfer);
    bool writeChunk(const TransferPtr& transfer);
    void fail(const TransferPtr& transfer, const QString& error);
    void discard(const TransferPtr& transfer);
    void endTransfer(const TransferPtr& transfer);
    void deleteFileLater(const QString& path, int delayMs, const QString& errorPrefix);
    bool removeFile(const QString& path, QString* error) const;

    void updateDownloadState(const QString& id, qint64 receivedBytes, qint64 totalBytes, double speed,
                             double progress);
    void markCompleted(const QString& id, qint64 receivedBytes);
    void saveMetadata();
    qsizetype indexOf(const QString& id) const;

    QString _folder;
    QList<DownloadItem> _downloads;
    // The running transfers by download id, each with its own speed window.
    QHash<QString, TransferPtr> _running;
    // Files waiting for their delayed deletion: a new download never takes their names.
    QSet<QString> _pendingDeletes;
    QElapsedTimer _clock;
    std::function<qint64()> _epochMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
    QByteArray _readBuffer;
    quint64 _nextToken = 1;
};
