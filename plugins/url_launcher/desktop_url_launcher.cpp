/*
 * Opens an address only when the engine's URL policy allows opening it externally. The address
 * goes to an injected opener, or to QDesktopServices by default; the requested mode is ignored.
 */
#include "plugins/url_launcher/desktop_url_launcher.h"

#include <QDesktopServices>
#include <QLoggingCategory>

#include "engine/services/url_policy.h"

Q_LOGGING_CATEGORY(lcUrlLauncher, "reelvane.urllauncher")

namespace plugins {

DesktopUrlLauncher::DesktopUrlLauncher(Opener opener, QObject* parent)
    : engine::UrlLauncher(parent), m_opener(std::move(opener)) {
    // An empty opener from the caller falls back to the desktop's.
    if (!m_opener) m_opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

bool DesktopUrlLauncher::openUrl(const QUrl& url, Mode) {
    if (!engine::UrlPolicy::mayOpenExternally(url)) {
        // The address itself may carry codes; the scheme says enough.
        qCWarning(lcUrlLauncher) << "Refused to open an address with the scheme" << url.scheme();
        return false;
    }
    return m_opener(url);
}

}  // namespace plugins
