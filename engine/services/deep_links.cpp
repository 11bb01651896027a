#include "engine/services/deep_links.h"

namespace engine {

bool DeepLinks::isSignInCallback(const QUrl& link) {
    if (!link.isValid()) return false;
    if (link.toEncoded().size() > kMaxLinkBytes) return false;
    // QUrl keeps the scheme and host in lower case.
    return link.scheme() == QLatin1String(kCallbackScheme) &&
           link.host() == QLatin1String(kCallbackHost);
}

}  // namespace engine
