#pragma once

#include <QList>

#include "app/models/movie.h"
#include "app/models/watch_history_item.h"

// The personal library's history tab.
namespace library {

// The history entries the library shows, in the store's order: every entry
// except the tutorial video's (type "tutorial"), which is no catalogue title.
QList<WatchHistoryItem> historyEntries(const QList<WatchHistoryItem>& history);

// The title a history card opens: id = the entry's title id, its title,
// image and type, no views.
MoviePtr historyMovie(const WatchHistoryItem& item);

// The share of a history card's bar: progressPercentage / 100 within 0..1.
double historyProgress(const WatchHistoryItem& item);

}  // namespace library
