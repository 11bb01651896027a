#pragma once

#include <QString>

namespace plugins {

// The heavy plugins (libmpv, QtWebEngine) register a thin library at start
// and load the library that does the work on first use, so the program's
// first frame does not wait for hundreds of shared libraries.
//
// Loads `fileName` from the folder of the library that holds `anchor` (an
// address inside the calling plugin), by absolute path, and resolves
// `symbol` in it. Null with `error` set when either is missing. The library
// stays loaded for the rest of the program.
void* loadImplementationSymbol(const void* anchor, const char* fileName, const char* symbol, QString* error);

}  // namespace plugins
