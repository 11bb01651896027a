#include "plugins/web_view/web_engine_view.h"

#include <malloc.h>

#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include "engine/texture_composition.h"
#include "plugins/web_view/hardened_page.h"

namespace web_view {

namespace {

// What a page (or a whole view) used in this process is freed over the next
// moments; the allocator then gives the free memory back to the system, once
// for everything that went meanwhile.
void returnFreedMemorySoon() {
    static bool pending = false;
    if (pending || !qApp) return;
    pending = true;
    QTimer::singleShot(2000, qApp, [] {
        pending = false;
        malloc_trim(0);
    });
}

constexpr quint32 worldId(engine::WebViewWidget::ScriptWorld world) {
    return world == engine::WebViewWidget::ScriptWorld::Host
               ? quint32(QWebEngineScript::ApplicationWorld)
               : quint32(QWebEngineScript::MainWorld);
}

// Runs in the host world of every top document before the page's own
// scripts. Messages posted before the channel is connected are kept and
// sent once it is.
constexpr const char* kHostShim = R"JS(
(function () {
  'use strict';
  if (window.reelvane) return;
  var pending = [];
  var host = null;
  Object.defineProperty(window, 'reelvane', {
    value: Object.freeze({
      postMessage: function (text) {
        text = String(text);
        if (host) host.postMessage(text); else pending.push(text);
      }
    })
  });
  if (typeof qt === 'undefined' || !qt.webChannelTransport) return;
  new QWebChannel(qt.webChannelTransport, function (channel) {
    host = channel.objects.host;
    pending.splice(0).forEach(function (text) { host.postMessage(text); });
  });
})();
)JS";

QString hostWorldScript() {
    QFile channelJs(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!channelJs.open(QIODevice::ReadOnly)) {
        qWarning("web_view: qwebchannel.js is missing; page messages will not arrive");
        return QString::fromUtf8(kHostShim);
    }
    return QString::fromUtf8(channelJs.readAll()) + QLatin1Char('\n') + QString::fromUtf8(kHostShim);
}

QString terminationReason(int status, int exitCode) {
    switch (status) {
    case QWebEnginePage::CrashedTerminationStatus:
        return QStringLiteral("the page's renderer crashed (exit code %1)").arg(exitCode);
    case QWebEnginePage::KilledTerminationStatus:
        return QStringLiteral("the page's renderer was killed (exit code %1)").arg(exitCode);
    default:
        return QStringLiteral("the page's renderer ended (exit code %1)").arg(exitCode);
    }
}

}  // namespace

WebEngineView::WebEngineView(std::shared_ptr<QWebEngineProfile> profile, QWidget* parent)
    : engine::WebViewWidget(parent), m_profile(std::move(profile)) {
    m_page = new HardenedPage(m_profile.get(), this);
    m_view = new QWebEngineView(this);
    m_view->setPage(m_page);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);

    installHostChannel();

    connect(m_page, &QWebEnginePage::loadingChanged, this, &WebEngineView::onLoadingChanged);
    connect(m_page, &QWebEnginePage::urlChanged, this, &WebEngineView::urlChanged);
    connect(m_page, &HardenedPage::navigationBlocked, this, &WebEngineView::navigationBlocked);
    // A freeze or discard asked while the page showed waits for it to hide.
    connect(m_page, &QWebEnginePage::visibleChanged, this, [this](bool visible) {
        if (!visible) applyLifecycle();
    });
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
                onRenderProcessTerminated(int(status), exitCode);
            });
}

WebEngineView::~WebEngineView() {
    // Qt may answer pending scripts while the page goes; nobody is listening.
    m_pendingScripts.clear();
    // The renderer process lives as long as the page, not the view.
    delete m_view;
    delete m_page;
    // Without a web view the window need not be composed with OpenGL.
    engine::restoreRasterFlushLater(this);
    returnFreedMemorySoon();
}

void WebEngineView::installHostChannel() {
    auto* object = new HostChannelObject(
        [this](const QString& text) { emit messageReceived(text); }, this);
    m_channel = new QWebChannel(this);
    m_channel->registerObject(QStringLiteral("host"), object);
    // Published in the host world only: the page's own scripts have no
    // transport to reach it.
    m_page->setWebChannel(m_channel, QWebEngineScript::ApplicationWorld);

    QWebEngineScript script;
    script.setName(QStringLiteral("reelvane-host-channel"));
    script.setSourceCode(hostWorldScript());
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(false);
    m_page->scripts().insert(script);
}

quint64 WebEngineView::load(const QUrl& address) {
    const quint64 load = ++m_load;
    if (!HardenedPage::isWebAddress(address)) {
        // Reported on the next turn, under its own number: a load made
        // meanwhile is not the one refused.
        QMetaObject::invokeMethod(
            this,
            [this, address, load] {
                emit navigationBlocked(address);
                emit loadFinished(false, load);
            },
            Qt::QueuedConnection);
        return load;
    }
    wake();
    m_page->load(address);
    return load;
}

quint64 WebEngineView::setHtml(const QString& html) {
    const quint64 load = ++m_load;
    wake();
    m_page->expectOwnHtml();
    // No base address: the document gets an opaque origin, so it can read
    // no local file and none of the app's resources.
    m_page->setHtml(html, QUrl());
    return load;
}

void WebEngineView::runScript(const QString& script, ScriptWorld world, ScriptCallback callback) {
    if (!callback) {
        m_page->runJavaScript(script, worldId(world));
        return;
    }
    const quint64 id = ++m_nextScript;
    m_pendingScripts.emplace(id, std::move(callback));
    QPointer<WebEngineView> self(this);
    m_page->runJavaScript(script, worldId(world), [self, id](const QVariant& result) {
        if (self) self->finishScript(id, result);
    });
}

void WebEngineView::finishScript(quint64 id, const QVariant& result) {
    auto it = m_pendingScripts.find(id);
    if (it == m_pendingScripts.end()) return;
    ScriptCallback callback = std::move(it->second);
    m_pendingScripts.erase(it);
    callback(result);
}

void WebEngineView::failPendingScripts() {
    auto pending = std::move(m_pendingScripts);
    m_pendingScripts.clear();
    QPointer<WebEngineView> self(this);
    for (auto& [id, callback] : pending) {
        if (!self) return;
        callback(QVariant());
    }
}

void WebEngineView::onLoadingChanged(const QWebEngineLoadingInfo& info) {
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        m_loading = true;
        emit loadStarted();
        break;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        m_loading = false;
        // The web engine reports one end for loads made in quick succession,
        // when the page stops loading: that of the latest.
        emit loadFinished(true, m_load);
        break;
    case QWebEngineLoadingInfo::LoadFailedStatus: {
        m_loading = false;
        const auto domain = info.errorDomain();
        if (domain == QWebEngineLoadingInfo::ConnectionErrorDomain ||
            domain == QWebEngineLoadingInfo::DnsErrorDomain ||
            domain == QWebEngineLoadingInfo::CertificateErrorDomain) {
            QPointer<WebEngineView> self(this);
            emit loadFailedWithoutAnswer(m_load);
            if (!self) return;
        }
        emit loadFinished(false, m_load);
        break;
    }
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        // Replaced by the next load, which reports for itself.
        m_loading = false;
        break;
    }
}

void WebEngineView::onRenderProcessTerminated(int status, int exitCode) {
    const QString reason = terminationReason(status, exitCode);
    qWarning("web_view: %s", qUtf8Printable(reason));
    QPointer<WebEngineView> self(this);
    if (m_loading) {
        m_loading = false;
        emit loadFinished(false, m_load);
        if (!self) return;
    }
    failPendingScripts();
    if (!self) return;
    emit renderProcessFailed(reason);
}

void WebEngineView::setLifecycle(Lifecycle state) {
    m_lifecycle = state;
    applyLifecycle();
}

void WebEngineView::wake() {
    m_lifecycle = Lifecycle::Active;
    applyLifecycle();
}

void WebEngineView::applyLifecycle() {
    using State = QWebEnginePage::LifecycleState;
    const State wanted = m_lifecycle == Lifecycle::Active   ? State::Active
                         : m_lifecycle == Lifecycle::Frozen ? State::Frozen
                                                            : State::Discarded;
    const State current = m_page->lifecycleState();
    if (wanted == current) return;
    // Qt refuses to freeze or discard a page that shows; it is asked again
    // once the page is hidden. A discarded page can only become Active.
    if (wanted != State::Active && m_page->isVisible()) return;
    if (current == State::Discarded && wanted != State::Active) return;
    // Made anew from a discard, the page gets its channel and settings back
    // from Qt.
    m_page->setLifecycleState(wanted);
    if (wanted == State::Discarded) returnFreedMemorySoon();
}

void WebEngineView::setBackgroundColor(const QColor& color) { m_page->setBackgroundColor(color); }

void WebEngineView::setAudioMuted(bool muted) { m_page->setAudioMuted(muted); }

bool WebEngineView::isAudioMuted() const { return m_page->isAudioMuted(); }

QUrl WebEngineView::url() const { return m_page->url(); }

}  // namespace web_view
