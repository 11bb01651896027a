#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <memory>

#include "engine/plugin_registrar.h"
#include "engine/services/web_view.h"
#include "plugins/web_view/web_engine_view.h"

namespace web_view {
namespace {

// One profile for every view: off the record (no name), so cookies, cache
// and storage of third-party pages stay in memory and end with the program.
std::shared_ptr<QWebEngineProfile> makeProfile() {
    auto profile = std::make_shared<QWebEngineProfile>();
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    // Drive-by downloads from ad pages end here.
    QObject::connect(profile.get(), &QWebEngineProfile::downloadRequested,
                     [](QWebEngineDownloadRequest* download) { download->cancel(); });

    QWebEngineSettings* s = profile->settings();
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
    s->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    s->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, false);
    // Video pages start playing by themselves, sound on.
    s->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    // Never hand an unknown scheme (an app link, a custom protocol) to the
    // desktop's opener.
    s->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
    return profile;
}

class WebEngineViewFactory : public engine::WebViewFactory {
public:
    engine::WebViewWidget* create(QWidget* parent) override {
        if (!m_profile) m_profile = makeProfile();
        return new WebEngineView(m_profile, parent);
    }

private:
    std::shared_ptr<QWebEngineProfile> m_profile;
};

}  // namespace
}  // namespace web_view

// The factory of embedded web page widgets; the registered plugin owns it.
REELVANE_PLUGIN_EXPORT engine::WebViewFactory* reelvane_web_view_impl_factory() {
    return new web_view::WebEngineViewFactory;
}
