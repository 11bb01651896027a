/*
 * Shows one MoviesProvider list as a poster grid (movies, series or anime, per Kind) with genre
 * and year chips that filter it. The constructor builds an app bar and a stacked body holding a
 * loading page, the content page and, for series only, an error page, then connects the store's
 * changed signal to refresh. refresh picks the page, writes the chip and count texts, and then
 * either leaves the TitleListModel alone, patches it when titles were replaced in place, or
 * refills it through a full filter and sort. _shown and _shownIndexes remember what the grid last
 * showed so that a patch can be checked.
 */
#include "app/screens/catalogue_grid_screen.h"

#include <QEvent>
#include <QHash>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/providers/movies_provider.h"
#include "app/navigation/details_opener.h"
#include "app/screens/screen_page.h"
#include "app/navigation/routes.h"
#include "app/utils/catalogue_rules.h"
#include "app/widgets/genre_picker_sheet.h"
#include "app/widgets/poster_cell.h"
#include "app/widgets/shimmer_loader.h"
#include "app/widgets/tv_focusable.h"
#include "app/widgets/year_picker_sheet.h"
#include "ui/fonts.h"
#include "ui/horizontal_strip.h"
#include "ui/label.h"
#include "ui/navigator.h"
#include "ui/palette.h"
#include "ui/theme.h"

namespace {

// Serves both as the gap between cells and as the outer padding of the grids.
constexpr int kGridSpacing = 16;
constexpr qreal kCellRatio = 0.7;
// Six shimmer cells in two columns give three placeholder rows.
constexpr int kLoadingCells = 6;
constexpr int kLoadingColumns = 2;

// The three kinds share one poster style and differ only in the error icon colour and the badges:
// movies show only the new-release badge, while series and anime show the airing-or-new-release
// one.
PosterStyle gridStyle(CatalogueGridScreen::Kind kind) {
    PosterStyle style;
    style.address = PosterStyle::Address::HighRes;
    style.loading = ui::LoadingView::Shimmer;
    style.errorIcon = true;
    // The series grid's error icon takes the theme's icon colour, the others faint white.
    style.errorIconColor = kind == CatalogueGridScreen::Kind::Series ? QColor(Qt::white)
                                                                     : ui::palette::white(ui::palette::kWhite24);
    style.radius = 12;
    style.gap = 8;
    style.titleSize = 14;
    style.titleWeight = QFont::Bold;
    style.missingTitle = QStringLiteral("Sin Título");
    style.badges = kind == CatalogueGridScreen::Kind::Movies ? PosterStyle::Badges::NewRelease
                                                             : PosterStyle::Badges::AiringOrNewRelease;
    style.viewsBadge = true;
    return style;
}

}  // namespace

// The store is held by reference and must outlive the screen, which reads its lists on every
// refresh. Both filters start at catalogue::kAll and the clock at the current time. buildContent
// creates _grid and the chip labels before refresh first runs, which needs them.
CatalogueGridScreen::CatalogueGridScreen(Kind kind, MoviesProvider& store, QWidget* parent)
    : QWidget(parent),
      _kind(kind),
      _store(store),
      _selectedGenre(catalogue::kAll),
      _selectedYear(catalogue::kAll),
      _now([] { return QDateTime::currentDateTime(); }) {
    const QString title = kind == Kind::Movies ? QStringLiteral("Películas")
                          : kind == Kind::Series ? QStringLiteral("Series")
                                                 : QStringLiteral("Anime");
    QVBoxLayout* column = screenpage::blackColumn(this,
                                                  kind == Kind::Movies   ? QStringLiteral("MoviesScreen")
                                                  : kind == Kind::Series ? QStringLiteral("SeriesScreen")
                                                                         : QStringLiteral("AnimeScreen"),
                                                  title);

    _appBar = new ui::AppBar({}, this);
    _appBar->setBackVisible(false);
    auto* lead = new QWidget(_appBar);
    auto* leadRow = new QHBoxLayout(lead);
    leadRow->setContentsMargins(0, 0, 0, 0);
    leadRow->setSpacing(8);
    QPushButton* menu = ui::makeIconButton(QStringLiteral("menu"), lead);
    menu->setObjectName(QStringLiteral("menuButton"));
    menu->setAccessibleName(QStringLiteral("Menú"));
    menu->setToolTip(QStringLiteral("Menú"));
    connect(menu, &QPushButton::clicked, this, &CatalogueGridScreen::openMenu);
    leadRow->addWidget(menu);
    auto* titleLabel = ui::label(title, lead, 22, QFont::Bold, ui::palette::primary());
    titleLabel->setObjectName(QStringLiteral("title"));
    leadRow->addWidget(titleLabel, 1);
    _appBar->setTitleWidget(lead);
    QPushButton* search = ui::makeIconButton(QStringLiteral("search"), _appBar);
    search->setObjectName(QStringLiteral("searchButton"));
    search->setAccessibleName(QStringLiteral("Buscar"));
    search->setToolTip(QStringLiteral("Buscar"));
    connect(search, &QPushButton::clicked, this, [this] {
        if (ui::Navigator* nav = ui::Navigator::of(this)) nav->push(routes::search());
    });
    _appBar->addAction(search);
    column->addWidget(_appBar);

    _body = new QStackedWidget(this);
    _loadingPage = buildLoadingGrid();
    _contentPage = buildContent();
    _body->addWidget(_loadingPage);
    _body->addWidget(_contentPage);
    // Only the series screen builds an error page, and only it switches to one in refresh; for the
    // other kinds _errorPage and _errorText are never created.
    if (_kind == Kind::Series) {
        _errorPage = buildErrorView();
        _body->addWidget(_errorPage);
    }
    column->addWidget(_body, 1);

    // Every store change reruns refresh; the first call fills the screen straight away.
    connect(&_store, &MoviesProvider::changed, this, &CatalogueGridScreen::refresh);
    refresh();
}

// Replaces the time source, which the badges and the year picker both read. Clearing _shown makes
// the next refresh rebuild the titles through the filters instead of keeping or patching them, and
// the viewport is repainted afterwards so that badges drawn with the old clock are drawn again.
void CatalogueGridScreen::setClock(std::function<QDateTime()> now) {
    _now = std::move(now);
    _shown.reset();
    refresh();
    _grid->viewport()->update();
}

// Returns a reference into the store for this kind. The line after the switch is reached only for
// a value outside the three kinds.
const QList<MoviePtr>& CatalogueGridScreen::storeList() const {
    switch (_kind) {
    case Kind::Movies: return _store.movieList;
    case Kind::Series: return _store.seriesList;
    case Kind::Anime: return _store.animeList;
    }
    return _store.movieList;
}

// The prefix goes both to poster::sharePosters and into the tag passed to details, for example
// "anime_" followed by the id.
QString CatalogueGridScreen::heroPrefix() const {
    switch (_kind) {
    case Kind::Movies: return QStringLiteral("movies_");
    case Kind::Series: return QStringLiteral("series_");
    case Kind::Anime: return QStringLiteral("anime_");
    }
    return {};
}

QString CatalogueGridScreen::emptyText() const {
    switch (_kind) {
    case Kind::Movies: return QStringLiteral("No hay películas disponibles");
    case Kind::Series: return QStringLiteral("No hay series disponibles");
    case Kind::Anime: return QStringLiteral("No hay animes disponibles");
    }
    return {};
}

// Filters by genre and year, then sorts for series and anime; movies keep the store's order.
QList<MoviePtr> CatalogueGridScreen::_getFilteredMovies() const {
    QList<MoviePtr> list = catalogue::filterForGrid(storeList(), _selectedGenre, _selectedYear);
    if (_kind == Kind::Series) catalogue::sortForSeriesGrid(list);
    if (_kind == Kind::Anime) catalogue::sortForAnimeGrid(list);
    return list;
}

// Cell i goes to row i/2 and column i%2, so cell 5 lands in row 2, column 1. The stretch in row 3
// and column 2, just past the last cells, pushes the placeholders to the top left.
QWidget* CatalogueGridScreen::buildLoadingGrid() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("loadingGrid"));
    page->setAccessibleName(QStringLiteral("Cargando"));
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(kGridSpacing, kGridSpacing, kGridSpacing, kGridSpacing);
    grid->setSpacing(kGridSpacing);
    for (int i = 0; i < kLoadingCells; ++i)
        grid->addWidget(new MovieCardShimmer(page), i / kLoadingColumns, i % kLoadingColumns, Qt::AlignLeft | Qt::AlignTop);
    grid->setRowStretch(kLoadingCells / kLoadingColumns, 1);
    grid->setColumnStretch(kLoadingColumns, 1);
    return page;
}

// Builds a rounded frame with an icon, a text and a drop-down arrow, and wraps it in a TVFocusable
// that calls onTap. The text label is returned through label so that refresh can rewrite it; the
// frame is created without a parent and passed straight to the TVFocusable.
TVFocusable* CatalogueGridScreen::buildChip(const QString& icon, QLabel** label, std::function<void()> onTap) {
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("chip"));
    box->setStyleSheet(QStringLiteral("QFrame#chip { background: %1; border: 1px solid %2; border-radius: 12px; }")
                           .arg(ui::palette::css(ui::palette::withOpacity(ui::palette::kRed, 0.1)),
                                ui::palette::css(ui::palette::withOpacity(ui::palette::kRed, 0.3))));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(12, 8, 8, 8);
    row->setSpacing(6);
    row->addWidget(ui::iconLabel(icon, 18, Qt::white, box));
    *label = ui::label({}, box, 14, QFont::Bold, Qt::white);
    row->addWidget(*label);
    row->addWidget(ui::iconLabel(QStringLiteral("arrow_drop_down"), 18, Qt::white, box));
    auto* chip = new TVFocusable(box, std::move(onTap), {}, TVFocusable::kDefaultScale, 12.0);
    chip->setCursor(Qt::PointingHandCursor);
    return chip;
}

// The content page holds the chip strip, the count line, and a stack with the poster grid and the
// empty text; refresh switches that stack. _model is assigned only here, so later updates always
// refill this same model.
QWidget* CatalogueGridScreen::buildContent() {
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* strip = new ui::HorizontalStrip(page);
    strip->setContentMargins(kGridSpacing, 8, kGridSpacing, 4);
    strip->setSpacing(12);
    _genreChip = buildChip(QStringLiteral("movie"), &_genreChipLabel, [this] { showGenrePicker(); });
    _genreChip->setObjectName(QStringLiteral("genreChip"));
    _yearChip = buildChip(QStringLiteral("calendar_today"), &_yearChipLabel, [this] { _showYearPicker(); });
    _yearChip->setObjectName(QStringLiteral("yearChip"));
    strip->addWidget(_genreChip);
    strip->addWidget(_yearChip);
    strip->setFixedHeight(60);
    column->addWidget(strip);

    _countLine = ui::label({}, page, 12, QFont::Normal, ui::palette::color(ui::palette::kGrey));
    _countLine->setObjectName(QStringLiteral("countLine"));
    _countLine->setContentsMargins(kGridSpacing, 0, kGridSpacing, 0);
    column->addWidget(_countLine);

    _gridOrEmpty = new QStackedWidget(page);
    _model = new TitleListModel(this);
    _model->setMissingTitle(QStringLiteral("Sin Título"));
    auto* delegate = new PosterDelegate(gridStyle(_kind));
    _grid = new PosterGridView(delegate, true, _gridOrEmpty);
    _grid->setObjectName(QStringLiteral("grid"));
    _grid->setAccessibleName(accessibleName());
    _grid->setModel(_model);
    _grid->setSpacingAndPadding(kGridSpacing, kGridSpacing);
    _grid->setCellRatio(kCellRatio);
    poster::sharePosters(_grid, delegate, heroPrefix());
    // An activated cell opens details for the title in that row, tagged with the prefix plus the
    // id, for example "movies_" and the id; a title without an id gets the bare prefix, and a null
    // row does nothing.
    connect(_grid, &PosterGridView::titleActivated, this, [this](const QModelIndex& index) {
        const MoviePtr movie = _model->titleAt(index.row());
        if (movie) _openDetails(movie, heroPrefix() + movie->id().value_or(QString()));
    });
    _emptyLabel = ui::label(emptyText(), _gridOrEmpty, 16, QFont::Normal, Qt::white);
    _emptyLabel->setObjectName(QStringLiteral("emptyText"));
    _emptyLabel->setAlignment(Qt::AlignCenter);
    _gridOrEmpty->addWidget(_grid);
    _gridOrEmpty->addWidget(_emptyLabel);
    column->addWidget(_gridOrEmpty, 1);
    return page;
}

// Retry only asks the store to fetch again; the screen leaves the error page once the store's
// changed signal reruns refresh without an error.
QWidget* CatalogueGridScreen::buildErrorView() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("errorView"));
    auto* column = new QVBoxLayout(page);
    column->addStretch(1);
    column->addWidget(ui::iconLabel(QStringLiteral("error_outline"), 60, ui::palette::primary(), page), 0,
                      Qt::AlignHCenter);
    column->addSpacing(16);
    _errorText = ui::label({}, page, 16, QFont::Normal, Qt::white);
    _errorText->setObjectName(QStringLiteral("errorText"));
    _errorText->setAlignment(Qt::AlignCenter);
    _errorText->setWordWrap(true);
    column->addWidget(_errorText);
    column->addSpacing(16);
    QPushButton* retry = ui::makeButton(QStringLiteral("Reintentar"), ui::ButtonStyle::Primary, page);
    retry->setObjectName(QStringLiteral("retryButton"));
    retry->setAccessibleName(QStringLiteral("Reintentar"));
    connect(retry, &QPushButton::clicked, this, [this] { _store.fetchMovies(); });
    column->addWidget(retry, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

// Loading takes precedence over everything else and returns before chips, count or model are
// touched, so _shown keeps the last snapshot.
void CatalogueGridScreen::refresh() {
    // The badges' clock follows the screen's.
    _grid->posterDelegate()->setClock(_now);
    if (_store.isLoading) {
        _view = View::Loading;
        _body->setCurrentWidget(_loadingPage);
        return;
    }
    // The series grid shows the store's error in place of its titles, the
    // cached ones included (offline, the store sets its error text too).
    if (_kind == Kind::Series && _store.errorMessage) {
        _view = View::Error;
        _errorText->setText(QStringLiteral("Error: ") + *_store.errorMessage);
        _body->setCurrentWidget(_errorPage);
        return;
    }
    _body->setCurrentWidget(_contentPage);
    // The genre chip always shows its value, kAll included, while the year chip drops to a bare
    // label when no year is chosen.
    _genreChipLabel->setText(QStringLiteral("Género: ") + _selectedGenre);
    _genreChip->setAccessibleName(_genreChipLabel->text());
    _yearChipLabel->setText(_selectedYear == catalogue::kAll ? QStringLiteral("Año")
                                                             : QStringLiteral("Año: ") + _selectedYear);
    _yearChip->setAccessibleName(_yearChipLabel->text());

    // The store notifies when any of its lists or rows changed: this grid's
    // list, unchanged and under the same filters, shows what it shows.
    const QList<MoviePtr>& source = storeList();
    // isSharedWith is true only while the store's list still uses the same data block as the copy
    // kept in _shown. Any write the store makes to its list detaches it from that copy, so this
    // cheaply tests that the list is untouched since it was last shown. In that case the model and
    // the grid-or-empty page are already right, and only _view is set.
    if (_shown && source.isSharedWith(_shown->source) && _shown->genre == _selectedGenre &&
        _shown->year == _selectedYear) {
        _view = _model->rowCount() == 0 ? View::Empty : View::Grid;
        return;
    }
    // A patch is tried only while the filters are unchanged; a filter change always goes through
    // the full filter and sort.
    std::optional<QList<MoviePtr>> patched;
    if (_shown && _shown->genre == _selectedGenre && _shown->year == _selectedYear)
        patched = patchedTitles(_shown->source, source);
    // Keeping a copy of the list here holds the old data alive for the next comparison and patch.
    _shown = Shown{source, _selectedGenre, _selectedYear};

    QList<MoviePtr> titles;
    if (patched) {
        titles = std::move(*patched);
    } else {
        // Only the full path records indexes. A patch keeps the old ones, which stay valid because
        // it accepts only a list of the same size with every title in its old place.
        titles = _getFilteredMovies();
        rememberShownIndexes(source, titles);
    }
    _countLine->setText(QString::number(titles.size()) + QStringLiteral(" títulos"));
    const bool empty = titles.isEmpty();
    // In place: the grid keeps its scroll position and its current title.
    _model->setTitles(std::move(titles));
    _view = empty ? View::Empty : View::Grid;
    _gridOrEmpty->setCurrentWidget(empty ? static_cast<QWidget*>(_emptyLabel) : _grid);
}

// Besides the filter and place checks, a rebuild (nullopt) is also forced by a size change, by an
// index list that does not match the model, and by a title that was or becomes null on one side
// only. Movies need no place check because they are not sorted. For example, before = [A, B, C]
// with A and C shown has indexes [0, 2]; if the store swaps C for C2 and C2 still passes, the
// result is [A, C2].
std::optional<QList<MoviePtr>> CatalogueGridScreen::patchedTitles(const QList<MoviePtr>& before,
                                                                   const QList<MoviePtr>& after) const {
    // Titles replaced where they stood, each by one that passes the filters
    // as it did and keeps its place in the grid's order (the orders are
    // stable, so that place is the same): the grid shows, row by row, what
    // the store now holds where its titles stood, without filtering and
    // sorting again.
    if (before.size() != after.size() || _shownIndexes.size() != _model->rowCount()) return std::nullopt;
    for (qsizetype i = 0; i < after.size(); ++i) {
        const MoviePtr& was = before.at(i);
        const MoviePtr& now = after.at(i);
        if (was == now) continue;
        // Entries with equal pointers, nulls included, were skipped above; here only one side is
        // null, so the two cannot be compared.
        if (!was || !now) return std::nullopt;
        if (catalogue::passesGridFilter(*was, _selectedGenre, _selectedYear) !=
            catalogue::passesGridFilter(*now, _selectedGenre, _selectedYear))
            return std::nullopt;
        if (_kind == Kind::Series && !catalogue::sameSeriesGridPlace(*was, *now)) return std::nullopt;
        if (_kind == Kind::Anime && !catalogue::sameAnimeGridPlace(*was, *now)) return std::nullopt;
    }
    QList<MoviePtr> titles;
    titles.reserve(_shownIndexes.size());
    // Picks each shown title by its recorded source index, which keeps the grid's order without
    // sorting again.
    for (int index : _shownIndexes) titles << after.at(index);
    return titles;
}

// Records each shown title's position in source, keyed by pointer. A title not found in source
// gives -1 and empties the whole list, so the next patch attempt fails its count check and falls
// back to a full rebuild. If a pointer appears twice in source, the later position wins, because
// insert replaces the earlier entry.
void CatalogueGridScreen::rememberShownIndexes(const QList<MoviePtr>& source, const QList<MoviePtr>& shown) {
    _shownIndexes.clear();
    QHash<const Movie*, int> indexOf;
    indexOf.reserve(source.size());
    for (int i = 0; i < source.size(); ++i) indexOf.insert(source.at(i).get(), i);
    _shownIndexes.reserve(shown.size());
    for (const MoviePtr& m : shown) _shownIndexes << indexOf.value(m.get(), -1);
    if (_shownIndexes.contains(-1)) _shownIndexes.clear();
}

int CatalogueGridScreen::columnCount() const { return _grid->columns(); }

QString CatalogueGridScreen::countText() const { return _countLine->text(); }

// The number of columns follows the width of the top-level window, not the screen's own.
void CatalogueGridScreen::updateColumns() {
    QWidget* top = window();
    _grid->setColumns(catalogue::gridColumnCount(top ? top->width() : width()));
}

// The screen may be shown in a different window than last time, so the event filter moves to the
// current window; when the screen is itself the window, no filter is installed.
void CatalogueGridScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    QWidget* top = window();
    if (top != _watchedWindow) {
        if (_watchedWindow) _watchedWindow->removeEventFilter(this);
        _watchedWindow = top;
        if (top && top != this) top->installEventFilter(this);
    }
    updateColumns();
}

// A resize of the watched window recomputes the column count; the event is then passed on
// unchanged.
bool CatalogueGridScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _watchedWindow && event->type() == QEvent::Resize) updateColumns();
    return QWidget::eventFilter(watched, event);
}

// The sheet gets the store's genre options and the current choice; its callback goes through a
// QPointer because the sheet may answer after the screen is gone.
void CatalogueGridScreen::showGenrePicker() {
    QPointer<CatalogueGridScreen> self(this);
    auto* sheet = new GenrePickerSheet(_store.genreOptions, _selectedGenre, [self](const QString& genre) {
        if (self) self->setSelectedGenre(genre);
    });
    sheet->open(this);
}

void CatalogueGridScreen::_showYearPicker() {
    QPointer<CatalogueGridScreen> self(this);
    // The year options are built from the screen's clock, so a clock set through setClock also
    // changes which years are offered.
    auto* sheet = new YearPickerSheet(catalogue::yearOptions(_now().date()), _selectedYear,
                                      [self](const QString& year) {
                                          if (self) self->setSelectedYear(year);
                                      });
    sheet->open(this);
}

// A new value makes refresh rebuild the titles in full; picking the same value again leaves them
// as they are shown.
void CatalogueGridScreen::setSelectedGenre(const QString& genre) {
    _selectedGenre = genre;
    refresh();
}

void CatalogueGridScreen::setSelectedYear(const QString& year) {
    _selectedYear = year;
    refresh();
}

void CatalogueGridScreen::_openDetails(const MoviePtr& movie, const QString& tag) {
    details_opener::open(this, movie, tag);
}

void CatalogueGridScreen::openMenu() {
    // The side menu attaches to this signal.
    emit menuRequested();
}
