#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

#include "app/utils/now_playing.h"
#include "app/utils/player_context.h"
#include "app/utils/player_request.h"
#include "app/widgets/player_controls.h"
#include "engine/services/video_player.h"

class QLabel;
class QPushButton;
class QStackedLayout;
class QTimer;
class PlayerGestureOverlay;

// The native player: plays a completed download's file or an http(s) media
// address (MP4, HLS) with the platform's video player and its control layer,
// resumes from the watch history and records progress there, steps through
// the playlist, and offers the next episode with a countdown near the end.
class PlayerScreen : public QWidget {
    Q_OBJECT
public:
    struct Timing {
        int progressSaveMs = 10000;
        int countdownTickMs = 1000;
        int controlsHideMs = 3000;
    };
    static constexpr int kNextEpisodeCardSeconds = 20;  // the card shows this close to the end
    static constexpr int kCountdownStart = 10;

    explicit PlayerScreen(PlayerRequest request, PlayerContext context = PlayerContext::fromApp(),
                          QWidget* parent = nullptr);
    ~PlayerScreen() override;

    void setTiming(const Timing& timing);

    // State, for the screen's own display and for tests.
    const NowPlaying& nowPlaying() const { return _now; }
    bool hasError() const { return _hasError; }
    bool isLoading() const { return _isLoading; }
    bool isWebContent() const { return _isWebContent; }
    bool showsNextEpisode() const { return _showNextEpisode; }
    int countdown() const { return _countdown; }
    engine::VideoPlayerWidget* videoController() const { return _videoController; }
    PlayerControls* controlsController() const { return _controlsController; }
    PlayerGestureOverlay* gestureOverlay() const { return _overlay; }

    // The actions of the screen's buttons.
    void _initializePlayer();
    void _playNext();
    void _playPrevious();
    void cancelNextEpisode();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void _initVideoPlayer(const QString& address, bool forceLocal, quint64 generation);
    void onPrepared(quint64 generation);
    void finishPreparing(quint64 generation);
    void failPreparing(quint64 generation, const QString& error);
    void _saveHistoryEntry();
    void recordHistory(int position, int duration);
    // The 10-second save: the real position and length, when something plays.
    void recordProgress();
    void _startProgressSaveTimer();
    void _videoListener();
    void onEnded();
    void _startCountdown();
    void _changeEpisode(int step);
    void _disposeControllers();

    void buildUi();
    void redraw();
    void placeOverlays();
    bool hasNextEntry() const { return _now.index < _request.playlist.size() - 1; }

    PlayerRequest _request;
    PlayerContext _context;
    Timing _timing;
    bool _shown = false;

    NowPlaying _now;
    QPointer<engine::VideoPlayerWidget> _videoController;
    QPointer<PlayerControls> _controlsController;
    bool _hasError = false;
    bool _isWebContent = false;
    bool _isLoading = true;
    bool _showNextEpisode = false;
    bool _nextEpisodeCancelled = false;
    int _countdown = 5;
    QTimer* _countdownTimer = nullptr;
    QTimer* _progressTimer = nullptr;
    // Each preparation is one generation; a superseded one touches nothing.
    quint64 _generation = 0;

    // The window the player made full screen; it leaves full screen when
    // the player closes, not when the item changes.
    QPointer<QWidget> _fullScreenWindow;

    PlayerGestureOverlay* _overlay = nullptr;
    QWidget* _playerArea = nullptr;
    QStackedLayout* _layers = nullptr;
    QWidget* _errorPage = nullptr;
    QLabel* _errorDetail = nullptr;
    QWidget* _spinnerPage = nullptr;
    QWidget* _videoPage = nullptr;
    QWidget* _topBar = nullptr;
    QLabel* _titleLabel = nullptr;
    QWidget* _offlineBadge = nullptr;
    QPushButton* _previousButton = nullptr;
    QPushButton* _nextButton = nullptr;
    QPushButton* _webBackButton = nullptr;
    QWidget* _nextCard = nullptr;
    QLabel* _countdownLabel = nullptr;
};
