/*
 * Builds avatar image addresses from a stored value and a web backend base. An absolute "http…"
 * value is kept only if it parses as an http or https address with a host. Any other value is
 * appended to the base and kept only if the result stays on the base's scheme, host and port, with
 * no user part, and below its path. When a check fails, each public function returns its own
 * fallback.
 */
#include "app/utils/avatar_url.h"

#include <QUrl>

#include "app/config/app_config.h"

namespace {

const QString kDefaultAvatarPath = QStringLiteral("/avatars/red.png");

// A host is required, so a value such as "http:x.png" fails even though its scheme is http.
bool isWebAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

// `joined` still names a place below `base`: same scheme, host and port, no
// user part, and its path (with ".." resolved) inside the base's path.
bool staysBelow(const QUrl& joined, const QUrl& base) {
    if (joined.scheme().compare(base.scheme(), Qt::CaseInsensitive) != 0) return false;
    if (joined.host().compare(base.host(), Qt::CaseInsensitive) != 0) return false;
    if (joined.port() != base.port() || !joined.userInfo().isEmpty()) return false;
    QString prefix = base.path();
    // The trailing slash stops a base path "/app" from accepting "/application/x.png".
    if (!prefix.endsWith(QLatin1Char('/'))) prefix += QLatin1Char('/');
    // Resolving ".." first makes "/app/../x.png" count as "/x.png", which is outside "/app/".
    return joined.adjusted(QUrl::NormalizePathSegments).path().startsWith(prefix);
}

// `avatarValue` joined onto `webBackendBaseUrl` when checked, else `fallback`.
QString checkedAvatarUrl(const QString& avatarValue, const QString& webBackendBaseUrl, const QString& fallback) {
    if (avatarValue.startsWith(QLatin1String("http"))) {
        return isWebAddress(QUrl(avatarValue, QUrl::StrictMode)) ? avatarValue : fallback;
    }
    // The join is plain text, so a stored "@other.host/x.png" turns the base's host into a user
    // part; the parsed host then differs and the check rejects it.
    const QString joined = webBackendBaseUrl + avatarValue;
    const QUrl url(joined, QUrl::StrictMode);
    const QUrl base(webBackendBaseUrl, QUrl::StrictMode);
    if (!isWebAddress(url) || !isWebAddress(base) || !staysBelow(url, base)) return fallback;
    return joined;
}

}  // namespace

QString getAvatarUrl(const QString& avatarValue, const QString& webBackendBaseUrl) {
    const QString fallback = webBackendBaseUrl + kDefaultAvatarPath;
    if (avatarValue.isEmpty()) return fallback;
    return checkedAvatarUrl(avatarValue, webBackendBaseUrl, fallback);
}

QString getEditorAvatarUrl(const QString& avatarValue, const QString& webBackendBaseUrl) {
    if (avatarValue.isEmpty()) return webBackendBaseUrl;
    return checkedAvatarUrl(avatarValue, webBackendBaseUrl, webBackendBaseUrl);
}

QString getAvatarUrl(const QString& avatarValue) {
    return getAvatarUrl(avatarValue, AppConfig::current().webBackendBaseUrl);
}
