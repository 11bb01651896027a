#pragma once

// Window geometry scaled from logical to physical pixels for a monitor's DPI.
// Shared by the Windows layer and the portable host; no Qt, no Win32.

namespace host {

struct PhysicalRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PhysicalRect&) const = default;
};

constexpr int kBaseDpi = 96;

// Each product of a logical value and dpi/96 is cut toward zero.
constexpr PhysicalRect scaleToPhysical(int x, int y, int width, int height, unsigned dpi) {
    const double scale = static_cast<double>(dpi) / kBaseDpi;
    return PhysicalRect{static_cast<int>(x * scale), static_cast<int>(y * scale),
                        static_cast<int>(width * scale), static_cast<int>(height * scale)};
}

}  // namespace host
