#include "engine/plugin_registrar.h"
#include "engine/service_registry.h"
#include "engine/services/video_player.h"
#include "plugins/video_player/mpv_player.h"

namespace video_player {
namespace {

class MpvPlayerFactory : public engine::VideoPlayerFactory {
public:
    using engine::VideoPlayerFactory::VideoPlayerFactory;

    engine::VideoPlayerWidget* create(QWidget* parent,
                                      const engine::VideoPlayerOptions& options) override {
        return new MpvPlayer(options, parent);
    }
};

}  // namespace
}  // namespace video_player

// Registers the factory of mpv-backed player widgets.
REELVANE_PLUGIN_EXPORT void reelvane_register_video_player(engine::PluginRegistrar* registrar) {
    registrar->services().provide<engine::VideoPlayerFactory>(new video_player::MpvPlayerFactory);
}
