/*
 * Plays one playlist entry natively and drives everything around it: a stack of error, spinner and
 * video layers under floating overlays, a preparation started on first show, a resume seek,
 * periodic progress saves and a next-episode countdown. Each preparation takes a new generation
 * number, and every callback checks it, so a player that was replaced can no longer change the
 * screen. redraw() derives the visible layer and every overlay's visibility from the flags, so
 * each state change ends by calling it. The history is written once when an item starts, then
 * every progress interval while it plays, and once more on destruction.
 */
#include "app/screens/player_screen.h"

#include <QFileInfo>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "app/providers/download_provider.h"
#include "app/providers/watch_history_provider.h"
#include "app/utils/player_rules.h"
#include "app/widgets/player_chrome.h"
#include "app/widgets/player_controls.h"
#include "app/widgets/player_gesture_overlay.h"
#include "engine/services/keep_awake.h"
#include "engine/services/video_player.h"
#include "ui/fonts.h"
#include "ui/label.h"
#include "ui/navigator.h"
#include "ui/palette.h"
#include "ui/shimmer.h"
#include "ui/theme.h"

Q_LOGGING_CATEGORY(lcPlayer, "reelvane.player")

namespace {

// Distance of the top bar from the screen's top edge; the web back button sits just below the bar,
// so both move with this value.
constexpr int kTopBarOffset = 20;

}  // namespace

using player_chrome::iconButton;

PlayerScreen::PlayerScreen(PlayerRequest request, PlayerContext context, QWidget* parent)
    : QWidget(parent), _request(std::move(request)), _context(context) {
    setObjectName(QStringLiteral("PlayerScreen"));
    setAccessibleName(QStringLiteral("Reproductor"));
    setFocusPolicy(Qt::StrongFocus);
    player_chrome::makeBlack(this);

    // Must come before buildUi(), which reads the title of the current entry.
    _now = NowPlaying::start(_request);

    _countdownTimer = new QTimer(this);
    _countdownTimer->setInterval(_timing.countdownTickMs);
    // Each tick lowers the count, and a tick that finds it already below 1 stops the timer and
    // advances. Starting at 10 with 1000 ms ticks, the next entry starts on the eleventh tick,
    // about 11 s after the card appears.
    connect(_countdownTimer, &QTimer::timeout, this, [this] {
        if (_countdown < 1) {
            _countdownTimer->stop();
            _playNext();
            return;
        }
        --_countdown;
        redraw();
    });
    // Started only by finishPreparing(), so nothing is saved before a player is ready.
    _progressTimer = new QTimer(this);
    connect(_progressTimer, &QTimer::timeout, this, &PlayerScreen::recordProgress);

    buildUi();
    // _isLoading starts true, so this first redraw shows the spinner layer.
    redraw();
}

PlayerScreen::~PlayerScreen() {
    // What was played since the last 10 s mark is kept.
    recordProgress();
    if (_context.keepAwake) _context.keepAwake->release(this);
    _countdownTimer->stop();
    _progressTimer->stop();
    _disposeControllers();
    // Leaving the player leaves the full screen it entered.
    if (_fullScreenWindow && _fullScreenWindow->isFullScreen()) _fullScreenWindow->showNormal();
}

// Only the countdown interval changes at once; progressSaveMs and controlsHideMs are read again at
// the next progress-timer start and the next control layer.
void PlayerScreen::setTiming(const Timing& timing) {
    _timing = timing;
    _countdownTimer->setInterval(_timing.countdownTickMs);
}

// --- layout ---------------------------------------------------------------

void PlayerScreen::buildUi() {
    // The stack holds the error, spinner and video pages; redraw() switches among them by pointer.
    // The gesture overlay, top bar, back button and next card are children of the screen instead,
    // positioned by placeOverlays().
    _playerArea = new QWidget;
    _playerArea->setObjectName(QStringLiteral("playerArea"));
    _layers = new QStackedLayout(_playerArea);

    _errorPage = new QWidget(_playerArea);
    auto* errorColumn = new QVBoxLayout(_errorPage);
    errorColumn->setAlignment(Qt::AlignCenter);
    errorColumn->setSpacing(12);
    QLabel* errorIcon = ui::iconLabel(QStringLiteral("error_outline"), 64, ui::palette::color(ui::palette::kRedAccent), _errorPage);
    errorIcon->setAlignment(Qt::AlignCenter);
    errorColumn->addWidget(errorIcon, 0, Qt::AlignHCenter);
    QLabel* errorTitle = ui::label(QStringLiteral("No se pudo reproducir el video"), _errorPage, 18, QFont::Bold, Qt::white);
    errorTitle->setAlignment(Qt::AlignCenter);
    errorColumn->addWidget(errorTitle, 0, Qt::AlignHCenter);
    _errorDetail = ui::label(QString(), _errorPage, 14, QFont::Normal, ui::palette::white(ui::palette::kWhite70));
    _errorDetail->setAlignment(Qt::AlignCenter);
    _errorDetail->setWordWrap(true);
    // The fixed width makes word wrap break long detail texts instead of widening the column.
    _errorDetail->setFixedWidth(480);
    errorColumn->addWidget(_errorDetail, 0, Qt::AlignHCenter);
    QPushButton* retry = ui::makeButton(QStringLiteral("Reintentar"), ui::ButtonStyle::Primary, _errorPage);
    retry->setObjectName(QStringLiteral("retryButton"));
    retry->setAccessibleName(QStringLiteral("Reintentar"));
    retry->setIcon(QIcon(ui::iconPixmap(QStringLiteral("refresh"), 20, Qt::white, devicePixelRatioF())));
    // Buttons here and on the card never take focus, so Enter and Space keep reaching
    // keyPressEvent() and toggle playback instead of clicking a button.
    retry->setFocusPolicy(Qt::NoFocus);
    // Retrying starts a whole new generation, which clears the error and drops any old player.
    connect(retry, &QPushButton::clicked, this, &PlayerScreen::_initializePlayer);
    errorColumn->addSpacing(8);
    errorColumn->addWidget(retry, 0, Qt::AlignHCenter);
    _layers->addWidget(_errorPage);

    _spinnerPage = player_chrome::spinnerPage(_playerArea);
    _layers->addWidget(_spinnerPage);

    _videoPage = new QWidget(_playerArea);
    auto* videoGrid = new QGridLayout(_videoPage);
    videoGrid->setContentsMargins(0, 0, 0, 0);
    _layers->addWidget(_videoPage);

    _overlay = new PlayerGestureOverlay(_playerArea, _context.volume, _context.brightness, this);

    // Top bar.
    const player_chrome::TopBar top = player_chrome::makeTopBar(this, _now.title, 18, QFont::Bold);
    _topBar = top.bar;
    _topBar->setObjectName(QStringLiteral("playerTopBar"));
    auto* row = top.row;
    _titleLabel = top.title;
    // The shadow keeps the white title readable over bright frames.
    auto* shadow = new QGraphicsDropShadowEffect(_titleLabel);
    shadow->setBlurRadius(8);
    shadow->setOffset(1, 1);
    shadow->setColor(ui::palette::black(0xDD));
    _titleLabel->setGraphicsEffect(shadow);
    row->addWidget(_titleLabel, 1);

    _offlineBadge = new QWidget(_topBar);
    _offlineBadge->setObjectName(QStringLiteral("offlineBadge"));
    _offlineBadge->setAttribute(Qt::WA_StyledBackground);
    _offlineBadge->setStyleSheet(QStringLiteral("#offlineBadge { background: %1; border-radius: 12px; }")
                                     .arg(ui::palette::css(ui::palette::kGreen)));
    _offlineBadge->setAccessibleName(QStringLiteral("OFFLINE"));
    auto* badgeRow = new QHBoxLayout(_offlineBadge);
    badgeRow->setContentsMargins(10, 4, 12, 4);
    badgeRow->setSpacing(4);
    badgeRow->addWidget(ui::iconLabel(QStringLiteral("download_done"), 16, Qt::white, _offlineBadge));
    badgeRow->addWidget(ui::label(QStringLiteral("OFFLINE"), _offlineBadge, 12, QFont::Bold, Qt::white));
    row->addWidget(_offlineBadge, 0, Qt::AlignVCenter);

    // Whether the previous and next buttons show is decided in redraw() from the playlist
    // position.
    _previousButton = iconButton(QStringLiteral("skip_previous"), QStringLiteral("Anterior"), _topBar);
    _previousButton->setObjectName(QStringLiteral("previousButton"));
    connect(_previousButton, &QPushButton::clicked, this, &PlayerScreen::_playPrevious);
    row->addWidget(_previousButton);
    _nextButton = iconButton(QStringLiteral("skip_next"), QStringLiteral("Siguiente"), _topBar);
    _nextButton->setObjectName(QStringLiteral("nextButton"));
    connect(_nextButton, &QPushButton::clicked, this, &PlayerScreen::_playNext);
    row->addWidget(_nextButton);

    // The round back button of web content.
    _webBackButton = new QPushButton(ui::materialGlyph(QStringLiteral("arrow_back")), this);
    _webBackButton->setObjectName(QStringLiteral("webContentBackButton"));
    _webBackButton->setAccessibleName(QStringLiteral("Cerrar"));
    _webBackButton->setToolTip(QStringLiteral("Cerrar"));
    _webBackButton->setFocusPolicy(Qt::NoFocus);
    _webBackButton->setCursor(Qt::PointingHandCursor);
    _webBackButton->setFont(ui::materialFont(24));
    _webBackButton->setFixedSize(48, 48);
    _webBackButton->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 24px; }")
                                      .arg(ui::palette::css(ui::palette::black(0x8A))));
    // Pops only when the screen sits in a navigator; otherwise the click does nothing.
    connect(_webBackButton, &QPushButton::clicked, this, [this] {
        if (ui::Navigator* nav = ui::Navigator::of(this)) nav->maybePop();
    });

    // The next-episode card.
    _nextCard = new QWidget(this);
    _nextCard->setObjectName(QStringLiteral("nextEpisodeCard"));
    _nextCard->setAttribute(Qt::WA_StyledBackground);
    _nextCard->setStyleSheet(QStringLiteral("#nextEpisodeCard { background: %1; border: 1px solid %2; border-radius: 12px; }")
                                 .arg(ui::palette::css(ui::palette::black(0xDD)),
                                      ui::palette::css(ui::palette::white(ui::palette::kWhite24))));
    auto* card = new QVBoxLayout(_nextCard);
    card->setContentsMargins(16, 12, 16, 12);
    card->setSpacing(6);
    card->addWidget(ui::label(QStringLiteral("Siguiente episodio en:"), _nextCard, 14, QFont::Normal, Qt::white));
    _countdownLabel = ui::label(QString(), _nextCard, 28, QFont::Bold, ui::palette::color(ui::palette::kRed));
    _countdownLabel->setObjectName(QStringLiteral("countdownLabel"));
    _countdownLabel->setAlignment(Qt::AlignCenter);
    card->addWidget(_countdownLabel);
    auto* cardButtons = new QHBoxLayout;
    QPushButton* playNow = ui::makeButton(QStringLiteral("Reproducir"), ui::ButtonStyle::Primary, _nextCard);
    playNow->setObjectName(QStringLiteral("playNextButton"));
    playNow->setAccessibleName(QStringLiteral("Reproducir"));
    playNow->setFocusPolicy(Qt::NoFocus);
    connect(playNow, &QPushButton::clicked, this, &PlayerScreen::_playNext);
    QPushButton* cancel = ui::makeButton(QStringLiteral("Cancelar"), ui::ButtonStyle::Text, _nextCard);
    cancel->setObjectName(QStringLiteral("cancelNextButton"));
    cancel->setAccessibleName(QStringLiteral("Cancelar"));
    cancel->setFocusPolicy(Qt::NoFocus);
    connect(cancel, &QPushButton::clicked, this, &PlayerScreen::cancelNextEpisode);
    cardButtons->addWidget(playNow);
    cardButtons->addWidget(cancel);
    card->addLayout(cardButtons);
}

void PlayerScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeOverlays();
}

// Re-run on every resize and redraw, since the overlays are not in a layout. The card is sized to
// its content first, then anchored 24 px from the right and 96 px from the bottom: at 1280x720
// with a 300x120 card it lands at (956, 504). The raises keep all three above the layers.
void PlayerScreen::placeOverlays() {
    _overlay->setGeometry(rect());
    _topBar->setGeometry(0, kTopBarOffset, width(), ui::AppBar::kHeight);
    _webBackButton->move(16, kTopBarOffset + ui::AppBar::kHeight + 8);
    _nextCard->adjustSize();
    _nextCard->move(width() - _nextCard->width() - 24, height() - _nextCard->height() - 96);
    _topBar->raise();
    _webBackButton->raise();
    _nextCard->raise();
}

void PlayerScreen::redraw() {
    // The error page wins over everything. The video page needs a finished load of native media
    // with both controllers alive and the player prepared. Any other case, web content included,
    // keeps the spinner.
    QWidget* layer = _spinnerPage;
    if (_hasError) layer = _errorPage;
    else if (!_isLoading && !_isWebContent && _controlsController && _videoController && _videoController->isPrepared())
        layer = _videoPage;
    _layers->setCurrentWidget(layer);

    // The detail text depends only on whether the request is offline, not on the actual failure.
    _errorDetail->setText(_request.isOffline
                              ? QStringLiteral("El archivo descargado no se encontró o está dañado. Intenta descargarlo de nuevo.")
                              : QStringLiteral("Verifica tu conexión a internet."));
    _titleLabel->setText(_now.title);
    _titleLabel->setAccessibleName(_now.title);
    _offlineBadge->setVisible(_request.isOffline);
    const bool hasPlaylist = !_request.playlist.isEmpty();
    // With a playlist of 3, index 0 hides the previous button and index 2 hides the next one,
    // since hasNextEntry() needs index < 2.
    _previousButton->setVisible(hasPlaylist && _now.index >= 1);
    _nextButton->setVisible(hasPlaylist && hasNextEntry());
    _webBackButton->setVisible(_isWebContent);
    _countdownLabel->setText(QString::number(_countdown));
    _nextCard->setVisible(_showNextEpisode);
    placeOverlays();
}

// --- lifecycle --------------------------------------------------------------

void PlayerScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A later show does not prepare, acquire the display or write history again; the display is
    // released only in the destructor.
    if (_shown) return;
    _shown = true;
    // Orientation and immersive requests have no meaning on the desktop.
    if (_context.keepAwake) _context.keepAwake->acquire(this);
    setFocus(Qt::OtherFocusReason);
    _initializePlayer();
    // Comes after _shown is set, because _saveHistoryEntry() does nothing until then.
    _saveHistoryEntry();
}

void PlayerScreen::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Select:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // Held keys repeat; only the press itself toggles.
        if (!event->isAutoRepeat() && _controlsController) _controlsController->togglePlayPause();
        // Accepted even with no control layer, so these keys never travel to the parent.
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

// --- preparing ----------------------------------------------------------------

void PlayerScreen::_initializePlayer() {
    // Bumped before anything else so that callbacks from the player disposed below no longer
    // match.
    const quint64 generation = ++_generation;
    _disposeControllers();
    _hasError = false;
    _isLoading = true;
    _showNextEpisode = false;
    _countdownTimer->stop();
    redraw();

    // Without a download provider both are empty, so only what the classifier allows without a
    // download can open.
    const QList<DownloadItem> downloads = _context.downloads ? _context.downloads->downloads() : QList<DownloadItem>{};
    const QString folder = _context.downloads ? _context.downloads->folder() : QString();
    // A local file opens as a file and web content opens no player at all (spinner plus back
    // button). A network address plays only for online requests; an offline request with a network
    // address, and a refused address, fall through to the failure below.
    switch (player_rules::classifyNativeAddress(_now.url, downloads, folder)) {
    case player_rules::NativeSource::LocalFile:
        _isWebContent = false;
        _initVideoPlayer(_now.url, true, generation);
        return;
    case player_rules::NativeSource::WebContent:
        _isWebContent = true;
        redraw();
        return;
    case player_rules::NativeSource::Network:
        if (!_request.isOffline) {
            _isWebContent = false;
            _initVideoPlayer(_now.url, false, generation);
            return;
        }
        break;
    case player_rules::NativeSource::Refused:
        break;
    }
    _isWebContent = false;
    failPreparing(generation, _request.isOffline ? QStringLiteral("not a completed download: ") + _now.url
                                                 : QStringLiteral("not a playable address"));
}

void PlayerScreen::_initVideoPlayer(const QString& address, bool forceLocal, quint64 generation) {
    // A missing file fails here before any player is created.
    if (forceLocal && !QFileInfo(address).isFile()) {
        _hasError = true;
        _isLoading = false;
        redraw();
        qCDebug(lcPlayer).noquote() << QStringLiteral("PlayerScreen: local file not found: ") + address;
        return;
    }
    if (!_context.videoPlayers) {
        failPreparing(generation, QStringLiteral("no video player on this build"));
        return;
    }
    // Placed in grid cell 0,0; the control layer later goes into the same cell on top of it.
    engine::VideoPlayerWidget* video = _context.videoPlayers->create(_videoPage);
    _videoController = video;
    static_cast<QGridLayout*>(_videoPage->layout())->addWidget(video, 0, 0);
    // Both handlers carry the generation they were made for.
    connect(video, &engine::VideoPlayerWidget::prepared, this, [this, generation] { onPrepared(generation); });
    connect(video, &engine::VideoPlayerWidget::errorOccurred, this, [this, generation](const QString& message) {
        // Once the control layer is there, it shows playback errors itself.
        if (generation == _generation && !_controlsController) failPreparing(generation, message);
    });
    if (forceLocal) video->openFile(address);
    else video->openUrl(*player_rules::webAddress(address));
}

// When the history says to resume, the screen waits for the seek to finish (one shot) before
// adding controls, so playback shows from the saved position; otherwise it finishes at once.
void PlayerScreen::onPrepared(quint64 generation) {
    if (generation != _generation || !_videoController) return;
    std::optional<WatchHistoryItem> entry;
    if (_now.movieId && _context.history)
        entry = _context.history->getProgress(*_now.movieId, _now.episodeNumber, _now.seasonNumber);
    if (entry && player_rules::shouldResume(entry->lastPosition, entry->totalDuration)) {
        connect(_videoController, &engine::VideoPlayerWidget::seekFinished, this,
                [this, generation] { finishPreparing(generation); }, Qt::SingleShotConnection);
        _videoController->seek(entry->lastPosition);
        return;
    }
    finishPreparing(generation);
}

void PlayerScreen::finishPreparing(quint64 generation) {
    // Also re-checked because the seek may end after the item changed or the player was disposed.
    if (generation != _generation || !_videoController) return;
    engine::VideoPlayerWidget* video = _videoController;
    connect(video, &engine::VideoPlayerWidget::positionChanged, this, &PlayerScreen::_videoListener);
    connect(video, &engine::VideoPlayerWidget::durationChanged, this, &PlayerScreen::_videoListener);
    connect(video, &engine::VideoPlayerWidget::pausedChanged, this, &PlayerScreen::_videoListener);
    connect(video, &engine::VideoPlayerWidget::ended, this, &PlayerScreen::_videoListener);
    // ended feeds both the next-episode check and the short-stream check.
    connect(video, &engine::VideoPlayerWidget::ended, this, &PlayerScreen::onEnded);

    PlayerControls::Options options;
    options.autoPlay = true;
    // Requests of type tutorial get no full-screen control.
    options.allowFullScreen = _request.type != QLatin1String("tutorial");
    options.hideAfterMs = _timing.controlsHideMs;
    _controlsController = new PlayerControls(video, options, _videoPage);
    connect(_controlsController, &PlayerControls::fullScreenToggled, this, [this](bool fullScreen) {
        // Remembered only so the destructor can restore the window; changing items does not touch
        // it.
        _fullScreenWindow = fullScreen ? window() : nullptr;
    });
    static_cast<QGridLayout*>(_videoPage->layout())->addWidget(_controlsController, 0, 0);
    _controlsController->raise();

    // With the controls present and the player prepared, this redraw moves to the video page.
    _isLoading = false;
    redraw();
    _startProgressSaveTimer();
}

void PlayerScreen::failPreparing(quint64 generation, const QString& error) {
    // Failures of a superseded preparation are dropped without logging.
    if (generation != _generation) return;
    qCDebug(lcPlayer).noquote() << QStringLiteral("PlayerScreen error: ") + error;
    _hasError = true;
    _isLoading = false;
    redraw();
}

void PlayerScreen::_disposeControllers() {
    // The controls go first, since they work on the video widget; the QPointer turns null on
    // deletion.
    if (_controlsController) delete _controlsController.data();
    if (_videoController) {
        engine::VideoPlayerWidget* video = _videoController;
        // Cleared before anything else, so code reached from the calls below already sees no
        // player.
        _videoController = nullptr;
        // No further signal from this widget reaches the screen, even before its deferred
        // deletion.
        video->disconnect(this);
        video->pause();
        video->hide();
        // It may be the sender of the signal being handled.
        video->deleteLater();
    }
}

// --- history ----------------------------------------------------------------

void PlayerScreen::_saveHistoryEntry() {
    if (!_shown || !_now.movieId || !_context.history) return;
    const auto entry = _context.history->getProgress(*_now.movieId, _now.episodeNumber, _now.seasonNumber);
    recordHistory(entry ? entry->lastPosition : 0, entry && entry->totalDuration >= 601
                                                       ? entry->totalDuration
                                                       : player_rules::defaultDuration(_request.type));
}

// Callers check that the history exists; this one does not.
void PlayerScreen::recordHistory(int position, int duration) {
    _context.history->saveProgress(_now.record(_request, position, duration));
}

void PlayerScreen::recordProgress() {
    if (_isWebContent || !_videoController || !_videoController->isPrepared() || !_now.movieId || !_context.history)
        return;
    const int position = int(_videoController->position());
    // A position of 0 (nothing played yet) is never written over a saved one.
    if (position < 1) return;
    recordHistory(position, int(_videoController->duration()));
}

void PlayerScreen::_startProgressSaveTimer() { _progressTimer->start(_timing.progressSaveMs); }

// --- next episode -------------------------------------------------------------

void PlayerScreen::_videoListener() {
    // Runs on position, duration, pause and end changes, so the card can appear while paused or on
    // the end itself.
    if (!_videoController || !_videoController->isPrepared()) return;
    const int duration = int(_videoController->duration());
    const int position = int(_videoController->position());
    // With a duration of 1500 and position 1482, 18 s remain, within the 20 s window, so the card
    // can show; at 1470 it waits.
    if (duration <= 0 || duration - position > kNextEpisodeCardSeconds) return;
    // Once shown or cancelled for this item, later updates leave the countdown alone.
    if (_showNextEpisode || _nextEpisodeCancelled || _request.playlist.isEmpty() || !hasNextEntry()) return;
    _showNextEpisode = true;
    _countdown = kCountdownStart;
    redraw();
    _startCountdown();
}

void PlayerScreen::onEnded() {
    if (!_videoController) return;
    // A network stream whose data stopped coming well before its length lost
    // its source: the error page with its retry, not a still picture. What
    // counts is what the player saw at the end itself; a play or seek right
    // after it reports other positions.
    const engine::MediaEnd end = _videoController->mediaEnd();
    // Offline files are never treated as cut short; for network streams player_rules decides from
    // how far data was read against the length.
    if (_request.isOffline || !player_rules::endedShort(end.readTo, end.duration)) return;
    qCDebug(lcPlayer).noquote()
        << QStringLiteral("PlayerScreen: the stream ended at %1 of %2 s").arg(end.lastPosition).arg(end.duration);
    // The player is discarded, so redraw() falls through to the error page and Retry prepares
    // anew.
    _disposeControllers();
    _hasError = true;
    _isLoading = false;
    redraw();
}

void PlayerScreen::_startCountdown() {
    // Stopping first makes the first tick a full interval after the card appears, even if the
    // timer was already running.
    _countdownTimer->stop();
    _countdownTimer->start();
}

void PlayerScreen::cancelNextEpisode() {
    // Held until the item changes: the card does not come back for this one.
    _nextEpisodeCancelled = true;
    _showNextEpisode = false;
    _countdownTimer->stop();
    redraw();
}

void PlayerScreen::_playNext() {
    // Same guards as the button visibility, so a stale click or timer tick at the last entry does
    // nothing.
    if (!_request.playlist.isEmpty() && hasNextEntry()) _changeEpisode(+1);
}

void PlayerScreen::_playPrevious() {
    if (!_request.playlist.isEmpty() && _now.index > 0) _changeEpisode(-1);
}

// stepped() returns nothing when the step leaves the playlist, and then nothing changes.
void PlayerScreen::_changeEpisode(int step) {
    _countdownTimer->stop();
    const std::optional<NowPlaying> next = _now.stepped(_request.playlist, step);
    if (!next) return;
    _now = *next;
    // The new item may show its own next-episode card again.
    _nextEpisodeCancelled = false;
    // Shows the new title before preparation starts; _initializePlayer() then drops the old player
    // through a new generation.
    redraw();
    _initializePlayer();
    _saveHistoryEntry();
}
