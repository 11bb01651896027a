/*
 * Runs one native top-level window per object and tracks, across all objects, how many exist and
 * whether the class is registered. createNativeWindow registers the class on first use and
 * converts the logical origin and size to physical pixels using the DPI of the monitor nearest the
 * origin. It then passes this object as the creation parameter. windowProcedure binds the handle
 * to the object at WM_NCCREATE and forwards every later message to the virtual
 * handleWindowMessage. Teardown clears the handle before DestroyWindow, and the class is
 * unregistered once no object remains.
 */
#include "win32_window.h"

#include <shellscalingapi.h>

#include "../win32/dpi_scale.h"
#include "title_bar_theme.h"

namespace host::win32 {

namespace {

// Incremented by the constructor and decremented by the destructor; the class is unregistered only
// while this is zero.
int g_liveWindows = 0;
bool g_classRegistered = false;

UINT systemMonitorDpi(HMONITOR monitor) {
    UINT dpiX = kBaseDpi;
    UINT dpiY = kBaseDpi;
    if (FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY))) return kBaseDpi;
    // The horizontal effective DPI; a failed query yields kBaseDpi.
    return dpiX;
}

// Replaceable through setMonitorDpiQuery, where a null query restores systemMonitorDpi.
Win32Window::MonitorDpiQuery g_dpiQuery = systemMonitorDpi;

// Lets the title bar and frame scale with the DPI where the system offers it.
void enableNonClientDpiScaling(HWND window) {
    // user32 is always loaded in a GUI process; never load it by bare name.
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    if (!user32) return;
    using Fn = BOOL(WINAPI*)(HWND);
    // Looked up at run time, so the call is simply skipped where user32 does not export it.
    auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
    if (fn) fn(window);
}

}  // namespace

Win32Window::Win32Window() { ++g_liveWindows; }

Win32Window::~Win32Window() {
    // Decrementing before destroyNativeWindow lets the last object's teardown see zero and
    // unregister the class in the same call.
    --g_liveWindows;
    destroyNativeWindow();
}

int Win32Window::liveWindowCount() { return g_liveWindows; }
bool Win32Window::classRegistered() { return g_classRegistered; }
void Win32Window::setMonitorDpiQuery(MonitorDpiQuery query) { g_dpiQuery = query ? query : systemMonitorDpi; }

void Win32Window::registerWindowClass() {
    // Only the first call after construction or unregistering registers the class.
    if (g_classRegistered) return;
    WNDCLASSW wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = windowProcedure;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hIcon = LoadIconW(wc.hInstance, MAKEINTRESOURCEW(kIconResourceId));
    wc.lpszClassName = kWindowClassName;
    RegisterClassW(&wc);
    g_classRegistered = true;
}

bool Win32Window::createNativeWindow(const std::wstring& title, const Point& origin, const Size& size) {
    // One object holds at most one window: any earlier one is destroyed first, which also calls
    // onWindowDestroyed.
    destroyNativeWindow();
    registerWindowClass();

    const POINT target{static_cast<LONG>(origin.x), static_cast<LONG>(origin.y)};
    // The DPI comes from the monitor nearest the logical origin and is handed to scaleToPhysical
    // together with the logical rectangle.
    HMONITOR monitor = MonitorFromPoint(target, MONITOR_DEFAULTTONEAREST);
    const PhysicalRect r = scaleToPhysical(static_cast<int>(origin.x), static_cast<int>(origin.y),
                                           static_cast<int>(size.width), static_cast<int>(size.height),
                                           g_dpiQuery(monitor));
    // Without WS_VISIBLE the window starts hidden. Passing this lets WM_NCCREATE bind the handle
    // to the object before CreateWindowExW returns.
    HWND window = CreateWindowExW(0, kWindowClassName, title.c_str(), WS_OVERLAPPEDWINDOW, r.x, r.y,
                                  r.width, r.height, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!window) return false;
    applyTitleBarTheme(window);
    // A false from OnCreate becomes the result, but the window is not destroyed here.
    return OnCreate();
}

LRESULT CALLBACK Win32Window::windowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // Messages that arrive before WM_NCCREATE, or with a null creation parameter, find no pointer
    // and go to DefWindowProcW.
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        enableNonClientDpiScaling(window);
        if (auto* self = static_cast<Win32Window*>(create->lpCreateParams)) self->m_window = window;
        return DefWindowProcW(window, message, wparam, lparam);
    }
    if (auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
        return self->handleWindowMessage(window, message, wparam, lparam);
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::handleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_DESTROY:
        // Clearing the handle first keeps destroyNativeWindow from calling DestroyWindow again on
        // the window being destroyed.
        m_window = nullptr;
        destroyNativeWindow();
        if (m_quitOnClose) PostQuitMessage(0);
        return 0;
    case WM_DPICHANGED: {
        // lparam points to the rectangle the system suggests for the new DPI; adopting it resizes
        // the window for that monitor.
        auto* suggested = reinterpret_cast<RECT*>(lparam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SIZE: {
        // GetClientRect gives a rectangle starting at 0,0, so the child is stretched over the
        // whole client area.
        const RECT rect = clientRect();
        if (m_childContent) {
            MoveWindow(m_childContent, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
        }
        return 0;
    }
    case WM_ACTIVATE:
        if (m_childContent) SetFocus(m_childContent);
        return 0;
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        // Rereads the app mode on this message, so the title bar can follow a change made while
        // the window is open.
        applyTitleBarTheme(window);
        return 0;
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

bool Win32Window::OnCreate() { return true; }
void Win32Window::onWindowDestroyed() {}

void Win32Window::destroyNativeWindow() {
    // Runs on every call, including ones with no window. Called from the destructor, it reaches
    // Win32Window's own empty version.
    onWindowDestroyed();
    if (m_window) {
        HWND window = m_window;
        m_window = nullptr;
        // The window procedure would reach this object again while it is
        // being torn down; WM_DESTROY finds the handle already cleared.
        DestroyWindow(window);
    }
    // While the last window is still inside DestroyWindow (its WM_DESTROY
    // reaches here too) the class cannot go yet; it goes once the outer call
    // has destroyed the window.
    if (g_liveWindows == 0 && g_classRegistered &&
        UnregisterClassW(kWindowClassName, GetModuleHandleW(nullptr))) {
        g_classRegistered = false;
    }
}

void Win32Window::attachContentView(HWND content) {
    m_childContent = content;
    // The previously tracked child, if any, is only forgotten; it is not detached.
    SetParent(content, m_window);
    const RECT rect = clientRect();
    MoveWindow(content, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
    SetFocus(content);
}

RECT Win32Window::clientRect() const {
    RECT rect{};
    // With no window the rectangle stays all zeros, so sizing a child before creation gives it
    // zero size.
    if (m_window) GetClientRect(m_window, &rect);
    return rect;
}

void Win32Window::makeVisible() {
    // Needed after createNativeWindow, since the window is created hidden.
    if (m_window) ShowWindow(m_window, SW_SHOWNORMAL);
}

}  // namespace host::win32
