// Tests of the Windows layer, run under wine. A small harness: each check
// that fails prints its place; the exit code is the number of failures.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../command_line.h"
#include "../engine_window.h"
#include "../title_bar_theme.h"
#include "../win32_window.h"

using namespace host::win32;

namespace {

int g_failures = 0;
const char* g_test = "";

#define CHECK(cond)                                                                      \
    do {                                                                                 \
        if (!(cond)) {                                                                   \
            std::fprintf(stderr, "FAIL %s (%s:%d): %s\n", g_test, __FILE__, __LINE__, #cond); \
            ++g_failures;                                                                \
        }                                                                                \
    } while (0)

std::string show(const std::vector<std::string>& v) {
    std::string s = "[";
    for (size_t i = 0; i < v.size(); ++i) s += (i ? "," : "") + ("\"" + v[i] + "\"");
    return s + "]";
}

// ------------------------------------------------------------------ arguments
void commandLineTable() {
    struct Case {
        const wchar_t* line;
        std::vector<std::string> expected;
    };
    const wchar_t loneSurrogate[] = {L'p', L' ', 0xD800, L' ', L'z', 0};
    const Case cases[] = {
        {L"prog.exe", {}},
        {L"prog.exe a b", {"a", "b"}},
        {L"prog.exe a \"b c\" d\\\"e", {"a", "b c", "d\"e"}},
        {L"prog.exe \"\"", {""}},
        {L"prog.exe canci\u00f3n", {"canci\xc3\xb3n"}},
        {loneSurrogate, {"", "z"}},
    };
    for (const Case& c : cases) {
        const auto got = commandLineArgsUtf8(c.line);
        if (got != c.expected) {
            std::fprintf(stderr, "  got %s expected %s\n", show(got).c_str(), show(c.expected).c_str());
        }
        CHECK(got == c.expected);
    }
    CHECK(toUtf8(nullptr).empty());
    CHECK(toUtf8(L"").empty());
    CHECK(toUtf8(L"ab").size() == 2);  // no terminator rides along
}

// ------------------------------------------------------------------ registry
const wchar_t* kPersonalize = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

void setDword(DWORD v) {
    RegSetKeyValueW(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme", REG_DWORD, &v, sizeof(v));
}

void titleBarThemeDecision() {
    setDword(0);
    CHECK(readDarkAppMode() == std::optional<bool>(true));
    setDword(1);
    CHECK(readDarkAppMode() == std::optional<bool>(false));
    const wchar_t text[] = L"0";
    RegSetKeyValueW(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme", REG_SZ, text, sizeof(text));
    CHECK(!readDarkAppMode().has_value());  // only a REG_DWORD is accepted
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme");
    CHECK(!readDarkAppMode().has_value());
}

// ------------------------------------------------------------------ window
UINT g_fixedDpi = 96;
UINT fixedDpi(HMONITOR) { return g_fixedDpi; }

void hiddenWindowGeometry() {
    struct Case {
        UINT dpi;
        RECT expected;  // left, top, right, bottom
    };
    const Case cases[] = {{96, {10, 10, 1290, 730}}, {120, {12, 12, 1612, 912}}, {144, {15, 15, 1935, 1095}}};
    for (const Case& c : cases) {
        g_fixedDpi = c.dpi;
        Win32Window::setMonitorDpiQuery(fixedDpi);
        Win32Window w;
        CHECK(w.createNativeWindow(L"Reelvane", {10, 10}, {1280, 720}));
        RECT r{};
        GetWindowRect(w.windowHandle(), &r);
        if (!EqualRect(&r, &c.expected)) {
            std::fprintf(stderr, "  dpi %u: (%ld,%ld)-(%ld,%ld)\n", c.dpi, r.left, r.top, r.right, r.bottom);
        }
        CHECK(EqualRect(&r, &c.expected));
        CHECK(!IsWindowVisible(w.windowHandle()));
        wchar_t cls[64] = {};
        GetClassNameW(w.windowHandle(), cls, 64);
        CHECK(std::wstring(cls) == Win32Window::kWindowClassName);
    }
    Win32Window::setMonitorDpiQuery(nullptr);
}

bool classExists() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    return GetClassInfoExW(GetModuleHandleW(nullptr), Win32Window::kWindowClassName, &wc) != 0;
}

void classLivesUntilTheLastWindowObject() {
    auto* a = new Win32Window();
    auto* b = new Win32Window();
    CHECK(a->createNativeWindow(L"a", {10, 10}, {200, 100}));
    CHECK(b->createNativeWindow(L"b", {20, 20}, {200, 100}));
    DestroyWindow(a->windowHandle());  // the native window goes, the object stays
    CHECK(a->windowHandle() == nullptr);
    CHECK(Win32Window::classRegistered() && classExists());
    delete a;
    CHECK(Win32Window::classRegistered() && classExists());
    delete b;
    CHECK(!Win32Window::classRegistered() && !classExists());
    Win32Window c;  // a later creation registers it again
    CHECK(c.createNativeWindow(L"c", {10, 10}, {200, 100}));
    CHECK(classExists());
}

bool quitPosted(int* code) {
    MSG msg;
    if (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        *code = static_cast<int>(msg.wParam);
        return true;
    }
    return false;
}

void quitOnCloseOnlyWhenSet() {
    int code = -1;
    {
        Win32Window w;
        CHECK(w.createNativeWindow(L"w", {10, 10}, {200, 100}));
        DestroyWindow(w.windowHandle());
        CHECK(!quitPosted(&code));
    }
    Win32Window w;
    CHECK(w.createNativeWindow(L"w", {10, 10}, {200, 100}));
    w.setExitOnClose(true);
    DestroyWindow(w.windowHandle());
    CHECK(quitPosted(&code) && code == 0);
}

// ------------------------------------------------------------------ engine window
struct Record {
    std::vector<std::string> registrars;
    int destroyed = 0;
    int fontReloads = 0;
    int redraws = 0;
    std::function<void()> nextFrame;
    EngineProject project;
} g_record;

class FakeViewController : public ViewController {
public:
    FakeViewController(int w, int h, bool engine) : m_engine(engine) {
        // A child window parked under the message-only parent until attached.
        m_view = CreateWindowExW(0, L"STATIC", L"view", WS_CHILD | WS_VISIBLE, 0, 0, w, h, HWND_MESSAGE,
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
    }
    ~FakeViewController() override {
        ++g_record.destroyed;
        if (IsWindow(m_view)) DestroyWindow(m_view);
    }
    bool hasEngine() const override { return m_engine; }
    HWND viewWindow() const override { return m_view; }
    void* registrarFor(const char* name) override {
        g_record.registrars.emplace_back(name);
        return &g_record;
    }
    void setNextFrameCallback(std::function<void()> cb) override { g_record.nextFrame = std::move(cb); }
    void forceRedraw() override { ++g_record.redraws; }
    std::optional<LRESULT> handleTopLevelWindowProc(HWND, UINT, WPARAM, LPARAM) override { return std::nullopt; }
    void reloadSystemFonts() override { ++g_record.fontReloads; }

private:
    bool m_engine;
    HWND m_view = nullptr;
};

std::vector<std::string> g_pluginCalls;
#define FAKE_PLUGIN(n) \
    void reg_##n(void* registrar) { CHECK(registrar == &g_record); g_pluginCalls.emplace_back(#n); }
FAKE_PLUGIN(deep_links) FAKE_PLUGIN(file_picker) FAKE_PLUGIN(system_volume) FAKE_PLUGIN(screen_brightness)
FAKE_PLUGIN(display_info) FAKE_PLUGIN(url_launcher) FAKE_PLUGIN(video_player) FAKE_PLUGIN(web_view)
FAKE_PLUGIN(window_manager)
#undef FAKE_PLUGIN

const NativePluginTable kPlugins{{
    {"deep_links", reg_deep_links}, {"file_picker", reg_file_picker}, {"system_volume", reg_system_volume},
    {"screen_brightness", reg_screen_brightness}, {"display_info", reg_display_info},
    {"url_launcher", reg_url_launcher}, {"video_player", reg_video_player}, {"web_view", reg_web_view},
    {"window_manager", reg_window_manager},
}};

const std::vector<std::string> kOrder{"deep_links", "file_picker", "system_volume", "screen_brightness",
                                      "display_info", "url_launcher", "video_player", "web_view",
                                      "window_manager"};

ViewControllerFactory fakeFactory(bool engine = true) {
    return [engine](int w, int h, const EngineProject& p) -> std::unique_ptr<ViewController> {
        g_record.project = p;
        return std::make_unique<FakeViewController>(w, h, engine);
    };
}

struct TestableEngineWindow : EngineWindow {
    using EngineWindow::EngineWindow;
    LRESULT deliver(UINT message) { return handleWindowMessage(nullptr, message, 0, 0); }
};

void engineWindowLifeCycle() {
    g_record = Record{};
    g_pluginCalls.clear();
    TestableEngineWindow w(EngineProject::fromDataFolder(L"data", {}), fakeFactory(), kPlugins);
    CHECK(w.createNativeWindow(L"Reelvane", {10, 10}, {1280, 720}));
    CHECK(g_record.registrars == kOrder);
    CHECK(g_pluginCalls == kOrder);
    CHECK(g_record.redraws == 1);
    HWND view = w.viewController()->viewWindow();
    CHECK(GetParent(view) == w.windowHandle());
    // Hidden until the engine has drawn its first frame.
    CHECK(!IsWindowVisible(w.windowHandle()));
    CHECK(static_cast<bool>(g_record.nextFrame));
    g_record.nextFrame();
    CHECK(IsWindowVisible(w.windowHandle()));

    // The view fills the client area after a resize, and gets the focus.
    SetWindowPos(w.windowHandle(), nullptr, 0, 0, 900, 700, SWP_NOZORDER | SWP_NOMOVE);
    RECT client{}, child{};
    GetClientRect(w.windowHandle(), &client);
    GetWindowRect(view, &child);
    MapWindowPoints(HWND_DESKTOP, w.windowHandle(), reinterpret_cast<POINT*>(&child), 2);
    CHECK(EqualRect(&client, &child));
    SendMessageW(w.windowHandle(), WM_ACTIVATE, WA_ACTIVE, 0);
    CHECK(GetFocus() == view);

    SendMessageW(w.windowHandle(), WM_FONTCHANGE, 0, 0);
    CHECK(g_record.fontReloads == 1);

    DestroyWindow(w.windowHandle());
    CHECK(g_record.destroyed == 1);
    CHECK(w.viewController() == nullptr);
    // A font change after the window is gone has nothing to act on.
    w.deliver(WM_FONTCHANGE);
    CHECK(g_record.fontReloads == 1);
    int code = 0;
    CHECK(!quitPosted(&code));
}

void engineWindowCreationFailures() {
    {
        EngineWindow w(EngineProject::fromDataFolder(L"data", {}),
                       [](int, int, const EngineProject&) { return std::unique_ptr<ViewController>(); }, kPlugins);
        CHECK(!w.createNativeWindow(L"Reelvane", {10, 10}, {1280, 720}));
    }
    g_pluginCalls.clear();
    EngineWindow w(EngineProject::fromDataFolder(L"data", {}), fakeFactory(false), kPlugins);
    CHECK(!w.createNativeWindow(L"Reelvane", {10, 10}, {1280, 720}));
    CHECK(g_pluginCalls.empty());
}

// The whole program: the loop ends with 0 once the window is closed.
VOID CALLBACK closeSoon(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    if (g_record.nextFrame) g_record.nextFrame();
    HWND main = FindWindowW(Win32Window::kWindowClassName, L"Reelvane");
    CHECK(main && IsWindowVisible(main));
    PostMessageW(main, WM_CLOSE, 0, 0);
}

void runHostEndsWithZeroAfterClose() {
    g_record = Record{};
    SetTimer(nullptr, 0, 50, closeSoon);
    const int rc = runHost(fakeFactory(), kPlugins, L"reelvane.exe a b");
    CHECK(rc == 0);
    CHECK(g_record.destroyed == 1);
    CHECK((g_record.project.entryArgs == std::vector<std::string>{"a", "b"}));
    const std::wstring expected = executableFolder() + L"\\data\\app.so";
    CHECK(g_record.project.appModulePath == expected);
}

void runHostFailsWithOne() {
    const int rc = runHost([](int, int, const EngineProject&) { return std::unique_ptr<ViewController>(); },
                           kPlugins, L"reelvane.exe");
    CHECK(rc == 1);
}

// ------------------------------------------------------------------ resources
std::wstring versionString(const void* block, const wchar_t* name) {
    wchar_t path[128];
    swprintf(path, 128, L"\\StringFileInfo\\040904e4\\%ls", name);
    void* value = nullptr;
    UINT len = 0;
    if (!VerQueryValueW(block, path, &value, &len) || !value) return {};
    return static_cast<const wchar_t*>(value);
}

void resources() {
    HMODULE self = GetModuleHandleW(nullptr);
    CHECK(FindResourceW(self, MAKEINTRESOURCEW(101), reinterpret_cast<LPCWSTR>(RT_GROUP_ICON)) != nullptr);
    HRSRC manifest = FindResourceW(self, MAKEINTRESOURCEW(1), reinterpret_cast<LPCWSTR>(RT_MANIFEST));
    CHECK(manifest != nullptr);
    if (manifest) {
        const char* text = static_cast<const char*>(LockResource(LoadResource(self, manifest)));
        const std::string m(text, SizeofResource(self, manifest));
        CHECK(m.find("PerMonitorV2") != std::string::npos);
        CHECK(m.find("asInvoker") != std::string::npos);
        CHECK(m.find("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}") != std::string::npos);
    }
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    const DWORD size = GetFileVersionInfoSizeW(exe, nullptr);
    std::vector<char> block(size);
    CHECK(size > 0 && GetFileVersionInfoW(exe, 0, size, block.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    CHECK(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &len));
    if (fixed) {
        CHECK(fixed->dwFileVersionMS == MAKELONG(1, 1) && fixed->dwFileVersionLS == MAKELONG(2, 0));
    }
    CHECK(versionString(block.data(), L"ProductVersion") == L"1.1.0+2");
    CHECK(versionString(block.data(), L"FileDescription") == L"Reelvane Desktop App");
    CHECK(versionString(block.data(), L"OriginalFilename") == L"Reelvane.exe");
}

}  // namespace

int wmain() {
    struct Test {
        const char* name;
        void (*fn)();
    };
    const Test tests[] = {
        {"commandLineTable", commandLineTable},
        {"titleBarThemeDecision", titleBarThemeDecision},
        {"hiddenWindowGeometry", hiddenWindowGeometry},
        {"classLivesUntilTheLastWindowObject", classLivesUntilTheLastWindowObject},
        {"quitOnCloseOnlyWhenSet", quitOnCloseOnlyWhenSet},
        {"engineWindowLifeCycle", engineWindowLifeCycle},
        {"engineWindowCreationFailures", engineWindowCreationFailures},
        {"runHostEndsWithZeroAfterClose", runHostEndsWithZeroAfterClose},
        {"runHostFailsWithOne", runHostFailsWithOne},
        {"resources", resources},
    };
    for (const Test& t : tests) {
        g_test = t.name;
        const int before = g_failures;
        t.fn();
        std::printf("%s %s\n", g_failures == before ? "PASS" : "FAIL", t.name);
    }
    std::printf("%d failure(s)\n", g_failures);
    return g_failures == 0 ? 0 : 1;
}
