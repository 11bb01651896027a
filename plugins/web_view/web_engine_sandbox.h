#pragma once

#include <QByteArray>

namespace web_view {

// Whether the web engine starts without Chromium's sandbox, which refuses
// to run as root: for an effective user id of 0 it is switched off, unless
// the environment has switched it off already (QTWEBENGINE_DISABLE_SANDBOX,
// or --no-sandbox among QTWEBENGINE_CHROMIUM_FLAGS). Any other user keeps it.
struct SandboxChoice {
    bool switchOff = false;  // set QTWEBENGINE_DISABLE_SANDBOX before the engine starts
};
SandboxChoice chooseSandbox(unsigned effectiveUserId, const QByteArray& disableSandbox,
                            const QByteArray& chromiumFlags);

// Applies chooseSandbox() for this process before the web engine starts,
// writing one warning when it switches the sandbox off. Call it before the
// first web view; later calls do nothing.
void prepareWebEngineSandbox();

}  // namespace web_view
