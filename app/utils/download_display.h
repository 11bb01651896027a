#pragma once

#include <QColor>
#include <QString>
#include <optional>

#include "app/providers/download_provider.h"

// How a download shows on a button or an episode indicator.
namespace downloads_view {

enum class State { Idle, Downloading, Completed };

// Completed when the item exists and is completed, downloading when it exists
// and is not, idle when there is no item.
State stateOf(const std::optional<DownloadItem>& item);
// The progress as a whole percentage (rounded to the nearest) followed by "%".
QString percentText(double progress);
// The narrow button's bar: red below 0.5, orange below 0.8, green from 0.8.
QColor progressColor(double progress);
// Whether the size is known (totalBytes of 1 or more).
inline bool totalKnown(const DownloadItem& item) { return item.totalBytes >= 1; }

}  // namespace downloads_view
