#pragma once

#include <string>
#include <vector>

namespace host {

// One argument as UTF-8: no text gives "", and a text that is not valid
// UTF-8 gives "" as well (the argument keeps its place in the list).
std::string toUtf8(const char* text);

// The program's arguments without the program name, each through toUtf8.
// Must be called before QApplication takes its own options out of argv.
std::vector<std::string> commandLineArgsUtf8(int argc, const char* const* argv);

// The Windows host attaches a console for a debugger; a Linux program
// inherits its standard streams, so there is nothing to do.
void attachDebugConsole();

}  // namespace host
