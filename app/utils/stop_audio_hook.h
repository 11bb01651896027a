#pragma once

#include <functional>

// The process-wide "stop all audio" operation of the live TV page: the page
// sets it when it starts and clears it when it goes; the tab shell calls it
// when the viewer leaves the live TV tab. Several live TV pages can exist at
// once (the shell's and one opened from the side menu), so each page names
// itself as the owner and clears the hook only while it still holds its own.
//
//   setStopAudioHook(this, [this] { _stopAllAudio(); });
//   ...
//   clearStopAudioHook(this);          // in the page's destructor
//   if (const auto& hook = stopAudioHook()) hook();
using StopAudioCallback = std::function<void()>;

// Replaces whatever was set before with `callback`, held by `owner`.
void setStopAudioHook(const void* owner, StopAudioCallback callback);
// Clears the hook when `owner` still holds it; true when it did.
bool clearStopAudioHook(const void* owner);
// The hook, empty when none is set.
const StopAudioCallback& stopAudioHook();
// Who holds the hook (null when none does).
const void* stopAudioHookOwner();
