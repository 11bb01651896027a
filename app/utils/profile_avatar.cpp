#include "app/utils/profile_avatar.h"

#include <QFileInfo>
#include <QJsonValue>
#include <QUrl>

#include "ui/palette.h"

namespace profileavatar {

namespace {

constexpr QRgb kAvatarRed = 0xFFFF2A2A;
constexpr QRgb kOrangeAccent = 0xFFFFAB40;

bool isWebScheme(const QUrl& url) {
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

}  // namespace

const QStringList& presets() {
    static const QStringList list{QStringLiteral("/avatars/red.png"), QStringLiteral("/avatars/purple.png"),
                                  QStringLiteral("/avatars/blue.png"), QStringLiteral("/avatars/green.png"),
                                  QStringLiteral("/avatars/orange.png")};
    return list;
}

bool isPreset(const QString& value) { return presets().contains(value); }

QColor getAvatarColor(const QString& value) {
    using namespace ui::palette;
    if (value.contains(QLatin1String("red"))) return color(kAvatarRed);
    if (value.contains(QLatin1String("purple"))) return color(kPurpleAccent);
    if (value.contains(QLatin1String("blue"))) return color(kBlueAccent);
    if (value.contains(QLatin1String("green"))) return color(kGreenAccent);
    if (value.contains(QLatin1String("orange"))) return color(kOrangeAccent);
    if (value == kCustom) return color(kAmber);
    return color(kAvatarRed);
}

bool isAcceptableAvatarAddress(const QString& address, const std::optional<QString>& appendedTo) {
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || !isWebScheme(url) || url.host().isEmpty()) return false;
    if (!appendedTo) return true;
    const QUrl base(*appendedTo, QUrl::StrictMode);
    if (!base.isValid() || url.scheme() != base.scheme() || url.host() != base.host() ||
        url.port(-1) != base.port(-1))
        return false;
    // Below the base's path: "/web" admits "/web/avatars/x.png", not "/webx".
    const QString prefix = base.path();
    if (prefix.isEmpty() || prefix == QLatin1String("/")) return true;
    // Dot segments are resolved first: "/web/../x" is not below "/web".
    const QString path = url.adjusted(QUrl::NormalizePathSegments).path();
    if (path.contains(QLatin1String(".."))) return false;
    return path == prefix || path.startsWith(prefix.endsWith(QLatin1Char('/')) ? prefix : prefix + QLatin1Char('/'));
}

QString getEditorAvatarUrl(const QString& value, const QString& webBackendBaseUrl) {
    if (value.startsWith(QLatin1String("http")))
        return isAcceptableAvatarAddress(value) ? value : webBackendBaseUrl;
    const QString joined = webBackendBaseUrl + value;
    return isAcceptableAvatarAddress(joined, webBackendBaseUrl) ? joined : webBackendBaseUrl;
}

QString initialSelection(const std::optional<QJsonObject>& profile) {
    if (!profile) return kDefaultPreset;
    const QJsonValue avatar = profile->value(QStringLiteral("avatar_url"));
    if (!avatar.isString()) return kDefaultPreset;
    return isPreset(avatar.toString()) ? avatar.toString() : kCustom;
}

QString storedCustomAvatar(const std::optional<QJsonObject>& profile) {
    if (!profile) return kDefaultPreset;
    const QJsonValue avatar = profile->value(QStringLiteral("avatar_url"));
    return avatar.isString() ? avatar.toString() : kDefaultPreset;
}

std::optional<UploadTarget> uploadTarget(const QString& userId, qint64 msSinceEpoch, const QString& fileName) {
    const QString ext = QFileInfo(fileName).suffix().toLower();
    if (ext.isEmpty() || userId.isEmpty()) return std::nullopt;
    return UploadTarget{userId + QLatin1Char('/') + QString::number(msSinceEpoch) + QLatin1Char('.') + ext,
                        QStringLiteral("image/") + ext};
}

}  // namespace profileavatar
