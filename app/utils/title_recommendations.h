#pragma once

#include <QList>

#include "app/models/movie.h"

// The details page's "También te puede interesar": up to `limit` titles of
// `movies`, then `anime`, then `series` (each in its order) that are not the
// title itself (by id) and share its first genre, compared after folding
// (MoviesProvider::_normalize). None when the title has no genre.
QList<MoviePtr> titleRecommendations(const Movie& title, const QList<MoviePtr>& movies, const QList<MoviePtr>& anime,
                                     const QList<MoviePtr>& series, int limit = 6);
