#pragma once

class WatchHistoryProvider;
class DownloadProvider;
namespace engine {
class VideoPlayerFactory;
class WebViewFactory;
class DisplayKeepAwake;
class SystemVolume;
class ScreenBrightness;
}  // namespace engine

// What the two players work with: the history and download stores and the
// platform services they draw on. Any of them may be missing (a build
// without the plugin); the players then fail in the step that needs it.
struct PlayerContext {
    WatchHistoryProvider* history = nullptr;
    DownloadProvider* downloads = nullptr;
    engine::VideoPlayerFactory* videoPlayers = nullptr;
    engine::WebViewFactory* webViews = nullptr;
    engine::DisplayKeepAwake* keepAwake = nullptr;
    engine::SystemVolume* volume = nullptr;
    engine::ScreenBrightness* brightness = nullptr;

    // The application root's stores and the engine's services.
    static PlayerContext fromApp();
};
