/*
 * The details page of one title: a poster header under a black scrolling page, a pinned back bar,
 * and a body of facts, synopsis, actions (play, download, My List), episodes, recommendations and,
 * in the narrow layout only, comments. The constructor builds the header and bar; the first show
 * builds the body through redraw and starts _loadInitialData, which may fetch season rows or a
 * fuller anime record, then groups seasons and loads comments. Later changes go through
 * scheduleUpdate, which gathers Part bits and runs one updateParts on a zero timer; updateParts
 * swaps single sections through replaceSection, keeping keyboard focus at the same place. A change
 * between wide and narrow width rebuilds the whole body. Every play request passes through
 * _navigateToPlayer, which asks routing::routePlayer for a request and hands it to _openPlayer.
 */
#include "app/screens/details_screen.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

#include "app/app_root.h"
#include "app/config/app_config.h"
#include "app/models/json_values.h"
#include "app/providers/auth_provider.h"
#include "app/providers/download_provider.h"
#include "app/providers/favorites_provider.h"
#include "app/providers/movies_provider.h"
#include "app/navigation/routes.h"
#include "app/utils/download_key.h"
#include "app/utils/episode_utils.h"
#include "app/utils/image_utils.h"
#include "app/utils/stream_address.h"
#include "app/utils/title_key.h"
#include "app/utils/title_recommendations.h"
#include "app/widgets/download_buttons.h"
#include "app/widgets/poster_cell.h"
#include "app/widgets/shimmer_loader.h"
#include "app/widgets/tv_focusable.h"
#include "ui/accessibility.h"
#include "ui/fonts.h"
#include "ui/horizontal_strip.h"
#include "ui/label.h"
#include "ui/modal.h"
#include "ui/navigator.h"
#include "ui/network_image.h"
#include "ui/overscroll.h"
#include "ui/palette.h"
#include "ui/shimmer.h"
#include "ui/snack_bar.h"
#include "ui/theme.h"

namespace {

// Red of the year chip, the selected season chip and the comment toggle icon; the grey below fills
// unselected chips and server tiles.
const QColor kRed(0xF4, 0x43, 0x36);
const QColor kGreyChip(0x42, 0x42, 0x42);
// Amber of filled rating stars, both in the form and in the comment rows.
const QColor kAmber(0xFF, 0xC1, 0x07);
// The scale handed to each TVFocusable built on this page.
constexpr qreal kFocusScale = 1.05;

// Reads one field of a JSON row as text through json::valueText.
QString text(const QJsonObject& record, const char* key) { return json::valueText(record.value(QLatin1String(key))); }

// A button with a Material icon before its text.
QPushButton* iconButton(const QString& icon, const QString& label, ui::ButtonStyle style, const QColor& iconColor,
                        QWidget* parent) {
    auto* b = ui::makeButton(label, style, parent);
    // The icon is drawn for the parent's device pixel ratio, or for a ratio of 1.0 when there is
    // no parent yet.
    b->setIcon(QIcon(ui::iconPixmap(icon, 22, iconColor, parent ? parent->devicePixelRatioF() : 1.0)));
    b->setIconSize(QSize(22, 22));
    b->setMinimumHeight(50);
    b->setAccessibleName(label);
    return b;
}

// A plain widget named `name` holding a column with no margins.
QVBoxLayout* column(QWidget*& w, QWidget* parent, const char* name, int spacing) {
    // The new widget goes back to the caller through `w`, and its layout is the return value, so a
    // builder can fill the column at once and then return `w`.
    w = new QWidget(parent);
    w->setObjectName(QLatin1String(name));
    auto* box = new QVBoxLayout(w);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(spacing);
    return box;
}

// The dark page's heading style.
ui::Label* heading(const QString& label, QWidget* parent, int size = 20) {
    auto* l = ui::label(label, parent, size, QFont::Bold);
    l->setAccessibleName(label);
    return l;
}

// The darkening of the header's lower part.
class HeaderShade : public QWidget {
public:
    // Mouse presses and wheel turns go through the shade to the widgets beneath it.
    explicit HeaderShade(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // A vertical gradient over the shade's full height: faint at the top, fainter at the
        // middle, then opaque black at the bottom edge.
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0.0, QColor(0, 0, 0, 0x40));
        g.setColorAt(0.5, QColor(0, 0, 0, 0x30));
        // Opaque at the bottom, so the poster runs into the black page without a visible edge.
        g.setColorAt(1.0, QColor(0, 0, 0, 0xFF));
        p.fillRect(rect(), g);
    }
};

// The header: the poster cut to fill, under the shade.
class Header : public QWidget {
public:
    // The shade is created after the poster, so as the later sibling it is stacked above it.
    explicit Header(QWidget* parent) : QWidget(parent), poster(new ui::NetworkImage(this)), shade(new HeaderShade(this)) {
        // The same height sets the span over which the pinned bar darkens as the page scrolls.
        setFixedHeight(DetailsScreen::kHeaderHeight);
        poster->setLoadingView(ui::LoadingView::Grey);
        poster->setErrorView(ui::ErrorView::Grey);
        poster->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    }
    ui::NetworkImage* poster;
    HeaderShade* shade;

protected:
    // Neither child is in a layout, so both are stretched over the whole header by hand on every
    // resize.
    void resizeEvent(QResizeEvent*) override {
        poster->setGeometry(rect());
        shade->setGeometry(rect());
    }
};

// The pinned bar: a back arrow over the header, black once the header has
// scrolled away.
class PinnedBar : public QWidget {
public:
    explicit PinnedBar(QWidget* parent) : QWidget(parent) { setFixedHeight(ui::AppBar::kHeight); }
    // Takes 0 for a see-through bar and 1 for solid black; the new value shows at the next paint.
    void setOpacity(qreal opacity) {
        _opacity = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The alpha is 255 times the opacity, truncated: an opacity of 0.5 paints alpha 127.
        p.fillRect(rect(), QColor(0, 0, 0, int(255 * _opacity)));
    }

private:
    qreal _opacity = 0;
};

}  // namespace

// A null title is replaced by an empty Movie, so _currentMovie is never null and later code
// dereferences it without checks.
DetailsScreen::DetailsScreen(MoviePtr movie, QString heroTag, std::optional<int> initialSeason, QWidget* parent)
    : QWidget(parent),
      _movie(movie ? std::move(movie) : Movie::create({})),
      _heroTag(std::move(heroTag)),
      _initialSeason(initialSeason),
      _openPlayer(routes::openPlayer) {
    setObjectName(QStringLiteral("DetailsScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#DetailsScreen{background:black;}"));
    // The current title starts as the given one and may later be replaced by the fetched anime
    // record, while _movie keeps the title the page was opened with.
    _currentMovie = _movie;
    setAccessibleName(_currentMovie->titulo().value_or(QStringLiteral("Sin Título")));

    // The two comment fields are made once, hidden and owned by the screen; the comments section
    // borrows them and redraw takes them back, so typed text survives rebuilt bodies.
    _nameController = new QLineEdit(this);
    _nameController->setObjectName(QStringLiteral("commentName"));
    _nameController->setPlaceholderText(QStringLiteral("Tu nombre (opcional)"));
    _nameController->setAccessibleName(QStringLiteral("Tu nombre (opcional)"));
    _nameController->hide();
    _commentController = new QPlainTextEdit(this);
    _commentController->setObjectName(QStringLiteral("commentText"));
    _commentController->setPlaceholderText(QStringLiteral("Escribe tu comentario..."));
    _commentController->setAccessibleName(QStringLiteral("Escribe tu comentario..."));
    // Three text lines tall plus 16 pixels for the frame and padding.
    _commentController->setFixedHeight(QFontMetrics(_commentController->font()).lineSpacing() * 3 + 16);
    _commentController->hide();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The vertical bar is always shown; placeBar keeps the pinned bar clear of it whenever it is
    // visible.
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    _scroll->setStyleSheet(QStringLiteral("QScrollArea{background:black;}"));
    outer->addWidget(_scroll);
    // Made without a parent; setWidget below gives the scroll area ownership of it.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("detailsContent"));
    content->setAttribute(Qt::WA_StyledBackground);
    content->setStyleSheet(QStringLiteral("#detailsContent{background:black;}"));
    // The content column holds the header first and then the body widget that redraw builds and
    // replaces.
    _contentBox = new QVBoxLayout(content);
    _contentBox->setContentsMargins(0, 0, 0, 0);
    _contentBox->setSpacing(0);
    auto* header = new Header(content);
    _poster = header->poster;
    _poster->setObjectName(QStringLiteral("headerPoster"));
    _contentBox->addWidget(header);
    _scroll->setWidget(content);

    // A direct child of the screen, not of the scrolled content, so it stays at the top while the
    // page moves under it; placeBar sets its geometry.
    auto* bar = new PinnedBar(this);
    _bar = bar;
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(4, 0, 4, 0);
    auto* back = ui::makeIconButton(QStringLiteral("arrow_back"), bar);
    back->setObjectName(QStringLiteral("backButton"));
    back->setAccessibleName(QStringLiteral("Atrás"));
    connect(back, &QPushButton::clicked, this, [this] {
        // Nothing happens when the screen has no navigator above it.
        if (auto* nav = ui::Navigator::of(this)) nav->pop();
    });
    barRow->addWidget(back);
    barRow->addStretch();
    // Tab reads the page from the top: the pinned bar's "Atrás" first.
    ui::setReadingOrder(this, {bar});
    // Pulling the page beyond its top enlarges the poster.
    new ui::OverscrollStretch(_scroll, _poster);
    // Bar opacity is the scroll offset over the header height minus the bar height, clamped to
    // 0..1: with a span of 300 pixels, an offset of 150 gives 0.5 and any offset past 300 gives 1.
    connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [bar](int value) {
        const int span = kHeaderHeight - ui::AppBar::kHeight;
        bar->setOpacity(qBound(0.0, qreal(value) / span, 1.0));
    });

    // The poster and its names are set at once, before the body exists.
    updateHeader();

    // Without an app root these providers are not connected; the provider accessors below assert
    // that a root exists when they are used.
    if (MyApp* root = MyApp::of(this)) {
        // Favourite and sign-in changes only relabel the My List button; no section is rebuilt.
        connect(&root->favoritesProvider(), &FavoritesProvider::changed, this, &DetailsScreen::updateFavoriteButton);
        // The catalogue only feeds the recommendations.
        connect(&root->moviesProvider(), &MoviesProvider::changed, this,
                [this] { scheduleUpdate(Part::Recommendations); });
        connect(&root->authProvider(), &AuthProvider::changed, this, &DetailsScreen::updateFavoriteButton);
        // Failures of any download arrive here; onDownloadFailed keeps those of this title.
        connect(&root->downloadProvider(), &DownloadProvider::failed, this, &DetailsScreen::onDownloadFailed);
    }
}

DetailsScreen::~DetailsScreen() = default;

namespace {
// Asserts, in debug builds, that the screen lies under an app root.
MyApp& rootOf(const QWidget* w) {
    MyApp* root = MyApp::of(w);
    Q_ASSERT(root);
    return *root;
}
}  // namespace

// The providers are looked up through the app root on each call, not stored.
DownloadProvider& DetailsScreen::downloads() const { return rootOf(this).downloadProvider(); }
FavoritesProvider& DetailsScreen::favorites() const { return rootOf(this).favoritesProvider(); }
AuthProvider& DetailsScreen::auth() const { return rootOf(this).authProvider(); }
MoviesProvider& DetailsScreen::movies() const { return rootOf(this).moviesProvider(); }

// The tag given at opening wins; otherwise the title's id, then its name, then the fixed "poster".
QString DetailsScreen::posterTag() const {
    if (!_heroTag.isEmpty()) return _heroTag;
    if (_currentMovie->id()) return *_currentMovie->id();
    if (_currentMovie->titulo()) return *_currentMovie->titulo();
    return QStringLiteral("poster");
}

// Each show calls this, but the body is only built here when no resize has built it yet, and the
// initial load starts on the first show only.
void DetailsScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!_built) redraw();
    if (!_started) {
        _started = true;
        (void)_loadInitialData();
    }
}

// The bar is placed on every resize; the body is rebuilt only when it does not exist or the width
// has crossed between the narrow and wide layouts.
void DetailsScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeBar();
    if (!_built || isWideWidth(width()) != _wide) {
        redraw();
        return;
    }
    // Same width class: only the body's minimum height follows the new screen height.
    _body->setMinimumHeight(qMax(0, height() - ui::AppBar::kHeight));
}

void DetailsScreen::placeBar() {
    // The pinned bar stops short of the vertical scroll bar when that bar is visible.
    const int scrollBar = _scroll->verticalScrollBar()->isVisible() ? _scroll->verticalScrollBar()->width() : 0;
    _bar->setGeometry(0, 0, width() - scrollBar, ui::AppBar::kHeight);
    // Raised each time so the bar stays drawn above the scroll area beneath it.
    _bar->raise();
}

void DetailsScreen::updateHeader() {
    // Asks ImageUtils for the 1280 version of the poster address; a title without an image passes
    // an empty string.
    const QString url = ImageUtils::getHighResImage(_currentMovie->imagenUrl().value_or(QString()), 1280);
    // An unchanged address is not set again.
    if (_poster->url() != url) _poster->setUrl(url);
    // The hero tag is kept on the poster widget as a dynamic property.
    _poster->setProperty("heroTag", posterTag());
    _poster->setAccessibleName(_currentMovie->titulo().value_or(QStringLiteral("Sin Título")));
}

// ---- Loading -------------------------------------------------------------------

QCoro::Task<void> DetailsScreen::_loadInitialData() {
    // Guards every step after a wait: the screen may be deleted while a request is pending.
    QPointer<DetailsScreen> self(this);
    _isLoading = true;
    // Marking the load and scheduling the episode part lets the narrow layout show its placeholder
    // rows meanwhile.
    scheduleUpdate(Part::Episodes);
    // A local copy of the title, so the id and name used below stay those of the title this load
    // began with.
    const MoviePtr title = _currentMovie;
    const QString id = title->id().value_or(QString());
    qDebug().noquote() << QStringLiteral("DEBUG: Loading initial data for %1 (%2)")
                              .arg(title->titulo().value_or(QString()), id);

    // The view is counted at most once per screen and only for a title with an id; the result of
    // the call is not awaited.
    if (!_viewCounted && title->id()) {
        _viewCounted = true;
        (void)_api.incrementViews(*title->id(), title->type());
    }

    const QString type = title->type().value_or(QString());
    // A series arriving without episodes gets its season rows fetched; applySeasonRows then picks
    // a season and loads its episodes.
    if (type == QLatin1String("series") && title->episodes().isEmpty()) {
        qDebug().noquote() << QStringLiteral("DEBUG: Attempting to fetch seasons for series ID: ") + id;
        QList<QJsonObject> rows = co_await _api.getSeasons(id);
        qDebug().noquote() << QStringLiteral("DEBUG: Fetched %1 seasons").arg(rows.size());
        if (!self) co_return;
        applySeasonRows(std::move(rows));
    } else if (type == QLatin1String("anime") && !episodes::hasNumberedEpisode(*title)) {
        const std::optional<QString> identifier = title->slug() ? title->slug() : title->id();
        qDebug().noquote() << QStringLiteral("DEBUG: Attempting to fetch anime detail for identifier: ") +
                                  identifier.value_or(QString());
        if (identifier) {
            MoviePtr detail = co_await _api.getAnimeDetail(*identifier);
            if (!self) co_return;
            if (detail) {
                qDebug().noquote() << QStringLiteral("DEBUG: Anime detail fetched, episodes: %1")
                                          .arg(detail->episodes().size());
                // A fetched record replaces the current title, and the header and all dependent
                // parts are redrawn from it.
                _currentMovie = detail;
                updateHeader();
                scheduleUpdate(Part::Facts | Part::Synopsis | Part::Actions | Part::Episodes | Part::Recommendations |
                               Part::CommentList);
            }
        }
    }

    // When the title's own episodes can be grouped into seasons, the groups replace the season
    // list and preset every season's episodes, so _loadEpisodes finds them cached.
    if (std::optional<episodes::SeasonGroups> groups = episodes::groupIntoSeasons(*_currentMovie)) {
        _seasons = groups->seasons;
        _episodesBySeason = groups->episodesBySeason;
        _selectedSeasonId = episodes::selectGroupedSeason(_seasons, _initialSeason);
        scheduleUpdate(Part::Episodes);
    }

    _isLoading = false;
    // This repeats the earlier scheduling on purpose: scheduleUpdate merges the bits, so the
    // episode area is rebuilt once, now without the loading state.
    scheduleUpdate(Part::Episodes);
    emit initialDataLoaded();
    // The signal's receivers may have deleted the screen, so it is checked again before loading
    // comments.
    if (!self) co_return;
    (void)_loadComments();
}

// Takes the season rows fetched from the server, stores them and schedules the episode area.
void DetailsScreen::applySeasonRows(QList<QJsonObject> rows) {
    _seasons = std::move(rows);
    scheduleUpdate(Part::Episodes);
    const std::optional<qsizetype> chosen = episodes::selectFetchedSeason(_seasons, _initialSeason);
    // With no season chosen, no episodes are requested and the area shows its placeholder.
    if (!chosen) return;
    // The chosen row's "id" field, or 0 when it is missing or not an integer.
    _selectedSeasonId = json::integerOf(_seasons[*chosen].value(QStringLiteral("id"))).value_or(0);
    (void)_loadEpisodes(*_selectedSeasonId);
}

QCoro::Task<void> DetailsScreen::_loadEpisodes(qint64 seasonId) {
    // A season whose episodes are already held, fetched or grouped, is not requested again.
    if (_episodesBySeason.contains(seasonId)) co_return;
    QPointer<DetailsScreen> self(this);
    qDebug().noquote() << QStringLiteral("DEBUG: Fetching episodes for season ID: %1").arg(seasonId);
    QList<QJsonObject> rows = co_await _api.getEpisodes(seasonId);
    qDebug().noquote() << QStringLiteral("DEBUG: Fetched %1 episodes").arg(rows.size());
    if (!self) co_return;
    // The rows are kept even when the user has meanwhile chosen another season.
    _episodesBySeason.insert(seasonId, std::move(rows));
    // Another season's episodes are kept for when it is chosen.
    if (_selectedSeasonId == seasonId) scheduleUpdate(Part::EpisodeList);
}

// Called from a season chip's tap.
void DetailsScreen::selectSeason(qint64 seasonId) {
    // The chips stay (and keep the keyboard focus); only their looks and the
    // episode list below them change.
    _selectedSeasonId = seasonId;
    styleSeasonChips();
    // The list is rebuilt at once, showing the placeholder until the season's episodes are held.
    updateParts(Part::EpisodeList);
    (void)_loadEpisodes(seasonId);
}

QCoro::Task<void> DetailsScreen::_loadComments() {
    // A title without an id has no comments to load.
    if (!_currentMovie->id()) co_return;
    QPointer<DetailsScreen> self(this);
    _isLoadingComments = true;
    // The comment list shows its spinner while the request runs.
    scheduleUpdate(Part::CommentList);
    QList<Comment> list = co_await _api.getComments(*_currentMovie->id());
    if (!self) co_return;
    _comments = std::move(list);
    _isLoadingComments = false;
    scheduleUpdate(Part::CommentList);
    emit commentsLoaded();
}

// ---- Redraw --------------------------------------------------------------------

void DetailsScreen::scheduleUpdate(unsigned parts) {
    // The bits gather in _pendingParts; only the first call of a burst arms the timer, and the
    // timer takes and clears them all: Episodes then CommentList in the same event give one
    // updateParts(Episodes | CommentList).
    const bool pending = _pendingParts != 0;
    _pendingParts |= parts;
    if (pending) return;
    // The screen is the timer's context, so no update runs after it is gone; redraw clears the
    // pending bits, so a timer still waiting then finds nothing to do.
    QTimer::singleShot(0, this, [this] {
        const unsigned due = std::exchange(_pendingParts, 0u);
        if (due) updateParts(due);
    });
}

namespace {

// The controls under `root` that take keyboard focus, in the order they were made.
QList<QWidget*> focusables(QWidget* root) {
    QList<QWidget*> out;
    for (QWidget* w : root->findChildren<QWidget*>())
        if (w->focusPolicy() != Qt::NoFocus && !w->isHidden()) out << w;
    return out;
}

}  // namespace

// Points `section` at `fresh` and puts `fresh` where `old` was; with no old widget only the
// pointer is set and the caller places the widget.
void DetailsScreen::replaceSection(QWidget*& section, QWidget* fresh) {
    QWidget* old = section;
    section = fresh;
    if (!old) return;
    // Keyboard focus inside the old section goes to the control at the same
    // place in the new one (or the last there is).
    // The window's focus widget: it holds the focus while the window is inactive, too.
    QWidget* focused = window()->focusWidget();
    // The position of the focused control among the old section's controls, or -1 when the focus
    // lies elsewhere or on a control not counted.
    const int focusAt = focused && old->isAncestorOf(focused) ? int(focusables(old).indexOf(focused)) : -1;
    // replaceWidget searches nested layouts too, which the wide layout's columns need; the layout
    // item it hands back is owned by the caller and deleted here.
    if (QLayout* layout = old->parentWidget() ? old->parentWidget()->layout() : nullptr) delete layout->replaceWidget(old, fresh);
    // A section built hidden (nothing to show) stays hidden.
    if (!(fresh->testAttribute(Qt::WA_WState_ExplicitShowHide) && fresh->isHidden())) fresh->show();
    if (focused && old->isAncestorOf(focused)) {
        const QList<QWidget*> controls = focusables(fresh);
        // The control at the same index receives the focus, or the last one when the index is -1
        // or past the end: focus on the third control of an old section whose replacement has two
        // goes to the second.
        if (!controls.isEmpty()) controls.value(focusAt, controls.last())->setFocus(Qt::OtherFocusReason);
    }
    old->hide();
    // Deleted later, so code still running for a signal from inside it is not left with a deleted
    // widget.
    old->deleteLater();
}

// Rebuilds the sections named by the Part bits.
void DetailsScreen::updateParts(unsigned parts) {
    // Before the first drawing everything is still to be built.
    if (!_built) return;
    if (parts & Part::Facts) replaceSection(_facts, buildFacts(_body));
    if (parts & Part::Synopsis) replaceSection(_synopsis, buildSynopsis(_body));
    if (parts & Part::Actions) replaceSection(_actions, buildActions(_body));
    // A rebuilt episode area includes its list, so EpisodeList is only looked at when Episodes is
    // not set.
    if (parts & Part::Episodes) {
        replaceSection(_episodeArea, buildEpisodeArea(_body));
    } else if (parts & Part::EpisodeList) {
        // With season chips shown, only the list under them is swapped, inside the existing area;
        // without them the whole area is rebuilt.
        if (_episodeList)
            replaceSection(_episodeList, buildEpisodeListPart(_episodeList->parentWidget()));
        else
            replaceSection(_episodeArea, buildEpisodeArea(_body));
    }
    // Recommendations are synced card by card in place, not rebuilt.
    if (parts & Part::Recommendations) refreshRecommendations();
    // The comment list exists only in the narrow layout.
    if ((parts & Part::CommentList) && _commentList)
        replaceSection(_commentList, buildCommentList(_commentList->parentWidget()));
    // A rebuilt actions section has a fresh My List button, which needs its label and icon.
    updateFavoriteButton();
}

void DetailsScreen::redraw() {
    // The whole body is rebuilt, so any scheduled part update has nothing left to do.
    _pendingParts = 0;
    _built = true;
    _wide = isWideWidth(width());
    // The typed fields outlive the body they are shown in.
    for (QWidget* field : {static_cast<QWidget*>(_nameController), static_cast<QWidget*>(_commentController)}) {
        field->hide();
        field->setParent(this);
    }
    // The scroll offset is saved here and restored at the end, so the page does not jump to the
    // top.
    const int scrollValue = _scroll->verticalScrollBar()->value();
    QWidget* old = _body;
    // Every section pointer is cleared; the ones the new layout does not build stay null and their
    // updates are skipped: in the wide layout nothing touches the comments.
    _facts = _synopsis = _actions = _episodeArea = _episodeList = _recommendations = _recommendationStrip = nullptr;
    _commentsSection = _commentForm = _commentList = nullptr;
    _commentToggle = _sendButton = nullptr;
    _sendSpinner = nullptr;
    _stars.clear();
    _seasonChips.clear();

    // The new body is built whole before it replaces the old one.
    _body = new QWidget;
    _body->setObjectName(QStringLiteral("detailsBody"));
    auto* box = new QVBoxLayout(_body);
    box->setContentsMargins(20, 20, 20, 20);
    box->setSpacing(20);

    _facts = buildFacts(_body);
    _synopsis = buildSynopsis(_body);
    _actions = buildActions(_body);
    _episodeArea = buildEpisodeArea(_body);
    // The builder sets _recommendations itself; the assignment here gives the same widget.
    _recommendations = _buildRecommendationsSection(_body);
    // Wide: a left column of facts, synopsis, actions and recommendations and a right column for
    // episodes, sharing the width 6 to 4.
    if (_wide) {
        auto* columns = new QHBoxLayout;
        columns->setSpacing(40);
        auto* left = new QVBoxLayout;
        left->setSpacing(20);
        left->addWidget(_facts);
        left->addWidget(_synopsis);
        left->addWidget(_actions);
        left->addSpacing(28);
        left->addWidget(_recommendations);
        left->addStretch();
        auto* right = new QVBoxLayout;
        right->addWidget(_episodeArea);
        right->addStretch();
        columns->addLayout(left, 6);
        columns->addLayout(right, 4);
        box->addLayout(columns);
    } else {
        box->addWidget(_facts);
        box->addWidget(_actions);
        box->addWidget(_synopsis);
        box->addWidget(_episodeArea);
        box->addWidget(_recommendations);
        _commentsSection = _buildCommentsSection(_body);
        box->addWidget(_commentsSection);
    }
    box->addStretch();
    // The page scrolls even when its content is short.
    _body->setMinimumHeight(qMax(0, height() - ui::AppBar::kHeight));

    // A later redraw swaps the body in the content column; the first one appends it under the
    // header.
    if (old) {
        _contentBox->replaceWidget(old, _body);
        old->hide();
        old->deleteLater();
    } else {
        _contentBox->addWidget(_body);
    }
    _body->show();
    updateFavoriteButton();
    _scroll->verticalScrollBar()->setValue(scrollValue);
    emit redrawn();
}

// ---- Facts, synopsis and actions ------------------------------------------------

QWidget* DetailsScreen::buildFacts(QWidget* parent) {
    QWidget* w = nullptr;
    auto* box = column(w, parent, "", 10);
    const Movie& m = *_currentMovie;
    auto* title = ui::label(m.titulo().value_or(QStringLiteral("Sin Título")), w, _wide ? 42 : 32, QFont::Bold);
    title->setObjectName(QStringLiteral("titleLabel"));
    title->setWordWrap(true);
    // The page's heading: a reader can go to it and hears it as one.
    ui::markHeading(title);
    box->addWidget(title);

    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    // The year chip appears only when the title has a year.
    if (m.anio()) {
        auto* year = ui::label(QString::number(*m.anio()), w, 13, QFont::Bold);
        year->setObjectName(QStringLiteral("yearLabel"));
        year->setStyleSheet(QStringLiteral("background:%1;border-radius:4px;padding:2px 8px;")
                                .arg(ui::palette::css(kRed)));
        row->addWidget(year);
    }
    // The genres joined by ", ", or "Varios" when the title has none.
    const QString genres = m.generos() ? m.generos()->join(QStringLiteral(", ")) : QStringLiteral("Varios");
    const QColor genreColor = ui::palette::white(ui::palette::kWhite70);
    // Narrow: one line, cut with "…" again whenever the width changes.
    QLabel* genreLabel = _wide ? ui::label(genres, w, 14, QFont::Normal, genreColor)
                               : ui::elidedLabel(genres, w, 14, QFont::Normal, genreColor);
    genreLabel->setObjectName(QStringLiteral("genresLabel"));
    // The full genre text stays in the tool tip, whether the label wraps or is cut.
    ui::setPlainToolTip(genreLabel, genres);
    if (_wide) genreLabel->setWordWrap(true);
    row->addWidget(genreLabel, 1);
    box->addLayout(row);
    return w;
}

// The synopsis heading and text, with a fixed text when the title has no description.
QWidget* DetailsScreen::buildSynopsis(QWidget* parent) {
    QWidget* w = nullptr;
    auto* box = column(w, parent, "", 8);
    box->addWidget(heading(QStringLiteral("Sinopsis"), w, 18));
    auto* text = ui::label(_currentMovie->descripcion().value_or(QStringLiteral("No hay descripción disponible.")), w,
                           15, QFont::Normal, ui::palette::white(ui::palette::kWhite70));
    text->setObjectName(QStringLiteral("synopsisLabel"));
    text->setWordWrap(true);
    box->addWidget(text);
    return w;
}

// The play, download and My List buttons, side by side in the wide layout and stacked in the
// narrow one.
QWidget* DetailsScreen::buildActions(QWidget* parent) {
    auto* w = new QWidget(parent);
    w->setObjectName(QStringLiteral("actions"));
    QBoxLayout* box = _wide ? static_cast<QBoxLayout*>(new QHBoxLayout(w)) : new QVBoxLayout(w);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(_wide ? 16 : 12);
    // Equal shares of the row in the wide layout; natural heights stacked otherwise.
    const int share = _wide ? 1 : 0;
    const Movie& m = *_currentMovie;
    const bool hasEpisodes = !m.episodes().isEmpty();

    // The play button appears only for a title with a non-empty iframe address and no episodes;
    // episodes are played from their rows instead.
    if (!m.iframeUrl().value_or(QString()).isEmpty() && !hasEpisodes) {
        auto* play = iconButton(QStringLiteral("play_arrow"), QStringLiteral("Reproducir"), ui::ButtonStyle::Light,
                                Qt::black, w);
        play->setObjectName(QStringLiteral("playButton"));
        // The button itself takes no focus; its TVFocusable wrapper takes it and runs the same
        // onTap as a click.
        play->setFocusPolicy(Qt::NoFocus);
        const auto onTap = [this] {
            routing::PlayArgs args;
            args.address = _currentMovie->iframeUrl();
            args.title = _currentMovie->titulo().value_or(QStringLiteral("Película"));
            // The download key is attached only when the title's id passes isDownloadId, so only
            // then is the id dereferenced.
            if (isDownloadId(_currentMovie->id())) args.download = DownloadKey::title(*_currentMovie->id());
            _navigateToPlayer(args);
        };
        connect(play, &QPushButton::clicked, this, onTap);
        box->addWidget(new TVFocusable(play, onTap, {}, kFocusScale, 8.0, w), share);
    }
    // A title without a usable id has no download of its own: all such titles
    // would share the download id "".
    if (isDownloadId(m.id()) && !hasEpisodes && streams::isDownloadable(m.iframeUrl().value_or(QString())))
        box->addWidget(_wide ? _buildDownloadButtonTV(w) : _buildDownloadButtonMobile(w), share);

    auto* fav = ui::makeButton(QStringLiteral("Mi Lista"), ui::ButtonStyle::Outlined, w);
    // The label and icon are set later by updateFavoriteButton, which redraw and updateParts call
    // after every rebuild.
    fav->setObjectName(QStringLiteral("favoriteButton"));
    fav->setMinimumHeight(50);
    fav->setIconSize(QSize(22, 22));
    fav->setFocusPolicy(Qt::NoFocus);
    connect(fav, &QPushButton::clicked, this, &DetailsScreen::pressFavorite);
    // Kept so updateFavoriteButton can relabel the button when favourites or sign-in change.
    _favoriteButton = fav;
    box->addWidget(new TVFocusable(fav, [this] { pressFavorite(); }, {}, kFocusScale, 8.0, w), share);
    return w;
}

// Does nothing until the actions section exists; otherwise sets the label, both accessible names
// and a check or plus icon from the favourites state.
void DetailsScreen::updateFavoriteButton() {
    if (!_favoriteButton) return;
    const bool isFavorite = favorites().isFavorite(*_currentMovie);
    const QString label = isFavorite ? QStringLiteral("En Mi Lista") : QStringLiteral("Mi Lista");
    _favoriteButton->setText(label);
    _favoriteButton->setAccessibleName(label);
    // Assistive technology presses the focus frame around it: it carries the same name.
    if (auto* frame = qobject_cast<TVFocusable*>(_favoriteButton->parentWidget())) frame->setAccessibleName(label);
    _favoriteButton->setIcon(QIcon(ui::iconPixmap(isFavorite ? QStringLiteral("check") : QStringLiteral("add"), 22,
                                                  Qt::white, devicePixelRatioF())));
}

void DetailsScreen::openAuth() {
    if (auto* nav = ui::Navigator::of(this)) nav->push(routes::auth());
}

// A signed-out user is sent to the sign-in page and nothing is toggled.
void DetailsScreen::pressFavorite() {
    AuthProvider& a = auth();
    if (!a.isAuthenticated()) {
        openAuth();
        return;
    }
    // Read before toggling, so the snack bar can say whether the title was added or removed.
    const bool wasFavorite = favorites().isFavorite(*_currentMovie);
    const bool narrow = !_wide;
    QPointer<DetailsScreen> self(this);
    // A lambda without captures: its arguments are copied into the coroutine frame, so the
    // temporary lambda may be gone when the toggle finishes.
    [](QPointer<DetailsScreen> self, QCoro::Task<bool> toggle, bool wasFavorite, bool narrow) -> QCoro::Task<void> {
        const bool saved = co_await toggle;
        if (!self) co_return;
        // A failed save shows an error in both layouts; a success is announced only in the narrow
        // one.
        if (!saved) {
            ui::showSnackBar(self, QStringLiteral("No se pudo actualizar Mi Lista"), ui::SnackKind::Error);
        } else if (narrow) {
            ui::showSnackBar(self, wasFavorite ? QStringLiteral("Eliminado de Mi Lista")
                                               : QStringLiteral("Añadido a Mi Lista"),
                             ui::SnackKind::Default, ui::SnackDuration::Short);
        }
        // Emitted whenever the screen still exists, with the outcome of the save.
        emit self->favoriteToggled(saved);
    }(self, favorites().toggleFavorite(_currentMovie), wasFavorite, narrow);
}

// ---- Downloads -------------------------------------------------------------------

// The narrow button asks for a signed-in user first; the wide one starts at once.
QWidget* DetailsScreen::_buildDownloadButtonMobile(QWidget* parent) { return titleDownloadButton(false, parent); }
QWidget* DetailsScreen::_buildDownloadButtonTV(QWidget* parent) { return titleDownloadButton(true, parent); }

// Dereferences the title's id, so it is only called after isDownloadId has accepted it.
QWidget* DetailsScreen::titleDownloadButton(bool wide, QWidget* parent) {
    const QString id = *_currentMovie->id();
    auto* button = new TitleDownloadButton(&downloads(), DownloadKey::title(id),
                                           wide ? TitleDownloadButton::Form::Wide : TitleDownloadButton::Form::Narrow,
                                           parent);
    button->setObjectName(QStringLiteral("downloadButton"));
    // Narrow buttons go through the sign-in check in _checkAndStartDownload; wide buttons start
    // the download at once.
    const auto start = [this, wide] {
        const Movie& m = *_currentMovie;
        if (wide)
            startWideTitleDownload();
        else
            _checkAndStartDownload(*m.id(), m.imagenUrl().value_or(QString()),
                                   m.titulo().value_or(QStringLiteral("Película")), m.iframeUrl().value_or(QString()));
    };
    connect(button, &DownloadControl::startRequested, this, start);
    connect(button, &DownloadControl::cancelRequested, this,
            [this, button] { downloads().cancelDownload(button->shownDownloadId()); });
    // Focus, its look and the activation keys are the wrapper's, as for the
    // buttons beside it; a click is the button's own.
    auto* frame = new TVFocusable(button, [button] { button->accessiblePress(); }, {}, kFocusScale, 8.0, parent);
    frame->setObjectName(QStringLiteral("downloadFrame"));
    // Assistive technology presses the frame: it carries the button's name.
    const auto name = [frame, button] { frame->setAccessibleName(button->accessibleName()); };
    name();
    connect(button, &DownloadControl::shown, frame, name);
    return frame;
}

// Starts the title's download without any sign-in check and announces it; the start call's result
// is not used.
void DetailsScreen::startWideTitleDownload() {
    const Movie& m = *_currentMovie;
    (void)downloads().startDownload(*m.id(), m.imagenUrl().value_or(QString()),
                                    m.titulo().value_or(QStringLiteral("Película")), m.iframeUrl().value_or(QString()));
    ui::showSnackBar(this, QStringLiteral("Descarga iniciada"));
}

// Returns null, and the row then has no download control, when the title id is not a valid
// download id or the address cannot be downloaded.
QWidget* DetailsScreen::_buildEpisodeDownloadIndicator(const DownloadKey& key, const QString& label,
                                                       const QString& address, const QString& seasonLabel,
                                                       QWidget* parent) {
    if (!isDownloadId(_currentMovie->id()) || !streams::isDownloadable(address)) return nullptr;
    auto* indicator = new EpisodeDownloadIndicator(&downloads(), key, label, parent);
    indicator->setObjectName(QStringLiteral("episodeDownload"));
    // The downloads screen lists episodes of every season: theirs are named.
    const QString title = _currentMovie->titulo().value_or(QString()) + QStringLiteral(" - ") + seasonLabel + label;
    const QString image = _currentMovie->imagenUrl().value_or(QString());
    connect(indicator, &DownloadControl::startRequested, this, [this, key, image, title, address] {
        DownloadProvider* store = &downloads();
        // The id the new download gets is chosen by downloadIdToStart from the key and the store's
        // current items.
        const QString id = downloadIdToStart(key, [store](const QString& i) { return store->getById(i); });
        _checkAndStartDownload(id, image, title, address);
    });
    connect(indicator, &DownloadControl::cancelRequested, this,
            [this, indicator] { downloads().cancelDownload(indicator->shownDownloadId()); });
    return indicator;
}

// The stored download standing for the key, as downloadFor decides from the store's items.
std::optional<DownloadItem> DetailsScreen::downloadOf(const DownloadKey& key) const {
    DownloadProvider* store = &downloads();
    return downloadFor(key, [store](const QString& id) { return store->getById(id); });
}

// Signed in: the download starts. Otherwise the sign-in page opens and nothing starts.
void DetailsScreen::_checkAndStartDownload(const QString& id, const QString& imageUrl, const QString& title,
                                           const QString& url) {
    if (auth().user()) {
        executeDownload(id, imageUrl, title, url);
        return;
    }
    openAuth();
}

// Starts the download without waiting on its result and names it in a snack bar.
void DetailsScreen::executeDownload(const QString& id, const QString& imageUrl, const QString& title,
                                    const QString& url) {
    (void)downloads().startDownload(id, imageUrl, title, url);
    ui::showSnackBar(this, QStringLiteral("Descarga de '") + title + QStringLiteral("' iniciada"),
                     ui::SnackKind::Default, ui::SnackDuration::Medium);
}

// Only failures of this title are shown: with id "42", "42" and "42_ep_3" match but "420" does
// not.
void DetailsScreen::onDownloadFailed(const QString& id) {
    const std::optional<QString>& titleId = _currentMovie->id();
    if (!titleId) return;
    if (id != *titleId && !id.startsWith(*titleId + QStringLiteral("_ep_"))) return;
    ui::showSnackBar(this, QStringLiteral("Error en la descarga"), ui::SnackKind::Error);
}

// ---- Episodes --------------------------------------------------------------------

QWidget* DetailsScreen::buildEpisodePlaceholder(QWidget* parent) {
    QWidget* w = nullptr;
    auto* box = column(w, parent, "episodePlaceholder", 12);
    if (_wide) {
        box->addWidget(new ui::Spinner(w), 0, Qt::AlignHCenter);
    } else {
        for (int i = 0; i < 3; ++i) box->addWidget(_buildEpisodeShimmer(w));
    }
    return w;
}

// The selected season's episode list when its episodes are held; otherwise the placeholder until
// _loadEpisodes schedules EpisodeList.
QWidget* DetailsScreen::buildEpisodeListPart(QWidget* parent) {
    if (_selectedSeasonId && _episodesBySeason.contains(*_selectedSeasonId))
        return _buildEpisodeList(_episodesBySeason.value(*_selectedSeasonId), parent);
    return buildEpisodePlaceholder(parent);
}

// The first case that applies wins: season chips with a list, the title's own episodes, the large
// poster in the wide layout, the placeholder while loading, or a hidden widget.
QWidget* DetailsScreen::buildEpisodeArea(QWidget* parent) {
    QWidget* w = nullptr;
    auto* box = column(w, parent, "episodeArea", 12);
    const Movie& m = *_currentMovie;
    // Both are rebuilt with this area, so the old list and chips are forgotten first.
    _episodeList = nullptr;
    _seasonChips.clear();
    if (!_seasons.isEmpty()) {
        box->addWidget(heading(_wide ? QStringLiteral("Temporadas y Episodios") : QStringLiteral("Temporadas"), w));
        box->addWidget(buildSeasonChips(w));
        // A season choice replaces this part alone.
        _episodeList = buildEpisodeListPart(w);
        box->addWidget(_episodeList);
    } else if (!m.episodes().isEmpty()) {
        box->addWidget(heading(QStringLiteral("Episodios"), w));
        box->addWidget(_buildAnimeEpisodeList(m.episodes(), w));
    } else if (_wide) {
        auto* poster = new ui::NetworkImage(w);
        poster->setObjectName(QStringLiteral("sidePoster"));
        poster->setRadius(12);
        poster->setFit(ui::ImageFit::Contain);
        poster->setFixedHeight(560);
        poster->setUrl(m.imagenUrl().value_or(QString()));
        poster->setAccessibleName(m.titulo().value_or(QStringLiteral("Sin Título")));
        box->addWidget(poster);
    } else if (_isLoading) {
        box->addWidget(buildEpisodePlaceholder(w));
    } else {
        // Narrow, loaded and nothing to show: the area hides itself, and replaceSection leaves it
        // hidden.
        w->hide();
    }
    return w;
}

// Restyles the chips by the selected season id; a chip whose stored "selected" property already
// matches is skipped, and one never styled has no such property yet.
void DetailsScreen::styleSeasonChips() {
    for (const auto& [id, chip] : std::as_const(_seasonChips)) {
        const bool selected = _selectedSeasonId && *_selectedSeasonId == id;
        if (chip->property("selected").isValid() && chip->property("selected").toBool() == selected) continue;
        chip->setProperty("selected", selected);
        // Bold only for the selected chip of the narrow layout; in the wide one every chip keeps
        // normal weight and white text.
        chip->setFont(ui::textFont(14, selected && !_wide ? QFont::Bold : QFont::Normal));
        QPalette pal = chip->palette();
        pal.setColor(QPalette::WindowText,
                     selected || _wide ? QColor(Qt::white) : ui::palette::white(ui::palette::kWhite60));
        chip->setPalette(pal);
        chip->setStyleSheet(QStringLiteral("background:%1;border-radius:20px;padding:0 18px;")
                                .arg(ui::palette::css(selected ? kRed : kGreyChip)));
        // One choice of the seasons: a reader hears which one is chosen.
        if (auto* frame = qobject_cast<TVFocusable*>(chip->parentWidget())) frame->setAccessibleChoice(selected);
    }
}

// One chip per season row, in row order, in a horizontal strip.
QWidget* DetailsScreen::buildSeasonChips(QWidget* parent) {
    auto* strip = new ui::HorizontalStrip(parent);
    strip->setObjectName(QStringLiteral("seasonChips"));
    strip->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;border:none;}"));
    strip->setFixedHeight(40 + 8);
    strip->setSpacing(10);
    for (const QJsonObject& season : _seasons) {
        // A row without an integer id gives 0 as the chip's season id.
        const qint64 id = json::integerOf(season.value(QStringLiteral("id"))).value_or(0);
        const QString name = text(season, "season_name");
        // The season's name, or "Temp " and its number when the name is empty.
        const QString label = name.isEmpty() ? QStringLiteral("Temp ") + text(season, "season_number") : name;
        auto* chip = ui::label(label, nullptr, 14);
        chip->setObjectName(QStringLiteral("seasonChip"));
        chip->setAccessibleName(label);
        chip->setFixedHeight(40);
        chip->setAlignment(Qt::AlignCenter);
        _seasonChips << qMakePair(id, static_cast<QLabel*>(chip));
        // Tapping the chip's frame selects that season.
        strip->addWidget(new TVFocusable(chip, [this, id] { selectSeason(id); }, {}, kFocusScale, 20.0));
    }
    styleSeasonChips();
    return strip;
}

// One episode row: a thumbnail with a play icon, a bold heading, a one-line subtitle, an optional
// download control, all wrapped in a TVFocusable that runs onTap.
QWidget* DetailsScreen::episodeRow(const QString& image, bool dimImage, const QString& headingText,
                                   const QString& subtitle, QWidget* indicator, std::function<void()> onTap,
                                   QWidget* parent) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("episodeRowContent"));
    auto* box = new QHBoxLayout(row);
    box->setContentsMargins(6, 6, 6, 6);
    box->setSpacing(12);
    auto* thumb = new ui::NetworkImage(row);
    thumb->setFixedSize(100, 60);
    thumb->setRadius(6);
    thumb->setLoadingView(ui::LoadingView::Grey);
    thumb->setErrorView(ui::ErrorView::Grey);
    thumb->setUrl(image);
    auto* over = new QVBoxLayout(thumb);
    over->setContentsMargins(0, 0, 0, 0);
    // A dimmed thumbnail gets a half-black layer with the play icon centred on it; otherwise the
    // icon sits on the image.
    if (dimImage) {
        auto* dim = new QWidget(thumb);
        dim->setAttribute(Qt::WA_StyledBackground);
        dim->setStyleSheet(QStringLiteral("background:rgba(0,0,0,128);border-radius:6px;"));
        over->addWidget(dim);
        auto* icon = ui::iconLabel(QStringLiteral("play_circle_outline"), 28, Qt::white, dim);
        auto* dimBox = new QVBoxLayout(dim);
        dimBox->addWidget(icon, 0, Qt::AlignCenter);
    } else {
        over->addWidget(ui::iconLabel(QStringLiteral("play_circle_outline"), 28, Qt::white, thumb), 0, Qt::AlignCenter);
    }
    box->addWidget(thumb);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* head = ui::label(headingText, row, 15, QFont::Bold);
    head->setObjectName(QStringLiteral("episodeHeading"));
    texts->addWidget(head);
    // One line, cut with "…" (again on every resize); whole in its tool tip.
    auto* sub = ui::elidedLabel(subtitle, row, 13, QFont::Normal, ui::palette::white(ui::palette::kWhite70));
    sub->setObjectName(QStringLiteral("episodeTitle"));
    texts->addWidget(sub);
    box->addLayout(texts, 1);
    if (indicator) box->addWidget(indicator);
    auto* focusable = new TVFocusable(row, std::move(onTap), {}, kFocusScale, 8.0, parent);
    focusable->setObjectName(QStringLiteral("episodeRow"));
    // A reader hears the heading and the subtitle together, e.g. "Episodio 3, Sin título".
    focusable->setAccessibleName(headingText + QStringLiteral(", ") + subtitle);
    return focusable;
}

// The episode rows of the selected season, from its JSON rows.
QWidget* DetailsScreen::_buildEpisodeList(const QList<QJsonObject>& records, QWidget* parent) {
    QWidget* w = nullptr;
    auto* box = column(w, parent, "episodeList", 8);
    // A season with no rows shows a single line of text and no rows.
    if (records.isEmpty()) {
        auto* empty = ui::label(QStringLiteral("No hay episodios disponibles"), w, 14, QFont::Normal,
                                ui::palette::white(ui::palette::kWhite60));
        empty->setObjectName(QStringLiteral("noEpisodes"));
        box->addWidget(empty);
        return w;
    }
    const QList<QJsonObject> sorted = episodes::sortedByEpisodeNumber(records);
    QJsonObject season;
    // The selected season's row; with several of the same id, the last is used, and with none the
    // season stays an empty object.
    for (const QJsonObject& s : _seasons)
        if (_selectedSeasonId && json::integerOf(s.value(QStringLiteral("id"))) == _selectedSeasonId) season = s;
    // One playlist for the whole sorted season; each row's tap passes its own index into it.
    const QList<PlaylistEntry> playlist = episodes::seasonPlaylist(sorted, season);
    const int seasonNumber = json::intOf(season.value(QStringLiteral("season_number"))).value_or(0);
    const QString seasonPart = episodes::seasonPart(season);
    // The "T<n> " label goes into download names only when the season has a non-empty season part
    // and an integer number: number 2 gives "T2 ".
    const QString seasonLabel = seasonPart.isEmpty() || !json::intOf(season.value(QStringLiteral("season_number")))
                                    ? QString()
                                    : QStringLiteral("T%1 ").arg(seasonNumber);
    for (int i = 0; i < sorted.size(); ++i) {
        const QJsonObject& record = sorted[i];
        const QString number = episodes::episodeLabelNumber(record);
        const QString address = text(record, "iframe_url");
        // The episode id includes the season part; the key also carries the id without it and the
        // row's address.
        const QString id = episodes::episodeId(_currentMovie->id(), number, seasonPart);
        const DownloadKey key =
            DownloadKey::seasonEpisode(id, episodes::episodeId(_currentMovie->id(), number), address);
        const QString title = text(record, "title");
        const QString img = text(record, "img_url");
        // Everything the player needs is copied into the tap, so it does not rely on this list
        // still existing.
        auto onTap = [this, address, number, playlist, i, seasonNumber, record, id, key] {
            routing::PlayArgs args;
            args.address = address;
            args.title = QStringLiteral("Episodio ") + number;
            args.playlist = playlist;
            args.index = i;
            args.seasonNumber = seasonNumber;
            args.episodeNumber = episodes::episodeNumberOf(record);
            args.movieIdOverride = id;
            args.download = key;
            _navigateToPlayer(args);
        };
        box->addWidget(episodeRow(img, false, QStringLiteral("Episodio ") + number,
                                  title.isEmpty() ? QStringLiteral("Sin título") : title,
                                  _buildEpisodeDownloadIndicator(key, QStringLiteral("Ep ") + number, address,
                                                                 seasonLabel, nullptr),
                                  onTap, w));
    }
    return w;
}

// Rows for the title's own episode records, as anime titles carry them.
QWidget* DetailsScreen::_buildAnimeEpisodeList(const QList<Episode>& list, QWidget* parent) {
    QWidget* w = nullptr;
    auto* box = column(w, parent, "episodeList", 8);
    const QList<PlaylistEntry> playlist = episodes::ownEpisodePlaylist(list);
    const QString poster = _currentMovie->imagenUrl().value_or(QString());
    for (int i = 0; i < list.size(); ++i) {
        const Episode& e = list[i];
        // An episode without its own image shows the title's poster, and such rows get the dimmed
        // thumbnail.
        const QString image = e.image.value_or(poster);
        const bool isPoster = !image.isEmpty() && image == poster;
        const QString number = QString::number(e.number);
        const QString id = episodes::episodeId(_currentMovie->id(), e.number);
        const DownloadKey key = DownloadKey::episode(id);
        // The download control uses the first video address of the episode, or none when it has no
        // addresses.
        const QString firstAddress = e.videoIframes.isEmpty() ? QString() : e.videoIframes.first().iframeUrl;
        auto onTap = [this, e, i, playlist, id, key, number] {
            const QList<ServerEntry> servers = episodes::serverEntries(e);
            routing::PlayArgs args;
            args.title = QStringLiteral("Capítulo ") + number;
            args.playlist = playlist;
            args.index = i;
            args.episodeNumber = e.number;
            args.movieIdOverride = id;
            args.download = key;
            const std::optional<DownloadItem> item = downloadOf(key);
            // A completed download plays from its local file, whatever servers the episode lists.
            if (item && item->isCompleted) {
                args.address = item->localPath;
            } else if (servers.size() < 2) {
                if (!servers.isEmpty()) args.address = servers.first().value(QStringLiteral("url"));
                args.servers = servers;
            } else {
                _showServerSelectionBottomSheet(e, i, playlist, servers, key);
                return;
            }
            _navigateToPlayer(args);
        };
        box->addWidget(episodeRow(image, isPoster, QStringLiteral("Capítulo ") + number, e.title,
                                  _buildEpisodeDownloadIndicator(key, QStringLiteral("Cap ") + number, firstAddress,
                                                                 QString(), nullptr),
                                  onTap, w));
    }
    return w;
}

QWidget* DetailsScreen::_buildEpisodeShimmer(QWidget* parent) {
    auto* w = new QWidget(parent);
    w->setObjectName(QStringLiteral("episodeShimmer"));
    auto* box = new QHBoxLayout(w);
    box->setContentsMargins(6, 6, 6, 6);
    box->setSpacing(12);
    box->addWidget(new ShimmerLoader(100, 60, 6, w));
    auto* bars = new QVBoxLayout;
    bars->setSpacing(8);
    bars->addWidget(new ShimmerLoader(150, 16, 4, w));
    bars->addWidget(new ShimmerLoader(100, 12, 4, w));
    box->addLayout(bars);
    box->addStretch();
    return w;
}

// ---- Server chooser and routing ----------------------------------------------------

void DetailsScreen::_showServerSelectionBottomSheet(const Episode& episode, int index,
                                                    const QList<PlaylistEntry>& playlist,
                                                    const QList<ServerEntry>& servers, const DownloadKey& download) {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("serverChooser"));
    auto* box = new QVBoxLayout(content);
    box->setContentsMargins(20, 8, 20, 24);
    box->setSpacing(14);
    auto* top = new QHBoxLayout;
    top->addWidget(ui::iconLabel(QStringLiteral("dns"), 24, kRed, content));
    top->addWidget(heading(QStringLiteral("Opciones de Reproducción"), content, 18), 1);
    auto* close = ui::makeIconButton(QStringLiteral("close"), content);
    close->setObjectName(QStringLiteral("closeChooser"));
    close->setAccessibleName(QStringLiteral("Cerrar"));
    top->addWidget(close);
    box->addLayout(top);
    const QString number = QString::number(episode.number);
    auto* sub = ui::label(QStringLiteral("Capítulo ") + number + QStringLiteral(" - ") + episode.title, content, 14,
                          QFont::Normal, ui::palette::white(ui::palette::kWhite70));
    sub->setObjectName(QStringLiteral("chooserEpisode"));
    box->addWidget(sub);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);
    QWidget* window = this->window();
    // Half the window width less 52 pixels, at least 80: a 400 pixel window gives tiles of 174
    // pixels, a 200 pixel one tiles of 80.
    const int tileWidth = qMax(80, ((window ? window->width() : width()) - 52) / 2);
    for (int i = 0; i < servers.size(); ++i) {
        const ServerEntry& s = servers[i];
        const QString label = episodes::serverLabel(s, i);
        auto* tile = new QWidget;
        tile->setAttribute(Qt::WA_StyledBackground);
        tile->setObjectName(QStringLiteral("serverTileContent"));
        tile->setStyleSheet(QStringLiteral("#serverTileContent{background:%1;border-radius:8px;}")
                                .arg(ui::palette::css(kGreyChip)));
        auto* row = new QHBoxLayout(tile);
        row->setContentsMargins(12, 12, 12, 12);
        row->addWidget(ui::iconLabel(QStringLiteral("play_arrow"), 20, Qt::white, tile));
        auto* name = ui::label(label, tile, 14, QFont::Bold);
        name->setObjectName(QStringLiteral("serverName"));
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // The server name is cut with "…" to the tile width minus 60 pixels, leaving room for the
        // icon and margins.
        name->setText(QFontMetrics(name->font()).elidedText(label, Qt::ElideRight, tileWidth - 60));
        row->addWidget(name, 1);
        const QString url = s.value(QStringLiteral("url"));
        // The sheet belongs to the navigator and may outlive the page.
        auto onTap = [self = QPointer<DetailsScreen>(this), url, number, playlist, index, episode, servers,
                      download] {
            if (!self) return;
            // The sheet is closed before the player opens.
            if (self->_serverSheet) self->_serverSheet->close();
            routing::PlayArgs args;
            args.address = url;
            args.title = QStringLiteral("Capítulo ") + number;
            args.playlist = playlist;
            args.index = index;
            args.episodeNumber = episode.number;
            args.servers = servers;
            // It records under the title id, but only the episode's own
            // download stands for it, never a title's file of the same id.
            args.download = download;
            self->_navigateToPlayer(args);
        };
        auto* focusable = new TVFocusable(tile, onTap, {}, kFocusScale, 8.0);
        focusable->setObjectName(QStringLiteral("serverTile"));
        focusable->setAccessibleName(label);
        focusable->setFixedWidth(tileWidth);
        // Two tiles per row: servers 0 to 4 fill rows 0, 0, 1, 1 and 2.
        grid->addWidget(focusable, i / 2, i % 2);
    }
    box->addLayout(grid);
    auto* note = ui::label(QStringLiteral("* Si una opción de reproducción falla o se congela, el reproductor de la app "
                                          "intentará cambiar de servidor de forma automática."),
                           content, 12, QFont::Normal, ui::palette::white(ui::palette::kWhite54));
    note->setWordWrap(true);
    box->addWidget(note);

    ui::SheetOptions options;
    options.maxWidth = 0;
    options.background = QColor(0x1E, 0x1E, 0x1E);
    options.accessibleName = QStringLiteral("Opciones de Reproducción");
    _serverSheet = ui::showBottomSheet(this, content, options);
    // Tied to the sheet as context, so the close button's connection goes away with the sheet.
    connect(close, &QPushButton::clicked, _serverSheet, [sheet = _serverSheet] {
        if (sheet) sheet->close();
    });
}

// Builds the routing environment from the download store and the app configuration and lets
// routing::routePlayer turn the arguments and the current title's facts into a player request.
void DetailsScreen::_navigateToPlayer(const routing::PlayArgs& args) {
    routing::Environment env;
    DownloadProvider* store = &downloads();
    env.download = [store](const QString& id) { return store->getById(id); };
    env.downloadsFolder = store->folder();
    env.directStreamHostFragments = AppConfig::current().directStreamHostFragments;
    const Movie& m = *_currentMovie;
    const std::optional<PlayerRequest> request =
        routing::routePlayer(args, routing::TitleFacts{m.id(), m.imagenUrl(), m.type()}, env);
    // Without a request no player opens; a snack bar says there is no video.
    if (!request) {
        ui::showSnackBar(this, QStringLiteral("No hay video disponible"));
        return;
    }
    if (_openPlayer) _openPlayer(*request);
}

// ---- Recommendations ----------------------------------------------------------------

QWidget* DetailsScreen::_buildRecommendationsSection(QWidget* parent) {
    auto* w = new QWidget(parent);
    w->setObjectName(QStringLiteral("recommendations"));
    auto* box = new QVBoxLayout(w);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(12);
    box->addWidget(heading(QStringLiteral("También te puede interesar"), w));
    _recommendationStrip = new ui::HorizontalStrip(w);
    _recommendationStrip->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;border:none;}"));
    _recommendationStrip->setFixedHeight(180);
    _recommendationStrip->setSpacing(12);
    box->addWidget(_recommendationStrip);
    // Set before the refresh below, which returns at once while _recommendations is null, as it is
    // during redraw.
    _recommendations = w;
    refreshRecommendations();
    return w;
}

// A card with a poster and a cut name; its "movie" property holds the title it opens.
QWidget* DetailsScreen::buildRecommendationCard(const MoviePtr& item) {
    auto* card = new QWidget;
    card->setFixedWidth(110);
    auto* cbox = new QVBoxLayout(card);
    cbox->setContentsMargins(0, 0, 0, 0);
    cbox->setSpacing(6);
    auto* poster = new ui::NetworkImage(card);
    poster->setFixedSize(110, 150);
    poster->setRadius(8);
    poster->setLoadingView(ui::LoadingView::Shimmer);
    poster->setErrorView(ui::ErrorView::Grey);
    poster->setUrl(ImageUtils::getHighResImage(item->imagenUrl().value_or(QString()), 300));
    // Each card's poster gets the tag "rel_" plus the title's id.
    poster->setProperty("heroTag", QStringLiteral("rel_") + item->id().value_or(QString()));
    cbox->addWidget(poster);
    const QString name = item->titulo().value_or(QString());
    auto* label = ui::label(name, card, 12);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setText(QFontMetrics(label->font()).elidedText(name, Qt::ElideRight, 110));
    ui::setPlainToolTip(label, name);
    cbox->addWidget(label);
    // The wrapper is parented to the strip's content widget.
    auto* focusable = new TVFocusable(card, {}, {}, kFocusScale, 8.0, _recommendationStrip->content());
    // The card opens the store's current object of its title.
    focusable->setOnTap([this, focusable] {
        // The title is read from the card's property at tap time, so a card kept by
        // refreshRecommendations opens the store's newer object.
        const MoviePtr shown = focusable->property("movie").value<MoviePtr>();
        // The details page of the chosen title replaces this one in the navigator.
        if (auto* nav = ui::Navigator::of(this); nav && shown) nav->pushReplacement(routes::details(shown));
    });
    focusable->setObjectName(QStringLiteral("recommendationCard"));
    focusable->setAccessibleName(name);
    focusable->setProperty("titleId", item->id().value_or(QString()));
    focusable->setProperty("movie", QVariant::fromValue(item));
    return focusable;
}

// Recomputes recommendations from the three catalogue lists of the movies store and syncs the
// strip to them.
void DetailsScreen::refreshRecommendations() {
    if (!_recommendations) return;
    MoviesProvider& store = movies();
    const QList<MoviePtr> items =
        titleRecommendations(*_currentMovie, store.movieList, store.animeList, store.seriesList);
    // Card by card: those that show the same stay, with the row's scroll
    // position and the keyboard focus.
    QStringList keys;
    for (const MoviePtr& m : items) keys << listTitleKey(*m);
    // Cards are matched by title key: a card whose facts still match is kept with its new object,
    // and new keys get new cards from buildRecommendationCard.
    _recommendationStrip->syncWidgets(
        keys, [](QWidget* w) { return listTitleKey(*w->property("movie").value<MoviePtr>()); },
        [&](QWidget* w, int i) {
            if (!sameTitleFacts(*w->property("movie").value<MoviePtr>(), *items[i])) return false;
            w->setProperty("movie", QVariant::fromValue(items[i]));
            return true;
        },
        [&](int i) { return buildRecommendationCard(items[i]); });
    _recommendations->setVisible(!items.isEmpty());
}

// ---- Comments -------------------------------------------------------------------------

void DetailsScreen::setRating(int rating) {
    _rating = qBound(1, rating, 5);
    // Only the stars change.
    paintStars();
}

void DetailsScreen::toggleCommentForm() {
    _showCommentForm = !_showCommentForm;
    refreshCommentForm();
}

// The first _rating stars are filled: a rating of 3 fills stars 0, 1 and 2; stars already showing
// the right state are skipped.
void DetailsScreen::paintStars() {
    for (int i = 0; i < _stars.size(); ++i) {
        QPushButton* star = _stars[i];
        const bool filled = i < _rating;
        if (star->property("filled").isValid() && star->property("filled").toBool() == filled) continue;
        // An icon button draws its icon's glyph in its text colour.
        star->setText(ui::materialGlyph(filled ? QStringLiteral("star") : QStringLiteral("star_border")));
        star->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                                           " border-radius: 23px; } QPushButton:hover {"
                                           " background: rgba(255,255,255,26); }")
                                .arg(ui::palette::css(filled ? kAmber : ui::palette::white(ui::palette::kWhite38))));
        star->setProperty("filled", filled);
    }
}

// Does nothing in the wide layout, where there is no comments section; otherwise applies the open
// state, the stars and the sending state.
void DetailsScreen::refreshCommentForm() {
    if (!_commentsSection) return;
    const QString toggleText = _showCommentForm ? QStringLiteral("Cancelar") : QStringLiteral("Escribir comentario");
    _commentToggle->setText(toggleText);
    _commentToggle->setAccessibleName(toggleText);
    _commentToggle->setIcon(QIcon(ui::iconPixmap(_showCommentForm ? QStringLiteral("close") : QStringLiteral("add_comment"),
                                                 18, kRed, devicePixelRatioF())));
    _commentForm->setVisible(_showCommentForm);
    paintStars();
    // While a comment is sending, the button is blank and disabled with its spinner visible.
    _sendButton->setText(_isPosting ? QString() : QStringLiteral("Enviar comentario"));
    _sendButton->setEnabled(!_isPosting);
    _sendSpinner->setVisible(_isPosting);
}

// The narrow layout's comments: a heading with the open/close toggle, the form, and the list below
// them.
QWidget* DetailsScreen::_buildCommentsSection(QWidget* parent) {
    QWidget* w = nullptr;
    auto* box = column(w, parent, "commentsSection", 12);
    box->setContentsMargins(0, 12, 0, 0);

    auto* top = new QHBoxLayout;
    top->addWidget(heading(QStringLiteral("Comentarios"), w), 1);
    _commentToggle = ui::makeButton(QString(), ui::ButtonStyle::Text, w);
    _commentToggle->setObjectName(QStringLiteral("commentToggle"));
    connect(_commentToggle, &QPushButton::clicked, this, &DetailsScreen::toggleCommentForm);
    top->addWidget(_commentToggle);
    box->addLayout(top);

    // The form is built once: opening, closing, the stars and sending change
    // it in place, and its fields keep their text and focus.
    _commentForm = new QWidget(w);
    _commentForm->setObjectName(QStringLiteral("commentForm"));
    _commentForm->setAttribute(Qt::WA_StyledBackground);
    _commentForm->setStyleSheet(QStringLiteral("#commentForm{background:%1;border:1px solid %2;border-radius:10px;}")
                                    .arg(ui::palette::css(QColor(0x21, 0x21, 0x21)),
                                         ui::palette::css(ui::palette::white(ui::palette::kWhite12))));
    auto* fbox = new QVBoxLayout(_commentForm);
    fbox->setContentsMargins(14, 12, 14, 14);
    fbox->setSpacing(10);
    auto* line = new QHBoxLayout;
    // The screen's own fields are lent to the form; redraw takes them back before the form is
    // deleted.
    _nameController->setParent(_commentForm);
    _nameController->show();
    line->addWidget(_nameController, 1);
    for (int i = 0; i < 5; ++i) {
        auto* star = ui::makeIconButton(QStringLiteral("star"), _commentForm, 22, kAmber);
        star->setObjectName(QStringLiteral("star%1").arg(i));
        star->setAccessibleName(QStringLiteral("%1 estrellas").arg(i + 1));
        // Star i sets a rating of i + 1.
        connect(star, &QPushButton::clicked, this, [this, i] { setRating(i + 1); });
        line->addWidget(star);
        _stars << star;
    }
    fbox->addLayout(line);
    auto* divider = new QWidget(_commentForm);
    divider->setFixedHeight(1);
    divider->setAttribute(Qt::WA_StyledBackground);
    divider->setStyleSheet(QStringLiteral("background:%1;").arg(ui::palette::css(ui::palette::white(ui::palette::kWhite12))));
    fbox->addWidget(divider);
    _commentController->setParent(_commentForm);
    _commentController->show();
    fbox->addWidget(_commentController);
    _sendButton = ui::makeButton(QStringLiteral("Enviar comentario"), ui::ButtonStyle::Primary, _commentForm);
    _sendButton->setObjectName(QStringLiteral("postCommentButton"));
    _sendButton->setAccessibleName(QStringLiteral("Enviar comentario"));
    _sendButton->setMinimumHeight(44);
    auto* sbox = new QHBoxLayout(_sendButton);
    // The spinner lies inside the send button, centred by the button's own layout.
    _sendSpinner = new ui::Spinner(_sendButton, 20, Qt::white, 2.5);
    sbox->addWidget(_sendSpinner, 0, Qt::AlignCenter);
    connect(_sendButton, &QPushButton::clicked, this, [this] { (void)_postComment(); });
    fbox->addWidget(_sendButton);
    box->addWidget(_commentForm);

    _commentList = buildCommentList(w);
    box->addWidget(_commentList);
    _commentsSection = w;
    refreshCommentForm();
    return w;
}

// A spinner while comments load, a prompt when there are none, or the rows separated by thin
// lines.
QWidget* DetailsScreen::buildCommentList(QWidget* parent) {
    QWidget* w = nullptr;
    auto* box = column(w, parent, "commentList", 12);
    if (_isLoadingComments) {
        box->addWidget(new ui::Spinner(w), 0, Qt::AlignHCenter);
    } else if (_comments.isEmpty()) {
        auto* empty = ui::label(QStringLiteral("Sé el primero en comentar esta película."), w, 14, QFont::Normal,
                                ui::palette::white(ui::palette::kWhite60));
        empty->setObjectName(QStringLiteral("noComments"));
        empty->setAlignment(Qt::AlignCenter);
        box->addWidget(empty);
    } else {
        for (int i = 0; i < _comments.size(); ++i) {
            // A separator goes before every row but the first.
            if (i > 0) {
                auto* sep = new QWidget(w);
                sep->setFixedHeight(1);
                sep->setAttribute(Qt::WA_StyledBackground);
                sep->setStyleSheet(QStringLiteral("background:%1;").arg(ui::palette::css(ui::palette::white(ui::palette::kWhite12))));
                box->addWidget(sep);
            }
            box->addWidget(buildCommentRow(_comments[i], w));
        }
    }
    return w;
}

// One comment: author, its stars when it has a rating, the local date, and the text.
QWidget* DetailsScreen::buildCommentRow(const Comment& comment, QWidget* parent) {
    QWidget* w = nullptr;
    auto* box = column(w, parent, "commentRow", 4);
    box->setContentsMargins(0, 4, 0, 4);
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    auto* name = ui::label(comment.usuario, w, 14, QFont::Bold);
    name->setObjectName(QStringLiteral("commentAuthor"));
    line->addWidget(name);
    if (comment.calificacion) {
        auto* stars = new QHBoxLayout;
        stars->setSpacing(0);
        for (int i = 0; i < 5; ++i) {
            // A rating of 3 fills the first three of the five stars.
            const bool filled = i < *comment.calificacion;
            auto* star = ui::iconLabel(filled ? QStringLiteral("star") : QStringLiteral("star_border"), 14,
                                       filled ? kAmber : ui::palette::white(ui::palette::kWhite38), w);
            star->setObjectName(filled ? QStringLiteral("commentStarFilled") : QStringLiteral("commentStar"));
            stars->addWidget(star);
        }
        line->addLayout(stars);
    }
    line->addStretch();
    // The comment's time converted to local time and shown as day/month/year.
    const QString date = comment.fecha.toDateTime().toLocalTime().toString(QStringLiteral("dd/MM/yyyy"));
    auto* dateLabel = ui::label(date, w, 12, QFont::Normal, ui::palette::white(ui::palette::kWhite54));
    dateLabel->setObjectName(QStringLiteral("commentDate"));
    line->addWidget(dateLabel);
    box->addLayout(line);
    auto* body = ui::label(comment.comentario, w, 14, QFont::Normal, ui::palette::white(ui::palette::kWhite70));
    body->setObjectName(QStringLiteral("commentText"));
    body->setWordWrap(true);
    box->addWidget(body);
    // A reader hears author, date and text in one name.
    w->setAccessibleName(comment.usuario + QStringLiteral(", ") + date + QStringLiteral(": ") + comment.comentario);
    return w;
}

namespace {
// How much of the beginning of a field's text `now` was sent: all of `sent`
// when the text still begins with it, else nothing (it was changed inside).
qsizetype sentPart(const QString& now, const QString& sent) {
    // "Hola" sent and "Hola mundo" now give 4; "Hla" now, or an empty `sent`, give 0.
    return !sent.isEmpty() && now.startsWith(sent) ? sent.size() : 0;
}
}  // namespace

// Sends the typed comment with the name, rating and title id, then reloads the list.
QCoro::Task<void> DetailsScreen::_postComment() {
    const QString typed = _commentController->toPlainText();
    const QString text = typed.trimmed();
    // Nothing is sent for blank text, a title without an id, or while another comment is being
    // sent.
    if (text.isEmpty() || !_currentMovie->id() || _isPosting) co_return;
    QPointer<DetailsScreen> self(this);
    _isPosting = true;
    refreshCommentForm();
    Comment comment;
    // The untrimmed texts are kept so sentPart can later recognise exactly what was sent.
    const QString typedName = _nameController->text();
    const QString name = typedName.trimmed();
    // A blank name is sent as "Anónimo".
    comment.usuario = name.isEmpty() ? QStringLiteral("Anónimo") : name;
    comment.comentario = text;
    comment.fecha = Timestamp::now();
    comment.calificacion = _rating;
    comment.peliculaId = *_currentMovie->id();
    const bool ok = co_await _api.postComment(comment);
    if (!self) co_return;
    if (ok) {
        // Only what was sent goes: text typed meanwhile stays, and so does the form.
        if (const qsizetype n = sentPart(_commentController->toPlainText(), typed)) {
            QTextCursor cursor(_commentController->document());
            // A cursor at position 0 selects up to n characters, which are then removed.
            cursor.setPosition(int(n), QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        }
        if (const qsizetype n = sentPart(_nameController->text(), typedName)) {
            const int at = _nameController->cursorPosition();
            _nameController->setText(_nameController->text().mid(n));
            // The cursor moves back by the removed length, never below 0.
            _nameController->setCursorPosition(qMax(0, at - int(n)));
        }
        // The form stays open only when text typed meanwhile remains.
        const bool more = !_commentController->toPlainText().trimmed().isEmpty();
        // The rating goes back to 5 for the next comment.
        _rating = 5;
        (void)_loadComments();
        _showCommentForm = more;
        ui::showSnackBar(this, QStringLiteral("Comentario enviado con éxito"));
    } else {
        // On failure the fields keep their text, so it can be sent again.
        ui::showSnackBar(this, QStringLiteral("Error al enviar el comentario"), ui::SnackKind::Error);
    }
    _isPosting = false;
    // Ends the sending state and applies the form's open state and rating set above.
    refreshCommentForm();
    emit commentPosted(ok);
}
