/*
 * Plays a video page in an embedded web view and moves to another of the request's servers when a
 * page fails. The constructor picks the start server and builds a top bar (previous, next, server
 * menu) over a body where a spinner covers the view. The first show creates the view, starts the
 * 10-second progress count and the loading time-out, and loads the page. Each load bumps
 * _loadGeneration. Failures from the time-out, a load with no answer, a renderer stop, a script
 * report or a non-web address are taken once per load and sent to _handleServerError, which
 * advances through the servers until each has been tried. Progress goes to the watch history on
 * every tick, on each switch or episode change, and on close.
 */
#include "app/screens/windows_webview_player_screen.h"

#include <QActionGroup>
#include <algorithm>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "app/providers/watch_history_provider.h"
#include "app/utils/player_rules.h"
#include "app/widgets/player_chrome.h"
#include "engine/services/keep_awake.h"
#include "engine/services/web_view.h"
#include "ui/fonts.h"
#include "ui/label.h"
#include "ui/navigator.h"
#include "ui/palette.h"
#include "ui/shimmer.h"
#include "ui/snack_bar.h"
#include "ui/theme.h"

// Debug output for this screen goes to this category, so it can be switched on or off through Qt's
// logging rules.
Q_LOGGING_CATEGORY(lcWebPlayer, "reelvane.player.web")

namespace {

// The message the host script posts, followed by ":" and the load's generation. onMessage also
// accepts it bare or wrapped in double quotes.
const QString kErrorMessage = QStringLiteral("video_error");

// Runs in the page's own world, so that the page's scripts see it.
constexpr const char* kPageWorldScript = R"JS(
(function () {
  try { window.open = function () {}; } catch (e) {}
  if (document.getElementById('reelvane-blocker')) return;
  var css = 'div[class*="overlay"], div[class*="popup"], div[class*="ads"], iframe[src*="ads"], ' +
            'a[href*="click"], div[id*="pop"], .ad-banner, #ad-layer, .video-ad, div[class*="modal"] ' +
            '{ display: none !important; visibility: hidden !important; pointer-events: none !important; }';
  var style = document.createElement('style');
  style.id = 'reelvane-blocker';
  style.textContent = css;
  (document.head || document.documentElement).appendChild(style);
})();
)JS";

// Runs in the host's world, the only one that can post to the host. The
// page cannot see or change it.
constexpr const char* kHostWorldScript = R"JS(
(function (generation) {
  var previous = window.__reelvaneErrorCheck;
  if (previous && previous.timer) clearInterval(previous.timer);
  var state = window.__reelvaneErrorCheck = { sent: false, timer: 0 };
  var phrases = ['file not found', 'archivo no encontrado', 'video no disponible', 'video deleted',
                 'video borrado', 'no longer available', 'error loading playlist', 'not found',
                 'error 404', '404 not found', 'video has been removed', 'deleted'];
  function report() {
    state.sent = true;
    if (window.reelvane && typeof window.reelvane.postMessage === 'function')
      window.reelvane.postMessage('video_error:' + generation);
  }
  function check() {
    if (state.sent) return;
    var video = document.querySelector('video');
    if (video) {
      if (video.error) {
        console.log('Video error detected:', video.error.code, video.error.message);
        report();
        return;
      }
      if (video.dataset.hasErrorListener !== 'true') {
        video.dataset.hasErrorListener = 'true';
        video.addEventListener('error', function () {
          console.log('Video error event fired');
          report();
        });
      }
    }
    var text = document.body ? String(document.body.innerText || '').toLowerCase() : '';
    for (var i = 0; i < phrases.length; i++) {
      if (text.indexOf(phrases[i]) !== -1) {
        console.log('Error text detected in player page:', phrases[i]);
        report();
        return;
      }
    }
  }
  state.timer = setInterval(check, 2000);
})(%1);
)JS";

}  // namespace

// The page script as text. It replaces window.open with a no-op and adds its hiding style sheet
// once per document, keyed by the style element's id.
QString WindowsWebviewPlayerScreen::pageWorldScript() { return QString::fromUtf8(kPageWorldScript); }

// Replaces %1 with the generation, so the script posts "video_error:<generation>". It clears any
// interval left by an earlier copy in the same document. Every 2 s it checks for a video element
// error, an error event or a listed phrase in the page text, and it reports at most once per copy.
QString WindowsWebviewPlayerScreen::hostWorldScript(quint64 generation) {
    return QString::fromUtf8(kHostWorldScript).arg(generation);
}

WindowsWebviewPlayerScreen::WindowsWebviewPlayerScreen(PlayerRequest request, PlayerContext context, QWidget* parent)
    : QWidget(parent), _request(std::move(request)), _context(context) {
    setObjectName(QStringLiteral("WindowsWebviewPlayerScreen"));
    setAccessibleName(QStringLiteral("Reproductor web"));
    player_chrome::makeBlack(this);

    // The servers are copied so an episode change can replace them without touching the request.
    // startServer picks the starting index and address from this list and the request's videoUrl.
    _servers = _request.servers;
    const player_rules::StartServer start = player_rules::startServer(_servers, _request.videoUrl);
    _serverIndex = start.index;
    _now = NowPlaying::start(_request);
    _now.url = start.url;

    // A single-shot time-out for the current load. It acts only while shown and still loading, and
    // it marks the load's error as taken before switching, so later reports for the same load are
    // dropped.
    _loadingTimer = new QTimer(this);
    _loadingTimer->setSingleShot(true);
    connect(_loadingTimer, &QTimer::timeout, this, [this] {
        if (!_shown || !_isLoading) return;
        qCDebug(lcWebPlayer) << "Loading timeout reached (12s) in WindowsWebviewPlayer. Switching server...";
        _loadErrorTaken = true;
        _handleServerError();
    });
    _progressTimer = new QTimer(this);
    // Each tick adds 10 to the count, whatever progressMs is. It restarts _sinceCount so the
    // destructor can add a partial tick, then saves the new position. Ticks do nothing until the
    // view exists.
    connect(_progressTimer, &QTimer::timeout, this, [this] {
        if (!_shown || !_isInitialized) return;
        _elapsedSeconds += 10;
        _sinceCount.start();
        redraw();
        _saveHistoryEntry(_elapsedSeconds);
    });

    buildUi();
    redraw();
}

WindowsWebviewPlayerScreen::~WindowsWebviewPlayerScreen() {
    // Closing keeps what was watched since the last 10 s mark, with the
    // fields and conditions of the 10 s save.
    if (_shown && _isInitialized && _sinceCount.isValid()) {
        // The seconds since the last count, on the count's own scale (ten a tick).
        const qint64 partial = _sinceCount.elapsed() * 10 / std::max(1, _timing.progressMs);
        // Worked example: a progressMs of 10000 with 4500 ms since the last tick gives 45000 /
        // 10000 = 4, saved as _elapsedSeconds + 4. The cap at 9 keeps a partial tick below a full
        // 10, and std::max keeps a zero progressMs from dividing by zero.
        _saveHistoryEntry(_elapsedSeconds + int(std::min<qint64>(partial, 9)));
    }
    _loadingTimer->stop();
    _progressTimer->stop();
    // Releases the hold that showEvent acquired, keyed by this widget.
    if (_context.keepAwake) _context.keepAwake->release(this);
    // Deleting the view ends its page and renderer.
    delete _view.data();
}

// Both values are read only when their timers start (on the first show and on each switch), and
// progressMs is also read in the destructor. Set timing before the screen is shown to affect the
// first load.
void WindowsWebviewPlayerScreen::setTiming(const Timing& timing) { _timing = timing; }

void WindowsWebviewPlayerScreen::buildUi() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    const player_chrome::TopBar top = player_chrome::makeTopBar(this, _now.title, 16, QFont::Normal);
    QWidget* bar = top.bar;
    bar->setObjectName(QStringLiteral("webPlayerTopBar"));
    bar->setFixedHeight(ui::AppBar::kHeight);
    auto* row = top.row;
    _titleLabel = top.title;
    _previousButton = player_chrome::iconButton(QStringLiteral("skip_previous"), QStringLiteral("Anterior"), bar);
    _previousButton->setObjectName(QStringLiteral("previousButton"));
    connect(_previousButton, &QPushButton::clicked, this, &WindowsWebviewPlayerScreen::_playPrevious);
    row->addWidget(_previousButton);
    _nextButton = player_chrome::iconButton(QStringLiteral("skip_next"), QStringLiteral("Siguiente"), bar);
    _nextButton->setObjectName(QStringLiteral("nextButton"));
    connect(_nextButton, &QPushButton::clicked, this, &WindowsWebviewPlayerScreen::_playNext);
    row->addWidget(_nextButton);
    _serverButton = player_chrome::iconButton(QStringLiteral("dns"), QStringLiteral("Cambiar Servidor"), bar);
    _serverButton->setObjectName(QStringLiteral("serverButton"));
    // The menu is filled by redraw, not here, so its entries follow whatever server list is
    // current.
    _serverMenu = new QMenu(this);
    _serverMenu->setAccessibleName(QStringLiteral("Cambiar Servidor"));
    connect(_serverButton, &QPushButton::clicked, this, [this] {
        // Opens the menu just below the button's lower-left corner.
        _serverMenu->popup(_serverButton->mapToGlobal(QPoint(0, _serverButton->height())));
    });
    row->addWidget(_serverButton);
    column->addWidget(bar);

    _body = new QWidget(this);
    _body->setObjectName(QStringLiteral("webPlayerBody"));
    // StackAll keeps every layer visible at once. The view is inserted later at index 0, under the
    // spinner, which redraw raises each time. Since the spinner lets mouse events through, clicks
    // reach the view beneath it.
    _bodyLayers = new QStackedLayout(_body);
    _bodyLayers->setStackingMode(QStackedLayout::StackAll);
    _spinnerCover = player_chrome::spinnerPage(_body);
    _spinnerCover->setAttribute(Qt::WA_TransparentForMouseEvents);
    _bodyLayers->addWidget(_spinnerCover);
    column->addWidget(_body, 1);
}

void WindowsWebviewPlayerScreen::redraw() {
    _titleLabel->setText(_now.title);
    _titleLabel->setAccessibleName(_now.title);
    const bool hasPlaylist = !_request.playlist.isEmpty();
    // Example: with five entries, index 0 shows only next, index 4 shows only previous, and with
    // no playlist neither shows.
    _previousButton->setVisible(hasPlaylist && _now.index >= 1);
    _nextButton->setVisible(hasPlaylist && _now.index < _request.playlist.size() - 1);
    // The server button appears only with two or more servers, the same threshold below which
    // _handleServerError never switches.
    _serverButton->setVisible(_servers.size() >= 2);

    // The menu is rebuilt only for another list, and its marks move only
    // when the server does: an open menu keeps its highlighted entry.
    if (_servers != _menuServers) {
        _menuServers = _servers;
        // -1 matches no server index, which forces the marks below to be set on the freshly built
        // actions.
        _menuIndex = -1;
        _serverMenu->clear();
        if (_servers.size() >= 2) {
            for (int i = 0; i < _servers.size(); ++i) {
                QAction* action = _serverMenu->addAction(player_rules::serverLabel(_servers, i));
                action->setCheckable(true);
                // Each action captures its index and switches straight to that server. A choice
                // made here does not add to _switchCount.
                connect(action, &QAction::triggered, this, [this, i] { _switchServer(i); });
            }
        }
    }
    if (_menuIndex != _serverIndex) {
        _menuIndex = _serverIndex;
        const QList<QAction*> actions = _serverMenu->actions();
        for (int i = 0; i < actions.size(); ++i) {
            const bool current = i == _serverIndex;
            actions[i]->setIcon(QIcon(ui::iconPixmap(
                current ? QStringLiteral("radio_button_checked") : QStringLiteral("radio_button_unchecked"), 20,
                current ? ui::palette::color(ui::palette::kRed) : ui::palette::color(ui::palette::kGrey),
                devicePixelRatioF())));
            actions[i]->setChecked(current);
        }
    }

    // The view is shown only once it exists and is initialised. The spinner stays up while the
    // view is missing or a load is running.
    if (_view) _view->setVisible(_isInitialized);
    _spinnerCover->setVisible(!_isInitialized || _isLoading);
    _spinnerCover->raise();
}

// --- lifecycle --------------------------------------------------------------

void WindowsWebviewPlayerScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show does the setup. Later shows after a hide change nothing.
    if (_shown) return;
    _shown = true;
    initPlatformState();
    _startProgressTimer();
    _startLoadingTimeout();
    // The keep-awake hold lasts from the first show until the destructor releases it.
    if (_context.keepAwake) _context.keepAwake->acquire(this);
}

void WindowsWebviewPlayerScreen::initPlatformState() {
    // When there is no view factory or no view, _isInitialized stays false: the spinner stays up
    // and progress ticks are ignored.
    if (!_context.webViews) {
        qCDebug(lcWebPlayer).noquote() << QStringLiteral("Error initializing webview: ") +
                                              QStringLiteral("no web view on this build");
        return;
    }
    engine::WebViewWidget* view = _context.webViews->create(_body);
    if (!view) {
        qCDebug(lcWebPlayer).noquote() << QStringLiteral("Error initializing webview: ") +
                                              QStringLiteral("the web view could not be made");
        return;
    }
    _view = view;
    connect(view, &engine::WebViewWidget::urlChanged, this, [](const QUrl&) {});
    connect(view, &engine::WebViewWidget::messageReceived, this, &WindowsWebviewPlayerScreen::onMessage);
    // Only a failure of the current load counts. onLoadFinished consumes the flag when that load
    // ends.
    connect(view, &engine::WebViewWidget::loadFailedWithoutAnswer, this, [this](quint64 load) {
        if (load == _viewLoad) _loadGotNoAnswer = true;
    });
    connect(view, &engine::WebViewWidget::loadFinished, this, &WindowsWebviewPlayerScreen::onLoadFinished);
    connect(view, &engine::WebViewWidget::renderProcessFailed, this, [this](const QString& reason) {
        qCDebug(lcWebPlayer).noquote() << QStringLiteral("The server page stopped: ") + reason;
        // A renderer stop counts as the current load's failure, once.
        if (takeLoadError()) _handleServerError();
    });
    view->setBackgroundColor(Qt::black);
    // The view never opens pop-up windows: the platform's view denies them.
    _bodyLayers->insertWidget(0, view);
    // load runs before _isInitialized is set. The redraw after it is what first shows the view.
    load(_now.url);
    _isInitialized = true;
    redraw();
}

// --- loads --------------------------------------------------------------------

void WindowsWebviewPlayerScreen::load(const QString& address) {
    // A new generation makes every earlier pending failure, deferred check and page report stale.
    // The per-load flags are cleared so that this load can fail once.
    ++_loadGeneration;
    _viewLoad = 0;
    _loadErrorTaken = false;
    _loadGotNoAnswer = false;
    // Without a view the generation still advances, so stale reports are still dropped.
    if (!_view) return;
    const auto url = player_rules::webPlayerAddress(address);
    if (!url) {
        // Only web pages are loaded; anything else is a failed server.
        qCDebug(lcWebPlayer).noquote() << QStringLiteral("Not a web address, not loaded: ") + address;
        const quint64 generation = _loadGeneration;
        // The failure is handled on a later event-loop turn, after the caller finishes its own
        // steps (redraw, time-out restart, history save). If another load starts in the meantime,
        // the generation differs and this failure is dropped.
        QTimer::singleShot(0, this, [this, generation] {
            if (generation != _loadGeneration) return;
            _isLoading = false;
            redraw();
            if (takeLoadError()) _handleServerError();
        });
        return;
    }
    // The view's id for this load, matched against the ids that loadFinished and
    // loadFailedWithoutAnswer carry.
    _viewLoad = _view->load(*url);
}

void WindowsWebviewPlayerScreen::onLoadFinished(bool ok, quint64 load) {
    Q_UNUSED(ok);
    // The end of a page an earlier load replaced: the current load is still
    // under way, with its time-out, and gets no script meant for it.
    if (load != _viewLoad) return;
    _loadingTimer->stop();
    // Before the first show, nothing beyond stopping the time-out happens.
    if (!_shown) return;
    _isLoading = false;
    redraw();
    if (_loadGotNoAnswer) {
        // No server answered: the browser's own error page cannot run the
        // page script, so this is the server's failure here and now.
        _loadGotNoAnswer = false;
        qCDebug(lcWebPlayer) << "The server did not answer. Switching server...";
        if (takeLoadError()) _handleServerError();
        return;
    }
    // The scripts run after every finished load of the current page, because a new document does
    // not keep the ones the last document ran.
    _injectAdBlocker();
}

void WindowsWebviewPlayerScreen::_injectAdBlocker() {
    if (!_view) return;
    _view->runScript(pageWorldScript(), engine::WebViewWidget::ScriptWorld::Page);
    // The host script carries this load's generation, so its report passes onMessage's check only
    // while this load is still current.
    _view->runScript(hostWorldScript(_loadGeneration), engine::WebViewWidget::ScriptWorld::Host);
}

// Returns true once per load. The first failure source wins, and every later one gets false until
// load() clears the flag.
bool WindowsWebviewPlayerScreen::takeLoadError() {
    if (_loadErrorTaken) return false;
    _loadErrorTaken = true;
    return true;
}

void WindowsWebviewPlayerScreen::onMessage(const QString& text) {
    // Example: at generation 3, "video_error:3" is accepted, while "video_error:2" from a replaced
    // page is ignored.
    const bool current = text == kErrorMessage + QLatin1Char(':') + QString::number(_loadGeneration);
    const bool plain = text == kErrorMessage || text == QLatin1Char('"') + kErrorMessage + QLatin1Char('"');
    if (!current && !plain) return;
    if (!takeLoadError()) return;
    qCDebug(lcWebPlayer) << "Windows JS reported video error. Switching server...";
    _handleServerError();
}

// --- switching ----------------------------------------------------------------

void WindowsWebviewPlayerScreen::_handleServerError() {
    // The time-out is stopped whether or not a switch follows, so a lone server is not reported
    // again.
    _loadingTimer->stop();
    if (_servers.size() < 2) return;
    // Example with three servers: the first three failures each switch, and the fourth shows the
    // snack bar and stays put. The count resets only on an episode change.
    if (_switchCount >= _servers.size()) {
        qCDebug(lcWebPlayer) << "All servers have been tried and failed. Stopping auto-switch.";
        ui::showSnackBar(this, QStringLiteral("Todos los servidores disponibles han fallado."), ui::SnackKind::Default,
                         ui::SnackDuration::Long);
        return;
    }
    ++_switchCount;
    // Wraps around: index 2 of three servers moves to 0.
    const int next = (_serverIndex + 1) % int(_servers.size());
    ui::showSnackBar(this,
                     QStringLiteral("Error/Lentitud detectado. Cambiando a ") + player_rules::serverLabel(_servers, next) +
                         QStringLiteral("..."),
                     ui::SnackKind::Default, ui::SnackDuration::Medium);
    _switchServer(next);
}

void WindowsWebviewPlayerScreen::_switchServer(int index) {
    // An out-of-range index or an empty list leaves the current server and load untouched.
    if (_servers.isEmpty() || index < 0 || index >= _servers.size()) return;
    _serverIndex = index;
    _now.url = _servers[index].value(QStringLiteral("url"));
    _isLoading = true;
    redraw();
    _startLoadingTimeout();
    load(_now.url);
    // The save records 10 as the position, while _elapsedSeconds keeps counting from where it was.
    _saveHistoryEntry(10);
}

void WindowsWebviewPlayerScreen::_playNext() {
    // The same conditions that show the next button, so a stray click at the end does nothing.
    if (!_request.playlist.isEmpty() && _now.index < _request.playlist.size() - 1) changeEpisode(+1);
}

void WindowsWebviewPlayerScreen::_playPrevious() {
    if (!_request.playlist.isEmpty() && _now.index > 0) changeEpisode(-1);
}

void WindowsWebviewPlayerScreen::changeEpisode(int step) {
    // stepped returns the neighbouring playlist entry or nothing. On nothing, the episode stays as
    // it is.
    const std::optional<NowPlaying> next = _now.stepped(_request.playlist, step);
    if (!next) return;
    _now = *next;
    const PlaylistEntry& entry = _request.playlist[_now.index];
    _switchCount = 0;
    // The new episode's own servers; the first episode's would play the
    // wrong episode on a switch.
    _servers = player_rules::entryServers(entry);
    const player_rules::StartServer start =
        player_rules::startServer(_servers, entry.value(QStringLiteral("url")));
    _serverIndex = start.index;
    _now.url = start.url;
    // The count restarts at 10, the same position saved at the end of this method.
    _elapsedSeconds = 10;
    _sinceCount.start();
    _isLoading = true;
    redraw();
    _startLoadingTimeout();
    load(_now.url);
    _saveHistoryEntry(10);
}

// --- history and timers -------------------------------------------------------

void WindowsWebviewPlayerScreen::_saveHistoryEntry(int position) {
    // Nothing is saved before the first show or when there is no history provider.
    if (!_shown || !_context.history) return;
    _context.history->saveProgress(_now.record(_request, position, kNominalDuration));
}

void WindowsWebviewPlayerScreen::_startLoadingTimeout() {
    _loadingTimer->stop();
    // Restarts the single-shot time-out from zero for the load about to begin.
    _loadingTimer->start(_timing.loadingTimeoutMs);
}

void WindowsWebviewPlayerScreen::_startProgressTimer() {
    _progressTimer->start(_timing.progressMs);
    // _sinceCount starts together with the timer, so the first partial tick is measured from the
    // first show.
    _sinceCount.start();
}
