#pragma once

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include "app/providers/download_provider.h"
#include "app/utils/player_request.h"

class QLabel;
class QScrollArea;
class QStackedLayout;
class QTimer;
class QVBoxLayout;
class ActiveDownloadTile;
class CompletedDownloadTile;
namespace ui {
class Dialog;
}

// "Mis Descargas": the running downloads with their progress and the finished
// ones, which play offline in the native player. Tiles follow the download
// store: a running download's tile changes in place, and the store's
// per-chunk notifications are folded into at most one update per interval.
class DownloadsScreen : public QWidget {
    Q_OBJECT
public:
    using PlayerOpener = std::function<void(const PlayerRequest&)>;

    // The application's download store; the native player through the routes.
    explicit DownloadsScreen(QWidget* parent = nullptr);
    DownloadsScreen(DownloadProvider& store, PlayerOpener openPlayer, QWidget* parent = nullptr);

    static constexpr int kRefreshIntervalMs = 100;

    // The player request for a finished download.
    static PlayerRequest playerRequestFor(const DownloadItem& item);

    // Parts, for tests.
    bool showsEmptyState() const;
    QList<ActiveDownloadTile*> activeTiles() const;
    QList<CompletedDownloadTile*> completedTiles() const;
    QLabel* runningHeader() const { return _runningHeader; }
    QLabel* finishedHeader() const { return _finishedHeader; }
    QWidget* sectionGap() const { return _gap; }
    QString runningCountText() const;
    QString finishedCountText() const;
    ui::Dialog* showCancelDialog(const DownloadItem& item);
    ui::Dialog* showDeleteDialog(const DownloadItem& item);
    // Applies the store's list now (what the coalescing timer does).
    void sync();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void scheduleSync();
    void openPlayer(const DownloadItem& item);
    QWidget* sectionHeader(const QString& title, QLabel** titleLabel, QLabel** countLabel);

    QPointer<DownloadProvider> _store;
    PlayerOpener _openPlayer;
    QTimer* _refresh = nullptr;
    bool _dirty = true;

    QStackedLayout* _stack = nullptr;
    QWidget* _empty = nullptr;
    QScrollArea* _scroll = nullptr;
    QWidget* _listHost = nullptr;
    QVBoxLayout* _list = nullptr;
    QWidget* _runningSection = nullptr;
    QLabel* _runningHeader = nullptr;
    QLabel* _runningCount = nullptr;
    QWidget* _gap = nullptr;
    QWidget* _finishedSection = nullptr;
    QLabel* _finishedHeader = nullptr;
    QLabel* _finishedCount = nullptr;
    QHash<QString, ActiveDownloadTile*> _active;
    QHash<QString, CompletedDownloadTile*> _completed;
    QStringList _order;  // the kinds and ids the list was laid out for
};
