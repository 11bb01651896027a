#pragma once

#include <windows.h>

#include <optional>

namespace host::win32 {

// DWMWA_USE_IMMERSIVE_DARK_MODE; mingw-w64's dwmapi.h does not declare it.
constexpr DWORD kDwmwaUseImmersiveDarkMode = 20;

// The user's app mode from HKCU\...\Themes\Personalize\AppsUseLightTheme:
// true for dark (the value 0), false for light, nothing when the value is
// missing or not a REG_DWORD.
std::optional<bool> readDarkAppMode();

// Dark title bar in dark mode, light in light mode; an unreadable setting
// changes nothing.
void applyTitleBarTheme(HWND window);

}  // namespace host::win32
