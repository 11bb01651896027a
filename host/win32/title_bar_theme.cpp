/*
 * Reads the user's app mode from the registry and sets the window's dark title bar attribute to
 * match. When the setting cannot be read, the window is left as it is.
 */
#include "title_bar_theme.h"

#include <dwmapi.h>

namespace host::win32 {

std::optional<bool> readDarkAppMode() {
    DWORD value = 0;
    DWORD size = sizeof(value);
    const LSTATUS status = RegGetValueW(
        HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
        L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
    if (status != ERROR_SUCCESS) return std::nullopt;
    return value == 0;
}

void applyTitleBarTheme(HWND window) {
    const std::optional<bool> dark = readDarkAppMode();
    if (!dark) return;
    // The attribute takes a BOOL, so the optional's value is widened to TRUE or FALSE.
    const BOOL enable = *dark ? TRUE : FALSE;
    DwmSetWindowAttribute(window, kDwmwaUseImmersiveDarkMode, &enable, sizeof(enable));
}

}  // namespace host::win32
