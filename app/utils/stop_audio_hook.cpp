#include "app/utils/stop_audio_hook.h"

namespace {

struct Hook {
    const void* owner = nullptr;
    StopAudioCallback callback;
};

Hook& hook() {
    static Hook instance;
    return instance;
}

}  // namespace

void setStopAudioHook(const void* owner, StopAudioCallback callback) {
    hook().owner = callback ? owner : nullptr;
    hook().callback = std::move(callback);
}

bool clearStopAudioHook(const void* owner) {
    if (!hook().callback || hook().owner != owner) return false;
    hook() = Hook{};
    return true;
}

const StopAudioCallback& stopAudioHook() { return hook().callback; }
const void* stopAudioHookOwner() { return hook().owner; }
