#include "command_line.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <io.h>
#include <iostream>

namespace host::win32 {

std::string toUtf8(const wchar_t* text) {
    if (!text) return {};
    const int length = static_cast<int>(wcslen(text));
    if (length == 0) return {};
    // The exact length (not -1), so that no terminator is counted.
    const int bytes = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, nullptr, 0,
                                          nullptr, nullptr);
    if (bytes <= 0) return {};
    std::string out(static_cast<size_t>(bytes), '\0');
    const int written = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, out.data(),
                                            bytes, nullptr, nullptr);
    if (written != bytes) return {};
    return out;
}

std::vector<std::string> commandLineArgsUtf8(const wchar_t* commandLine) {
    std::vector<std::string> out;
    if (!commandLine) return out;
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(commandLine, &argc);
    if (!argv) return out;
    for (int i = 1; i < argc; ++i) out.push_back(toUtf8(argv[i]));
    LocalFree(argv);
    return out;
}

std::vector<std::string> commandLineArgsUtf8() { return commandLineArgsUtf8(GetCommandLineW()); }

void attachDebugConsole() {
    if (!AllocConsole()) return;
    FILE* unused = nullptr;
    if (freopen_s(&unused, "CONOUT$", "w", stdout) != 0) {
        _dup2(_fileno(stdout), 1);
    }
    if (freopen_s(&unused, "CONOUT$", "w", stderr) != 0) {
        _dup2(_fileno(stdout), 2);
    }
    std::ios::sync_with_stdio();
}

}  // namespace host::win32
