#pragma once

#include <QString>

// Keys of the preference store, shared by the stores that read and write them.
namespace prefkeys {
inline constexpr QLatin1String deviceUuid{"device_uuid"};
inline constexpr QLatin1String watchHistory{"watch_history"};
inline constexpr QLatin1String favorites{"favorites"};
inline constexpr QLatin1String downloadsMetadata{"downloads_metadata"};
inline constexpr QLatin1String activeProfileId{"active_profile_id"};
inline constexpr QLatin1String lastReleasesCheck{"quorrel_last_estrenos_check"};
inline constexpr QLatin1String knownReleaseIds{"quorrel_known_release_ids"};
inline constexpr QLatin1String backgroundLastCheck{"reelvane_bg_last_check"};
}  // namespace prefkeys
