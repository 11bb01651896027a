#include "app/utils/stop_audio_hook.h"

#include <QPointer>

namespace stopAudioHook {
namespace {

struct Hook {
    QPointer<const QObject> owner;
    std::function<void()> callback;
};

Hook& hook() {
    static Hook h;
    return h;
}

}  // namespace

void set(const QObject* owner, std::function<void()> callback) {
    hook().owner = owner;
    hook().callback = std::move(callback);
}

void clear(const QObject* owner) {
    if (hook().owner.data() != owner) return;
    hook().owner = nullptr;
    hook().callback = nullptr;
}

bool isSet() { return hook().owner && hook().callback; }

const QObject* owner() { return hook().owner.data(); }

void call() {
    if (!isSet()) return;
    const auto callback = hook().callback;
    callback();
}

}  // namespace stopAudioHook
