/*
 * Reports the screens Qt knows, with the primary first. It emits displaysChanged when a screen
 * appears, disappears or becomes primary, or when its geometry, DPI or refresh rate changes. The
 * constructor watches the existing screens, and added screens are watched as they arrive. describe
 * copies one screen's properties into an engine::Display.
 */
#include "plugins/display_info/screen_displays.h"

#include <QGuiApplication>
#include <QScreen>

namespace plugins {

ScreenDisplays::ScreenDisplays(QObject* parent) : engine::DisplayInfo(parent) {
    for (QScreen* screen : QGuiApplication::screens()) watch(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        // Watching before emitting means a receiver that queries at once sees a screen whose later
        // changes will also be reported.
        watch(screen);
        emit displaysChanged();
    });
    connect(qApp, &QGuiApplication::screenRemoved, this, &DisplayInfo::displaysChanged);
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, &DisplayInfo::displaysChanged);
}

void ScreenDisplays::watch(QScreen* screen) {
    connect(screen, &QScreen::geometryChanged, this, &DisplayInfo::displaysChanged);
    connect(screen, &QScreen::availableGeometryChanged, this, &DisplayInfo::displaysChanged);
    connect(screen, &QScreen::logicalDotsPerInchChanged, this, &DisplayInfo::displaysChanged);
    connect(screen, &QScreen::physicalDotsPerInchChanged, this, &DisplayInfo::displaysChanged);
    connect(screen, &QScreen::refreshRateChanged, this, &DisplayInfo::displaysChanged);
}

engine::Display ScreenDisplays::describe(const QScreen* screen, bool primary) {
    engine::Display d;
    d.name = screen->name();
    d.geometry = screen->geometry();
    d.availableGeometry = screen->availableGeometry();
    // devicePixelRatio serves as the scale factor, for example 2.0 on a screen scaled to 200%.
    d.scaleFactor = screen->devicePixelRatio();
    d.logicalDpi = screen->logicalDotsPerInch();
    d.physicalSizeMm = screen->physicalSize();
    d.refreshRate = screen->refreshRate();
    d.primary = primary;
    return d;
}

QList<engine::Display> ScreenDisplays::displays() const {
    QList<engine::Display> out;
    const QScreen* primary = QGuiApplication::primaryScreen();
    // With no primary screen the list holds only the other screens, none of them marked primary.
    if (primary) out << describe(primary, true);
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen != primary) out << describe(screen, false);
    }
    return out;
}

engine::Display ScreenDisplays::primaryDisplay() const {
    const QScreen* primary = QGuiApplication::primaryScreen();
    // With no primary screen, a default-constructed Display is returned.
    return primary ? describe(primary, true) : engine::Display{};
}

}  // namespace plugins
