#include "plugins/web_view/hardened_page.h"

#include <QAuthenticator>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineQuotaRequest>
#include <QWebEngineRegisterProtocolHandlerRequest>

namespace web_view {

HardenedPage::HardenedPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent) {
    // Camera, microphone, location, notifications, screen capture, pointer
    // lock: a video page needs none of them.
    connect(this, &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl& origin, Feature feature) {
                setFeaturePermission(origin, feature, PermissionDeniedByUser);
            });
    connect(this, &QWebEnginePage::fullScreenRequested, this,
            [](QWebEngineFullScreenRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
            [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
            [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    connect(this, &QWebEnginePage::quotaRequested, this,
            [](QWebEngineQuotaRequest request) { request.reject(); });
    QT_WARNING_POP
    connect(this, &QWebEnginePage::selectClientCertificate, this,
            [](QWebEngineClientCertificateSelection selection) { selection.selectNone(); });
    // A password prompt drawn over the app by a third-party page would be a
    // phishing tool: cancel the request instead.
    connect(this, &QWebEnginePage::authenticationRequired, this,
            [](const QUrl&, QAuthenticator* authenticator) { *authenticator = QAuthenticator(); });
    connect(this, &QWebEnginePage::proxyAuthenticationRequired, this,
            [](const QUrl&, QAuthenticator* authenticator, const QString&) {
                *authenticator = QAuthenticator();
            });
}

bool HardenedPage::isWebAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

bool HardenedPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    Q_UNUSED(type);
    // Frames inside the page keep Chromium's own rules: a web page cannot
    // frame local files, and unknown schemes are refused by the profile.
    if (!isMainFrame) return true;
    if (isWebAddress(url)) {
        m_ownHtmlPending = false;
        return true;
    }
    if (m_ownHtmlPending && url.scheme() == QLatin1String("data")) {
        m_ownHtmlPending = false;
        return true;
    }
    emit navigationBlocked(url);
    return false;
}

QWebEnginePage* HardenedPage::createWindow(WebWindowType type) {
    Q_UNUSED(type);
    return nullptr;
}

void HardenedPage::javaScriptAlert(const QUrl&, const QString&) {}

bool HardenedPage::javaScriptConfirm(const QUrl&, const QString&) { return false; }

bool HardenedPage::javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) {
    return false;
}

QStringList HardenedPage::chooseFiles(FileSelectionMode, const QStringList&, const QStringList&) {
    return {};
}

}  // namespace web_view
