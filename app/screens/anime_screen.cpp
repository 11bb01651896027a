/*
 * Builds the anime catalogue grid by passing Kind::Anime to CatalogueGridScreen.
 */
#include "app/screens/anime_screen.h"

AnimeScreen::AnimeScreen(MoviesProvider& store, QWidget* parent) : CatalogueGridScreen(Kind::Anime, store, parent) {}
