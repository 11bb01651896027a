/*
 * Turns a JSON settings file into an AppConfig and holds the one copy the program reads. load
 * reads the file and hands its bytes to fromJson, which walks the document with a Reader. Each
 * Reader getter checks one key's presence, kind and form. After the first fault every later getter
 * just returns an empty value, so fromJson reads every field without its own checks and decides
 * once at the end. The error text therefore names the earliest failing key in reading order, and
 * setCurrent stores an accepted result in a function-local static that current returns.
 */
#include "app/config/app_config.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace {

// Collects the first fault; every getter after it returns defaults.
class Reader {
public:
    explicit Reader(QString path) : m_path(std::move(path)) {}

    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }

    // Looks the key up without converting it. `where` is the dotted path shown in the message,
    // which differs from `key` when the object is nested.
    QJsonValue value(const QJsonObject& o, const QString& key, const QString& where) {
        if (!ok()) return {};
        const auto it = o.constFind(key);
        if (it == o.constEnd()) {
            fail(where, QStringLiteral("is missing"));
            return {};
        }
        return it.value();
    }

    // `prefix` builds the reported path: prefix "catalogueProject." with key "key" reports
    // "catalogueProject.key". A number or null where a string belongs fails instead of converting,
    // and empty text fails unless `allowEmpty` is set.
    QString string(const QJsonObject& o, const QString& key, const QString& prefix = {},
                   bool allowEmpty = false) {
        const QString where = prefix + key;
        const QJsonValue v = value(o, key, where);
        if (!ok()) return {};
        if (!v.isString()) {
            fail(where, QStringLiteral("must be a string"));
            return {};
        }
        if (!allowEmpty && v.toString().isEmpty()) {
            fail(where, QStringLiteral("must not be empty"));
            return {};
        }
        return v.toString();
    }

    // Only the scheme is checked. All trailing slashes are stripped, so a value ending in two
    // slashes loses both and callers can append a path without doubling one.
    QString baseUrl(const QJsonObject& o, const QString& key, const QString& prefix = {}) {
        QString s = string(o, key, prefix);
        if (!ok()) return {};
        if (!s.startsWith(QLatin1String("http://")) && !s.startsWith(QLatin1String("https://"))) {
            fail(prefix + key, QStringLiteral("must be an http or https address"));
            return {};
        }
        while (s.endsWith(QLatin1Char('/'))) s.chop(1);
        return s;
    }

    QJsonObject object(const QJsonObject& o, const QString& key, const QString& prefix = {}) {
        const QJsonValue v = value(o, key, prefix + key);
        if (!ok()) return {};
        if (!v.isObject()) {
            fail(prefix + key, QStringLiteral("must be an object"));
            return {};
        }
        return v.toObject();
    }

    QJsonArray array(const QJsonObject& o, const QString& key) {
        const QJsonValue v = value(o, key, key);
        if (!ok()) return {};
        if (!v.isArray()) {
            fail(key, QStringLiteral("must be a list"));
            return {};
        }
        return v.toArray();
    }

    // Each element must be a non-empty string. The first bad one is reported with its index, as in
    // "directStreamHostFragments[2]", and the whole list then comes back empty.
    QStringList strings(const QJsonObject& o, const QString& key) {
        const QJsonArray a = array(o, key);
        QStringList out;
        for (int i = 0; ok() && i < a.size(); ++i) {
            if (!a.at(i).isString() || a.at(i).toString().isEmpty()) {
                fail(key + u'[' + QString::number(i) + u']',
                     QStringLiteral("must be a non-empty string"));
                return {};
            }
            out << a.at(i).toString();
        }
        return out;
    }

    // A list of http or https addresses.
    QStringList addresses(const QJsonObject& o, const QString& key) {
        // Unlike baseUrl, entries keep any trailing slash. When strings has failed, `list` is
        // empty and this loop does nothing.
        const QStringList list = strings(o, key);
        for (int i = 0; ok() && i < list.size(); ++i) {
            if (!list.at(i).startsWith(QLatin1String("http://")) && !list.at(i).startsWith(QLatin1String("https://"))) {
                fail(QStringLiteral("%1[%2]").arg(key).arg(i), QStringLiteral("must be an http or https address"));
                return {};
            }
        }
        return list;
    }

    // An absent or non-object project still yields a BackendProject. Because the Reader has
    // already failed by then, both of its fields stay empty.
    BackendProject project(const QJsonObject& o, const QString& key) {
        const QJsonObject p = object(o, key);
        BackendProject out;
        out.baseUrl = baseUrl(p, QStringLiteral("baseUrl"), key + QLatin1Char('.'));
        out.key = string(p, QStringLiteral("key"), key + QLatin1Char('.'));
        return out;
    }

    // `withName` and `withHandle` pick which optional fields this network has. Skipped fields stay
    // empty and are not required in the file, but every account needs a url, checked like a base
    // address.
    SocialAccount account(const QJsonObject& o, const QString& key, bool withName, bool withHandle) {
        const QString prefix = QStringLiteral("socialLinks.") + key + QLatin1Char('.');
        const QJsonObject a = object(o, key, QStringLiteral("socialLinks."));
        SocialAccount out;
        if (withName) out.name = string(a, QStringLiteral("name"), prefix);
        if (withHandle) out.handle = string(a, QStringLiteral("handle"), prefix);
        out.url = baseUrl(a, QStringLiteral("url"), prefix);
        return out;
    }

    // Only the first fault is kept. The message reads like `<path>: key "socialLinks.discord.url"
    // is missing`.
    void fail(const QString& key, const QString& what) {
        if (!ok()) return;
        m_error = QStringLiteral("%1: key \"%2\" %3").arg(m_path, key, what);
    }
    // Used for faults of the file as a whole, where no key is to blame.
    void failFile(const QString& what) {
        if (!ok()) return;
        m_error = QStringLiteral("%1: %2").arg(m_path, what);
    }

private:
    QString m_path;
    QString m_error;
};

// Created empty on first use, so current() before setCurrent gives empty fields.
AppConfig& currentConfig() {
    static AppConfig config;
    return config;
}

}  // namespace

// A file that cannot be opened fails before any parsing, and the system's reason is added to the
// message.
std::optional<AppConfig> AppConfig::load(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("%1: cannot be read: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    return fromJson(file.readAll(), path, error);
}

std::optional<AppConfig> AppConfig::fromJson(const QByteArray& json, const QString& path,
                                             QString* error) {
    Reader r(path);
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    // After a parse failure or a non-object root, doc.object() is empty. The Reader has already
    // failed, so every getter below returns empty values without replacing that first message.
    if (parseError.error != QJsonParseError::NoError) {
        r.failFile(QStringLiteral("is not valid JSON: %1 at offset %2")
                       .arg(parseError.errorString(), QString::number(parseError.offset)));
    } else if (!doc.isObject()) {
        r.failFile(QStringLiteral("must hold a JSON object"));
    }
    const QJsonObject root = doc.object();

    AppConfig c;
    c.catalogueProject = r.project(root, QStringLiteral("catalogueProject"));
    c.commentsProject = r.project(root, QStringLiteral("commentsProject"));
    c.animeProject = r.project(root, QStringLiteral("animeProject"));
    c.siteBaseUrl = r.baseUrl(root, QStringLiteral("siteBaseUrl"));
    c.webBackendBaseUrl = r.baseUrl(root, QStringLiteral("webBackendBaseUrl"));
    c.placeholderImageUrl = r.baseUrl(root, QStringLiteral("placeholderImageUrl"));
    c.movieDbImageHost = r.string(root, QStringLiteral("movieDbImageHost"));
    c.userContentImageHost = r.string(root, QStringLiteral("userContentImageHost"));
    c.directStreamHostFragments = r.strings(root, QStringLiteral("directStreamHostFragments"));
    c.nonDownloadableHostFragments = r.strings(root, QStringLiteral("nonDownloadableHostFragments"));
    c.channelListDevUrl = r.baseUrl(root, QStringLiteral("channelListDevUrl"));

    // Each channel needs id, logo and streamUrl. The loop stops at the first fault, and a
    // non-object entry breaks out at once.
    const QJsonArray channels = r.array(root, QStringLiteral("fallbackChannelAddresses"));
    for (int i = 0; r.ok() && i < channels.size(); ++i) {
        const QString where = QStringLiteral("fallbackChannelAddresses[%1]").arg(i);
        if (!channels.at(i).isObject()) {
            r.fail(where, QStringLiteral("must be an object"));
            break;
        }
        const QJsonObject ch = channels.at(i).toObject();
        FallbackChannel f;
        f.id = r.string(ch, QStringLiteral("id"), where + QLatin1Char('.'));
        f.logo = r.baseUrl(ch, QStringLiteral("logo"), where + QLatin1Char('.'));
        f.streamUrl = r.baseUrl(ch, QStringLiteral("streamUrl"), where + QLatin1Char('.'));
        c.fallbackChannelAddresses.push_back(f);
    }

    c.hlsScriptUrl = r.baseUrl(root, QStringLiteral("hlsScriptUrl"));
    c.hlsScriptIntegrity = r.string(root, QStringLiteral("hlsScriptIntegrity"));
    c.siteDisplayHost = r.string(root, QStringLiteral("siteDisplayHost"));

    // An absent socialLinks object fails here, and every account read below then comes back empty.
    const QJsonObject social = r.object(root, QStringLiteral("socialLinks"));
    c.socialLinks.shortVideo = r.account(social, QStringLiteral("shortVideo"), true, true);
    c.socialLinks.whatsapp = r.account(social, QStringLiteral("whatsapp"), false, false);
    c.socialLinks.telegram = r.account(social, QStringLiteral("telegram"), false, true);
    c.socialLinks.discord = r.account(social, QStringLiteral("discord"), false, false);
    c.socialLinks.instagram = r.account(social, QStringLiteral("instagram"), false, true);

    c.fontUrls = r.addresses(root, QStringLiteral("fontUrls"));

    // The result is all or nothing: a single fault discards everything read so far.
    if (!r.ok()) {
        if (error) *error = r.error();
        return std::nullopt;
    }
    return c;
}

// Returns a reference to the stored copy, so a later setCurrent also changes what earlier holders
// of the reference see.
const AppConfig& AppConfig::current() { return currentConfig(); }
void AppConfig::setCurrent(const AppConfig& config) { currentConfig() = config; }
