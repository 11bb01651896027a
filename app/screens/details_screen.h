#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/models/comment.h"
#include "app/models/movie.h"
#include "app/services/api_service.h"
#include "app/utils/download_key.h"
#include "app/utils/player_request.h"
#include "app/utils/player_routing.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class DownloadProvider;
class FavoritesProvider;
class AuthProvider;
class MoviesProvider;
namespace ui {
class HorizontalStrip;
class NetworkImage;
class BottomSheet;
}

// The page of one catalogue title: its poster, facts and synopsis, the play,
// download and favourites buttons, its seasons and episodes, recommendations
// and (in the narrow layout) the comments. It counts one view, loads what the
// title needs and redraws whenever the favourites, downloads or catalogue
// stores change. The layout is wide above 900 px and narrow otherwise, and
// switches on resize with all state (and typed text) kept.
class DetailsScreen : public QWidget {
    Q_OBJECT
public:
    DetailsScreen(MoviePtr movie, QString heroTag = {}, std::optional<int> initialSeason = {},
                  QWidget* parent = nullptr);
    ~DetailsScreen() override;

    static constexpr int kWideAbove = 900;
    static constexpr int kHeaderHeight = 400;
    static bool isWideWidth(int width) { return width > kWideAbove; }

    // What the page holds (for the route table and tests).
    const MoviePtr& currentMovie() const { return _currentMovie; }
    QString heroTag() const { return _heroTag; }
    // The poster's shared-element tag: the hero tag, else the id, else the
    // title, else "poster".
    QString posterTag() const;
    bool isWideLayout() const { return _wide; }
    bool isLoading() const { return _isLoading; }
    const QList<QJsonObject>& seasons() const { return _seasons; }
    const QHash<qint64, QList<QJsonObject>>& episodesBySeason() const { return _episodesBySeason; }
    std::optional<qint64> selectedSeasonId() const { return _selectedSeasonId; }
    const QList<Comment>& comments() const { return _comments; }
    bool isLoadingComments() const { return _isLoadingComments; }
    int rating() const { return _rating; }
    bool isPosting() const { return _isPosting; }
    bool isCommentFormShown() const { return _showCommentForm; }
    QLineEdit* nameField() const { return _nameController; }
    QPlainTextEdit* commentField() const { return _commentController; }

    // Where a player request goes (routes::openPlayer unless replaced).
    using PlayerOpener = std::function<void(const PlayerRequest&)>;
    void setPlayerOpener(PlayerOpener opener) { _openPlayer = std::move(opener); }

    // The page's actions, as its controls run them.
    void selectSeason(qint64 seasonId);
    void _navigateToPlayer(const routing::PlayArgs& args);
    void setRating(int rating);
    void toggleCommentForm();
    QCoro::Task<void> _postComment();

signals:
    // The loading sequence has ended (the comments may still be loading).
    void initialDataLoaded();
    void commentsLoaded();
    void commentPosted(bool ok);
    // A favourites change this page asked for was saved (or not).
    void favoriteToggled(bool saved);
    // The page's content was built anew (first shown, or a layout switch).
    void redrawn();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<void> _loadInitialData();
    QCoro::Task<void> _loadEpisodes(qint64 seasonId);
    QCoro::Task<void> _loadComments();
    void applySeasonRows(QList<QJsonObject> rows);

    // The parts of the page, each built on its own; a change redraws only
    // the parts it touches, and the rest keeps its widgets, focus and text.
    struct Part {
        static constexpr unsigned Facts = 1, Synopsis = 2, Actions = 4, Episodes = 8, EpisodeList = 16,
                                  Recommendations = 32, CommentList = 64;
    };
    // The whole body (first shown, a layout switch).
    void redraw();
    // Some parts now, or once at the next turn of the event loop.
    void updateParts(unsigned parts);
    void scheduleUpdate(unsigned parts);
    // Puts `fresh` in the place of `section`; keyboard focus inside it moves
    // to the control at the same place in `fresh`.
    void replaceSection(QWidget*& section, QWidget* fresh);
    void refreshRecommendations();
    void refreshCommentForm();
    void paintStars();
    void styleSeasonChips();
    void placeBar();
    void updateHeader();
    void updateFavoriteButton();

    QWidget* buildFacts(QWidget* parent);
    QWidget* buildSynopsis(QWidget* parent);
    QWidget* buildActions(QWidget* parent);
    QWidget* buildEpisodeArea(QWidget* parent);
    QWidget* buildEpisodeListPart(QWidget* parent);
    QWidget* buildEpisodePlaceholder(QWidget* parent);
    QWidget* buildRecommendationCard(const MoviePtr& item);
    QWidget* buildCommentList(QWidget* parent);
    QWidget* _buildEpisodeList(const QList<QJsonObject>& records, QWidget* parent);
    QWidget* _buildAnimeEpisodeList(const QList<Episode>& list, QWidget* parent);
    QWidget* buildSeasonChips(QWidget* parent);
    QWidget* _buildEpisodeShimmer(QWidget* parent);
    QWidget* _buildRecommendationsSection(QWidget* parent);
    QWidget* _buildCommentsSection(QWidget* parent);
    QWidget* buildCommentRow(const Comment& comment, QWidget* parent);
    QWidget* episodeRow(const QString& image, bool dimImage, const QString& heading, const QString& subtitle,
                        QWidget* indicator, std::function<void()> onTap, QWidget* parent);

    void _showServerSelectionBottomSheet(const Episode& episode, int index, const QList<PlaylistEntry>& playlist,
                                         const QList<ServerEntry>& servers, const DownloadKey& download);
    void pressFavorite();
    void _checkAndStartDownload(const QString& id, const QString& imageUrl, const QString& title, const QString& url);
    void executeDownload(const QString& id, const QString& imageUrl, const QString& title, const QString& url);
    void startWideTitleDownload();
    void onDownloadFailed(const QString& id);
    QWidget* _buildDownloadButtonMobile(QWidget* parent);
    QWidget* _buildDownloadButtonTV(QWidget* parent);
    QWidget* titleDownloadButton(bool wide, QWidget* parent);
    // `seasonLabel`: "" or "T<n> ", put before the label in the download's title.
    QWidget* _buildEpisodeDownloadIndicator(const DownloadKey& key, const QString& label, const QString& address,
                                            const QString& seasonLabel, QWidget* parent);
    std::optional<DownloadItem> downloadOf(const DownloadKey& key) const;
    void openAuth();

    DownloadProvider& downloads() const;
    FavoritesProvider& favorites() const;
    AuthProvider& auth() const;
    MoviesProvider& movies() const;

    MoviePtr _movie;
    QString _heroTag;
    std::optional<int> _initialSeason;
    ApiService _api;
    PlayerOpener _openPlayer;

    // State.
    MoviePtr _currentMovie;
    bool _viewCounted = false;
    QList<QJsonObject> _seasons;
    QHash<qint64, QList<QJsonObject>> _episodesBySeason;
    std::optional<qint64> _selectedSeasonId;
    bool _isLoading = false;
    QList<Comment> _comments;
    bool _isLoadingComments = false;
    QPlainTextEdit* _commentController = nullptr;
    QLineEdit* _nameController = nullptr;
    int _rating = 5;
    bool _isPosting = false;
    bool _showCommentForm = false;

    // View.
    bool _started = false;
    bool _built = false;
    bool _wide = false;
    unsigned _pendingParts = 0;
    QScrollArea* _scroll = nullptr;
    QVBoxLayout* _contentBox = nullptr;
    ui::NetworkImage* _poster = nullptr;
    QWidget* _body = nullptr;
    QWidget* _bar = nullptr;
    QPointer<QPushButton> _favoriteButton;
    // The parts of the body as built.
    QWidget* _facts = nullptr;
    QWidget* _synopsis = nullptr;
    QWidget* _actions = nullptr;
    QWidget* _episodeArea = nullptr;
    QWidget* _episodeList = nullptr;  // inside the episode area, with seasons
    QList<QPair<qint64, QLabel*>> _seasonChips;
    QWidget* _recommendations = nullptr;
    ui::HorizontalStrip* _recommendationStrip = nullptr;
    QWidget* _commentsSection = nullptr;  // the narrow layout's
    QWidget* _commentForm = nullptr;
    QWidget* _commentList = nullptr;
    QPushButton* _commentToggle = nullptr;
    QPushButton* _sendButton = nullptr;
    QWidget* _sendSpinner = nullptr;
    QList<QPushButton*> _stars;
    QPointer<ui::BottomSheet> _serverSheet;
};
