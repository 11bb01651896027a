#include "app/utils/stream_address.h"

#include <QDir>
#include <QFileInfo>

#include "app/config/app_config.h"

namespace streams {

bool isDirectStream(const QString& address, const QStringList& hostFragments) {
    if (address.endsWith(QLatin1String(".mp4")) || address.endsWith(QLatin1String(".m3u8"))) return true;
    for (const QString& fragment : hostFragments)
        if (!fragment.isEmpty() && address.contains(fragment)) return true;
    return false;
}

bool isDirectStream(const QString& address) {
    return isDirectStream(address, AppConfig::current().directStreamHostFragments);
}

bool isDownloadable(const QString& address, const QStringList& hostFragments) {
    if (address.isEmpty()) return false;
    const QString lower = address.toLower();
    if (lower.contains(QLatin1String("iframe"))) return false;
    for (const QString& fragment : hostFragments)
        if (!fragment.isEmpty() && lower.contains(fragment.toLower())) return false;
    return true;
}

bool isDownloadable(const QString& address) {
    return isDownloadable(address, AppConfig::current().nonDownloadableHostFragments);
}

std::optional<QUrl> webUrl(const QString& address) {
    const QUrl url(address.trimmed(), QUrl::TolerantMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return std::nullopt;
    return url;
}

bool isWebAddress(const QString& address) { return webUrl(address).has_value(); }

namespace {
QString resolved(const QString& path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return QDir::cleanPath(canonical.isEmpty() ? info.absoluteFilePath() : canonical);
}
}  // namespace

bool isInsideFolder(const QString& path, const QString& folder) {
    if (path.isEmpty() || folder.isEmpty()) return false;
    const QString root = resolved(folder);
    const QString file = resolved(path);
    return file.startsWith(root + QLatin1Char('/')) && file.size() > root.size() + 1;
}

}  // namespace streams
