#include <QLoggingCategory>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include "engine/plugin_registrar.h"
#include "engine/service_registry.h"
#include "engine/services/web_view.h"
#include "engine/shared_gl_context.h"
#include "plugins/lazy_implementation.h"
#include "plugins/web_view/library_pages.h"
#include "plugins/web_view/web_engine_environment.h"

namespace web_view {
namespace {

Q_LOGGING_CATEGORY(lcWebView, "reelvane.web_view")

// What the factory makes when the implementation cannot be loaded: a view
// whose every load fails without an answer and whose scripts give nothing.
class UnavailableWebView : public engine::WebViewWidget {
public:
    using engine::WebViewWidget::WebViewWidget;

    quint64 load(const QUrl&) override { return fail(); }
    quint64 setHtml(const QString&) override { return fail(); }
    void runScript(const QString&, ScriptWorld, ScriptCallback callback) override {
        if (!callback) return;
        QTimer::singleShot(0, this, [callback] { callback(QVariant()); });
    }
    void setBackgroundColor(const QColor&) override {}
    void setAudioMuted(bool muted) override { m_muted = muted; }
    bool isAudioMuted() const override { return m_muted; }
    QUrl url() const override { return {}; }
    bool isLoading() const override { return false; }
    void setLifecycle(Lifecycle state) override { m_lifecycle = state; }
    Lifecycle lifecycle() const override { return m_lifecycle; }

private:
    quint64 fail() {
        const quint64 load = ++m_load;
        QTimer::singleShot(0, this, [this, load] {
            emit loadFailedWithoutAnswer(load);
            emit loadFinished(false, load);
        });
        return load;
    }

    bool m_muted = false;
    Lifecycle m_lifecycle = Lifecycle::Active;
    quint64 m_load = 0;
};

// Loads the QtWebEngine implementation when the first view is made. Once
// the last view has been gone for kReleaseAfterMs, the resident pages of the
// engine's code and data files go back to the system (the engine keeps
// running in the process, idle, and maps them again when a view comes).
class LazyWebViewFactory : public engine::WebViewFactory {
public:
    static constexpr int kReleaseAfterMs = 2000;

    LazyWebViewFactory() {
        m_release.setSingleShot(true);
        m_release.setInterval(kReleaseAfterMs);
        QObject::connect(&m_release, &QTimer::timeout, this, [this] { releaseEnginePages(); });
    }

    engine::WebViewWidget* create(QWidget* parent) override {
        if (!m_impl && m_error.isEmpty()) load();
        if (!m_impl) return new UnavailableWebView(parent);
        engine::WebViewWidget* view = m_impl->create(parent);
        ++m_views;
        m_release.stop();
        QObject::connect(view, &QObject::destroyed, this, [this] {
            if (--m_views == 0) m_release.start();
        });
        return view;
    }

private:
    void load() {
        // What the process had mapped before its web engine came.
        static const FilesMappedSince engineFiles;
        m_engineFiles = &engineFiles;
        // The engine reads its sandbox setting and flags when it starts, with
        // the first view.
        prepareWebEngineEnvironment();
        // QtWebEngine composes its pages through the shared GL context and
        // looks for it as its library loads.
        engine::ensureSharedGlContext();
        m_impl = plugins::loadImplementationFactory<engine::WebViewFactory>(
            reinterpret_cast<const void*>(&anchor), "libreelvane_web_view_impl.so", "reelvane_web_view_impl_factory",
            this, &m_error);
    }

    void releaseEnginePages() {
        if (m_views > 0 || !m_engineFiles) return;
        // Reading the process's map takes tens of milliseconds: not on the
        // thread that draws.
        QThreadPool::globalInstance()->start([files = m_engineFiles] {
            const qint64 bytes = files->releaseResidentPages();
            qCDebug(lcWebView, "no view left: %lld KiB of the engine's files handed back", bytes / 1024);
        });
    }
    static void anchor() {}

    QPointer<engine::WebViewFactory> m_impl;
    QString m_error;
    const FilesMappedSince* m_engineFiles = nullptr;
    int m_views = 0;
    QTimer m_release;
};

}  // namespace
}  // namespace web_view

// Registers the factory of embedded web page widgets; QtWebEngine is loaded
// with the first one.
REELVANE_PLUGIN_EXPORT void reelvane_register_web_view(engine::PluginRegistrar* registrar) {
    registrar->services().provide<engine::WebViewFactory>(new web_view::LazyWebViewFactory);
}
