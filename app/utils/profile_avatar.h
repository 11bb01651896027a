#pragma once

#include <QColor>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

// The profile editor's avatar rules: the presets, the colour each avatar
// value stands for, which tile starts selected, what a save stores, where an
// uploaded picture goes, and the editor's own address rule.
namespace profileavatar {

inline const QString kCustom = QStringLiteral("__custom__");
inline const QString kDefaultPreset = QStringLiteral("/avatars/red.png");
inline const QString kBucket = QStringLiteral("avatars");

// "/avatars/red.png", purple, blue, green, orange, in this order.
const QStringList& presets();
bool isPreset(const QString& value);

// The colour of an avatar value: the first of red, purple, blue, green and
// orange that it contains; amber for exactly "__custom__"; red otherwise.
QColor getAvatarColor(const QString& value);

// The editor's address rule: "http…" is used whole, anything else is
// appended to `webBackendBaseUrl`; an empty value gives the bare base (which
// shows the placeholder). The address is kept only when it is http or https
// and, when appended, stays on the base's scheme, host, port and path;
// otherwise the bare base is returned, so nothing else is fetched.
QString getEditorAvatarUrl(const QString& value, const QString& webBackendBaseUrl);

// Whether `address` may be fetched as an avatar: http or https with a host,
// and, when `appendedTo` is given, on that base's scheme, host and port and
// below its path.
bool isAcceptableAvatarAddress(const QString& address, const std::optional<QString>& appendedTo = {});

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
