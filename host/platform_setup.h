#pragma once

#include <functional>
#include <memory>

class QApplication;

namespace host {

// Before QApplication: X11 by default where a display is available and the
// user chose no platform (video through libmpv needs it), pass-through
// high-DPI scale factors. True when it chose the platform itself (see
// forgetChosenPlatform).
bool prepareGuiPlatform();

// After QApplication: a platform chosen by prepareGuiPlatform() leaves the
// environment again, so that the programs the address opener starts (a
// browser, a mail program) pick their own.
void forgetChosenPlatform(bool chosenHere);

// Makes the application object. When no display can be opened Qt would end
// the process from inside with an abort: instead its messages are dropped,
// one line "reelvane: cannot start: ..." is printed and the process exits
// with code 1, as for every other failure to create the window. Qt's
// messages during a successful start are passed on afterwards.
std::unique_ptr<QApplication> createApplication(int& argc, char** argv);

// After QApplication: name, version, organisation, icon, desktop file, and
// no automatic quit (the main window's close path ends the loop).
void describeApplication();

}  // namespace host
