#include "app/utils/desktop_setup.h"

#include <QColor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "engine/engine.h"
#include "engine/services/window_manager.h"

void DesktopSetup::init(engine::Engine& engine) {
    if (auto* windows = engine.services().get<engine::WindowManager>()) {
        init(*windows);
    } else {
        init(engine.topLevelWindow());
    }
}

void DesktopSetup::init(engine::WindowManager& window) {
    // The window manager is ready as soon as it is registered; the window
    // is ready to be shown at once.
    window.setTitleBarStyle(engine::WindowManager::TitleBarStyle::Normal);
    window.setSize(QSize(kWidth, kHeight));
    window.center();
    window.setMinimumSize(QSize(kMinWidth, kMinHeight));
    window.setBackgroundColor(Qt::transparent);
    window.setSkipTaskbar(false);
    window.setTitle(QString::fromLatin1(kTitle));
    window.show();
    window.focus();
}

void DesktopSetup::init(QWidget* window) {
    if (!window) return;
    // Without the window-management plugin: the same steps on the window
    // directly. A normal, decorated title bar with the window buttons.
    // Changing the flags recreates the native window, so only when they
    // are not so.
    if (window->windowFlags() & Qt::FramelessWindowHint) {
        window->setWindowFlags(window->windowFlags() & ~Qt::FramelessWindowHint);
    }
    window->resize(kWidth, kHeight);
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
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
