#include <QApplication>

#include "tests/screens_home/home_test_support.h"
#include "ui/fonts.h"
#include "ui/image_loader.h"
#include "ui/timing.h"
#include "testbackend/build_paths.h"
#include "tests/support/test_main.h"

REELVANE_TEST_PROGRAM(screens_home) {
    QApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral("1.1.0+2"));
    // The bundle's logo and icon fonts, as start-up sets them up.
    ui::ImageLoader::shared()->setAssetRoot(buildpaths::bundleDir() + QStringLiteral("/data"));
    ui::loadBundledIconFonts(buildpaths::bundleDir() + QStringLiteral("/data/assets"));
    int failures = 0;
    for (const auto& run : hometest::runners()) failures += run(argc, argv);
    return failures == 0 ? 0 : 1;
}
