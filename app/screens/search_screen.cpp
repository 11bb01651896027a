/*
 * Keeps one search field over a stacked body: page 0 is the trending row and genre pills, then the
 * result grid, then the no-results label. Each edit lowercases the text into _query and redraws
 * from the index. A store change refreshes the trending cards and rebuilds the index only when one
 * of the four catalogue lists changed. The pills are built once, before the first onStoreChanged,
 * and they and the clear button only write the field, so every query passes through onTextChanged.
 */
#include "app/screens/search_screen.h"

#include <QAction>
#include <QIcon>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/providers/movies_provider.h"
#include "app/navigation/details_opener.h"
#include "app/screens/screen_page.h"
#include "app/utils/catalogue_rules.h"
#include "app/utils/title_key.h"
#include "app/widgets/poster_cell.h"
#include "ui/accessibility.h"
#include "ui/flow_layout.h"
#include "ui/fonts.h"
#include "ui/horizontal_strip.h"
#include "ui/label.h"
#include "ui/palette.h"
#include "ui/theme.h"

namespace {

// At most this many trending cards are shown, and each card is as tall as the row so it fills it.
constexpr int kTrendingCount = 10;
constexpr int kTrendingRowHeight = 160;
constexpr int kTrendingCardWidth = 100;

// Trending cards load behind a grey placeholder and dim their titles to 70 % white, while results
// shimmer as they load and leave titleColor as PosterStyle sets it.
PosterStyle trendingStyle() {
    PosterStyle style;
    style.address = PosterStyle::Address::HighRes;
    style.loading = ui::LoadingView::Grey;
    style.errorIcon = false;
    style.radius = 8;
    style.gap = 4;
    style.titleSize = 11;
    style.titleWeight = QFont::Normal;
    style.titleColor = ui::palette::white(ui::palette::kWhite70);
    return style;
}

PosterStyle resultStyle() {
    PosterStyle style;
    style.address = PosterStyle::Address::HighRes;
    style.loading = ui::LoadingView::Shimmer;
    style.errorIcon = false;
    style.radius = 8;
    style.gap = 4;
    style.titleSize = 12;
    style.titleWeight = QFont::Normal;
    return style;
}

QLabel* heading(const QString& text, QWidget* parent) { return ui::label(text, parent, 20, QFont::Bold, Qt::white); }

}  // namespace

SearchScreen::SearchScreen(MoviesProvider& store, QWidget* parent) : QWidget(parent), _store(store) {
    QVBoxLayout* column = screenpage::blackColumn(this, QStringLiteral("SearchScreen"), QStringLiteral("Buscar"));

    _appBar = new ui::AppBar({}, this);
    _searchController = new QLineEdit(_appBar);
    _searchController->setObjectName(QStringLiteral("searchField"));
    _searchController->setAccessibleName(QStringLiteral("Buscar películas, series..."));
    _searchController->setPlaceholderText(QStringLiteral("Buscar películas, series..."));
    _searchController->setFont(ui::textFont(16));
    ui::addFieldIcon(_searchController,
                     QIcon(ui::iconPixmap(QStringLiteral("search"), 22, ui::palette::primary(), devicePixelRatioF())),
                     QLineEdit::LeadingPosition);
    QPalette fieldPal = _searchController->palette();
    fieldPal.setColor(QPalette::PlaceholderText, ui::palette::white(ui::palette::kWhite38));
    fieldPal.setColor(QPalette::Text, Qt::white);
    _searchController->setPalette(fieldPal);
    _searchController->setStyleSheet(
        QStringLiteral("QLineEdit#searchField { background: %1; border: none; border-radius: 12px;"
                       " padding: 10px 8px; color: white; }")
            .arg(ui::palette::css(ui::palette::white(0x0D))));
    // Every edit reaches the search through this one connection, whether it is typed, cleared or
    // set by a genre pill.
    connect(_searchController, &QLineEdit::textChanged, this, &SearchScreen::onTextChanged);
    _appBar->setTitleWidget(_searchController);
    _clear = ui::makeIconButton(QStringLiteral("clear"), _appBar);
    _clear->setObjectName(QStringLiteral("clearButton"));
    _clear->setAccessibleName(QStringLiteral("Borrar búsqueda"));
    _clear->setToolTip(QStringLiteral("Borrar búsqueda"));
    // Stays hidden until redraw sees a non-empty query.
    _clear->hide();
    // Clearing emits textChanged with an empty text, so redraw hides this button again and returns
    // to the popular page.
    connect(_clear, &QPushButton::clicked, this, [this] { _searchController->clear(); });
    _appBar->addAction(_clear);
    column->addWidget(_appBar);

    // The order of the addWidget calls fixes the pages, and redraw selects the popular view by
    // index 0, so the scroll area has to be added first.
    _body = new QStackedWidget(this);

    // The empty-query view.
    auto* scroll = new QScrollArea(_body);
    // A container: a click on a pill leaves the focus in the field.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    // Created without a parent; setWidget below hands it to the scroll area.
    _popular = new QWidget;
    _popular->setObjectName(QStringLiteral("popularContent"));
    auto* popularColumn = new QVBoxLayout(_popular);
    popularColumn->setContentsMargins(20, 20, 20, 20);
    popularColumn->setSpacing(0);
    popularColumn->addWidget(heading(QStringLiteral("Tendencias"), _popular));
    popularColumn->addSpacing(16);
    _trending = new ui::HorizontalStrip(_popular);
    _trending->setObjectName(QStringLiteral("trendingRow"));
    _trending->setFixedHeight(kTrendingRowHeight);
    _trending->setSpacing(12);
    popularColumn->addWidget(_trending);
    popularColumn->addSpacing(32);
    popularColumn->addWidget(heading(QStringLiteral("Explorar por Género"), _popular));
    popularColumn->addSpacing(16);
    _genres = new QWidget(_popular);
    _genres->setObjectName(QStringLiteral("genreBubbles"));
    // Pills wrap onto new lines with 10 px between them both across and down.
    _genreFlow = new ui::FlowLayout(_genres, 10, 10);
    _genreFlow->setContentsMargins(0, 0, 0, 0);
    popularColumn->addWidget(_genres);
    popularColumn->addStretch(1);
    scroll->setWidget(_popular);
    _popular->setAutoFillBackground(false);
    _body->addWidget(scroll);

    // The results.
    _results = new TitleListModel(this);
    _grid = new PosterGridView(new PosterDelegate(resultStyle()), false, _body);
    // The results are tap targets that a click does not focus; Tab from the
    // field reaches them, so the keyboard opens a result as well.
    _grid->setFocusPolicy(Qt::TabFocus);
    _grid->setObjectName(QStringLiteral("results"));
    _grid->setAccessibleName(QStringLiteral("Resultados"));
    _grid->setModel(_results);
    _grid->setColumns(3);
    _grid->setSpacingAndPadding(12, 16);
    _grid->setCellRatio(0.7);
    // The activated row is read back from the model, so the title opened is the one shown at that
    // index at the moment of activation.
    connect(_grid, &PosterGridView::titleActivated, this,
            [this](const QModelIndex& index) { _openDetails(_results->titleAt(index.row())); });
    _body->addWidget(_grid);

    _noResults = ui::label(QStringLiteral("No se encontraron resultados"), _body, 16, QFont::Normal, Qt::white);
    _noResults->setObjectName(QStringLiteral("noResults"));
    _noResults->setAlignment(Qt::AlignCenter);
    _body->addWidget(_noResults);
    column->addWidget(_body, 1);

    connect(&_store, &MoviesProvider::changed, this, &SearchScreen::onStoreChanged);
    // Built from the genres the store holds at construction; later store changes add or remove no
    // pills.
    _buildGenreBubbles();
    // Fills the trending row and the index from whatever the store already holds.
    onStoreChanged();
}

void SearchScreen::onTextChanged(const QString& text) {
    // Lowercased once here: with "Matrix" typed, the index is searched for "matrix".
    _query = text.toLower();
    redraw(true);
}

void SearchScreen::onStoreChanged() {
    // Titles and genres are folded once per catalogue change, not per
    // keystroke, and not at all when the store notified for its other rows.
    const CatalogueSearch::Lists lists{_store.movieList, _store.animeList, _store.seriesList, _store.featuredMovies};
    // isSharedWith holds only while a list still shares its data with the copy kept in _indexed,
    // so an untouched list counts as unchanged without comparing titles; before the first build
    // _indexed is empty and same is false.
    const bool same = _indexed && lists.movieList.isSharedWith(_indexed->movieList) &&
                      lists.animeList.isSharedWith(_indexed->animeList) &&
                      lists.seriesList.isSharedWith(_indexed->seriesList) &&
                      lists.featuredMovies.isSharedWith(_indexed->featuredMovies);
    // Runs before the early return, so the trending row is synced on every notification even when
    // the index stays as it is.
    _buildPopularContent();
    if (same) return;
    _index.rebuild(lists);
    // These copies share the lists' data, which is exactly what the next comparison tests.
    _indexed = lists;
    // false: the results refresh for the current query without jumping back to the top.
    redraw(false);
}

void SearchScreen::redraw(bool newQuery) {
    _clear->setVisible(!_query.isEmpty());
    // An empty query searches nothing; the last results stay in the model behind the popular page.
    if (_query.isEmpty()) {
        _view = View::Popular;
        _body->setCurrentIndex(0);
        return;
    }
    QList<MoviePtr> hits = _index.search(_query);
    // The model gets the hits even when there are none, so an empty result also empties the grid.
    _view = hits.isEmpty() ? View::NoResults : View::Results;
    // A catalogue change updates the results in place; a new query starts at the top.
    _results->setTitles(std::move(hits));
    if (newQuery) _grid->scrollToTop();
    _body->setCurrentWidget(_view == View::Results ? static_cast<QWidget*>(_grid) : _noResults);
}

void SearchScreen::_buildPopularContent() {
    // Card by card: a card whose title still shows the same stays (the row
    // keeps its scroll position); the others are built anew.
    const QList<MoviePtr> trending = _store.trending.mid(0, kTrendingCount);
    // trending holds at most ten titles, fewer or none when the store has fewer; the keys line up
    // with it by index, which is the i the callbacks below receive.
    QStringList keys;
    for (const MoviePtr& m : trending) keys << listTitleKey(*m);
    _trending->syncWidgets(
        keys, [](QWidget* w) { return listTitleKey(*static_cast<PosterCell*>(w)->movie()); },
        [&](QWidget* w, int i) {
            auto* card = static_cast<PosterCell*>(w);
            // A card whose title facts changed is refused and built anew; an equal one keeps its
            // place and only takes the new pointer.
            if (!sameTitleFacts(*card->movie(), *trending[i])) return false;
            card->setMovie(trending[i]);
            return true;
        },
        [&](int i) {
            auto* card = new PosterCell(trending[i], trendingStyle(), _trending->content());
            card->setObjectName(QStringLiteral("trendingCard"));
            card->setFixedSize(kTrendingCardWidth, kTrendingRowHeight);
            // card->movie() is read at tap time, so a reused card opens the title it was last
            // given.
            connect(card, &PosterCell::tapped, this, [this, card] { _openDetails(card->movie()); });
            return card;
        });
}

void SearchScreen::_buildGenreBubbles() {
    // The genres are fixed: the pills are built once.
    for (const QString& genre : _store.genreOptions) {
        // The "all" option names no genre to search for, so it gets no pill.
        if (genre == catalogue::kAll) continue;
        auto* pill = new QPushButton(genre, _genres);
        pill->setObjectName(QStringLiteral("genrePill"));
        pill->setAccessibleName(genre);
        pill->setCursor(Qt::PointingHandCursor);
        // Clicking a pill leaves the keyboard focus in the search field.
        pill->setFocusPolicy(Qt::NoFocus);
        pill->setFont(ui::textFont(13));
        // A radius of 20 on a pill 34 px high: its ends are half circles.
        pill->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 17px;"
                                           " padding: 8px 16px; color: white; }")
                                .arg(ui::palette::css(ui::palette::withOpacity(ui::palette::kRed, 0.1)),
                                     ui::palette::css(ui::palette::withOpacity(ui::palette::kRed, 0.3))));
        // Writing the genre into the field runs the normal search for it, lowercased, and shows
        // the clear button.
        connect(pill, &QPushButton::clicked, this, [this, genre] { _searchController->setText(genre); });
        _genreFlow->addWidget(pill);
    }
}

QList<QWidget*> SearchScreen::trendingCards() const {
    // Layout items that hold no widget, such as spacing, are skipped.
    QList<QWidget*> out;
    for (int i = 0; i < _trending->row()->count(); ++i)
        if (QWidget* w = _trending->row()->itemAt(i)->widget()) out << w;
    return out;
}

QList<QPushButton*> SearchScreen::genrePills() const {
    QList<QPushButton*> out;
    // qobject_cast leaves out any layout item that is not a button.
    for (int i = 0; i < _genreFlow->count(); ++i)
        if (auto* b = qobject_cast<QPushButton*>(_genreFlow->itemAt(i)->widget())) out << b;
    return out;
}

// The result grid and the trending cards both open details through here.
void SearchScreen::_openDetails(const MoviePtr& item) { details_opener::open(this, item); }
