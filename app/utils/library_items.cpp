#include "app/utils/library_items.h"

#include <algorithm>
#include <cmath>

#include "app/utils/episode_utils.h"

namespace library {

QList<WatchHistoryItem> historyEntries(const QList<WatchHistoryItem>& history) {
    QList<WatchHistoryItem> out;
    out.reserve(history.size());
    for (const WatchHistoryItem& item : history)
        if (item.type != QLatin1String("tutorial")) out.append(item);
    return out;
}

MoviePtr historyMovie(const WatchHistoryItem& item) {
    return Movie::create({.id = episodes::titleIdOf(item.movieId),
                          .titulo = item.title,
                          .imagenUrl = item.imageUrl,
                          .vistas = 0,
                          .type = item.type});
}

double historyProgress(const WatchHistoryItem& item) {
    const double share = item.progressPercentage() / 100.0;
    if (!std::isfinite(share)) return 0.0;
    return std::clamp(share, 0.0, 1.0);
}

}  // namespace library
