#include "engine_window.h"

#include <objbase.h>

#include "command_line.h"

namespace host::win32 {

EngineProject EngineProject::fromDataFolder(const std::wstring& dataFolder, std::vector<std::string> args) {
    EngineProject p;
    p.assetsPath = dataFolder + L"\\" + kAssetsFolderName;
    p.icuDataPath = dataFolder + L"\\icudtl.dat";
    p.appModulePath = dataFolder + L"\\app.so";
    p.entryArgs = std::move(args);
    return p;
}

void registerNativePlugins(ViewController& engine, const NativePluginTable& plugins) {
    for (const NativePlugin& plugin : plugins) {
        if (plugin.registerWith) plugin.registerWith(engine.registrarFor(plugin.registrationName));
    }
}

EngineWindow::EngineWindow(const EngineProject& project, ViewControllerFactory factory, NativePluginTable plugins)
    : m_project(project), m_factory(std::move(factory)), m_plugins(plugins) {}

EngineWindow::~EngineWindow() {
    m_viewController.reset();
}

bool EngineWindow::OnCreate() {
    if (!Win32Window::OnCreate()) return false;
    const RECT frame = clientRect();
    m_viewController.reset();
    if (m_factory) m_viewController = m_factory(frame.right - frame.left, frame.bottom - frame.top, m_project);
    if (!m_viewController || !m_viewController->hasEngine() || !m_viewController->viewWindow()) return false;
    registerNativePlugins(*m_viewController, m_plugins);
    attachContentView(m_viewController->viewWindow());
    m_viewController->setNextFrameCallback([this] { makeVisible(); });
    m_viewController->forceRedraw();
    return true;
}

LRESULT EngineWindow::handleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (m_viewController) {
        if (auto result = m_viewController->handleTopLevelWindowProc(window, message, wparam, lparam)) {
            return *result;
        }
    }
    if (message == WM_FONTCHANGE && m_viewController) m_viewController->reloadSystemFonts();
    return Win32Window::handleWindowMessage(window, message, wparam, lparam);
}

void EngineWindow::onWindowDestroyed() {
    if (m_viewController) {
        auto controller = std::move(m_viewController);
        controller.reset();
    }
}

std::wstring executableFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

int runHost(const ViewControllerFactory& factory, const NativePluginTable& plugins, const wchar_t* commandLine) {
    // Libraries come from the system folders and the program's own, never
    // from the current folder.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent()) attachDebugConsole();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    // The data folder beside the executable, whatever the current folder is.
    EngineProject project =
        EngineProject::fromDataFolder(executableFolder() + L"\\data", commandLineArgsUtf8(commandLine));
    auto window = std::make_unique<EngineWindow>(project, factory, plugins);
    if (!window->createNativeWindow(L"Reelvane", {10, 10}, {1280, 720})) {
        window.reset();
        return 1;
    }
    window->setExitOnClose(true);

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    CoUninitialize();
    window.reset();
    return 0;
}

}  // namespace host::win32
