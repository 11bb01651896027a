#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

#include "app/models/movie.h"

// The search over the loaded catalogue.
//
//   CatalogueSearch index;
//   index.rebuild({store.movieList, store.animeList, store.seriesList, store.featuredMovies});
//   QList<MoviePtr> hits = index.search(query);     // on every keystroke
//
// rebuild() merges the lists and folds every title and genre once (call it
// when the catalogue changes); search() then only compares and orders.
class CatalogueSearch {
public:
    struct Lists {
        QList<MoviePtr> movieList;
        QList<MoviePtr> animeList;
        QList<MoviePtr> seriesList;
        QList<MoviePtr> featuredMovies;
    };

    // Merges by kind and id: the movies, then the anime, the series and the
    // featured titles (which are movies). A title met again under the same
    // kind and id replaces the earlier one and keeps its place; titles
    // without an id are left out.
    void rebuild(const Lists& lists);

    // The merged titles whose folded title, or one of whose folded genres,
    // contains the folded `query`; priority titles first, then airing ones,
    // then by views, most first. A query of blanks matches everything.
    QList<MoviePtr> search(const QString& query) const;

    int size() const { return int(_entries.size()); }

private:
    struct Entry {
        MoviePtr movie;
        QString title;        // folded
        QStringList genres;   // folded
        bool priority = false;
        bool airing = false;
        qint64 views = 0;
    };
    std::vector<Entry> _entries;
};

// One search from scratch (the lists merged and folded anew).
QList<MoviePtr> searchCatalogue(const CatalogueSearch::Lists& lists, const QString& query);
