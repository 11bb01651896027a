#include "app/utils/player_context.h"

#include "app/app_root.h"
#include "app/services/platform_services.h"
#include "engine/services/keep_awake.h"
#include "engine/services/screen_brightness.h"
#include "engine/services/system_volume.h"
#include "engine/services/video_player.h"
#include "engine/services/web_view.h"

PlayerContext PlayerContext::fromApp() {
    PlayerContext context;
    if (MyApp* root = MyApp::instance()) {
        context.history = &root->watchHistoryProvider();
        context.downloads = &root->downloadProvider();
    }
    context.videoPlayers = platform::service<engine::VideoPlayerFactory>();
    context.webViews = platform::service<engine::WebViewFactory>();
    context.keepAwake = platform::service<engine::DisplayKeepAwake>();
    context.volume = platform::service<engine::SystemVolume>();
    context.brightness = platform::service<engine::ScreenBrightness>();
    return context;
}
