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

// How long the engine's audio helper process outlives the last sound a page
// played: the next page that plays sound starts a new one.
constexpr int kAudioHelperIdleMs = 2000;

// `chromiumFlags` (QTWEBENGINE_CHROMIUM_FLAGS) with what keeps the engine's
// helper processes to those that work: no zygote of its own for the helpers
// that run without the sandbox in any case (they start as plain processes,
// sandboxed as before; the renderers' zygote stays), and an audio helper that
// ends kAudioHelperIdleMs after its last stream instead of living as long as
// the program. A flag the environment gave already is left as it is.
QByteArray withHelperProcessFlags(const QByteArray& chromiumFlags);

// Applies chooseSandbox() and withHelperProcessFlags() to this process's
// environment before the web engine starts, writing one warning when it
// switches the sandbox off. Call it before the first web view; later calls
// do nothing.
void prepareWebEngineEnvironment();

}  // namespace web_view
