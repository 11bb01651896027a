#pragma once

// The program's native player page in a window of the benchmarks' size and
// place (where the program's own window set-up puts its window), shared by
// the benchmark and its host process.

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include "app/screens/player_screen.h"
#include "app/utils/player_context.h"
#include "bench/probe/pattern_probe.h"
#include "engine/services/video_player.h"
#include "ui/navigator.h"

namespace benchplayers {

inline benchprobe::Region windowRegion() {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    return benchprobe::centredWindow(screen.width(), screen.height());
}

class PlayerWindow {
public:
    QWidget window;
    ui::Navigator* navigator = nullptr;
    PlayerContext context;

    PlayerWindow(engine::VideoPlayerFactory* factory, const PlayerContext& stores) {
        const benchprobe::Region r = windowRegion();
        window.setGeometry(r.x, r.y, r.width, r.height);
        navigator = new ui::Navigator(&window);
        navigator->resize(r.width, r.height);
        navigator->push(new QWidget, ui::Transition::None);
        context = stores;
        context.videoPlayers = factory;
    }

    void show() {
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
    }

    // Pushes the player page for `address` (no transition) and returns it.
    PlayerScreen* open(const QString& address) {
        PlayerRequest request;
        request.player = PlayerRequest::Player::Native;
        request.videoUrl = address;
        request.title = QStringLiteral("Banco de pruebas");
        auto* screen = new PlayerScreen(request, context);
        navigator->push(screen, ui::Transition::None);
        return screen;
    }

    // Milliseconds from the push of the player page to the first pixels of
    // the video on the screen; -1 on failure. The page stays open when
    // `keep` is given.
    double timeToPixels(const QString& address, PlayerScreen** keep = nullptr) {
        benchprobe::PatternProbe(windowRegion()).waitUntilGone(5000);
        const auto start = benchprobe::Clock::now();
        PlayerScreen* screen = open(address);
        benchprobe::BackgroundWait wait(windowRegion(), start, 30000);
        while (!wait.done() && !screen->hasError()) QTest::qWait(2);
        const double ms = wait.done() ? wait.milliseconds() : -1;
        if (keep) {
            *keep = screen;
        } else {
            navigator->pop();
            QTest::qWait(300);
        }
        return ms;
    }
};

}  // namespace benchplayers
