#pragma once

#include <functional>

#include "engine/services/url_launcher.h"

namespace plugins {

// Hands allowed addresses to the desktop's default application.
class DesktopUrlLauncher : public engine::UrlLauncher {
    Q_OBJECT
public:
    // What actually opens an address; the desktop's opener unless a test
    // records the calls instead.
    using Opener = std::function<bool(const QUrl&)>;

    explicit DesktopUrlLauncher(Opener opener = {}, QObject* parent = nullptr);

    bool openUrl(const QUrl& url, Mode mode = Mode::PlatformDefault) override;

private:
    Opener m_opener;
};

}  // namespace plugins
