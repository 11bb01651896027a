#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QCoro/QCoroTask>
#include <optional>

#include "app/models/watch_history_item.h"

// What a player records for the item it is playing.
struct WatchProgress {
    QString movieId;
    QString title;
    QString imageUrl;
    int position = 0;  // whole seconds
    int duration = 0;  // whole seconds
    QString type;
    std::optional<int> seasonNumber;
    std::optional<int> episodeNumber;
    std::optional<QString> episodeTitle;
    std::optional<QString> videoUrl;
};

// The installation's watch history: newest first, at most 50 entries, kept
// in the preference store under "watch_history" as one JSON text. Every
// change is made in memory first, then persisted, then announced.
class WatchHistoryProvider : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxEntries = 50;

    explicit WatchHistoryProvider(QObject* parent = nullptr);

    const QList<WatchHistoryItem>& history() const { return _history; }

    // Loads the stored history; start-up awaits it before showing the root.
    // A stored text that cannot be read leaves the history empty.
    QCoro::Task<void> init();

    // Records an entry at the front, replacing the entry with the same
    // movieId, season and episode; nothing of the replaced entry is kept.
    QCoro::Task<void> saveProgress(WatchProgress progress);

    std::optional<WatchHistoryItem> getProgress(const QString& movieId,
                                                std::optional<int> episodeNumber = std::nullopt,
                                                std::optional<int> seasonNumber = std::nullopt) const;

    // "12 / 45 min": watched and total whole minutes, each rounded down.
    static QString getProgressText(const WatchHistoryItem& item);

    // Removes every matching entry, persists and notifies (also when nothing matched).
    QCoro::Task<void> removeItem(QString movieId, std::optional<int> episodeNumber = std::nullopt,
                                 std::optional<int> seasonNumber = std::nullopt);

signals:
    void changed();

private:
    void loadHistory();
    void saveHistory();

    QList<WatchHistoryItem> _history;
};
