#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

struct xcb_connection_t;

namespace benchprobe {

using Clock = std::chrono::steady_clock;

// A rectangle of the screen, in its pixels.
struct Region {
    int x = 0, y = 0, width = 0, height = 0;
};

// The benchmarks' 1280 × 720 window, centred on a screen of `screenWidth` ×
// `screenHeight` (where the program's own window set-up puts it).
Region centredWindow(int screenWidth, int screenHeight);

// Whether one line of pixels (bytes B, G, R, X) shows the colour bars of the
// test video: at least four wide runs of distinct, strongly saturated colours.
// The program's own pages (black, white text, red accents, a poster row)
// never show that, and it does not depend on the frame's time (the bars
// change colour as the video plays).
// `wide` is the shortest run that counts (a twelfth of the line by default:
// the bars of a picture as wide as the line).
bool lineShowsTestPattern(const unsigned char* pixels, int width, int wide = 0);

// Watches a region of the X screen (its own connection to $DISPLAY, so it can
// run on a thread of its own beside a GUI) for the first pixels of the test
// video, by reading three lines of the region every 2 ms.
class PatternProbe {
public:
    explicit PatternProbe(Region region);
    ~PatternProbe();
    PatternProbe(const PatternProbe&) = delete;
    PatternProbe& operator=(const PatternProbe&) = delete;

    bool connected() const { return m_connection != nullptr; }
    // For a picture smaller than the region, as narrow as `width` pixels and
    // anywhere in it (an inline player): its bars are narrower, and more
    // lines of the region are read.
    void expectPictureWidth(int width);
    Region region() const { return m_region; }
    // One look at the screen.
    bool patternShown();
    // Milliseconds from `since` until the pattern shows; -1 after `timeoutMs`
    // or when `cancel` becomes true.
    double waitForPattern(Clock::time_point since, int timeoutMs, const std::atomic<bool>* cancel = nullptr);
    // Until the pattern is gone (a page or window from an earlier run); false
    // after `timeoutMs`.
    bool waitUntilGone(int timeoutMs);

private:
    Region m_region;
    std::vector<double> m_rows{0.30, 0.48, 0.62};
    int m_wide = 0;
    xcb_connection_t* m_connection = nullptr;
    unsigned m_root = 0;
};

// waitForPattern() on a thread of its own, for a program that must keep its
// own event loop running meanwhile.
class BackgroundWait {
public:
    // `pictureWidth`: as PatternProbe::expectPictureWidth() (0: the picture
    // fills the region).
    BackgroundWait(Region region, Clock::time_point since, int timeoutMs, int pictureWidth = 0);
    ~BackgroundWait();
    bool done() const { return m_done.load(); }
    // Valid once done().
    double milliseconds() const { return m_ms; }

private:
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_cancel{false};
    double m_ms = -1;
    std::thread m_thread;
};

// Process `pid` and every process below it (web engine helpers, ...).
std::vector<int> processTree(int pid);
// Seconds of CPU (user + system) that the tree of `pid` has used so far; -1
// when `pid` is gone.
double treeCpuSeconds(int pid);
// Kilobytes of one field of /proc/<pid>/smaps_rollup ("Pss", "Rss",
// "Private_Dirty", ...) summed over the tree of `pid`.
long treeMemoryKb(int pid, const char* field);

// The web engine's renderer processes in the tree of `pid`: those that say
// so, and the children of its zygote (forked from it, they may still carry
// its command line).
int rendererProcesses(int pid);

// Starts `argv` (searched in PATH) with its output thrown away; the pid, or
// -1. `extraEnvironment` holds "NAME=value" entries added to ours.
int launch(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment = {});
// Ends a process started by launch(): SIGTERM, then SIGKILL after 3 s.
void stop(int pid);

}  // namespace benchprobe
