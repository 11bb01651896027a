// The benchmark's host of the native player page: a process that starts
// with a title to play, as the program's player path runs it (the video
// player plugin registered the way the host program registers it, the
// player page of the app module), for timing a cold start from outside.
//
//   bench_player_host FILE                 plays FILE at once
//   bench_player_host FILE --plays K --after MS [--no-preload]
//       shows an empty page first; MS later opens FILE K times (each after
//       the last one is closed) and prints the milliseconds from each push to
//       the first pixels on the screen, one line each. Without --no-preload
//       the player's library is loaded ahead, as the program does once its
//       home page is idle.
#include <QApplication>
#include <QDir>
#include <QTimer>
#include <clocale>
#include <cstdio>
#include <cstring>

#include "bench/players/player_window.h"
#include "tests/players/player_fixture.h"
#include "tests/plugins_media/media_test_support.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_player_host FILE [--plays K --after MS] [--no-preload]\n");
        return 2;
    }
    const QString file = QString::fromLocal8Bit(argv[1]);
    int plays = 0, afterMs = 0;
    bool preload = true;
    for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--plays") && i + 1 < argc) plays = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--after") && i + 1 < argc) afterMs = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--no-preload")) preload = false;
    }
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");

    mediatest::PluginHarness plugins;
    QString error;
    auto* factory = plugins.registerFor<engine::VideoPlayerFactory>(QStringLiteral("video_player"), &error);
    if (!factory) {
        std::fprintf(stderr, "bench_player_host: %s\n", qPrintable(error));
        return 1;
    }
    // Started with a title to play: the library loads beside the window.
    if (preload && plays == 0) factory->preload();
    playertest::Stores stores;
    const QString path = stores.addCompletedDownload(QStringLiteral("bench"), file);
    benchplayers::PlayerWindow player(factory, stores.context());
    if (plays == 0) {
        player.open(path);
        player.show();
        return app.exec();
    }
    player.show();
    if (preload) factory->preload();
    QTest::qWait(afterMs);
    for (int i = 0; i < plays; ++i) {
        std::printf("%.1f\n", player.timeToPixels(path));
        std::fflush(stdout);
        QTest::qWait(1000);
    }
    return 0;
}
