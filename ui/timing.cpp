/*
 * Holds one process-wide duration multiplier in an atomic value; scaled() rounds nominal
 * milliseconds times that multiplier.
 */
#include "ui/timing.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace ui::timing {
namespace {
std::atomic<double> g_scale{1.0};
}

void setScale(double scale) { g_scale.store(std::max(0.0, scale)); }
double scale() { return g_scale.load(); }
int scaled(int nominalMs) { return int(std::lround(nominalMs * g_scale.load())); }

}  // namespace ui::timing
