#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <vector>

#include "app/config/app_config.h"
#include "app/models/tv_channel.h"
#include "app/services/channel_list_client.h"
#include "engine/services/keep_awake.h"
#include "engine/services/web_view.h"
#include "ui/lifecycle.h"

class QKeyEvent;
class QLabel;
class QNetworkAccessManager;
class QScrollArea;
class QStackedLayout;
class QTimer;
class QVBoxLayout;
class LiveTvOverlay;
class CategoryChips;
class TvSearchField;
class TuningCover;
class ChannelLogo;


namespace ui {
class Navigator;
}

// What a live TV screen is built with. fromConfig() takes the program's
// configuration and platform services; tests give their own.
struct LiveTvOptions {
    QStringList endpoints;  // asked in order; an empty address is skipped
    std::vector<FallbackChannel> fallbackAddresses;
    QString hlsScriptUrl;
    QString hlsScriptIntegrity;
    engine::WebViewFactory* webViews = nullptr;
    engine::DisplayKeepAwake* keepAwake = nullptr;
    // Pushed as a page of its own: a back control, and Escape closes it.
    bool asPage = false;
    int endpointTimeoutMs = channellist::kEndpointTimeoutMs;
    int hideDelayMs = 4000;   // the full-screen bars hide after this
    int focusDelayMs = 150;   // the full-screen player takes the keys after this
    // Hidden, the player's page is frozen at once, and its web view let go
    // (the renderer process ends with it) after this.
    int discardAfterMs = 60000;

    static LiveTvOptions fromConfig(const AppConfig& config, bool asPage);
};

// Live TV: the channel list of the maker's site (or the built-in channels),
// the filter by category and search text, tuning and zapping, the inline
// player and the full-screen player laid over the whole application.
//
// Its work starts when it is first shown (not when it is built), and its
// stream is silent whenever the screen is not shown or the sound pill mutes it.
// Hidden, its player's page is frozen (nothing runs in it), and let go after
// a while; shown again, it tunes the current channel anew.
class LiveTvScreen : public QWidget {
    Q_OBJECT
public:
    explicit LiveTvScreen(bool asPage = false, QWidget* parent = nullptr);
    explicit LiveTvScreen(LiveTvOptions options, QWidget* parent = nullptr);
    ~LiveTvScreen() override;

    // State (read by the page, the full-screen player and tests).
    const QList<TvChannel>& channels() const { return _channels; }
    bool loadingChannels() const { return _loadingChannels; }
    const std::optional<TvChannel>& currentChannel() const { return _currentChannel; }
    const QString& selectedCategory() const { return _selectedCategory; }
    const QString& searchQuery() const { return _searchQuery; }
    bool playerReady() const { return _playerReady; }
    bool isTuning() const { return _isTuning; }
    bool isFullscreen() const { return _isFullscreen; }
    bool showFsControls() const { return _showFsControls; }
    bool showChannelPanel() const { return _showChannelPanel; }
    bool isMuted() const { return _isMuted; }
    bool hasStarted() const { return _started; }
    bool fsHideTimerActive() const;
    QList<TvChannel> filteredChannels() const;
    engine::WebViewWidget* webView() const { return _webviewController; }
    LiveTvOverlay* fullscreenOverlay() const;
    const QStringList& categories() const { return _categories; }
    // Whether the stream is audible from the host's side (the page shown and
    // the sound pill not muting it).
    bool audioMutedByHost() const;

    // The inline video area's height on a page `pageWidth` wide that has
    // `room` for the video and the channel list together (what the title
    // bar, the zap bar and the search strip leave): 16:9 across the page,
    // lower only where the list would not keep `kMinListHeight`.
    static constexpr int kMinListHeight = 148;  // two channel rows
    static constexpr int kMinVideoHeight = 120;
    static int videoAreaHeight(int pageWidth, int room);

    // Operations.
    void fetchChannels();
    void tuneChannel(const TvChannel& channel);
    void prevChannel();
    void nextChannel();
    void stopAllAudio();
    void didChangeAppLifecycleState(ui::LifecycleState state);
    void setSearchQuery(const QString& query);
    void setSelectedCategory(const QString& category);
    void enterFullscreen();
    void exitFullscreen();
    void resetFsHideTimer();
    void toggleFsControls();
    void toggleAudioMute();
    void setShowChannelPanel(bool open);
    void updateFsOverlay();
    // A key that reached the full-screen player; true when it was handled.
    bool handleFullscreenKey(QKeyEvent* event);
    QList<TvChannel> getFallbackChannels() const;

    // The milliseconds since the epoch of the last call of tuneChannel().
    qint64 lastTuneStartedAt() const { return _lastTuneAt; }

signals:
    // Any change of the state above.
    void stateChanged();
    // A load of the web view has been issued (ok) or failed.
    void tuningEnded(bool ok);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void start();
    void claimStopAudioHook();
    QCoro::Task<void> runFetch();
    void startTuning(const TvChannel& channel, bool resumption);
    void pausePlayer();
    void letGoOfPlayer();
    void loadWindowsPlayer(const QString& address, quint64 generation);
    bool setUpPlayer();
    void applyAudioMute();
    void placeWebView();
    void redraw();
    void sizeVideoArea();
    void buildPage();
    void rebuildList();
    void refreshPage();
    ui::Navigator* navigator() const;

    LiveTvOptions _options;
    // The services may go before the screen (at the end of the program).
    QPointer<engine::DisplayKeepAwake> _keepAwake;
    QPointer<engine::WebViewFactory> _webViews;
    QNetworkAccessManager* _network = nullptr;

    QList<TvChannel> _channels;
    bool _loadingChannels = true;
    std::optional<TvChannel> _currentChannel;
    QString _selectedCategory = kAllCategories;
    QString _searchQuery;
    QPointer<engine::WebViewWidget> _webviewController;
    bool _playerReady = false;
    bool _isTuning = false;
    bool _isFullscreen = false;
    bool _showFsControls = true;
    bool _showChannelPanel = false;
    bool _isMuted = false;
    QTimer* _fsHideTimer = nullptr;
    QTimer* _discardTimer = nullptr;
    bool _pausedWhileHidden = false;
    QPointer<LiveTvOverlay> _fsOverlay;
    QPointer<ui::Navigator> _overlayNavigator;
    const QStringList _categories = tvCategories();

    bool _started = false;
    bool _shown = false;
    bool _tuneWhenShown = false;
    quint64 _tuneGeneration = 0;
    // The web view's number of the current tuning's load.
    quint64 _tuneLoad = 0;
    quint64 _fetchGeneration = 0;
    qint64 _lastTuneAt = 0;
    bool _redrawing = false;

    // The page.
    class VideoArea* _videoArea = nullptr;
    QWidget* _webHolder = nullptr;
    QLabel* _countBadge = nullptr;
    QStackedLayout* _bodyStack = nullptr;
    QWidget* _loadingView = nullptr;
    QWidget* _contentView = nullptr;
    QLabel* _fullscreenNote = nullptr;
    TuningCover* _tuningCover = nullptr;
    QWidget* _channelBadge = nullptr;
    QLabel* _badgeNumber = nullptr;
    QLabel* _badgeName = nullptr;
    QWidget* _zapBar = nullptr;
    QWidget* _searchStrip = nullptr;
    ChannelLogo* _zapLogo = nullptr;
    QLabel* _zapName = nullptr;
    QLabel* _zapInfo = nullptr;
    TvSearchField* _search = nullptr;
    CategoryChips* _chips = nullptr;
    QScrollArea* _listScroll = nullptr;
    QWidget* _listHost = nullptr;
    QVBoxLayout* _listLayout = nullptr;
    QLabel* _emptyList = nullptr;
    QList<QPair<QString, QWidget*>> _rows;  // channel id, row
    QString _listKey = QStringLiteral("-");  // what the rows were built from
};
