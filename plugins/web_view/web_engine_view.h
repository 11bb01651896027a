#pragma once

#include <QPointer>
#include <functional>
#include <map>
#include <memory>

#include "engine/services/web_view.h"

class QWebChannel;
class QWebEngineLoadingInfo;
class QWebEngineProfile;
class QWebEngineView;

namespace web_view {

class HardenedPage;

// The one object the page's host channel publishes. Its only method is
// postMessage; it has no signals or properties of its own, so a script that
// holds it can do nothing else with it.
class HostChannelObject : public QObject {
    Q_OBJECT
public:
    explicit HostChannelObject(std::function<void(const QString&)> deliver, QObject* parent)
        : QObject(parent), m_deliver(std::move(deliver)) {}

    Q_INVOKABLE void postMessage(const QString& text) { m_deliver(text); }

private:
    std::function<void(const QString&)> m_deliver;
};

class WebEngineView : public engine::WebViewWidget {
    Q_OBJECT
public:
    WebEngineView(std::shared_ptr<QWebEngineProfile> profile, QWidget* parent);
    ~WebEngineView() override;

    quint64 load(const QUrl& address) override;
    quint64 setHtml(const QString& html) override;
    void runScript(const QString& script, ScriptWorld world, ScriptCallback callback) override;
    void setBackgroundColor(const QColor& color) override;
    void setAudioMuted(bool muted) override;
    bool isAudioMuted() const override;
    QUrl url() const override;
    bool isLoading() const override { return m_loading; }
    void setLifecycle(Lifecycle state) override;
    Lifecycle lifecycle() const override { return m_lifecycle; }

private:
    void installHostChannel();
    void onLoadingChanged(const QWebEngineLoadingInfo& info);
    void onRenderProcessTerminated(int status, int exitCode);
    void finishScript(quint64 id, const QVariant& result);
    void failPendingScripts();
    void applyLifecycle();
    void wake();

    // The profile outlives every page made on it.
    std::shared_ptr<QWebEngineProfile> m_profile;
    QWebEngineView* m_view = nullptr;
    HardenedPage* m_page = nullptr;
    QWebChannel* m_channel = nullptr;
    bool m_loading = false;
    Lifecycle m_lifecycle = Lifecycle::Active;
    // The number of the latest load() or setHtml().
    quint64 m_load = 0;
    quint64 m_nextScript = 0;
    std::map<quint64, ScriptCallback> m_pendingScripts;
};

}  // namespace web_view
