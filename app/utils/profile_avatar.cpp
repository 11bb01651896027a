#include "app/utils/profile_avatar.h"

#include <QFileInfo>
#include <QJsonValue>

#include "ui/palette.h"

namespace profileavatar {

namespace {

constexpr QRgb kAvatarRed = 0xFFFF2A2A;
constexpr QRgb kOrangeAccent = 0xFFFFAB40;

}  // namespace

const QStringList& presets() {
    static const QStringList list{QStringLiteral("/avatars/red.png"), QStringLiteral("/avatars/purple.png"),
                                  QStringLiteral("/avatars/blue.png"), QStringLiteral("/avatars/green.png"),
                                  QStringLiteral("/avatars/orange.png")};
    return list;
}

bool isPreset(const QString& value) { return presets().contains(value); }

QString presetName(const QString& preset) {
    static const QStringList colours{QStringLiteral("rojo"), QStringLiteral("morado"), QStringLiteral("azul"),
                                     QStringLiteral("verde"), QStringLiteral("naranja")};
    const qsizetype at = presets().indexOf(preset);
    return at < 0 ? QStringLiteral("Avatar") : QStringLiteral("Avatar ") + colours.at(at);
}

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
