// The native player against the stand-alone mpv program, on the same files
// under the same X server. Every first frame is timed the same way on both
// sides: until the first pixels of the test video show on the screen (read
// back from the X server, bench/probe).
//   warm: a new file opened in a player that already runs: the program's
//         player page pushed in this process (its library loaded by an
//         earlier open) against `loadfile` sent to a running
//         `mpv --idle --force-window`;
//   cold: process start to first pixels: the benchmark's host of the player
//         page (bench_player_host) against `mpv --no-config --load-scripts=no`;
//   both against mpv with --vo=x11 (the program draws with mpv's software
//   renderer as well) and with mpv's default video output;
//   first play after launch against a later play in the same host process,
//   with the library loaded ahead (as the program does once its home page is
//   idle) and without;
//   30 s of 1080p playback: CPU (user + system) from each side's first frame
//   on, and dropped frames (mpv's frame-drop-count on both sides).
// Every row ends with the machine's load (/proc/loadavg, 1 minute) as it
// was measured. BENCH_RUNS sets the repetitions of the timed rows (5).

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

#include "bench/players/player_window.h"
#include "testbackend/build_paths.h"
#include "testbackend/test_backend.h"
#include "tests/players/player_fixture.h"
#include "tests/plugins_media/media_test_support.h"

namespace {

constexpr int kPlaySeconds = 30;

int runs() {
    const int n = qEnvironmentVariableIntValue("BENCH_RUNS");
    return n > 0 ? n : 5;
}

double load1() {
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().split(' ').value(0).toDouble() : -1;
}

double median(QList<double> v) {
    v.removeIf([](double x) { return x < 0; });
    if (v.isEmpty()) return -1;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void header(const char* title, const char* app, const char* peer) {
    std::printf("\n%-58s %10s %10s %8s %6s\n", title, app, peer, "ratio", "load");
}

void row(const QString& what, double app, double peer, double load) {
    std::printf("%-58s %10.1f %10.1f %7.2fx %6.2f\n", qPrintable(what), app, peer, peer > 0 ? app / peer : 0.0, load);
    std::fflush(stdout);
}

std::string regionGeometry() {
    const benchprobe::Region r = benchplayers::windowRegion();
    return QStringLiteral("--geometry=%1x%2+%3+%4").arg(r.width).arg(r.height).arg(r.x).arg(r.y).toStdString();
}

// The peer's arguments: no configuration or scripts of the user's, no
// hardware decoding (there is none here), at the window's place.
std::vector<std::string> mpvArguments(bool x11) {
    std::vector<std::string> args{"mpv", "--no-config", "--load-scripts=no", "--ytdl=no", "--hwdec=no",
                                  regionGeometry()};
    if (x11) args.push_back("--vo=x11");
    return args;
}

// mpv's JSON IPC: one command, its reply line (empty on failure).
class MpvIpc {
public:
    bool connect(const QString& path, int timeoutMs) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs) {
            m_socket.connectToServer(path);
            if (m_socket.waitForConnected(200)) return true;
            QTest::qWait(20);
        }
        return false;
    }
    QByteArray command(const QByteArray& json) {
        const QByteArray id = QByteArray::number(++m_id);
        QByteArray line = json;
        line.chop(1);  // the closing brace
        m_socket.write(line + ",\"request_id\":" + id + "}\n");
        m_socket.flush();
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 3000) {
            while (m_socket.canReadLine()) {
                const QByteArray reply = m_socket.readLine();
                if (reply.contains("\"request_id\":" + id)) return reply;
            }
            m_socket.waitForReadyRead(50);
        }
        return {};
    }
    qint64 intProperty(const QByteArray& name) {
        const QByteArray reply = command("{\"command\":[\"get_property\",\"" + name + "\"]}");
        const int at = reply.indexOf("\"data\":");
        return at < 0 ? -1 : reply.mid(at + 7).split(',').first().toLongLong();
    }

private:
    QLocalSocket m_socket;
    int m_id = 0;
};

// Warm mpv: `loadfile` into a running idle player; the median of runs().
double mpvWarm(const QString& file, bool x11, const QString& socket) {
    std::vector<std::string> args = mpvArguments(x11);
    args.insert(args.end(), {"--idle=yes", "--force-window=yes", "--input-ipc-server=" + socket.toStdString()});
    const int pid = benchprobe::launch(args);
    MpvIpc ipc;
    QList<double> times;
    if (pid > 0 && ipc.connect(socket, 10000)) {
        benchprobe::PatternProbe probe(benchplayers::windowRegion());
        const QByteArray load = "{\"command\":[\"loadfile\",\"" + file.toUtf8() + "\",\"replace\"]}";
        for (int i = 0; i <= runs(); ++i) {
            ipc.command("{\"command\":[\"stop\"]}");
            probe.waitUntilGone(5000);
            QTest::qWait(300);
            const auto start = benchprobe::Clock::now();
            ipc.command(load);
            const double ms = probe.waitForPattern(start, 30000);
            if (i > 0) times << ms;  // the first one warms the player up
        }
    }
    benchprobe::stop(pid);
    return median(times);
}

// Cold: process start to first pixels; the median of runs().
double cold(const std::vector<std::string>& argv) {
    QList<double> times;
    benchprobe::PatternProbe probe(benchplayers::windowRegion());
    for (int i = 0; i < runs(); ++i) {
        probe.waitUntilGone(5000);
        QTest::qWait(300);
        const auto start = benchprobe::Clock::now();
        const int pid = benchprobe::launch(argv);
        times << (pid > 0 ? probe.waitForPattern(start, 30000) : -1);
        benchprobe::stop(pid);
    }
    return median(times);
}

// First and later plays in one host process each; medians over runs() processes.
std::pair<double, double> firstAndLater(const QString& host, const QString& file, bool preload) {
    QList<double> first, later;
    for (int i = 0; i < runs(); ++i) {
        QProcess process;
        QStringList args{file, QStringLiteral("--plays"), QStringLiteral("3"), QStringLiteral("--after"),
                         QStringLiteral("3000")};
        if (!preload) args << QStringLiteral("--no-preload");
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(host, args);
        process.waitForFinished(60000);
        const QList<QByteArray> lines = process.readAllStandardOutput().trimmed().split('\n');
        if (lines.size() < 3) continue;
        first << lines[0].toDouble();
        later << lines[2].toDouble();  // the third: the second may still pay for the first's clean-up
    }
    return {median(first), median(later)};
}

struct Playback {
    double cpuSeconds = -1;
    qint64 dropped = -1;
};

Playback mpvPlayback(const QString& file, const QString& socket) {
    std::vector<std::string> args = mpvArguments(true);
    args.insert(args.end(), {"--input-ipc-server=" + socket.toStdString(), file.toStdString()});
    benchprobe::PatternProbe probe(benchplayers::windowRegion());
    probe.waitUntilGone(5000);
    const auto start = benchprobe::Clock::now();
    const int pid = benchprobe::launch(args);
    Playback result;
    MpvIpc ipc;
    if (pid > 0 && probe.waitForPattern(start, 30000) >= 0 && ipc.connect(socket, 5000)) {
        const double cpu0 = benchprobe::treeCpuSeconds(pid);
        const qint64 dropped0 = ipc.intProperty("frame-drop-count");
        QTest::qWait(kPlaySeconds * 1000);
        result.cpuSeconds = benchprobe::treeCpuSeconds(pid) - cpu0;
        result.dropped = ipc.intProperty("frame-drop-count") - dropped0;
    }
    benchprobe::stop(pid);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");

    // Made by the target reelvane_bench_media, which scripts/bench builds
    // (the default build leaves it out).
    const QString mediaDir = buildpaths::binaryDir() + QStringLiteral("/bench/media");
    const QString source = mediaDir + QStringLiteral("/bench_1080p_40s.mp4");
    if (!QFile::exists(source)) {
        std::fprintf(stderr, "bench_players: %s is missing (build the target reelvane_bench_media)\n", qPrintable(source));
        return 1;
    }
    const QString host = QFileInfo(QString::fromLocal8Bit(argv[0])).absolutePath() + QStringLiteral("/../tools/bench_player_host");
    if (!QFileInfo(host).isExecutable()) {
        std::fprintf(stderr, "bench_players: %s is missing\n", qPrintable(host));
        return 1;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("mpv")).isEmpty()) {
        std::fprintf(stderr, "bench_players: the mpv program is missing (scripts/deps installs it)\n");
        return 1;
    }
    if (!benchprobe::PatternProbe(benchplayers::windowRegion()).connected()) {
        std::fprintf(stderr, "bench_players: no X display to read the screen of\n");
        return 1;
    }
    // A local file plays as a completed download of the downloads folder.
    playertest::Stores stores;
    const QString mp4 = stores.addCompletedDownload(QStringLiteral("bench"), source);
    testbackend::TestBackend::Options options;
    options.mediaDir = mediaDir;
    options.sampleData = false;
    testbackend::TestBackend backend(options);
    QString error;
    if (!backend.start(&error)) {
        std::fprintf(stderr, "bench_players: the local backend did not start: %s\n", qPrintable(error));
        return 1;
    }
    const QString hls = backend.mediaUrl(QStringLiteral("hls/index.m3u8")).toString();

    mediatest::PluginHarness plugins;
    auto* factory = plugins.registerFor<engine::VideoPlayerFactory>(QStringLiteral("video_player"), &error);
    if (!factory) {
        std::fprintf(stderr, "bench_players: %s\n", qPrintable(error));
        return 1;
    }
    QTemporaryDir dir;
    const QString socket = dir.filePath(QStringLiteral("mpv.sock"));
    std::printf("first frames: until the first pixels of the test video on the screen, medians of %d, in ms\n", runs());

    // Warm: the player page in this process; its first open loads the library.
    double appMp4 = -1, appHls = -1;
    {
        benchplayers::PlayerWindow player(factory, stores.context());
        player.show();
        player.timeToPixels(mp4);
        QList<double> m, h;
        for (int i = 0; i < runs(); ++i) m << player.timeToPixels(mp4);
        for (int i = 0; i < runs(); ++i) h << player.timeToPixels(hls);
        appMp4 = median(m);
        appHls = median(h);
    }
    header("warm: player page vs mpv loadfile", "app", "mpv");
    row(QStringLiteral("local 1080p MP4, mpv --vo=x11"), appMp4, mpvWarm(mp4, true, socket), load1());
    row(QStringLiteral("local 1080p MP4, mpv default video output"), appMp4, mpvWarm(mp4, false, socket), load1());
    row(QStringLiteral("HLS from the local backend, mpv --vo=x11"), appHls, mpvWarm(hls, true, socket), load1());
    row(QStringLiteral("HLS from the local backend, mpv default video output"), appHls, mpvWarm(hls, false, socket), load1());

    header("cold: process start to first pixels", "host", "mpv");
    const double hostCold = cold({host.toStdString(), source.toStdString()});
    std::vector<std::string> mpvX11 = mpvArguments(true), mpvDefault = mpvArguments(false);
    mpvX11.push_back(source.toStdString());
    mpvDefault.push_back(source.toStdString());
    row(QStringLiteral("local 1080p MP4, mpv --vo=x11"), hostCold, cold(mpvX11), load1());
    row(QStringLiteral("local 1080p MP4, mpv default video output"), hostCold, cold(mpvDefault), load1());

    header("first play after launch vs a later play (host)", "first", "later");
    const auto ahead = firstAndLater(host, source, true);
    row(QStringLiteral("library loaded ahead once idle"), ahead.first, ahead.second, load1());
    const auto lazy = firstAndLater(host, source, false);
    row(QStringLiteral("library loaded by the first play"), lazy.first, lazy.second, load1());

    header("30 s of 1080p from the first frame on", "app", "mpv x11");
    Playback appRun;
    {
        benchplayers::PlayerWindow player(factory, stores.context());
        player.show();
        PlayerScreen* screen = nullptr;
        if (player.timeToPixels(mp4, &screen) >= 0 && screen && screen->videoController()) {
            const double cpu0 = processCpuSeconds();
            const qint64 dropped0 = screen->videoController()->droppedFrameCount();
            QTest::qWait(kPlaySeconds * 1000);
            appRun.cpuSeconds = processCpuSeconds() - cpu0;
            appRun.dropped = screen->videoController()->droppedFrameCount() - dropped0;
        }
    }
    const double playLoad = load1();
    const Playback mpvRun = mpvPlayback(mp4, socket);
    row(QStringLiteral("CPU seconds (user + system)"), appRun.cpuSeconds, mpvRun.cpuSeconds, std::max(playLoad, load1()));
    row(QStringLiteral("dropped frames"), double(appRun.dropped), double(mpvRun.dropped), load1());
    return 0;
}
