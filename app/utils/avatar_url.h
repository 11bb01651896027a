#pragma once

#include <QString>

// The address of a profile's avatar image from its stored "avatar_url":
//   - an empty value: the web backend's "/avatars/red.png";
//   - a value that begins with "http": the value itself;
//   - anything else (a path such as "/avatars/blue.png"): appended to the
//     web backend's address.
// The result is kept only when it is an http or https address with a host,
// and, for an appended value, still on the web backend's scheme, host and
// port and below its path; otherwise the default avatar comes back. So a
// stored "@other.host/x.png" or "javascript:x" never leaves the web backend.
QString getAvatarUrl(const QString& avatarValue);
// The same against a given web backend address (AppConfig's webBackendBaseUrl
// for the one above).
QString getAvatarUrl(const QString& avatarValue, const QString& webBackendBaseUrl);

// The profile editor's own rule: the same joining and the same check, but an
// empty value gives the bare web backend address (which shows the editor's
// placeholder), and so does an address that fails the check.
QString getEditorAvatarUrl(const QString& avatarValue, const QString& webBackendBaseUrl);
