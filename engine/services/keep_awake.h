#pragma once

#include <QObject>

#include "engine/export.h"

namespace engine {

// Keeps the display from blanking or locking while something is playing.
// One request per owner: acquiring twice with the same owner is one
// request, and one release (or the owner's destruction) ends it. The display
// is kept awake while any owner holds a request. Failures (no screen saver
// service on the desktop) are ignored.
class REELVANE_EXPORT DisplayKeepAwake : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kServiceName = "display_keep_awake";

    virtual void acquire(const QObject* owner) = 0;
    virtual void release(const QObject* owner) = 0;
    virtual bool isHeldBy(const QObject* owner) const = 0;
    // Whether any owner holds a request.
    virtual bool isActive() const = 0;

protected:
    using QObject::QObject;
};

}  // namespace engine
