#pragma once

#include <QString>
#include <QUrl>

class QApplication;

// One call that sets the toolkit up for the application, at start:
//
//   ui::ToolkitSetup setup;
//   setup.dataDir = engine.project().dataDir;          // holds assets/
//   setup.cacheDir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
//   setup.fontUrl = QUrl(AppConfig::current().fontUrl);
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
    QUrl fontUrl;  // empty: the system font is used
};

void initToolkit(QApplication& app, const ToolkitSetup& setup);

}  // namespace ui
