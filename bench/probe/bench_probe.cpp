// Times the first pixels of the test video on the X screen, for benchmarks
// written as scripts:
//   bench_probe wait [--since-ns N] [--timeout MS] [--region X,Y,W,H]
//     prints the milliseconds from N (CLOCK_MONOTONIC nanoseconds, as
//     Python's time.monotonic_ns() gives; default: now) until the pattern
//     shows in the region (default: the centred 1280 x 720 window), or -1.
//     With --picture-width PX the picture may be smaller than the region
//     (as narrow as PX) and anywhere in it.
//   bench_probe shown [--region X,Y,W,H] [--picture-width PX]
//     exits 0 when the pattern shows now, 1 otherwise.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "bench/probe/pattern_probe.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_probe wait|shown [--since-ns N] [--timeout MS] [--region X,Y,W,H] [--picture-width PX]\n");
        return 2;
    }
    const bool wait = std::strcmp(argv[1], "wait") == 0;
    long long sinceNs = -1;
    int timeoutMs = 30000;
    benchprobe::Region region;
    int pictureWidth = 0;
    for (int i = 2; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--since-ns") == 0) sinceNs = std::atoll(argv[i + 1]);
        else if (std::strcmp(argv[i], "--timeout") == 0) timeoutMs = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--region") == 0)
            std::sscanf(argv[i + 1], "%d,%d,%d,%d", &region.x, &region.y, &region.width, &region.height);
        else if (std::strcmp(argv[i], "--picture-width") == 0) pictureWidth = std::atoi(argv[i + 1]);
    }
    benchprobe::PatternProbe probe(region);
    if (pictureWidth > 0) probe.expectPictureWidth(pictureWidth);
    if (!probe.connected()) {
        std::fprintf(stderr, "bench_probe: no X display\n");
        return 2;
    }
    if (!wait) return probe.patternShown() ? 0 : 1;
    // steady_clock is CLOCK_MONOTONIC here.
    auto since = benchprobe::Clock::now();
    if (sinceNs >= 0) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const long long nowNs = now.tv_sec * 1000000000LL + now.tv_nsec;
        since -= std::chrono::nanoseconds(nowNs - sinceNs);
    }
    std::printf("%.1f\n", probe.waitForPattern(since, timeoutMs));
    return 0;
}
