#include "app/screens/series_screen.h"

// Hands the series kind and the store to the shared grid screen.
SeriesScreen::SeriesScreen(MoviesProvider& store, QWidget* parent) : CatalogueGridScreen(Kind::Series, store, parent) {}
