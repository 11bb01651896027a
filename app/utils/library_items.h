#pragma once

#include <QList>

#include "app/models/watch_history_item.h"

// The personal library's history tab.
namespace library {

// The history entries the library shows, in the store's order: every entry
// except the tutorial video's (type "tutorial"), which is no catalogue title.
QList<WatchHistoryItem> historyEntries(const QList<WatchHistoryItem>& history);

// (The title a card opens is titleFromEntry of app/utils/history_resume.h.)

// The share of a history card's bar: progressPercentage / 100 within 0..1.
double historyProgress(const WatchHistoryItem& item);

}  // namespace library
