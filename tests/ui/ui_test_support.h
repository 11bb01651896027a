#pragma once

#include <QCoreApplication>
#include <QEvent>

namespace uitest {

// Runs the deletions that deleteLater() queued, and what they post.
inline void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

}  // namespace uitest
