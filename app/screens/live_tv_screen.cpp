/*
 * Shows a live TV page that loads a channel list from the configured endpoints, falling back to
 * fixed addresses, lists it filtered by search text and category, and plays the chosen channel in
 * a web view. The view moves between the inline video area and a full-screen overlay. redraw is
 * the single refresh path: it rebuilds the page from the screen's flags, refreshes the overlay and
 * emits stateChanged. Show and hide events freeze the view, delete it after a long absence and
 * resume the channel on return. A tune counter and per-load ids make sure only the newest tune
 * ends the tuning cover.
 */
#include "app/screens/live_tv_screen.h"

#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <exception>

#include "app/services/platform_services.h"
#include "app/utils/hls_player_html.h"
#include "app/utils/stop_audio_hook.h"
#include "app/screens/live_tv_overlay.h"
#include "app/widgets/live_tv_widgets.h"
#include "engine/services/keep_awake.h"
#include "engine/services/web_view.h"
#include "ui/accessibility.h"
#include "ui/fonts.h"
#include "ui/label.h"
#include "ui/navigator.h"
#include "ui/palette.h"
#include "ui/shimmer.h"
#include "ui/theme.h"

// Category for the debug lines logged when a channel list fails to load or a channel fails to
// play.
Q_LOGGING_CATEGORY(lcLiveTv, "reelvane.livetv")

using namespace ui::palette;

// The inline video area: the web view's holder and the layers above it.
class VideoArea : public QWidget {
public:
    // The area paints itself black with an opaque background, so black shows before the web view
    // has a picture.
    explicit VideoArea(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, Qt::black);
        setPalette(pal);
    }
    // The area has no layout, so resizeEvent places these three by hand; the stacking among the
    // fill layers follows their creation order, not their order in this list.
    QList<QWidget*> fill;        // layers that cover the whole area
    QWidget* topLeft = nullptr;  // the channel badge
    QWidget* topRight = nullptr; // the full-screen button

protected:
    // Every fill layer takes the whole rect on each resize. The badge first shrinks to its text
    // and sits 12 px from the top left. The button sits 12 px from the top right: at a width of
    // 800 with a 40-wide button, x = 800 - 40 - 12 = 748.
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        for (QWidget* w : fill) w->setGeometry(rect());
        if (topLeft) {
            topLeft->adjustSize();
            topLeft->move(12, 12);
        }
        if (topRight) topRight->move(width() - topRight->width() - 12, 12);
    }
};

// The endpoints are listed in order, the site's /api/channels first and the dev list second, and
// fetchFirstUsable gets them in that order. The web view factory and keep-awake come from platform
// services and may be null; later code checks both before use.
LiveTvOptions LiveTvOptions::fromConfig(const AppConfig& config, bool asPage) {
    LiveTvOptions o;
    o.endpoints = {config.siteBaseUrl + QStringLiteral("/api/channels"), config.channelListDevUrl};
    o.fallbackAddresses = config.fallbackChannelAddresses;
    o.hlsScriptUrl = config.hlsScriptUrl;
    o.hlsScriptIntegrity = config.hlsScriptIntegrity;
    o.webViews = platform::service<engine::WebViewFactory>();
    o.keepAwake = platform::service<engine::DisplayKeepAwake>();
    o.asPage = asPage;
    return o;
}

LiveTvScreen::LiveTvScreen(bool asPage, QWidget* parent)
    : LiveTvScreen(LiveTvOptions::fromConfig(AppConfig::current(), asPage), parent) {}

// _keepAwake and _webViews are read from the _options member, not from the moved-from parameter.
// Each timer is single-shot: the hide timer hides the full-screen controls, and the discard timer
// lets the player go only if the page is still hidden when it fires. buildPage must run before
// redraw, because refreshPage uses every widget it creates.
LiveTvScreen::LiveTvScreen(LiveTvOptions options, QWidget* parent) : QWidget(parent), _options(std::move(options)), _keepAwake(_options.keepAwake), _webViews(_options.webViews) {
    setObjectName(QStringLiteral("LiveTvScreen"));
    setAccessibleName(QStringLiteral("TV en Vivo Nativa"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0x0A, 0x0A, 0x0A));
    setPalette(pal);
    _network = new QNetworkAccessManager(this);
    _fsHideTimer = new QTimer(this);
    _fsHideTimer->setSingleShot(true);
    connect(_fsHideTimer, &QTimer::timeout, this, [this] {
        _showFsControls = false;
        redraw();
    });
    _discardTimer = new QTimer(this);
    _discardTimer->setSingleShot(true);
    connect(_discardTimer, &QTimer::timeout, this, [this] {
        if (!_shown) letGoOfPlayer();
    });
    buildPage();
    redraw();
}

// The lifecycle signal is disconnected first, so no state change reaches a half-destroyed screen.
// Then the keep-awake is released and this screen's stop-audio hook is cleared. The web view is
// deleted only while _playerReady is set; letGoOfPlayer has already deleted it otherwise.
LiveTvScreen::~LiveTvScreen() {
    disconnect(&ui::AppLifecycle::instance(), nullptr, this, nullptr);
    stopAllAudio();
    clearStopAudioHook(this);
    _fsHideTimer->stop();
    if (_fsOverlay) {
        // The navigator may be going away itself: the overlay is deleted here
        // rather than handed back to it.
        _fsOverlay->hide();
        delete _fsOverlay.data();
    }
    if (_playerReady && _webviewController) delete _webviewController.data();
}

// Looked up from the widget tree on each call, so it is null while the screen is not under a
// navigator; the back button and enterFullscreen both handle that.
ui::Navigator* LiveTvScreen::navigator() const { return ui::Navigator::of(this); }

// ---- lifecycle ------------------------------------------------------------

void LiveTvScreen::start() {
    // Runs once, from the first non-spontaneous show, which _started guards. It wires lifecycle
    // changes, takes the stop-audio hook, holds the display awake and starts loading the list.
    _started = true;
    connect(&ui::AppLifecycle::instance(), &ui::AppLifecycle::stateChanged, this,
            &LiveTvScreen::didChangeAppLifecycleState);
    claimStopAudioHook();
    if (_keepAwake) _keepAwake->acquire(this);
    fetchChannels();
}

// The QPointer makes a hook that outlives the screen do nothing instead of calling into a deleted
// object.
void LiveTvScreen::claimStopAudioHook() {
    QPointer<LiveTvScreen> self(this);
    setStopAudioHook(this, [self] {
        if (self) self->stopAllAudio();
    });
}

void LiveTvScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show and hide events come from the window system, for example minimising and
    // restoring the window. They are ignored, so only real page visibility changes pause or resume
    // playback.
    if (event->spontaneous()) return;
    _shown = true;
    // The screen shown is the one the shell's hook stops: a live TV page
    // that was opened from the side menu and closed cleared it.
    if (!_started) start();
    else claimStopAudioHook();
    // With _shown now true, the view is unmuted unless the user muted it.
    applyAudioMute();
    // A page shown again before discardAfterMs keeps its frozen view instead of losing it.
    _discardTimer->stop();
    // The flag is read and cleared before the branches, so each showing resumes at most once.
    const bool paused = _pausedWhileHidden;
    _pausedWhileHidden = false;
    // A list that arrived while the page was hidden tunes its first channel, and this takes
    // precedence over resuming. With no current channel, a frozen view is only made active again.
    if (_tuneWhenShown) {
        _tuneWhenShown = false;
        if (!_channels.isEmpty()) tuneChannel(_channels.first());
    } else if (paused && _currentChannel) {
        // The frozen or let-go page plays the channel again from now on,
        // behind the tuning cover, where the picture was.
        startTuning(*_currentChannel, true);
    } else if (paused && _webviewController) {
        _webviewController->setLifecycle(engine::WebViewWidget::Lifecycle::Active);
    }
}

void LiveTvScreen::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (event->spontaneous()) return;
    // Clearing _shown mutes the view through applyAudioMute before it is frozen.
    _shown = false;
    applyAudioMute();
    pausePlayer();
}

// Does nothing before a player exists or in full screen. Otherwise it freezes the page, marks it
// as paused so showEvent resumes it, and starts the countdown whose end deletes the view if the
// page is still hidden.
void LiveTvScreen::pausePlayer() {
    // In full screen the picture is still shown, over whatever page is.
    if (!_webviewController || !_playerReady || _isFullscreen) return;
    _webviewController->setLifecycle(engine::WebViewWidget::Lifecycle::Frozen);
    _pausedWhileHidden = true;
    _discardTimer->start(_options.discardAfterMs);
}

// Long hidden, the web view goes as a whole rather than only its page: the
// renderer process ends with it, and the window, which composes itself with
// OpenGL only while it holds a web view, goes back to its plain (much
// cheaper) repaints. Shown again, a new view tunes the current channel.
void LiveTvScreen::letGoOfPlayer() {
    if (!_playerReady || _isFullscreen) return;
    // Clearing _playerReady makes the next loadWindowsPlayer build a new view. The tuning flag is
    // dropped because the deleted view will never report the end of its load. Deleting the view
    // also removes its focus and loadFinished connections.
    _playerReady = false;
    _isTuning = false;
    delete _webviewController.data();
}

// Only these three states release the keep-awake; sound is muted separately, through _shown.
void LiveTvScreen::didChangeAppLifecycleState(ui::LifecycleState state) {
    if (state == ui::LifecycleState::Paused || state == ui::LifecycleState::Detached ||
        state == ui::LifecycleState::Inactive)
        stopAllAudio();
}

// Releases only the display keep-awake held for this screen. start and startTuning acquire it
// again.
void LiveTvScreen::stopAllAudio() {
    if (_keepAwake) _keepAwake->release(this);
}

void LiveTvScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    sizeVideoArea();
}

// Example: a width of 1280 gives full = 720. If room minus kMinListHeight is 800, then min(720,
// 800) = 720, and that wins because the first term is never above full. If that difference is 300,
// the height is 300, but never less than min(kMinVideoHeight, 720).
int LiveTvScreen::videoAreaHeight(int pageWidth, int room) {
    // 16:9 across the page; only a window too short to show the list below
    // it as well gets a lower one, down to a strip that still shows a picture.
    const int full = pageWidth * 9 / 16;
    return std::max(std::min(kMinVideoHeight, full), std::min(full, room - kMinListHeight));
}

// Room is the page height minus the app bar, the search strip and, when it is visible, the zap
// bar. The fixed height is set only when it differs, so repeated redraws do not set the same size
// again.
void LiveTvScreen::sizeVideoArea() {
    int room = height() - ui::AppBar::kHeight - _searchStrip->sizeHint().height();
    if (!_zapBar->isHidden()) room -= _zapBar->sizeHint().height();
    const int h = videoAreaHeight(width(), room);
    if (_videoArea->height() != h || _videoArea->minimumHeight() != h) _videoArea->setFixedHeight(h);
}

// ---- channels -------------------------------------------------------------

QList<TvChannel> LiveTvScreen::getFallbackChannels() const { return fallbackChannels(_options.fallbackAddresses); }

// Computed anew on each call. Callers keep their own copy, so an index from zapTarget refers to
// that same copy.
QList<TvChannel> LiveTvScreen::filteredChannels() const {
    return filterChannels(_channels, _selectedCategory, _searchQuery);
}

// The loading flag and redraw switch the body to the spinner before the coroutine starts. The
// refresh button comes here too, so a reload replaces the current list.
void LiveTvScreen::fetchChannels() {
    _loadingChannels = true;
    redraw();
    runFetch();
}

// The screen can be deleted while the request is awaited, so self is checked before any member is
// touched. A result with no value (no usable endpoint) or a thrown exception both fall back to the
// configured addresses.
QCoro::Task<void> LiveTvScreen::runFetch() {
    QPointer<LiveTvScreen> self(this);
    QList<TvChannel> result;
    try {
        const auto loaded = co_await channellist::fetchFirstUsable(_network, _options.endpoints, _options.endpointTimeoutMs);
        if (!self) co_return;
        result = loaded ? *loaded : getFallbackChannels();
    } catch (const std::exception& e) {
        qCDebug(lcLiveTv).noquote() << QStringLiteral("Error cargando canales nativos: ") + QString::fromUtf8(e.what());
        if (!self) co_return;
        result = getFallbackChannels();
    }
    // Every completion replaces the list, and an empty list ends here without tuning.
    _channels = result;
    _loadingChannels = false;
    redraw();
    if (_channels.isEmpty()) co_return;
    // A list that arrives while the page is not shown waits for its showing:
    // no full-screen player over another page.
    if (_shown)
        tuneChannel(_channels.first());
    else
        _tuneWhenShown = true;
}

// The equality check keeps an echoed or unchanged query from causing a redraw.
void LiveTvScreen::setSearchQuery(const QString& query) {
    if (_searchQuery == query) return;
    _searchQuery = query;
    redraw();
}

// Tapping the chip that is already selected leaves the page as it is.
void LiveTvScreen::setSelectedCategory(const QString& category) {
    if (_selectedCategory == category) return;
    _selectedCategory = category;
    redraw();
}

// ---- tuning ---------------------------------------------------------------

void LiveTvScreen::tuneChannel(const TvChannel& channel) { startTuning(channel, false); }

// A resumption (the page shown again after it was paused while hidden) keeps
// the place of the picture and the sound pill as the user left them.
void LiveTvScreen::startTuning(const TvChannel& channel, bool resumption) {
    _lastTuneAt = QDateTime::currentMSecsSinceEpoch();
    // A tune by the user cancels a pending first-channel tune that a hidden page was waiting to
    // do.
    _tuneWhenShown = false;
    if (_keepAwake) _keepAwake->acquire(this);
    _currentChannel = channel;
    // The tuning flag is set before the load call, which increments _tuneGeneration, so a failure
    // reported synchronously by loadWindowsPlayer can clear it again.
    _isTuning = true;
    // A fresh tune always unmutes and always goes full screen; a resumption keeps the mute and the
    // place the user left. enterFullscreen does nothing if the overlay already exists.
    if (!resumption) _isMuted = false;
    applyAudioMute();
    if (!resumption && !_isFullscreen) enterFullscreen();
    // The load is issued before the cover is laid out: the web engine's first
    // steps of the new page then run before the window paints again.
    loadWindowsPlayer(channel.streamUrl, ++_tuneGeneration);
    redraw();
    // A reader hears each tuning as the top bar shows it: the name and the number.
    ui::announce(this, channel.name + QStringLiteral(", CH ") +
                           overlayChannelNumber(channelPosition(_currentChannel, filteredChannels())));
}

// zapTarget gets the current channel and the filtered copy; when it yields no index, nothing is
// tuned. nextChannel works the same way, going forward.
void LiveTvScreen::prevChannel() {
    const QList<TvChannel> filtered = filteredChannels();
    if (const auto target = zapTarget(_currentChannel, filtered, false)) tuneChannel(filtered[*target]);
}

void LiveTvScreen::nextChannel() {
    const QList<TvChannel> filtered = filteredChannels();
    if (const auto target = zapTarget(_currentChannel, filtered, true)) tuneChannel(filtered[*target]);
}

// Both failures throw, and loadWindowsPlayer catches them and ends the tuning as failed. The view
// is created in whichever holder shows the picture at that moment, the overlay's holder in full
// screen and the inline one otherwise.
bool LiveTvScreen::setUpPlayer() {
    if (!_webViews) throw std::runtime_error("no web view is available on this system");
    // Made where it is shown first, so that it is not moved before it plays.
    QWidget* holder = (_isFullscreen && _fsOverlay) ? _fsOverlay->pictureHolder() : _webHolder;
    engine::WebViewWidget* view = _webViews->create(holder);
    if (!view) throw std::runtime_error("the web view could not be created");
    view->setBackgroundColor(Qt::black);
    // The picture never takes the keyboard focus: keys reach the player's handler.
    view->setFocusPolicy(Qt::NoFocus);
    // Only the children present now are covered here; children added later are handled by
    // eventFilter through ChildAdded.
    for (QWidget* child : view->findChildren<QWidget*>()) child->setFocusPolicy(Qt::NoFocus);
    // The screen's eventFilter watches the view for ChildAdded.
    view->installEventFilter(this);
    view->setAccessibleName(QStringLiteral("Canal en vivo"));
    // The web engine gives its page the focus by itself when it loads (the
    // policy above does not stop that): the focus goes back at once to the
    // full-screen player, or to what had it, and the page never holds it
    // (nor a reader's attention).
    connect(qApp, &QApplication::focusChanged, view, [this, view](QWidget* old, QWidget* now) {
        // Focus moves that do not land in the view or one of its children are ignored.
        if (!now || (now != view && !view->isAncestorOf(now))) return;
        // In full screen the focus always goes back to the overlay. Otherwise it returns to the
        // widget outside the view that had it, for example a list row just clicked. With no such
        // widget, the view's focus is cleared.
        const bool oldOutside = old && old != view && !view->isAncestorOf(old);
        QWidget* back = (_isFullscreen && _fsOverlay) ? static_cast<QWidget*>(_fsOverlay.data())
                                                      : (oldOutside ? old : nullptr);
        if (back)
            back->setFocus(Qt::OtherFocusReason);
        else
            now->clearFocus();
    });
    QPointer<LiveTvScreen> self(this);
    // The load id comes from setHtml or load. Only the id saved in _tuneLoad by the latest tune
    // can end the tuning and emit tuningEnded.
    connect(view, &engine::WebViewWidget::loadFinished, this, [this](bool ok, quint64 load) {
        // Only the end of the tuning's own load ends the tuning: an earlier
        // page that finishes late leaves the cover on the new channel.
        if (!_isTuning || load != _tuneLoad) return;
        _isTuning = false;
        redraw();
        emit tuningEnded(ok);
    });
    _webviewController = view;
    // Later tunes reuse this view until letGoOfPlayer or the destructor deletes it.
    _playerReady = true;
    applyAudioMute();
    return true;
}

// The view is set up lazily and placed before anything loads. The address must parse strictly as
// http or https. HLS addresses get a generated player page built with the configured script URL
// and integrity value; other addresses load directly. Any exception is logged and reported as a
// failed tune.
void LiveTvScreen::loadWindowsPlayer(const QString& address, quint64 generation) {
    try {
        if (!_playerReady) setUpPlayer();
        placeWebView();
        const QUrl url(address, QUrl::StrictMode);
        if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
            throw std::runtime_error("the stream address is not an http or https address");
        if (isHlsStreamAddress(address))
            _tuneLoad = _webviewController->setHtml(
                buildHlsPlayerHtml(address, _options.hlsScriptUrl, _options.hlsScriptIntegrity));
        else
            _tuneLoad = _webviewController->load(url);
        applyAudioMute();
    } catch (const std::exception& e) {
        qCDebug(lcLiveTv).noquote() << QStringLiteral("Error reproduciendo canal en Windows: ") + QString::fromUtf8(e.what());
        // A failure is reported only for the newest tune. If another tune has incremented
        // _tuneGeneration since then, that tune's own load owns the cover.
        if (generation != _tuneGeneration) return;
        _isTuning = false;
        redraw();
        emit tuningEnded(false);
    }
}

// With no view, the host counts the sound as muted.
bool LiveTvScreen::audioMutedByHost() const { return !_webviewController || _webviewController->isAudioMuted(); }

// The view is muted whenever the page is hidden or the user has muted it. Callers run this after
// every change to _shown, _isMuted or the view.
void LiveTvScreen::applyAudioMute() {
    if (_webviewController) _webviewController->setAudioMuted(!_shown || _isMuted);
}

// Runs on every redraw through refreshPage. It moves the view into the overlay's holder in full
// screen and into the inline holder otherwise, fills that holder, and shows the view only when a
// channel is set and the player is ready.
void LiveTvScreen::placeWebView() {
    if (!_webviewController) return;
    QWidget* holder = (_isFullscreen && _fsOverlay) ? _fsOverlay->pictureHolder() : _webHolder;
    if (_webviewController->parentWidget() != holder) _webviewController->setParent(holder);
    _webviewController->setGeometry(holder->rect());
    _webviewController->setVisible(_currentChannel.has_value() && _playerReady);
}

// Resizing the inline holder resizes the view only while the view is parented there. The base
// class result is returned, so no event is consumed.
bool LiveTvScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _webHolder && event->type() == QEvent::Resize && _webviewController &&
        _webviewController->parentWidget() == _webHolder)
        _webviewController->setGeometry(_webHolder->rect());
    if (watched == _webviewController && event->type() == QEvent::ChildAdded) {
        // Widgets the web engine adds later must not take the focus either.
        if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
            child->setFocusPolicy(Qt::NoFocus);
    }
    return QWidget::eventFilter(watched, event);
}

// ---- full screen ----------------------------------------------------------

LiveTvOverlay* LiveTvScreen::fullscreenOverlay() const { return _fsOverlay.data(); }

bool LiveTvScreen::fsHideTimerActive() const { return _fsHideTimer->isActive(); }

// Does nothing while an overlay exists. A navigator, when present, takes the overlay; without one
// it is parented to the top window and covers its whole rect. Focus is given at once and again
// after focusDelayMs, and the guard skips the second time if the overlay was deleted in between.
void LiveTvScreen::enterFullscreen() {
    if (_fsOverlay) return;
    _isFullscreen = true;
    _showFsControls = true;
    _showChannelPanel = false;
    auto* overlay = new LiveTvOverlay(this);
    _fsOverlay = overlay;
    _overlayNavigator = navigator();
    if (_overlayNavigator) {
        _overlayNavigator->insertOverlay(overlay);
    } else {
        overlay->setParent(window());
        overlay->setGeometry(window()->rect());
        overlay->show();
        overlay->raise();
    }
    placeWebView();
    redraw();
    resetFsHideTimer();
    overlay->setFocus(Qt::OtherFocusReason);
    QPointer<LiveTvOverlay> guard(overlay);
    QTimer::singleShot(_options.focusDelayMs, overlay, [guard] {
        if (guard) guard->setFocus(Qt::OtherFocusReason);
    });
}

// _fsOverlay is cleared before placeWebView, so the holder resolves to _webHolder and the view
// leaves the overlay before the overlay is removed or deleted.
void LiveTvScreen::exitFullscreen() {
    _fsHideTimer->stop();
    _isFullscreen = false;
    _showChannelPanel = false;
    if (_fsOverlay) {
        LiveTvOverlay* overlay = _fsOverlay;
        _fsOverlay = nullptr;
        placeWebView();  // the web view comes back to the page before the overlay goes
        if (_overlayNavigator)
            _overlayNavigator->removeOverlay(overlay);
        else
            overlay->deleteLater();
    }
    redraw();
}

void LiveTvScreen::resetFsHideTimer() { _fsHideTimer->start(_options.hideDelayMs); }

// Hiding the controls also stops the countdown and closes the channel panel. Showing them starts
// the countdown again.
void LiveTvScreen::toggleFsControls() {
    _showFsControls = !_showFsControls;
    if (_showFsControls) {
        resetFsHideTimer();
    } else {
        _fsHideTimer->stop();
        _showChannelPanel = false;
    }
    redraw();
}

void LiveTvScreen::toggleAudioMute() {
    _isMuted = !_isMuted;
    applyAudioMute();
    redraw();
}

void LiveTvScreen::setShowChannelPanel(bool open) {
    if (_showChannelPanel == open) return;
    _showChannelPanel = open;
    redraw();
}

void LiveTvScreen::updateFsOverlay() {
    if (_fsOverlay) _fsOverlay->refresh();
}

// Only the first press of a key counts, not auto-repeats. Any such press shows the controls,
// unmutes and restarts the hide countdown, even for keys it does not handle. It returns true only
// for mapped keys: Right, Down, Channel Up or Next zaps forward, and Select, Enter or Space
// toggles the channel panel.
bool LiveTvScreen::handleFullscreenKey(QKeyEvent* event) {
    if (event->type() != QEvent::KeyPress || event->isAutoRepeat()) return false;
    _showFsControls = true;
    _isMuted = false;
    applyAudioMute();
    resetFsHideTimer();
    bool handled = true;
    switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_ChannelUp:
    case Qt::Key_MediaNext: nextChannel(); break;
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_ChannelDown:
    case Qt::Key_MediaPrevious: prevChannel(); break;
    case Qt::Key_Select:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: _showChannelPanel = !_showChannelPanel; break;
    default: handled = false; break;
    }
    redraw();
    return handled;
}

// ---- the page -------------------------------------------------------------

void LiveTvScreen::buildPage() {
    // Builds a title bar over a body that stacks a loading view and a content view. The content
    // view holds the video area, the zap bar, the search strip and the channel list. Every widget
    // refreshPage changes is kept in a member.
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* titleBar = new QWidget(this);
    titleBar->setObjectName(QStringLiteral("titleBar"));
    titleBar->setFixedHeight(ui::AppBar::kHeight);
    titleBar->setAutoFillBackground(true);
    QPalette tp = titleBar->palette();
    tp.setColor(QPalette::Window, Qt::black);
    titleBar->setPalette(tp);
    auto* bar = new QHBoxLayout(titleBar);
    bar->setContentsMargins(8, 0, 8, 0);
    bar->setSpacing(10);
    // The back button appears only when the screen is opened as a page, and it pops through the
    // navigator when there is one.
    if (_options.asPage) {
        auto* back = ui::makeIconButton(QStringLiteral("arrow_back"), titleBar);
        back->setAccessibleName(QStringLiteral("Atrás"));
        back->setToolTip(QStringLiteral("Atrás"));
        back->setObjectName(QStringLiteral("backButton"));
        connect(back, &QPushButton::clicked, this, [this] {
            if (ui::Navigator* nav = navigator()) nav->maybePop();
        });
        bar->addWidget(back);
    }
    bar->addWidget(ui::iconLabel(QStringLiteral("live_tv"), 26, color(kRedAccent), titleBar));
    bar->addWidget(ui::label(QStringLiteral("TV en Vivo Nativa"), titleBar, 18, QFont::Bold, Qt::white));
    _countBadge = ui::label(QString(), titleBar, 11, QFont::Bold, Qt::white);
    _countBadge->setObjectName(QStringLiteral("countBadge"));
    _countBadge->setStyleSheet(QStringLiteral("background:%1;border-radius:10px;padding:0 8px;").arg(css(kRedAccent)));
    _countBadge->setFixedHeight(20);
    _countBadge->setAlignment(Qt::AlignCenter);
    bar->addWidget(_countBadge, 0, Qt::AlignVCenter);
    bar->addStretch(1);
    auto* refresh = ui::makeIconButton(QStringLiteral("refresh"), titleBar);
    refresh->setObjectName(QStringLiteral("refreshButton"));
    refresh->setToolTip(QStringLiteral("Actualizar Canales"));
    refresh->setAccessibleName(QStringLiteral("Actualizar Canales"));
    connect(refresh, &QPushButton::clicked, this, [this] { fetchChannels(); });
    bar->addWidget(refresh);
    root->addWidget(titleBar);

    auto* body = new QWidget(this);
    // refreshPage switches this stack between the spinner and the content according to
    // _loadingChannels.
    _bodyStack = new QStackedLayout(body);
    root->addWidget(body, 1);

    _loadingView = new QWidget(body);
    auto* loading = new QVBoxLayout(_loadingView);
    loading->setAlignment(Qt::AlignCenter);
    loading->setSpacing(16);
    loading->addWidget(new ui::Spinner(_loadingView, 36, color(kRedAccent)), 0, Qt::AlignHCenter);
    loading->addWidget(ui::label(QStringLiteral("Cargando lista nativa de canales..."), _loadingView, 14,
                                 QFont::Normal, white(kWhite70)),
                       0, Qt::AlignHCenter);
    _bodyStack->addWidget(_loadingView);

    _contentView = new QWidget(body);
    auto* content = new QVBoxLayout(_contentView);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);
    _bodyStack->addWidget(_contentView);

    // Video area and its layers.
    _videoArea = new VideoArea(_contentView);
    _videoArea->setObjectName(QStringLiteral("videoArea"));
    _fullscreenNote = ui::label(QStringLiteral("Reproduciendo a pantalla completa"), _videoArea, 14, QFont::Normal,
                                white(kWhite54));
    _fullscreenNote->setAlignment(Qt::AlignCenter);
    _webHolder = new QWidget(_videoArea);
    _webHolder->setObjectName(QStringLiteral("webHolder"));
    // eventFilter keeps the inline web view sized to this holder.
    _webHolder->installEventFilter(this);
    // The cover is created after the holder and so stacks above it. It stays hidden until
    // refreshPage shows it while a tune loads inline.
    _tuningCover = new TuningCover(30, 0xFF, _videoArea);
    _tuningCover->setObjectName(QStringLiteral("tuningCover"));
    _tuningCover->hide();
    _videoArea->fill = {_fullscreenNote, _webHolder, _tuningCover};

    _channelBadge = new QWidget(_videoArea);
    _channelBadge->setObjectName(QStringLiteral("channelBadge"));
    _channelBadge->setAttribute(Qt::WA_StyledBackground);
    _channelBadge->setStyleSheet(QStringLiteral("#channelBadge{background:%1;border-radius:8px;}").arg(css(black(0xB3))));
    auto* badge = new QHBoxLayout(_channelBadge);
    badge->setContentsMargins(8, 6, 10, 6);
    badge->setSpacing(8);
    _badgeNumber = ui::label(QString(), _channelBadge, 11, QFont::Bold, Qt::white);
    _badgeNumber->setObjectName(QStringLiteral("badgeNumber"));
    _badgeNumber->setStyleSheet(QStringLiteral("background:#B71C1C;border-radius:4px;padding:2px 6px;"));
    badge->addWidget(_badgeNumber);
    _badgeName = ui::label(QString(), _channelBadge, 13, QFont::Bold, Qt::white);
    badge->addWidget(_badgeName);
    auto* dot = new QLabel(_channelBadge);
    dot->setFixedSize(7, 7);
    dot->setStyleSheet(QStringLiteral("background:%1;border-radius:3px;").arg(css(kRedAccent)));
    badge->addWidget(dot);
    badge->addWidget(ui::label(QStringLiteral("LIVE"), _channelBadge, 11, QFont::Bold, color(kRedAccent)));
    _videoArea->topLeft = _channelBadge;

    auto* fullscreen = new QPushButton(_videoArea);
    fullscreen->setObjectName(QStringLiteral("fullscreenButton"));
    fullscreen->setIcon(QIcon(ui::iconPixmap(QStringLiteral("fullscreen"), 24, Qt::white)));
    fullscreen->setIconSize(QSize(24, 24));
    fullscreen->setFixedSize(40, 40);
    fullscreen->setAccessibleName(QStringLiteral("Pantalla completa"));
    fullscreen->setToolTip(QStringLiteral("Pantalla completa"));
    fullscreen->setCursor(Qt::PointingHandCursor);
    fullscreen->setStyleSheet(QStringLiteral("QPushButton{background:%1;border:none;border-radius:10px;}").arg(css(black(0xB3))));
    connect(fullscreen, &QPushButton::clicked, this, [this] { enterFullscreen(); });
    _videoArea->topRight = fullscreen;
    content->addWidget(_videoArea);

    // Zap bar.
    _zapBar = new QWidget(_contentView);
    _zapBar->setObjectName(QStringLiteral("zapBar"));
    _zapBar->setAttribute(Qt::WA_StyledBackground);
    _zapBar->setStyleSheet(QStringLiteral("#zapBar{background:#141414;}"));
    auto* zap = new QHBoxLayout(_zapBar);
    zap->setContentsMargins(12, 8, 12, 8);
    zap->setSpacing(12);
    auto* prev = new ZapButton(QStringLiteral("skip_previous"), QStringLiteral("Anterior"), _zapBar);
    connect(prev, &QToolButton::clicked, this, [this] { prevChannel(); });
    zap->addWidget(prev);
    _zapLogo = new ChannelLogo(QStringLiteral("radio"), _zapBar);
    _zapLogo->setFixedSize(48, 36);
    zap->addWidget(_zapLogo);
    auto* zapTexts = new QVBoxLayout;
    zapTexts->setSpacing(2);
    _zapName = ui::label(QString(), _zapBar, 15, QFont::Bold, Qt::white);
    // The ignored horizontal policy keeps a long name or category from widening the zap bar.
    _zapName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _zapInfo = ui::label(QString(), _zapBar, 12, QFont::Normal, white(kWhite54));
    _zapInfo->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    zapTexts->addWidget(_zapName);
    zapTexts->addWidget(_zapInfo);
    zap->addLayout(zapTexts, 1);
    auto* next = new ZapButton(QStringLiteral("skip_next"), QStringLiteral("Siguiente"), _zapBar);
    connect(next, &QToolButton::clicked, this, [this] { nextChannel(); });
    zap->addWidget(next);
    content->addWidget(_zapBar);

    // Search and categories.
    auto* strip = new QWidget(_contentView);
    _searchStrip = strip;
    strip->setObjectName(QStringLiteral("searchStrip"));
    strip->setAttribute(Qt::WA_StyledBackground);
    strip->setStyleSheet(QStringLiteral("#searchStrip{background:black;}"));
    auto* stripLayout = new QVBoxLayout(strip);
    stripLayout->setContentsMargins(12, 10, 12, 8);
    stripLayout->setSpacing(8);
    _search = new TvSearchField(QStringLiteral("Buscar canal..."), strip);
    connect(_search, &TvSearchField::queryEdited, this, [this](const QString& text) { setSearchQuery(text); });
    connect(_search, &TvSearchField::cleared, this, [this] { setSearchQuery(QString()); });
    stripLayout->addWidget(_search);
    _chips = new CategoryChips(_categories, strip);
    connect(_chips, &CategoryChips::chipTapped, this, [this](const QString& c) { setSelectedCategory(c); });
    stripLayout->addWidget(_chips);
    content->addWidget(strip);

    // Channel list.
    _listScroll = new QScrollArea(_contentView);
    _listScroll->setObjectName(QStringLiteral("channelListScroll"));
    _listScroll->setWidgetResizable(true);
    _listScroll->setFrameShape(QFrame::NoFrame);
    _listScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The host has no parent until setWidget, which takes ownership of it.
    _listHost = new QWidget;
    _listHost->setObjectName(QStringLiteral("channelList"));
    _listLayout = new QVBoxLayout(_listHost);
    _listLayout->setContentsMargins(12, 8, 12, 12);
    _listLayout->setSpacing(8);
    _emptyList = ui::label(QStringLiteral("No se encontraron canales"), _listHost, 14, QFont::Normal, white(kWhite54));
    _emptyList->setObjectName(QStringLiteral("emptyList"));
    _emptyList->setAlignment(Qt::AlignCenter);
    _emptyList->setMinimumHeight(80);
    _listLayout->addWidget(_emptyList);
    // Rows are inserted at their index, ahead of the empty label and the stretch, so those two
    // stay at the bottom.
    _listLayout->addStretch(1);
    _listScroll->setWidget(_listHost);
    content->addWidget(_listScroll, 1);
}

// The key is the filtered ids joined with a separator, so the same rows in the same order give the
// same key. For example, ids a then b give one key and b then a another. Only a changed key
// deletes and rebuilds the rows.
void LiveTvScreen::rebuildList() {
    const QList<TvChannel> filtered = filteredChannels();
    QString key;
    for (const TvChannel& c : filtered) key += QLatin1Char('\x1f') + c.id;
    if (key == _listKey) {
        // The same rows: only the playing mark moves (a zap must not rebuild
        // the list while the new stream loads).
        for (auto& [id, row] : _rows)
            static_cast<ChannelRow*>(row)->setCurrent(_currentChannel && _currentChannel->id == id);
        return;
    }
    _listKey = key;
    for (auto& [id, row] : _rows) row->deleteLater();
    _rows.clear();
    for (int i = 0; i < filtered.size(); ++i) {
        const bool isCurrent = _currentChannel && _currentChannel->id == filtered[i].id;
        auto* row = new ChannelRow(filtered[i], i, isCurrent, ChannelRow::Kind::Page, _listHost);
        row->setMinimumHeight(60);
        connect(row, &ChannelRow::tapped, this, [this](const TvChannel& c) { tuneChannel(c); });
        _listLayout->insertWidget(i, row);
        _rows.append({filtered[i].id, row});
    }
    // The empty label shows only when the filter leaves no channel.
    _emptyList->setVisible(filtered.isEmpty());
}

// The count badge counts the whole list, not the filtered one. The tuning cover is used only
// inline, and the channel badge hides while tuning or in full screen.
void LiveTvScreen::refreshPage() {
    _countBadge->setText(QString::number(_channels.size()) + QStringLiteral(" Canales"));
    _bodyStack->setCurrentWidget(_loadingChannels ? _loadingView : _contentView);

    const bool tuned = _currentChannel.has_value();
    const QList<TvChannel> filtered = filteredChannels();
    _fullscreenNote->setVisible(!tuned || _isFullscreen);
    placeWebView();
    const bool covering = _isTuning && tuned && !_isFullscreen;
    if (covering) _tuningCover->setChannel(*_currentChannel);
    _tuningCover->setVisible(covering);
    _channelBadge->setVisible(tuned && !_isTuning && !_isFullscreen);
    if (tuned) {
        _badgeNumber->setText(QStringLiteral("CH ") + pageChannelNumber(channelPosition(_currentChannel, filtered)));
        _badgeName->setText(_currentChannel->name);
        _channelBadge->adjustSize();
        _zapName->setText(_currentChannel->name);
        _zapInfo->setText(_currentChannel->category + QStringLiteral(" • ") + _currentChannel->country);
        _zapLogo->setLogo(_currentChannel->logo);
    }
    _videoArea->topRight->raise();
    // Showing or hiding the zap bar changes the room left, so the video area is sized after it.
    _zapBar->setVisible(tuned);
    sizeVideoArea();
    _search->showText(_searchQuery);
    _chips->setSelected(_selectedCategory);
    rebuildList();
}

// A redraw started while one is already running is dropped. An outer redraw refreshes the page,
// then the overlay, and emits stateChanged once.
void LiveTvScreen::redraw() {
    if (_redrawing) return;
    _redrawing = true;
    refreshPage();
    updateFsOverlay();
    _redrawing = false;
    emit stateChanged();
}
