#pragma once

#include <QObject>
#include <functional>

// The one process-wide "stop all audio" callback: the live TV screen created
// last sets it, the tab shell calls it when the user leaves the live TV tab.
//
//   stopAudioHook::set(this, [this] { stopAllAudio(); });   // replaces any
//   stopAudioHook::call();                                  // if set
//   stopAudioHook::clear(this);   // only when this owner still holds it
//
// An owner that is destroyed without clearing leaves the hook unset.
namespace stopAudioHook {

void set(const QObject* owner, std::function<void()> callback);
// Clears the hook only when `owner` set the callback it holds now.
void clear(const QObject* owner);
bool isSet();
const QObject* owner();
// Runs the callback when one is set.
void call();

}  // namespace stopAudioHook
