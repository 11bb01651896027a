/*
 * Turns a download record and its progress fraction into the indicator's state, percentage text
 * and bar colour, with no state shared between calls.
 */
#include "app/utils/download_display.h"

#include <cmath>

namespace downloads_view {

State stateOf(const std::optional<DownloadItem>& item) {
    if (!item) return State::Idle;
    return item->isCompleted ? State::Completed : State::Downloading;
}

QString percentText(double progress) {
    // llround rounds halves away from zero, so 0.125 gives "13%".
    return QString::number(qint64(std::llround(progress * 100.0))) + QLatin1Char('%');
}

QColor progressColor(double progress) {
    if (progress < 0.5) return QColor(0xF4, 0x43, 0x36);
    if (progress < 0.8) return QColor(0xFF, 0x98, 0x00);
    return QColor(0x4C, 0xAF, 0x50);
}

}  // namespace downloads_view
