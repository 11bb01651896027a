/*
 * Sets up the whole toolkit in order: theme, keys, accessibility, focus rules, icon fonts, then
 * the shared image loader's asset root, disk cache and memory limits.
 */
#include "ui/toolkit.h"

#include <QApplication>
#include <QDir>

#include "ui/accessibility.h"
#include "ui/fonts.h"
#include "ui/image_loader.h"
#include "ui/keys.h"
#include "ui/pressable.h"
#include "ui/theme.h"

namespace ui {

void initToolkit(QApplication& app, const ToolkitSetup& setup) {
    applyTheme(app);
    installActivationKeys();
    installPressableAccessibility();
    installScrollAreaAccessibility();
    installFocusRules();
    loadBundledIconFonts(QDir(setup.dataDir).filePath(QStringLiteral("assets")));
    ImageLoader* images = ImageLoader::shared();
    images->setAssetRoot(setup.dataDir);
    images->setDiskCacheDirectory(QDir(setup.cacheDir).filePath(QStringLiteral("images")));
    images->memoryCache().setMaximumSize(ImageMemoryCache::kDefaultMaxCount);
    images->memoryCache().setMaximumSizeBytes(ImageMemoryCache::kDefaultMaxBytes);
    // Starts one FontLoader per URL, parented to the application; each deletes itself once it
    // reports finished.
    for (const QUrl& url : setup.fontUrls) {
        auto* fonts = new FontLoader(&app);
        QObject::connect(fonts, &FontLoader::finished, fonts, &QObject::deleteLater);
        fonts->load(url, setup.cacheDir);
    }
}

}  // namespace ui
