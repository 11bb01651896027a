#pragma once

class QWidget;

// The television-mode test of the screens.
class HardwareUtils {
public:
    // Whether the program runs on a television. Never on this platform: the
    // first call stores the answer (false) and later calls give it back, so the
    // screens' television branches stay inactive.
    static bool isTV(const QWidget* context);
};
