#pragma once

#include <QKeyEvent>

namespace ui {

// The key labelled "Select" (a remote's centre key). Qt's X11 keyboard
// leaves the Select keysym (0xff60) without a Qt key, so there it arrives as
// key 0 carrying that keysym.
inline bool isSelectKey(const QKeyEvent* event) {
    constexpr quint32 kX11SelectKeysym = 0xff60;
    return event->key() == Qt::Key_Select ||
           (event->key() == 0 && event->nativeVirtualKey() == kX11SelectKeysym);
}

}  // namespace ui
