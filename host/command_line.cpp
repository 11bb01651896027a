#include "host/command_line.h"

#include <cstring>

namespace host {

namespace {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(const unsigned char* s, std::size_t n) {
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) { ++i; continue; }
        int len;
        unsigned cp;
        if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; }
        else return false;
        if (i + len > n) return false;
        for (int k = 1; k < len; ++k) {
            const unsigned char cc = s[i + k];
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000))
            return false;
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

}  // namespace

std::string toUtf8(const char* text) {
    if (!text) return {};
    const std::size_t n = std::strlen(text);
    if (n == 0) return {};
    if (!isValidUtf8(reinterpret_cast<const unsigned char*>(text), n)) return {};
    return std::string(text, n);
}

std::vector<std::string> commandLineArgsUtf8(int argc, const char* const* argv) {
    std::vector<std::string> out;
    if (!argv || argc <= 1) return out;
    out.reserve(static_cast<std::size_t>(argc - 1));
    for (int i = 1; i < argc; ++i) out.push_back(toUtf8(argv[i]));
    return out;
}

void attachDebugConsole() {}

}  // namespace host
