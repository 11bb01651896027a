#pragma once

#include <QWidget>

#include "app/models/movie.h"

class FavoritesProvider;
class PosterGridView;
class TitleListModel;
class QStackedWidget;

// "Mi Lista": the active profile's favourites as a three-column poster grid,
// following the favourites store.
class FavoritesScreen : public QWidget {
    Q_OBJECT
public:
    explicit FavoritesScreen(FavoritesProvider& store, QWidget* parent = nullptr);

    PosterGridView* grid() const { return _grid; }
    TitleListModel* model() const { return _model; }
    bool isEmptyView() const;

private:
    void redraw();
    void _openDetails(const MoviePtr& item);

    FavoritesProvider& _store;
    QStackedWidget* _body = nullptr;
    QWidget* _empty = nullptr;
    PosterGridView* _grid = nullptr;
    TitleListModel* _model = nullptr;
};
