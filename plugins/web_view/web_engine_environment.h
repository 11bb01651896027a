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

// `chromiumFlags` (QTWEBENGINE_CHROMIUM_FLAGS) with what keeps the engine to
// the helper processes that do work, as Qt keeps its network and GPU
// services in this process already: the audio service runs in this process
// too (out of it, it lives as a process of its own as long as the program
// once a page has played sound, and runs without the sandbox in any case),
// and the helpers that run without the sandbox start as plain processes
// instead of from a zygote of their own, which would otherwise wait idle for
// ever beside the renderers' one. The sandbox of every process stays as it
// was. What the environment says of either is left as it is; a list of
// features it disables gets the audio service's added.
QByteArray withHelperProcessFlags(const QByteArray& chromiumFlags);

// Applies withHelperProcessFlags() and chooseSandbox() to this process's
// environment before the web engine starts, writing one warning when it
// switches the sandbox off. Call it before the first web view; later calls
// do nothing.
void prepareWebEngineEnvironment();

}  // namespace web_view
