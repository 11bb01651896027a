#pragma once

#include <windows.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "win32_window.h"

namespace host::win32 {

// What the UI engine is started with; paths inside the data folder beside
// the executable.
struct EngineProject {
    std::wstring assetsPath;
    std::wstring icuDataPath;
    std::wstring appModulePath;
    std::string entryPoint;  // empty: the module's default entry point
    std::vector<std::string> entryArgs;

    static EngineProject fromDataFolder(const std::wstring& dataFolder, std::vector<std::string> args);
    static constexpr const wchar_t* kAssetsFolderName = L"assets";
};

// The UI engine with its view, as the host uses it. The engine library
// provides the real one.
class ViewController {
public:
    virtual ~ViewController() = default;
    virtual bool hasEngine() const = 0;
    virtual HWND viewWindow() const = 0;
    virtual void* registrarFor(const char* pluginName) = 0;
    virtual void setNextFrameCallback(std::function<void()> callback) = 0;
    virtual void forceRedraw() = 0;
    virtual std::optional<LRESULT> handleTopLevelWindowProc(HWND window, UINT message, WPARAM wparam,
                                                            LPARAM lparam) = 0;
    virtual void reloadSystemFonts() = 0;
};

using ViewControllerFactory =
    std::function<std::unique_ptr<ViewController>(int width, int height, const EngineProject& project)>;

// One native plugin: its registration name and its registration function.
struct NativePlugin {
    const char* registrationName;
    void (*registerWith)(void* registrar);
};
using NativePluginTable = std::array<NativePlugin, 9>;

void registerNativePlugins(ViewController& engine, const NativePluginTable& plugins);

// The main window: the engine's view inside it, shown on the first frame.
class EngineWindow : public Win32Window {
public:
    EngineWindow(const EngineProject& project, ViewControllerFactory factory, NativePluginTable plugins);
    ~EngineWindow() override;

    ViewController* viewController() const { return m_viewController.get(); }

protected:
    LRESULT handleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
    bool OnCreate() override;
    void onWindowDestroyed() override;

private:
    EngineProject m_project;
    ViewControllerFactory m_factory;
    NativePluginTable m_plugins;
    std::unique_ptr<ViewController> m_viewController;
};

// The folder of the running executable.
std::wstring executableFolder();

// The whole program: console, COM, arguments, window, message loop.
// 0 after a normal end, 1 when the main window cannot be created.
int runHost(const ViewControllerFactory& factory, const NativePluginTable& plugins,
            const wchar_t* commandLine);

}  // namespace host::win32
