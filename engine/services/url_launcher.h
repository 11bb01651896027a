#pragma once

#include <QObject>
#include <QUrl>

#include "engine/export.h"

namespace engine {

// Opens an address in the user's default application (the browser, the
// mail program). Only what UrlPolicy::mayOpenExternally allows is opened.
class REELVANE_EXPORT UrlLauncher : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kServiceName = "url_launcher";

    // The desktop has one handler per scheme, so an external application
    // and the platform's default mode open the same program; both are kept
    // so that callers can say which they meant.
    enum class Mode { PlatformDefault, ExternalApplication };

    // True when the address was handed to its application; false when it
    // was refused or the desktop could not open it.
    virtual bool openUrl(const QUrl& url, Mode mode = Mode::PlatformDefault) = 0;

protected:
    using QObject::QObject;
};

}  // namespace engine
