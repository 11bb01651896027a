#pragma once

#include <QColor>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

// The profile editor's avatar rules: the presets, the colour each avatar
// value stands for, which tile starts selected, what a save stores and where
// an uploaded picture goes. Its address rule is getEditorAvatarUrl
// (app/utils/avatar_url.h).
namespace profileavatar {

inline const QString kCustom = QStringLiteral("__custom__");
inline const QString kDefaultPreset = QStringLiteral("/avatars/red.png");
inline const QString kBucket = QStringLiteral("avatars");

// "/avatars/red.png", purple, blue, green, orange, in this order.
const QStringList& presets();
// What a preset is called for assistive technology: "Avatar rojo", "Avatar
// morado", "Avatar azul", "Avatar verde", "Avatar naranja"; "Avatar" for
// any other value.
QString presetName(const QString& preset);
bool isPreset(const QString& value);

// The colour of an avatar value: the first of red, purple, blue, green and
// orange that it contains; amber for exactly "__custom__"; red otherwise.
QColor getAvatarColor(const QString& value);

// The tile selected when the editor opens: create mode (no profile) the red
// preset; otherwise the profile's avatar_url when it is a preset, the red
// preset when it is absent, "__custom__" for anything else (also "").
QString initialSelection(const std::optional<QJsonObject>& profile);

// What a save stores for "__custom__" without a picked file: the profile's
// avatar_url as it is, or the red preset when it is absent or in create mode.
QString storedCustomAvatar(const std::optional<QJsonObject>& profile);

// Where an uploaded picture goes in the bucket: "<userId>/<ms>.<ext>", with
// `ext` the lower-case suffix of the picked file's own name. None when the
// name has no suffix.
struct UploadTarget {
    QString path;
    QString contentType;  // "image/" + ext
};
std::optional<UploadTarget> uploadTarget(const QString& userId, qint64 msSinceEpoch, const QString& fileName);

}  // namespace profileavatar
