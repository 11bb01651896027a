#pragma once

#include "engine/export.h"

class QWidget;

namespace engine {

// A top-level window that has held a texture-based widget (a web view, an
// OpenGL video surface) is composed with OpenGL from then on: every flush,
// however small the repaint, uploads the window's backing store as a texture
// and draws the whole window. Qt never switches such a window back, so after
// one visit to live TV or one GL video, a small animation on the home page
// cost a fifth of a core with software OpenGL.
//
// Asked after the last texture-based widget of `window` has gone, this puts
// the window back on the plain raster flush. It does nothing while such a
// widget is still in the window (shown or not). Qt turns composition on again
// by itself when a texture-based widget is added later.
REELVANE_EXPORT void restoreRasterFlush(QWidget* window);

// Calls restoreRasterFlush() for `widget`'s window from the event loop, once
// the widgets being deleted now are gone. Meant for the destructors of
// texture-based widgets.
REELVANE_EXPORT void restoreRasterFlushLater(QWidget* widget);

// Whether `window` is flushed through OpenGL composition now.
REELVANE_EXPORT bool composesTextures(const QWidget* window);

}  // namespace engine
