#pragma once

#include "app/screens/catalogue_grid_screen.h"

// The anime grid: airing anime first, then the priority titles.
class AnimeScreen : public CatalogueGridScreen {
    Q_OBJECT
public:
    explicit AnimeScreen(MoviesProvider& store, QWidget* parent = nullptr);
};
