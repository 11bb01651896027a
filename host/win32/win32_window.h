#pragma once

#include <windows.h>

#include <string>

namespace host::win32 {

// The program's generic top-level window: registers the window class once,
// creates a hidden window sized for the monitor's DPI, follows the user's
// light or dark app mode for its title bar, routes messages to a virtual
// handler, keeps one child window filling the client area, and destroys
// the window and the class in order.
class Win32Window {
public:
    struct Point {
        unsigned int x;
        unsigned int y;
    };
    struct Size {
        unsigned int width;
        unsigned int height;
    };
    // The DPI of a monitor, as the UI engine reports it.
    using MonitorDpiQuery = UINT (*)(HMONITOR);

    static constexpr const wchar_t* kWindowClassName = L"HOST_RUNNER_WIN32_WINDOW";
    static constexpr int kIconResourceId = 101;

    Win32Window();
    virtual ~Win32Window();
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    // Creates the window, hidden; true when it exists and OnCreate()
    // returned true. Origin and size are logical pixels.
    bool createNativeWindow(const std::wstring& title, const Point& origin, const Size& size);
    void destroyNativeWindow();
    void attachContentView(HWND content);
    RECT clientRect() const;
    void setExitOnClose(bool quitOnClose) { m_quitOnClose = quitOnClose; }
    void makeVisible();
    HWND windowHandle() const { return m_window; }

    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

    static int liveWindowCount();
    static bool classRegistered();
    static void setMonitorDpiQuery(MonitorDpiQuery query);

protected:
    virtual LRESULT handleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    virtual bool OnCreate();
    virtual void onWindowDestroyed();

private:
    static void registerWindowClass();

    bool m_quitOnClose = false;
    HWND m_window = nullptr;
    HWND m_childContent = nullptr;
};

}  // namespace host::win32
