/*
 * Finds the test video's colour bars on the X screen and measures the processes behind it.
 * PatternProbe fetches single-pixel rows of a region with xcb GetImage, and lineShowsTestPattern
 * decides from each row's runs of saturated colour whether the bars are there. waitForPattern and
 * waitUntilGone poll that check, and BackgroundWait runs the polling on its own thread and
 * connection. The rest reads /proc to walk a process tree and sum its CPU time and memory, and it
 * starts and ends processes with posix_spawn and signals.
 */
#include "bench/probe/pattern_probe.h"

#include <xcb/xcb.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace benchprobe {

namespace {

struct Rgb {
    int r, g, b;
};

// Pixels are four bytes each in B, G, R, X order, so red is at offset 2 and blue at 0.
Rgb pixelAt(const unsigned char* pixels, int i) { return {pixels[4 * i + 2], pixels[4 * i + 1], pixels[4 * i]}; }

// A colour counts as saturated when its brightest channel is at least 110 and exceeds its dimmest
// by 90. For example, (200, 40, 40) passes with a spread of 160, while a grey (200, 180, 170)
// fails with 30.
bool saturated(const Rgb& c) {
    const int hi = std::max({c.r, c.g, c.b});
    const int lo = std::min({c.r, c.g, c.b});
    return hi >= 110 && hi - lo >= 90;
}

// This is the largest per-channel difference, not a Euclidean distance.
int distance(const Rgb& a, const Rgb& b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

}  // namespace

Region centredWindow(int screenWidth, int screenHeight) {
    // On a 1920 × 1080 screen this gives (320, 180, 1280, 720).
    return {(screenWidth - 1280) / 2, (screenHeight - 720) / 2, 1280, 720};
}

bool lineShowsTestPattern(const unsigned char* pixels, int width, int wide) {
    if (width < 60) return false;
    // With the default on a 1280-pixel line, a run must be 106 pixels or longer.
    if (wide <= 0) wide = width / 12;
    std::vector<Rgb> runs;
    int start = 0;
    Rgb first = pixelAt(pixels, 0);
    // A finished run is kept only if it is long enough, saturated, and at least 60 away from every
    // colour already kept. This means repeated bars of one colour count once.
    auto closeRun = [&](int end) {
        if (end - start < wide || !saturated(first)) return;
        for (const Rgb& seen : runs)
            if (distance(seen, first) < 60) return;
        runs.push_back(first);
    };
    for (int i = 1; i < width; ++i) {
        const Rgb c = pixelAt(pixels, i);
        // A run continues while each pixel stays within 40 of the run's first pixel, so gradual
        // drift is judged against the start and not the neighbour.
        if (distance(c, first) <= 40) continue;
        closeRun(i);
        start = i;
        first = c;
    }
    // The last run ends at the line's end and is never closed inside the loop, so this call is
    // needed.
    closeRun(width);
    return runs.size() >= 4;
}

PatternProbe::PatternProbe(Region region) : m_region(region) {
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection) xcb_disconnect(connection);
        return;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // xcb_connect reports the screen named by $DISPLAY, and the iterator is stepped to it.
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(connection);
        return;
    }
    m_connection = connection;
    m_root = it.data->root;
    // A region left at width 0 (the Region default) falls back to the centred 1280 × 720 window on
    // this screen.
    if (m_region.width <= 0) m_region = centredWindow(it.data->width_in_pixels, it.data->height_in_pixels);
}

PatternProbe::~PatternProbe() {
    if (m_connection) xcb_disconnect(m_connection);
}

void PatternProbe::expectPictureWidth(int width) {
    // For example, a width of 640 gives runs of 53 pixels, and 64 gives the floor of 8.
    m_wide = std::max(8, width / 12);
    m_rows.clear();
    // This gives seventeen rows, from 0.10 to 0.90 of the height in steps of 0.05, so a small
    // picture anywhere in the region is crossed by some row.
    for (int i = 2; i <= 18; ++i) m_rows.push_back(i / 20.0);
}

bool PatternProbe::patternShown() {
    if (!m_connection) return false;
    // By default three lines across the picture, clear of the player's bars
    // and of the video's own time stamp in its top-left corner.
    std::vector<xcb_get_image_cookie_t> cookies;
    // All requests are issued before any reply is awaited, so the rows do not wait on each other
    // one reply at a time. For a 720-pixel region, row 0.30 reads y + 216.
    for (double row : m_rows)
        cookies.push_back(xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, int16_t(m_region.x),
                                        int16_t(m_region.y + int(m_region.height * row)), uint16_t(m_region.width), 1,
                                        ~0u));
    bool shown = false;
    for (auto& cookie : cookies) {
        // Every reply is still collected and freed after a match, so no request is left pending on
        // the connection. A failed request is skipped.
        xcb_get_image_reply_t* reply = xcb_get_image_reply(m_connection, cookie, nullptr);
        if (!reply) continue;
        const int length = xcb_get_image_data_length(reply);
        // 32 bits a pixel at depths 24 and 32.
        if (!shown && length >= m_region.width * 4)
            shown = lineShowsTestPattern(xcb_get_image_data(reply), m_region.width, m_wide);
        std::free(reply);
    }
    return shown;
}

double PatternProbe::waitForPattern(Clock::time_point since, int timeoutMs, const std::atomic<bool>* cancel) {
    // The deadline counts from `since`, not from now, so time already spent before the call uses
    // up the timeout.
    const auto deadline = since + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
        if (cancel && cancel->load()) return -1;
        // The result is measured from `since` at the moment the check succeeds, so it includes the
        // page's push and the first frame.
        if (patternShown()) return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return -1;
}

bool PatternProbe::waitUntilGone(int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
        if (!patternShown()) return true;
        // Polling here is slower than the 2 ms of waitForPattern because it only clears leftovers
        // before timing starts.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

BackgroundWait::BackgroundWait(Region region, Clock::time_point since, int timeoutMs, int pictureWidth)
    : m_thread([this, region, since, timeoutMs, pictureWidth] {
          // The thread opens its own probe and X connection instead of sharing the GUI's. m_thread
          // is declared last, so the flags are initialised before the thread starts.
          PatternProbe probe(region);
          if (pictureWidth > 0) probe.expectPictureWidth(pictureWidth);
          // m_ms is written before m_done is set, so a reader that sees done() also sees the
          // result.
          m_ms = probe.waitForPattern(since, timeoutMs, &m_cancel);
          m_done = true;
      }) {}

BackgroundWait::~BackgroundWait() {
    // Cancelling ends the poll within about 2 ms, so the join does not wait for the full timeout.
    m_cancel = true;
    m_thread.join();
}

namespace {

// Of every thread: a child belongs to the thread that started it.
std::vector<int> childrenOf(int pid) {
    std::vector<int> out;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir) return out;
    while (dirent* entry = readdir(dir)) {
        // Skips "." and "..". Every other entry is a thread id.
        if (entry->d_name[0] == '.') continue;
        std::ifstream children(tasks + "/" + entry->d_name + "/children");
        int child = 0;
        while (children >> child) out.push_back(child);
    }
    closedir(dir);
    return out;
}

double ownCpuSeconds(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    // A missing or unreadable stat file yields -1, which the callers treat as a process that is
    // gone.
    if (!std::getline(stat, line)) return -1;
    const auto close = line.rfind(')');
    if (close == std::string::npos) return -1;
    // The command name in parentheses may contain spaces, so parsing starts two characters past
    // the last ')'. The first field read is then field 3, the state.
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0;
    // Fields 3 to 15 of the line: state ... utime stime.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::atof(field.c_str());
        if (i == 15) stime = std::atof(field.c_str());
    }
    // utime and stime are in clock ticks. For example, 250 + 50 ticks at 100 ticks per second
    // gives 3 seconds.
    return (utime + stime) / double(sysconf(_SC_CLK_TCK));
}

}  // namespace

std::vector<int> processTree(int pid) {
    std::vector<int> out{pid};
    // The loop is index-based because out grows while it is walked, which gives a breadth-first
    // listing of the whole tree.
    for (size_t i = 0; i < out.size(); ++i)
        for (int child : childrenOf(out[i])) out.push_back(child);
    return out;
}

double treeCpuSeconds(int pid) {
    const double own = ownCpuSeconds(pid);
    if (own < 0) return -1;
    double total = 0;
    // A child that exits between listing and reading contributes 0 instead of making the total -1.
    for (int p : processTree(pid)) total += std::max(0.0, ownCpuSeconds(p));
    return total;
}

long treeMemoryKb(int pid, const char* field) {
    const std::string key = std::string(field) + ":";
    long total = 0;
    for (int p : processTree(pid)) {
        std::ifstream rollup("/proc/" + std::to_string(p) + "/smaps_rollup");
        std::string name;
        long kb = 0;
        std::string unit;
        std::string line;
        while (std::getline(rollup, line)) {
            std::istringstream in(line);
            // Only the first line whose name matches, for example "Pss: 1234 kB", is added. A
            // process without the file adds nothing.
            if (in >> name >> kb && name == key) {
                total += kb;
                break;
            }
        }
    }
    return total;
}

namespace {

std::string commandLine(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline");
    // The arguments are separated by NUL bytes, and a substring search still works across the
    // whole buffer.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int parentOf(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(line.substr(close + 2));
    std::string state;
    int parent = -1;
    // Field 4, after the state, is the parent pid. An unreadable file leaves it at -1.
    fields >> state >> parent;
    return parent;
}

}  // namespace

int rendererProcesses(int pid) {
    int count = 0;
    for (int p : processTree(pid)) {
        // The root process itself is never counted, whatever its command line.
        if (p == pid) continue;
        const bool renderer = commandLine(p).find("--type=renderer") != std::string::npos;
        const bool zygoteChild = commandLine(parentOf(p)).find("--type=zygote") != std::string::npos;
        if (renderer || zygoteChild) ++count;
    }
    return count;
}

int launch(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> environment;
    // The child gets this process's environment followed by the extra entries.
    for (char** e = environ; *e; ++e) environment.emplace_back(*e);
    for (const std::string& e : extraEnvironment) environment.push_back(e);
    std::vector<char*> env;
    for (const std::string& e : environment) env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptors 1 and 2 are reopened on /dev/null inside the child only.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // The argument and environment pointers refer into `argv` and `environment`, which outlive
    // this call.
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? int(pid) : -1;
}

void stop(int pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    // This waits 300 × 10 ms = 3 s for the process to exit and be reaped after SIGTERM.
    for (int i = 0; i < 300; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    // The blocking wait after SIGKILL reaps the child, so no zombie remains.
    waitpid(pid, nullptr, 0);
}

}  // namespace benchprobe
