#pragma once

#include <QString>

// Folders of this checkout and of its build, for the tests, the benchmarks
// and the local backend's defaults. They are compiled into one small
// generated source in the build folder (reelvane_build_paths), so that no
// other object holds a folder name: the compiler cache can then reuse every
// other object in a fresh clone somewhere else.
namespace buildpaths {

QString sourceDir();     // the checkout
QString binaryDir();     // the build folder
QString bundleDir();     // the bundle: <build>/bundle
QString mediaDir();      // sample media made at build time (cmake/TestMedia.cmake)
QString cdnDir();        // scripts the local backend serves at /site/cdn/
QString siteFontsDir();  // fonts the local backend serves at /site/fonts/
QString testProgramDir();  // test programs and their helpers: <build>/tests/bin

}  // namespace buildpaths
