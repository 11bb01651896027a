#pragma once

#include <QList>
#include <QString>
#include <QUrl>

class QApplication;

// One call that sets the toolkit up for the application, at start:
//
//   ui::ToolkitSetup setup;
//   setup.dataDir = engine.project().dataDir;          // holds assets/
//   setup.cacheDir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
//   setup.fontUrls = {QUrl(".../Outfit_400Regular.ttf"), QUrl(".../Outfit_700Bold.ttf")};
//   ui::initToolkit(*qApp, setup);
//
// It applies the theme, registers the bundled icon fonts, points the shared
// image loader at the assets and at a disk cache below cacheDir with the
// memory limits of 50 images and 52,428,800 bytes, and starts fetching the
// text font (the system sans font stands in until it arrives, or for good).
namespace ui {

struct ToolkitSetup {
    QString dataDir;
    QString cacheDir;
    // The text font's files (one per weight of one family), each fetched and
    // cached on its own; none: the system font is used.
    QList<QUrl> fontUrls;
};

void initToolkit(QApplication& app, const ToolkitSetup& setup);

}  // namespace ui
