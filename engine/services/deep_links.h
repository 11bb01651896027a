#pragma once

#include <QObject>
#include <QUrl>

#include "engine/export.h"

namespace engine {

// The sign-in callback links that reach the program: from its own command
// line, or handed over by a later start of the program by the same user.
// Only the sign-in callback is ever emitted; every other link is dropped
// before it gets here.
class REELVANE_EXPORT DeepLinks : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kServiceName = "deep_links";
    static constexpr const char* kCallbackScheme = "io.supabase.quorrel";
    static constexpr const char* kCallbackHost = "login-callback";
    // A callback link is short (a one-time code and a state); anything
    // longer is not one and is dropped unread.
    static constexpr int kMaxLinkBytes = 8192;

    // True for "io.supabase.quorrel://login-callback..." (scheme and host
    // compared without case, as URLs do) within the size limit.
    static bool isSignInCallback(const QUrl& link);

    // Whether this process receives the links of later starts (it is the
    // user's running instance).
    virtual bool isPrimaryInstance() const = 0;

signals:
    // Each accepted link, once. Links that arrive while nothing is
    // connected are kept and delivered, in order, to the first receiver on
    // the next turn of the event loop after it connects.
    void linkReceived(const QUrl& link);

protected:
    using QObject::QObject;
};

}  // namespace engine
