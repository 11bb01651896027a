#pragma once

class QWidget;

namespace engine {
class Engine;
class WindowManager;
}

// The main window as the application wants it at every start: 1280 x 720
// logical pixels, centred, at least 800 x 600, titled "Reel Vane Desktop",
// with a normal title bar, shown in the taskbar, shown and focused. Nothing
// of its size or place is remembered between runs.
class DesktopSetup {
public:
    static constexpr int kWidth = 1280;
    static constexpr int kHeight = 720;
    static constexpr int kMinWidth = 800;
    static constexpr int kMinHeight = 600;
    static constexpr const char* kTitle = "Reel Vane Desktop";

    // Through the engine's window-management service; directly on the
    // top-level window when that service is absent.
    static void init(engine::Engine& engine);
    static void init(engine::WindowManager& window);
    static void init(QWidget* window);
};
