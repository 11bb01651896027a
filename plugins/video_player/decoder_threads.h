#pragma once

#include <algorithm>
#include <cstdint>

namespace video_player {

// How many threads decode a video of `width` x `height` on `cores` cores.
// Each of the decoder's frame threads holds a picture of its own and holds
// the first picture back by one more, so a few do for HD: two up to 720p,
// three for 1080p, and as many more as its share of pixels above that asks
// for (twelve for 4K); never more than the cores, nor fewer than two. 0 when
// the size is unknown: the decoder then chooses for itself.
constexpr int decoderThreadsFor(std::int64_t width, std::int64_t height, int cores) {
    if (width <= 0 || height <= 0) return 0;
    const std::int64_t wanted = width * height * 3 / (1920 * 1080);
    const std::int64_t most = std::max(cores, 2);
    return int(std::clamp<std::int64_t>(wanted, 2, std::min<std::int64_t>(most, 16)));
}

}  // namespace video_player
