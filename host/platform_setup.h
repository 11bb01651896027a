#pragma once

namespace host {

// Before QApplication: X11 by default where a display is available and the
// user chose no platform (video through libmpv needs it), pass-through
// high-DPI scale factors, shared GL contexts for the web view.
void prepareGuiPlatform();

// After QApplication: name, version, organisation, icon, desktop file, and
// no automatic quit (the main window's close path ends the loop).
void describeApplication();

}  // namespace host
