#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// The program's settings, read once at start from data/config.json. A
// deployment replaces the file; the shipped one points at the local backend.
struct BackendProject {
    QString baseUrl;  // no trailing slash
    QString key;      // the project's anonymous key; never logged
};

struct FallbackChannel {
    QString id;
    QString logo;
    QString streamUrl;
};

struct SocialAccount {
    QString name;    // display name (only the short-video network's is a setting)
    QString handle;  // empty where the card shows a fixed text
    QString url;
};

struct SocialLinks {
    SocialAccount shortVideo;
    SocialAccount whatsapp;
    SocialAccount telegram;
    SocialAccount discord;
    SocialAccount instagram;
};

struct AppConfig {
    BackendProject catalogueProject;
    BackendProject commentsProject;
    BackendProject animeProject;
    QString siteBaseUrl;
    QString webBackendBaseUrl;
    QString placeholderImageUrl;
    QString movieDbImageHost;
    QString userContentImageHost;
    QStringList directStreamHostFragments;
    QStringList nonDownloadableHostFragments;
    QString channelListDevUrl;
    std::vector<FallbackChannel> fallbackChannelAddresses;
    QString hlsScriptUrl;
    QString hlsScriptIntegrity;
    QString siteDisplayHost;
    SocialLinks socialLinks;
    QStringList fontUrls;  // the Outfit family: one TTF file per weight

    // Reads and checks `path`. On failure returns nothing and sets `error` to
    // one line naming the file and, where one is at fault, the key.
    static std::optional<AppConfig> load(const QString& path, QString* error);
    static std::optional<AppConfig> fromJson(const QByteArray& json, const QString& path,
                                             QString* error);

    // The configuration the module was started with. Set once by the entry
    // point; other code reads it.
    static const AppConfig& current();
    static void setCurrent(const AppConfig& config);
};
