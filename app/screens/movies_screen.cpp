/*
 * Builds the movie grid by passing the movie kind and store to the catalogue grid.
 */
#include "app/screens/movies_screen.h"

MoviesScreen::MoviesScreen(MoviesProvider& store, QWidget* parent) : CatalogueGridScreen(Kind::Movies, store, parent) {}
