// Live TV on the real web view against the local backend's streams, with
// the program's real animation durations:
//   zap: from tuneChannel to the new stream's first video frame (the page's
//        own clock), against the same page loaded directly into a second
//        view, interleaved, medians of 10;
//   the page hidden (its tab left): CPU of this process and its web engine
//        helpers over 30 s (this process does nothing else meanwhile), its
//        renderer processes and the memory of the tree (PSS) once it has
//        been hidden for more than 60 s;
//   the return: from showing the page again to the first pixels of the
//        current channel on the screen (it plays inline then), after
//        short absences and after long ones (BENCH_RUNS, 3), against a
//        direct load timed the same way.
// Every row ends with the machine's load (/proc/loadavg, 1 minute).

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QEventLoop>
#include <QStackedWidget>
#include <QTimer>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <unistd.h>

#include "app/config/app_config.h"
#include "app/screens/live_tv_screen.h"
#include "app/utils/hls_player_html.h"
#include "bench/probe/pattern_probe.h"
#include "engine/services/web_view.h"
#include "testbackend/build_paths.h"
#include "testbackend/test_backend.h"
#include "tests/plugins_media/media_test_support.h"
#include "ui/navigator.h"

namespace {

constexpr int kHiddenCpuSeconds = 30;
constexpr int kLongAbsenceSeconds = 65;  // past the page's 60 s before it is let go

double load1() {
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().split(' ').value(0).toDouble() : -1;
}

// BENCH_RUNS sets how many long absences are timed (3).
int runs() {
    const int n = qEnvironmentVariableIntValue("BENCH_RUNS");
    return n > 0 ? n : 3;
}

double median(QList<double> v) {
    v.removeIf([](double x) { return x < 0; });
    if (v.isEmpty()) return -1;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void row(const char* what, double value, const char* unit, double load, const char* target = "") {
    std::printf("%-58s %10.1f %-6s %-22s %6.2f\n", what, value, unit, target, load);
    std::fflush(stdout);
}

void pair(const char* what, double a, double b, double load) {
    std::printf("%-58s %10.1f %10.1f %7.2fx %6.2f\n", what, a, b, b > 0 ? a / b : 0.0, load);
    std::fflush(stdout);
}

QVariant evaluate(engine::WebViewWidget* view, const QString& script) {
    QVariant result;
    bool done = false;
    view->runScript(script, engine::WebViewWidget::ScriptWorld::Page, [&](const QVariant& v) {
        result = v;
        done = true;
    });
    QElapsedTimer clock;
    clock.start();
    while (!done && clock.elapsed() < 5000) QTest::qWait(5);
    return result;
}

// The page's time of its first frame of `address` (ms since the epoch), once shown; -1 after 20 s.
double firstFrameAt(engine::WebViewWidget* view, const QString& address) {
    const QString script =
        QStringLiteral("(typeof source !== 'undefined' && source === %1 && typeof window.firstFrameAt === 'number')"
                       " ? window.firstFrameAt : -1")
            .arg(scriptStringLiteral(address));
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 20000) {
        if (view) {
            const double at = evaluate(view, script).toDouble();
            if (at > 0) return at;
        }
        QTest::qWait(20);
    }
    return -1;
}

// Runs the event loop for `ms` without waking up in between (QTest::qWait
// wakes every few milliseconds, which would count as the page's CPU).
void idle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    mediatest::PluginHarness plugins;
    QString error;
    auto* factory = plugins.registerFor<engine::WebViewFactory>(QStringLiteral("web_view"), &error);
    if (!factory) {
        std::fprintf(stderr, "bench_livetv: %s\n", qPrintable(error));
        return 1;
    }
    testbackend::TestBackend backend;
    if (!backend.start(&error)) {
        std::fprintf(stderr, "bench_livetv: the local backend did not start: %s\n", qPrintable(error));
        return 1;
    }
    const auto config = AppConfig::load(buildpaths::sourceDir() + QStringLiteral("/config/config.json"), &error);
    if (!config) {
        std::fprintf(stderr, "bench_livetv: %s\n", qPrintable(error));
        return 1;
    }

    // The screen as a tab beside another page, in a navigator of the
    // window's size and place.
    QWidget window;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const benchprobe::Region r = benchprobe::centredWindow(screen.width(), screen.height());
    window.setGeometry(r.x, r.y, r.width, r.height);
    auto* nav = new ui::Navigator(&window);
    nav->resize(r.width, r.height);
    ui::navigatorKey = nav;
    auto* tabs = new QStackedWidget;
    auto* other = new QWidget;
    tabs->addWidget(other);
    LiveTvOptions o;
    o.endpoints = {backend.siteUrl().toString() + QStringLiteral("/api/channels")};
    o.hlsScriptUrl = backend.siteUrl().toString() + QStringLiteral("/cdn/hls.min.js");
    o.hlsScriptIntegrity = config->hlsScriptIntegrity;
    o.webViews = factory;
    o.fallbackAddresses = config->fallbackChannelAddresses;
    auto* live = new LiveTvScreen(o);
    tabs->addWidget(live);
    tabs->setCurrentWidget(live);
    nav->push(tabs, ui::Transition::None);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return 1;
    QElapsedTimer started;
    started.start();
    while ((!live->webView() || live->isTuning()) && started.elapsed() < 30000) QTest::qWait(20);
    if (!live->webView() || !live->currentChannel() || firstFrameAt(live->webView(), live->currentChannel()->streamUrl) < 0) {
        std::fprintf(stderr, "bench_livetv: the first channel did not play\n");
        return 1;
    }

    // Zap against direct loads of the same page in a second view.
    engine::WebViewWidget* direct = factory->create(nullptr);
    direct->setGeometry(r.x, r.y, r.width, r.height);
    direct->show();
    const QList<TvChannel> list = live->filteredChannels();
    QList<double> zaps, directs;
    for (int i = 0; i < 10; ++i) {
        const TvChannel& c = list[(i + 1) % list.size()];
        live->tuneChannel(c);
        zaps << firstFrameAt(live->webView(), c.streamUrl) - double(live->lastTuneStartedAt());
        const TvChannel& d = list[(i + 5) % list.size()];
        const qint64 start = QDateTime::currentMSecsSinceEpoch();
        direct->setHtml(buildHlsPlayerHtml(d.streamUrl, o.hlsScriptUrl, o.hlsScriptIntegrity));
        directs << firstFrameAt(direct, d.streamUrl) - double(start);
    }
    const double directMs = median(directs);
    std::printf("%-58s %10s %10s %8s %6s\n", "live TV, first frame in ms (medians)", "live TV", "direct", "ratio",
                "load");
    pair("zap (tuneChannel), real animation durations", median(zaps), directMs, load1());

    // The same page loaded directly, timed as the returns are: by its first
    // pixels on the screen (the direct view lies over the live page).
    const benchprobe::Region region{r.x, r.y, r.width, r.height};
    QList<double> directPixels;
    for (int i = 0; i < 3; ++i) {
        direct->setHtml(QStringLiteral("<body style='background:#000'></body>"));
        // Until the last picture is gone; with the event loop running, which
        // draws the page (PatternProbe::waitUntilGone would block it).
        benchprobe::PatternProbe blank(region);
        QElapsedTimer waited;
        waited.start();
        while (blank.patternShown() && waited.elapsed() < 10000) QTest::qWait(20);
        const TvChannel& d = list[(i + 3) % list.size()];
        benchprobe::BackgroundWait shown(region, benchprobe::Clock::now(), 20000);
        direct->setHtml(buildHlsPlayerHtml(d.streamUrl, o.hlsScriptUrl, o.hlsScriptIntegrity));
        while (!shown.done()) QTest::qWait(5);
        directPixels << shown.milliseconds();
    }
    const double directPixelMs = median(directPixels);
    delete direct;  // its renderer goes with it

    // The tab left: out of full screen, then the other page.
    auto leave = [&] {
        live->exitFullscreen();
        QTest::qWait(100);
        tabs->setCurrentWidget(other);
    };
    // From showing the page to its first pixels, which play inline then (a
    // picture less than half the window's width); 0 when the page was not
    // tuned again (it went on playing while hidden).
    auto comeBack = [&]() -> double {
        const qint64 start = QDateTime::currentMSecsSinceEpoch();
        benchprobe::BackgroundWait shown(region, benchprobe::Clock::now(), 20000, r.width * 3 / 8);
        tabs->setCurrentWidget(live);
        while (!shown.done()) QTest::qWait(5);
        if (live->lastTuneStartedAt() < start) return 0;
        return shown.milliseconds();
    };
    // Short absences: shown again after 5 s.
    QList<double> shortReturns;
    for (int i = 0; i < 3; ++i) {
        leave();
        QTest::qWait(5000);
        shortReturns << comeBack();
        QTest::qWait(2000);
    }

    leave();
    idle(2000);
    const double cpu0 = benchprobe::treeCpuSeconds(int(getpid()));
    idle(kHiddenCpuSeconds * 1000);
    const double hiddenCpu = benchprobe::treeCpuSeconds(int(getpid())) - cpu0;
    const double cpuLoad = load1();
    const long pssHidden = benchprobe::treeMemoryKb(int(getpid()), "Pss");
    const int renderersHidden = benchprobe::rendererProcesses(int(getpid()));
    idle((kLongAbsenceSeconds - kHiddenCpuSeconds - 2) * 1000);
    const long pssLong = benchprobe::treeMemoryKb(int(getpid()), "Pss");
    const int renderersLong = benchprobe::rendererProcesses(int(getpid()));
    const double longLoad = load1();
    const double cpu1 = benchprobe::treeCpuSeconds(int(getpid()));
    idle(kHiddenCpuSeconds * 1000);
    const double letGoCpu = benchprobe::treeCpuSeconds(int(getpid())) - cpu1;
    QList<double> longReturns{comeBack()};
    // More long absences, for a median.
    for (int i = 1; i < runs(); ++i) {
        QTest::qWait(2000);
        leave();
        idle(kLongAbsenceSeconds * 1000);
        longReturns << comeBack();
    }

    std::printf("%-58s %10s %10s %8s %6s\n", "first pixels on the screen in ms (medians)", "live TV", "direct",
                "ratio", "load");
    pair("return after 5 s away (the tab shown again)", median(shortReturns), directPixelMs, load1());
    pair("return after 65 s away", median(longReturns), directPixelMs, load1());
    std::printf("\n");
    row("hidden page: CPU of the process tree over 30 s, % of a core", hiddenCpu * 100.0 / kHiddenCpuSeconds, "%",
        cpuLoad, "target < 0.5 %");
    row("hidden 32 s: PSS of the process tree", pssHidden / 1024.0, "MB", cpuLoad);
    row("hidden 32 s: web engine renderer processes", renderersHidden, "", cpuLoad);
    row("hidden 65 s: PSS of the process tree", pssLong / 1024.0, "MB", longLoad);
    row("hidden 65-95 s: CPU of the process tree, % of a core", letGoCpu * 100.0 / kHiddenCpuSeconds, "%", load1());
    row("hidden 65 s: web engine renderer processes", renderersLong, "", longLoad, "target 0");
    delete nav;
    return 0;
}
