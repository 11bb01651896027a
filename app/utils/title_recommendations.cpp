#include "app/utils/title_recommendations.h"

#include "app/providers/movies_provider.h"

QList<MoviePtr> titleRecommendations(const Movie& title, const QList<MoviePtr>& movies, const QList<MoviePtr>& anime,
                                     const QList<MoviePtr>& series, int limit) {
    QList<MoviePtr> out;
    if (!title.generos() || title.generos()->isEmpty() || limit <= 0) return out;
    const QString key = MoviesProvider::_normalize(title.generos()->first());
    const auto qualifies = [&](const Movie& candidate) {
        if (candidate.id() == title.id()) return false;
        if (!candidate.generos()) return false;
        for (const QString& genre : *candidate.generos())
            if (MoviesProvider::_normalize(genre) == key) return true;
        return false;
    };
    for (const QList<MoviePtr>* list : {&movies, &anime, &series}) {
        for (const MoviePtr& candidate : *list) {
            if (!candidate || !qualifies(*candidate)) continue;
            out.append(candidate);
            if (out.size() >= limit) return out;
        }
    }
    return out;
}
