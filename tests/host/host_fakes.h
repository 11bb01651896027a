#pragma once

#include <QString>

#include "testbackend/build_paths.h"

namespace hosttest {

// FAKE_DIR in tests/host/CMakeLists.txt: the fake app modules and plugins.
inline QString hostFakesDir() { return buildpaths::binaryDir() + QStringLiteral("/tests/host_fakes"); }

}  // namespace hosttest
