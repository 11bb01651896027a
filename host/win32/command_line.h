#pragma once

#include <string>
#include <vector>

namespace host::win32 {

// One argument as UTF-8. No text gives ""; text that is not valid UTF-16
// (a lone surrogate) gives "" too. No terminator is included.
std::string toUtf8(const wchar_t* text);

// Splits a command line by the system's rules and converts every argument
// after the program name; an empty list when the split fails.
std::vector<std::string> commandLineArgsUtf8(const wchar_t* commandLine);
// The same for this process's own command line.
std::vector<std::string> commandLineArgsUtf8();

// Gives a program started under a debugger without a console one of its
// own, with the standard streams reopened onto it.
void attachDebugConsole();

}  // namespace host::win32
