// The native player against the stand-alone mpv program, on the same input
// in the same run and under the same display:
//   - time to the first frame: from the push of the player page (no
//     transition) to the video player's first-frame signal; for mpv, from the
//     program's start to its own "first video frame ... shown" message;
//   - over 30 s of 1080p playback: dropped frames (mpv's frame-drop-count on
//     both sides) and CPU time, the application's less its idle CPU.
// Both play with their default audio output (none under Xvfb).

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <clocale>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

#include "app/screens/player_screen.h"
#include "app/utils/player_context.h"
#include "engine/services/video_player.h"
#include "testbackend/build_paths.h"
#include "testbackend/test_backend.h"
#include "tests/players/player_fixture.h"
#include "tests/plugins_media/media_test_support.h"
#include "ui/navigator.h"

namespace {

constexpr QSize kWindow(1280, 720);
constexpr int kPlaySeconds = 30;

double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double childCpuSeconds(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return -1;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // utime and stime are fields 14 and 15 of the whole line.
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

struct AppPlayer {
    QWidget window;
    ui::Navigator* navigator = nullptr;
    PlayerContext context;

    AppPlayer(engine::VideoPlayerFactory* factory, const PlayerContext& stores) {
        window.resize(kWindow);
        navigator = new ui::Navigator(&window);
        navigator->resize(kWindow);
        navigator->push(new QWidget, ui::Transition::None);
        window.show();
        QTest::qWaitForWindowExposed(&window);
        context = stores;
        context.videoPlayers = factory;
    }

    // Milliseconds from the push to the first frame; -1 on failure.
    double timeToFirstFrame(const QString& address, PlayerScreen** keep = nullptr) {
        PlayerRequest request;
        request.player = PlayerRequest::Player::Native;
        request.videoUrl = address;
        request.title = QStringLiteral("Banco de pruebas");
        QElapsedTimer clock;
        clock.start();
        auto* screen = new PlayerScreen(request, context);
        navigator->push(screen, ui::Transition::None);
        bool shown = false;
        bool failed = false;
        QMetaObject::Connection frame, error;
        QTest::qWaitFor([&] { return screen->videoController() != nullptr || screen->hasError(); }, 5000);
        if (auto* video = screen->videoController()) {
            frame = QObject::connect(video, &engine::VideoPlayerWidget::firstFrameRendered, [&] { shown = true; });
            error = QObject::connect(video, &engine::VideoPlayerWidget::errorOccurred, [&] { failed = true; });
        }
        QTest::qWaitFor([&] { return shown || failed || screen->hasError(); }, 30000);
        const double ms = clock.nsecsElapsed() / 1e6;
        QObject::disconnect(frame);
        QObject::disconnect(error);
        if (keep) *keep = screen;
        else navigator->pop();
        QTest::qWait(300);
        return shown ? ms : -1;
    }
};

QStringList mpvArguments(const QString& address, const QString& socket) {
    return {QStringLiteral("--no-config"), QStringLiteral("--ytdl=no"), QStringLiteral("--hwdec=no"),
            QStringLiteral("--geometry=%1x%2").arg(kWindow.width()).arg(kWindow.height()),
            QStringLiteral("--msg-level=all=warn,cplayer=v"), QStringLiteral("--msg-time"),
            QStringLiteral("--input-ipc-server=") + socket,
            address};
}

// Milliseconds from the start of the program to its first shown frame: the
// time until the process runs, plus mpv's own clock on its message (its
// output through a pipe may come late, its time stamps do not).
double mpvTimeToFirstFrame(const QString& address, const QString& socket) {
    QProcess mpv;
    mpv.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    double startedMs = 0;
    double ms = -1;
    QByteArray seen;
    QObject::connect(&mpv, &QProcess::started, [&] { startedMs = clock.nsecsElapsed() / 1e6; });
    QObject::connect(&mpv, &QProcess::readyRead, [&] {
        seen += mpv.readAll();
        const int at = seen.indexOf("first video frame after restart shown");
        if (ms >= 0 || at < 0) return;
        const int lineStart = seen.lastIndexOf('\n', at) + 1;
        const int open = seen.indexOf('[', lineStart);
        const int close = seen.indexOf(']', open);
        if (open >= 0 && close > open && close < at) ms = startedMs + seen.mid(open + 1, close - open - 1).trimmed().toDouble() * 1000;
    });
    clock.start();
    mpv.start(QStringLiteral("mpv"), mpvArguments(address, socket));
    if (!QTest::qWaitFor([&] { return ms >= 0 || mpv.state() == QProcess::NotRunning; }, 30000)) ms = -1;
    mpv.kill();
    mpv.waitForFinished(5000);
    if (ms < 0) std::fprintf(stderr, "mpv: %s\n", seen.right(600).constData());
    return ms;
}

QByteArray ipcAsk(const QString& socketPath, const QByteArray& property) {
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(2000)) return {};
    socket.write("{\"command\":[\"get_property\",\"" + property + "\"],\"request_id\":1}\n");
    socket.flush();
    QByteArray reply;
    QElapsedTimer clock;
    clock.start();
    while (!reply.contains("\"request_id\":1") && clock.elapsed() < 3000) {
        socket.waitForReadyRead(200);
        reply += socket.readAll();
    }
    for (const QByteArray& line : reply.split('\n')) {
        if (!line.contains("\"request_id\":1")) continue;
        const int at = line.indexOf("\"data\":");
        if (at < 0) return {};
        return line.mid(at + 7).split(',').first();
    }
    return {};
}

struct Playback {
    qint64 dropped = -1;
    double cpuSeconds = -1;
};

Playback mpvPlayback(const QString& address, const QString& socket) {
    QProcess mpv;
    mpv.setProcessChannelMode(QProcess::MergedChannels);
    mpv.start(QStringLiteral("mpv"), mpvArguments(address, socket));
    Playback result;
    if (!mpv.waitForStarted(5000)) return result;
    QTest::qWait(kPlaySeconds * 1000);
    result.dropped = ipcAsk(socket, "frame-drop-count").toLongLong();
    result.cpuSeconds = childCpuSeconds(mpv.processId());
    mpv.kill();
    mpv.waitForFinished(5000);
    return result;
}

void row(const char* what, double app, double mpv) {
    std::printf("%-46s %12.1f %12.1f %8.2fx\n", what, app, mpv, mpv > 0 ? app / mpv : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");

    // Made by the target reelvane_bench_media, which scripts/bench builds
    // (the default build leaves it out).
    const QString mediaDir = buildpaths::binaryDir() + QStringLiteral("/bench/media");
    if (!QFile::exists(mediaDir + QStringLiteral("/bench_1080p_40s.mp4"))) {
        std::fprintf(stderr, "bench_players: %s is missing (build the target reelvane_bench_media)\n",
                     qPrintable(mediaDir + QStringLiteral("/bench_1080p_40s.mp4")));
        return 1;
    }
    // A local file plays as a completed download of the downloads folder.
    playertest::Stores stores;
    const QString mp4 =
        stores.addCompletedDownload(QStringLiteral("bench"), mediaDir + QStringLiteral("/bench_1080p_40s.mp4"));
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
    if (QStandardPaths::findExecutable(QStringLiteral("mpv")).isEmpty()) {
        std::fprintf(stderr, "bench_players: the mpv program is missing (scripts/deps installs it)\n");
        return 1;
    }
    QTemporaryDir dir;
    const QString socket = dir.filePath(QStringLiteral("mpv.sock"));

    AppPlayer player(factory, stores.context());
    std::printf("%-46s %12s %12s %9s\n", "", "app", "mpv", "app/mpv");
    const double appMp4Cold = player.timeToFirstFrame(mp4);
    const double mpvMp4Cold = mpvTimeToFirstFrame(mp4, socket);
    const double appMp4Warm = player.timeToFirstFrame(mp4);
    const double mpvMp4Warm = mpvTimeToFirstFrame(mp4, socket);
    row("first frame, local 1080p MP4, cold (ms)", appMp4Cold, mpvMp4Cold);
    row("first frame, local 1080p MP4, warm (ms)", appMp4Warm, mpvMp4Warm);
    const double appHlsCold = player.timeToFirstFrame(hls);
    const double mpvHlsCold = mpvTimeToFirstFrame(hls, socket);
    const double appHlsWarm = player.timeToFirstFrame(hls);
    const double mpvHlsWarm = mpvTimeToFirstFrame(hls, socket);
    row("first frame, HLS from the local backend, cold (ms)", appHlsCold, mpvHlsCold);
    row("first frame, HLS from the local backend, warm (ms)", appHlsWarm, mpvHlsWarm);
    std::fflush(stdout);

    // Idle: the application showing a page and no player.
    const double idleStart = processCpuSeconds();
    QTest::qWait(10000);
    const double idlePerSecond = (processCpuSeconds() - idleStart) / 10.0;

    PlayerScreen* screen = nullptr;
    player.timeToFirstFrame(mp4, &screen);
    const double playStart = processCpuSeconds();
    const qint64 droppedStart = screen && screen->videoController() ? screen->videoController()->droppedFrameCount() : 0;
    QTest::qWait(kPlaySeconds * 1000);
    const double appCpu = processCpuSeconds() - playStart - idlePerSecond * kPlaySeconds;
    const qint64 appDropped =
        screen && screen->videoController() ? screen->videoController()->droppedFrameCount() - droppedStart : -1;
    player.navigator->pop();
    QTest::qWait(300);

    const Playback mpvRun = mpvPlayback(mp4, socket);
    row("30 s of 1080p: dropped frames", double(appDropped), double(mpvRun.dropped));
    row("30 s of 1080p: CPU seconds (app less idle)", appCpu, mpvRun.cpuSeconds);
    std::printf("idle CPU of the application: %.3f s per second\n", idlePerSecond);
    return 0;
}
