#pragma once

#include <QWebEnginePage>

namespace web_view {

// A page for third-party content that cannot be trusted: its top document
// may only be an http or https page (or the HTML text the app gives it),
// it opens no windows and no dialogs, and every permission it asks for is
// denied.
class HardenedPage : public QWebEnginePage {
    Q_OBJECT
public:
    HardenedPage(QWebEngineProfile* profile, QObject* parent);

    // The next top-document navigation to a data: address is the HTML text
    // the app set (QWebEnginePage::setHtml navigates to one), not the page's.
    void expectOwnHtml() { m_ownHtmlPending = true; }

    static bool isWebAddress(const QUrl& url);

signals:
    void navigationBlocked(const QUrl& address);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
    void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& msg,
                          const QString& defaultValue, QString* result) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                            const QStringList& acceptedMimeTypes) override;

private:
    bool m_ownHtmlPending = false;
};

}  // namespace web_view
