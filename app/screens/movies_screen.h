#pragma once

#include "app/screens/catalogue_grid_screen.h"

// The movie grid: the store's movie list in its own order.
class MoviesScreen : public CatalogueGridScreen {
    Q_OBJECT
public:
    explicit MoviesScreen(MoviesProvider& store, QWidget* parent = nullptr);
};
