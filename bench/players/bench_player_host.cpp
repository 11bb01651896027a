// The benchmark's host of the native player page: a process that starts
// with a title to play, as the program's player path runs it (the video
// player plugin registered the way the host program registers it, the
// player page of the app module), for timing a cold start from outside.
//
//   bench_player_host FILE                 plays FILE at once
//   bench_player_host FILE --plays K --after MS [--no-preload]
//       shows a stand-in of the home page first (text and an icon, as the
//       program has drawn by the time a title is chosen, so the first play
//       does not pay for the process's first text); MS later opens FILE K
//       times (each after the last one is closed) and prints the milliseconds
//       from each push to the first pixels on the screen, one line each.
//       Without --no-preload the player's library is loaded ahead, as the
//       program does once its home page is idle.
//
// Either way the toolkit is set up as the program's start-up sets it up (the
// theme, the bundled icon fonts, the text font from its cached copy), so the
// player page is the program's, not an unstyled one in the system fonts.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <clocale>
#include <cstdio>
#include <cstring>

#include "bench/players/player_window.h"
#include "tests/players/player_fixture.h"
#include "testbackend/build_paths.h"
#include "tests/plugins_media/media_test_support.h"
#include "ui/fonts.h"
#include "ui/label.h"
#include "ui/toolkit.h"

namespace {

// The program's toolkit set-up, with the text font's files already in the
// cache below `cacheDir` (the program's every launch after its first).
void setUpToolkit(QApplication& app, const QString& cacheDir) {
    ui::ToolkitSetup setup;
    setup.dataDir = buildpaths::bundleDir() + QStringLiteral("/data");
    setup.cacheDir = cacheDir;
    const QDir fonts(buildpaths::siteFontsDir());
    for (const QString& name : fonts.entryList({QStringLiteral("*.ttf")}, QDir::Files, QDir::Name)) {
        // The program's address for the file; only the cache path made from it counts.
        const QUrl url(QStringLiteral("http://127.0.0.1:54321/site/fonts/") + name);
        const QString cached = ui::FontLoader::cachePath(url, cacheDir);
        QDir().mkpath(QFileInfo(cached).absolutePath());
        if (QFile::copy(fonts.filePath(name), cached)) setup.fontUrls << url;
    }
    ui::initToolkit(app, setup);
}

}  // namespace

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
    QTemporaryDir cache;
    setUpToolkit(app, cache.path());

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
    // What a home page shows before a title is chosen: headings and lines.
    QWidget* home = new QWidget;
    auto* column = new QVBoxLayout(home);
    column->addWidget(ui::label(QStringLiteral("Tendencias"), home, 20, QFont::Bold, Qt::white));
    column->addWidget(ui::label(QStringLiteral("Estrenos de la semana"), home, 16, QFont::Bold, Qt::white));
    column->addWidget(ui::label(QStringLiteral("Drama · 2024 · 1 h 52 min"), home, 14, QFont::Normal, Qt::white));
    column->addWidget(ui::label(QStringLiteral("Nuevo episodio"), home, 12, QFont::Normal, Qt::white));
    column->addWidget(ui::iconLabel(QStringLiteral("play_arrow"), 24, Qt::white, home));
    column->addStretch();
    player.navigator->push(home, ui::Transition::None);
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
