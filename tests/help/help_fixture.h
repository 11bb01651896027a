#pragma once

// The help screens and the side menu in a real root against the local test
// backend: the account screens' fixture with the help settings filled in and
// an address opener that records what it is asked to open.

#include <QList>
#include <QPair>
#include <QUrl>
#include <stdexcept>

#include "app/config/app_config.h"
#include "engine/services/url_launcher.h"
#include "tests/accounts/account_screen_fixture.h"

namespace helptest {

// Answers each call with the next of `answers` (true once they run out); an
// answer of "throw" fails the call with an error.
class RecordingLauncher : public engine::UrlLauncher {
public:
    enum class Answer { Opened, NotOpened, Throws };
    QList<QPair<QUrl, Mode>> calls;
    QList<Answer> answers;

    bool openUrl(const QUrl& url, Mode mode) override {
        calls.append({url, mode});
        const Answer a = answers.isEmpty() ? Answer::Opened : answers.takeFirst();
        if (a == Answer::Throws) throw std::runtime_error("no handler for the address");
        return a == Answer::Opened;
    }
};

inline void fillHelpSettings() {
    AppConfig config = AppConfig::current();
    config.siteDisplayHost = QStringLiteral("reelvane.app");
    config.socialLinks.shortVideo = {QStringLiteral("TikTok"), QStringLiteral("@reelvane.app"),
                                     QStringLiteral("https://www.tiktok.com/@reelvane.app")};
    config.socialLinks.whatsapp = {{}, {}, QStringLiteral("https://chat.whatsapp.com/reelvane")};
    config.socialLinks.telegram = {{}, QStringLiteral("@reelvane"), QStringLiteral("https://t.me/reelvane")};
    config.socialLinks.discord = {{}, {}, QStringLiteral("https://discord.gg/reelvane")};
    config.socialLinks.instagram = {{}, QStringLiteral("@reelvane.app"), QStringLiteral("https://www.instagram.com/reelvane.app")};
    AppConfig::setCurrent(config);
}

}  // namespace helptest
