#include "app/utils/hardware_utils.h"

namespace {

// No television build exists on this platform.
bool detectTelevision() { return false; }

}  // namespace

bool HardwareUtils::isTV(const QWidget* /*context*/) {
    static const bool answer = detectTelevision();
    return answer;
}
