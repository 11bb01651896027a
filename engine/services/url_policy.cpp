/*
 * Decides which addresses may leave the program: a web address needs http or https and a host,
 * mailto needs a non-empty path, and anything else is refused.
 */
#include "engine/services/url_policy.h"

namespace engine {

bool UrlPolicy::isWebAddress(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme();  // QUrl keeps it in lower case
    return scheme == QLatin1String("https") || scheme == QLatin1String("http");
}

bool UrlPolicy::mayOpenExternally(const QUrl& url) {
    if (isWebAddress(url)) return true;
    return url.isValid() && url.scheme() == QLatin1String("mailto") && !url.path().isEmpty();
}

}  // namespace engine
