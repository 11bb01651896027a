#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

#include "app/utils/now_playing.h"
#include "app/utils/player_context.h"
#include "app/utils/player_request.h"
#include "engine/services/web_view.h"

class QLabel;
class QMenu;
class QPushButton;
class QStackedLayout;
class QTimer;

// The web-view player: shows a video server's page in an embedded web view,
// hides its advertising layers and pop-ups, watches it for playback errors
// and moves to the next of the episode's servers when the page reports one,
// fails to load or takes too long. It steps through the playlist and
// records the viewing in the watch history.
class WindowsWebviewPlayerScreen : public QWidget {
    Q_OBJECT
public:
    struct Timing {
        int loadingTimeoutMs = 12000;
        int progressMs = 10000;
    };
    static constexpr int kNominalDuration = 1440;  // the page tells no length

    explicit WindowsWebviewPlayerScreen(PlayerRequest request, PlayerContext context = PlayerContext::fromApp(),
                                        QWidget* parent = nullptr);
    ~WindowsWebviewPlayerScreen() override;

    void setTiming(const Timing& timing);

    // State, for the screen's own display and for tests.
    const NowPlaying& nowPlaying() const { return _now; }
    bool isLoading() const { return _isLoading; }
    bool isInitialized() const { return _isInitialized; }
    int serverIndex() const { return _serverIndex; }
    int switchCount() const { return _switchCount; }
    int elapsedSeconds() const { return _elapsedSeconds; }
    quint64 loadGeneration() const { return _loadGeneration; }
    const QList<ServerEntry>& servers() const { return _servers; }
    engine::WebViewWidget* webView() const { return _view; }
    QMenu* serverMenu() const { return _serverMenu; }

    // The script run in every loaded page: `pageWorld` replaces the
    // window-opening function and hides advertising layers; `hostWorld`
    // watches for playback errors and reports them with `generation`.
    static QString pageWorldScript();
    static QString hostWorldScript(quint64 generation);

    void _switchServer(int index);
    void _playNext();
    void _playPrevious();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void initPlatformState();
    void _injectAdBlocker();
    void _handleServerError();
    void _saveHistoryEntry(int position);
    void _startLoadingTimeout();
    void _startProgressTimer();
    void changeEpisode(int step);

    void load(const QString& address);
    void onLoadFinished(bool ok, quint64 load);
    void onMessage(const QString& text);
    // One error per load; false when this load already had its one.
    bool takeLoadError();

    void buildUi();
    void redraw();

    PlayerRequest _request;
    PlayerContext _context;
    Timing _timing;
    bool _shown = false;

    // Its address is that of the server now loaded.
    NowPlaying _now;
    QList<ServerEntry> _servers;
    bool _isLoading = true;
    bool _isInitialized = false;
    int _serverIndex = 0;
    int _switchCount = 0;
    int _elapsedSeconds = 0;
    // Time since `_elapsedSeconds` was last counted or set.
    QElapsedTimer _sinceCount;
    QTimer* _progressTimer = nullptr;
    QTimer* _loadingTimer = nullptr;

    // Each load is one generation; the page's reports name theirs.
    quint64 _loadGeneration = 0;
    // The web view's number of this generation's load (0 while none).
    quint64 _viewLoad = 0;
    bool _loadErrorTaken = false;
    bool _loadGotNoAnswer = false;

    QPointer<engine::WebViewWidget> _view;
    QWidget* _body = nullptr;
    QStackedLayout* _bodyLayers = nullptr;
    QWidget* _spinnerCover = nullptr;
    QLabel* _titleLabel = nullptr;
    QPushButton* _previousButton = nullptr;
    QPushButton* _nextButton = nullptr;
    QPushButton* _serverButton = nullptr;
    QMenu* _serverMenu = nullptr;
    // What the menu was built from and which entry it marks.
    QList<ServerEntry> _menuServers;
    int _menuIndex = -1;
};
