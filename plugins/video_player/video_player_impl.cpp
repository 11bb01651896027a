#include "engine/plugin_registrar.h"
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

// The factory of mpv-backed player widgets; the registered plugin owns it.
REELVANE_PLUGIN_EXPORT engine::VideoPlayerFactory* reelvane_video_player_impl_factory() {
    return new video_player::MpvPlayerFactory;
}
