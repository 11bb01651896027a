#pragma once

#include "app/screens/catalogue_grid_screen.h"

// The series grid: airing series first, then the newest; an error view while the store reports an error.
class SeriesScreen : public CatalogueGridScreen {
    Q_OBJECT
public:
    explicit SeriesScreen(MoviesProvider& store, QWidget* parent = nullptr);
};
