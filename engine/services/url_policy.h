#pragma once

#include <QUrl>

#include "engine/export.h"

namespace engine {

// Which addresses the program hands on, decided in one place: to the desktop
// (the address opener) and to an embedded page's navigation.
struct REELVANE_EXPORT UrlPolicy {
    // http or https with a host.
    static bool isWebAddress(const QUrl& url);
    // What may be given to the desktop's default application: a web address
    // or a mailto address. Never file:, never another scheme, whose handler
    // could be any program on the machine.
    static bool mayOpenExternally(const QUrl& url);
};

}  // namespace engine
