#pragma once

#include <QCache>
#include <QString>
#include <functional>

#include "testbackend/http_server.h"

namespace testbackend {

class AuthService;

// Variants of the site's channel list, for the live TV tests.
enum class ChannelListVariant { Normal, Empty, WrongShape, NonObjectEntry, Latin1, AsciiWithHighByte, NotFound };

// The maker's web site (/site), its web backend (/web) and the sample media
// with the "video server" pages the web-view player embeds (/media).
class WebHosts {
public:
    using TitleLookup = std::function<QString(const QString& kind, const QString& id)>;

    WebHosts(AuthService& auth, TitleLookup titles);

    void setBaseUrl(const QString& base) { m_base = base; }
    void setMediaDir(const QString& dir) { m_mediaDir = dir; }
    void setFontsDir(const QString& dir) { m_fontsDir = dir; }
    void setCdnDir(const QString& dir) { m_cdnDir = dir; }
    const QString& mediaDir() const { return m_mediaDir; }
    void setChannelList(ChannelListVariant v) { m_channels = v; }

    HttpResponse site(const HttpRequest& req, const QString& path);   // path after /site
    HttpResponse web(const HttpRequest& req, const QString& path);    // path after /web
    HttpResponse media(const HttpRequest& req, const QString& path);  // path after /media

    // The sample channels, as the site lists them.
    static QList<QJsonObject> channels(const QString& base);

private:
    HttpResponse changePassword(const HttpRequest& req);
    HttpResponse channelList(const HttpRequest& req);
    HttpResponse picture(const QString& key, const std::function<QByteArray()>& draw);
    HttpResponse hlsFile(const HttpRequest& req, const QString& name);
    HttpResponse liveFile(const HttpRequest& req, const QString& channel, const QString& name);
    HttpResponse folderFile(const HttpRequest& req, const QString& dir, const QString& name, const QByteArray& cacheControl);

    AuthService& m_auth;
    TitleLookup m_titles;
    QString m_base;
    QString m_mediaDir;
    QString m_fontsDir;
    QString m_cdnDir;
    ChannelListVariant m_channels = ChannelListVariant::Normal;
    QCache<QString, QByteArray> m_pictures{256};
};

}  // namespace testbackend
