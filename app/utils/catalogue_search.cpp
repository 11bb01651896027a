/*
 * Indexes the loaded catalogue for the search box. rebuild merges the four lists by kind and id
 * and folds each title and its genres once through MoviesProvider::_normalize. It also stores the
 * priority, airing and view values used for ordering. search folds the query, keeps entries whose
 * title or a genre contains it, and orders them by stable sort.
 */
#include "app/utils/catalogue_search.h"

#include <QHash>
#include <algorithm>

#include "app/providers/movies_provider.h"
#include "app/utils/catalogue_rules.h"
#include "app/utils/title_key.h"

void CatalogueSearch::rebuild(const Lists& lists) {
    std::vector<MoviePtr> merged;
    QHash<TitleKey, size_t> slot;
    merged.reserve(size_t(lists.movieList.size() + lists.animeList.size() + lists.seriesList.size()));
    slot.reserve(lists.movieList.size() + lists.animeList.size() + lists.seriesList.size());
    // Featured titles are keyed as movies, so a featured title whose id is already in movieList
    // replaces that entry in place instead of adding a second one.
    const std::pair<const QList<MoviePtr>*, TitleKind> sources[] = {
        {&lists.movieList, TitleKind::Movie},
        {&lists.animeList, TitleKind::Anime},
        {&lists.seriesList, TitleKind::Series},
        {&lists.featuredMovies, TitleKind::Movie},
    };
    for (const auto& [list, kind] : sources) {
        for (const MoviePtr& m : *list) {
            // Null entries and titles without an id cannot be keyed and are skipped.
            if (!m || !m->id()) continue;
            TitleKey key{kind, *m->id()};
            auto it = slot.find(key);
            if (it != slot.end()) {
                // A repeat keeps the earlier slot, so merge order follows first appearance.
                merged[*it] = m;
            } else {
                slot.insert(std::move(key), merged.size());
                merged.push_back(m);
            }
        }
    }

    // The old entries are dropped only after the merge is done, and every entry is rebuilt from
    // scratch.
    _entries.clear();
    _entries.reserve(merged.size());
    for (MoviePtr& m : merged) {
        Entry e;
        const QString title = m->titulo().value_or(QString());
        e.title = MoviesProvider::_normalize(title);
        if (m->generos())
            for (const QString& g : *m->generos()) e.genres << MoviesProvider::_normalize(g);
        // The priority test takes the raw title, since its own matching folds only case.
        e.priority = catalogue::isPriorityTitle(title);
        e.airing = catalogue::isAiring(*m);
        e.views = m->vistas();
        e.movie = std::move(m);
        _entries.push_back(std::move(e));
    }
}

QList<MoviePtr> CatalogueSearch::search(const QString& query) const {
    const QString q = MoviesProvider::_normalize(query);
    std::vector<const Entry*> kept;
    kept.reserve(_entries.size());
    for (const Entry& e : _entries) {
        // A query that folds to "" is contained in every text, so all entries are kept.
        if (e.title.contains(q) ||
            std::any_of(e.genres.begin(), e.genres.end(), [&](const QString& g) { return g.contains(q); }))
            kept.push_back(&e);
    }
    // Stable sort: ties on all three keys stay in merge order (movies, anime, series, featured).
    std::stable_sort(kept.begin(), kept.end(), [](const Entry* a, const Entry* b) {
        if (a->priority != b->priority) return a->priority;
        if (a->airing != b->airing) return a->airing;
        return a->views > b->views;
    });
    QList<MoviePtr> out;
    out.reserve(qsizetype(kept.size()));
    for (const Entry* e : kept) out << e->movie;
    return out;
}

// Builds a throwaway index, so each call pays the full merge and folding; keep a CatalogueSearch
// when searching repeatedly.
QList<MoviePtr> searchCatalogue(const CatalogueSearch::Lists& lists, const QString& query) {
    CatalogueSearch index;
    index.rebuild(lists);
    return index.search(query);
}
