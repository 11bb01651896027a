/*
 * Shows the favourites store's titles as a three-column poster grid and swaps to an empty view
 * with an explore button when there are none. Every changed signal from the store runs redraw,
 * which resets the model and picks the visible page. Activating a poster opens that title's
 * details. The store is held by reference, so it must outlive the screen.
 */
#include "app/screens/favorites_screen.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/providers/favorites_provider.h"
#include "app/navigation/details_opener.h"
#include "app/screens/screen_page.h"
#include "app/widgets/poster_cell.h"
#include "ui/fonts.h"
#include "ui/label.h"
#include "ui/navigator.h"
#include "ui/palette.h"
#include "ui/theme.h"

// _store is a reference, so the provider passed in must outlive this widget.
FavoritesScreen::FavoritesScreen(FavoritesProvider& store, QWidget* parent) : QWidget(parent), _store(store) {
    QVBoxLayout* column = screenpage::blackColumn(this, QStringLiteral("FavoritesScreen"), QStringLiteral("Mi Lista"));
    screenpage::titledAppBar(this, column, QStringLiteral("Mi Lista"), ui::palette::primary());

    _body = new QStackedWidget(this);
    _empty = new QWidget(_body);
    _empty->setObjectName(QStringLiteral("emptyView"));
    auto* emptyColumn = new QVBoxLayout(_empty);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(ui::iconLabel(QStringLiteral("favorite_border"), 60, ui::palette::white(ui::palette::kWhite24),
                                         _empty),
                           0, Qt::AlignHCenter);
    emptyColumn->addSpacing(16);
    auto* emptyText = ui::label(QStringLiteral("Tu lista está vacía"), _empty, 16, QFont::Normal,
                                ui::palette::white(ui::palette::kWhite54));
    emptyText->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyText);
    emptyColumn->addSpacing(8);
    QPushButton* explore = ui::makeButton(QStringLiteral("Explorar contenido"), ui::ButtonStyle::Text, _empty);
    explore->setObjectName(QStringLiteral("exploreButton"));
    explore->setAccessibleName(QStringLiteral("Explorar contenido"));
    connect(explore, &QPushButton::clicked, this, [this] {
        // Pops only while this screen's route is on top, so a press while another page covers it
        // does nothing.
        if (ui::Navigator* nav = ui::Navigator::of(this); nav && nav->routeOf(this) == nav->top()) nav->pop();
    });
    emptyColumn->addWidget(explore, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(1);
    _body->addWidget(_empty);

    PosterStyle style;
    style.address = PosterStyle::Address::Unchanged;
    style.loading = ui::LoadingView::Grey;
    style.errorIcon = true;
    style.errorIconColor = Qt::white;  // the theme's icon colour
    style.radius = 8;
    style.gap = 4;
    style.titleSize = 12;
    style.titleWeight = QFont::Normal;
    _model = new TitleListModel(this);
    // The grid owns nothing of the model; the model is parented to the screen.
    _grid = new PosterGridView(new PosterDelegate(style), false, _body);
    _grid->setObjectName(QStringLiteral("grid"));
    _grid->setAccessibleName(QStringLiteral("Mi Lista"));
    _grid->setModel(_model);
    _grid->setColumns(3);
    _grid->setSpacingAndPadding(12, 16);
    _grid->setCellRatio(0.7);
    connect(_grid, &PosterGridView::titleActivated, this,
            [this](const QModelIndex& index) { _openDetails(_model->titleAt(index.row())); });
    _body->addWidget(_grid);
    column->addWidget(_body, 1);

    connect(&_store, &FavoritesProvider::changed, this, &FavoritesScreen::redraw);
    // Fills the grid once at construction; later fills come from the store's changed signal.
    redraw();
}

bool FavoritesScreen::isEmptyView() const { return _body->currentWidget() == _empty; }

void FavoritesScreen::redraw() {
    // The same list feeds the model and decides between the empty view and the grid.
    const QList<MoviePtr>& items = _store.favoriteItems();
    _model->setTitles(items);
    _body->setCurrentWidget(items.isEmpty() ? _empty : static_cast<QWidget*>(_grid));
}

void FavoritesScreen::_openDetails(const MoviePtr& item) { details_opener::open(this, item); }
