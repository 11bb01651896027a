#pragma once

#include <QString>

#include "app/utils/profile_avatar.h"

// Stand-in until the shared avatar address rule lands: an empty value gives
// the default avatar, "http…" is taken whole, anything else is appended to
// the web backend's address; an address that fails the check gives the
// default avatar.
namespace standin {
inline QString getAvatarUrl(const QString& value, const QString& webBackendBaseUrl) {
    const QString fallback = webBackendBaseUrl + profileavatar::kDefaultPreset;
    if (value.isEmpty()) return fallback;
    if (value.startsWith(QLatin1String("http")))
        return profileavatar::isAcceptableAvatarAddress(value) ? value : fallback;
    const QString joined = webBackendBaseUrl + value;
    return profileavatar::isAcceptableAvatarAddress(joined, webBackendBaseUrl) ? joined : fallback;
}
}  // namespace standin
