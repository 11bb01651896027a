#pragma once

#include "engine/export.h"

namespace engine {

// The OpenGL context that every GL widget of the program (the web views'
// scene, the video surfaces, the windows composing them) shares its
// resources with, so a texture made in one can be drawn in another and a
// widget keeps its GL objects when it moves to another window.
//
// Qt would make it inside the QApplication constructor when asked with
// Qt::AA_ShareOpenGLContexts, which loads the OpenGL driver (with software
// rendering, the whole rasteriser) before the first frame. The host does not
// ask; whatever is about to use OpenGL calls this first: it makes the
// context, installs it as Qt's global share context and sets the attribute
// the GL widgets read, once. It must run on the GUI thread, before the first
// GL widget is made and before QtWebEngine is loaded.
//
// True when a valid shared context exists afterwards (false: no OpenGL here;
// the widgets then fall back as they would without sharing).
REELVANE_EXPORT bool ensureSharedGlContext();

}  // namespace engine
