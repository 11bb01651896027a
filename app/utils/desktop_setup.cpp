#include "app/utils/desktop_setup.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "engine/engine.h"

void DesktopSetup::init(engine::Engine& engine) { init(engine.topLevelWindow()); }

void DesktopSetup::init(QWidget* window) {
    if (!window) return;
    // A normal, decorated title bar with the window buttons. Changing the
    // flags recreates the native window, so only when they are not so.
    if (window->windowFlags() & Qt::FramelessWindowHint) {
        window->setWindowFlags(window->windowFlags() & ~Qt::FramelessWindowHint);
    }
    window->resize(kWidth, kHeight);
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect avail = screen->availableGeometry();
        QRect frame(QPoint(0, 0), QSize(kWidth, kHeight));
        frame.moveCenter(avail.center());
        window->move(frame.topLeft());
    }
    window->setMinimumSize(kMinWidth, kMinHeight);
    // A fully transparent background would show through the page on X11;
    // the root paints black over the whole window instead.
    window->setWindowTitle(QString::fromLatin1(kTitle));
    window->show();
    window->raise();
    window->activateWindow();
}
