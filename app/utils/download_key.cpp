/*
 * Picks the stored download record for a details-page key through a lookup by id that the caller
 * passes in, and the id a new download starts under. Both apply the season-1 rule: a legacy-id
 * record counts only when its trimmed originalUrl matches the key's address.
 */
#include "app/utils/download_key.h"

#include <algorithm>

namespace {

const QString kEpisodeMarker = QStringLiteral("_ep_");
const QString kSeasonOneSuffix = QStringLiteral("_s1");

bool sameAddress(const QString& a, const QString& b) { return a.trimmed() == b.trimmed(); }

bool isEpisodeRecord(const DownloadItem& item) { return item.id.contains(kEpisodeMarker); }

}  // namespace

DownloadKey DownloadKey::title(const QString& id) { return DownloadKey{Kind::Title, id, {}, {}}; }

DownloadKey DownloadKey::episode(const QString& id) { return DownloadKey{Kind::Episode, id, {}, {}}; }

DownloadKey DownloadKey::seasonEpisode(const QString& id, const QString& legacyId, const QString& address) {
    return DownloadKey{Kind::Episode, id, legacyId, address};
}

std::optional<DownloadItem> downloadFor(const DownloadKey& key, const DownloadLookup& byId) {
    if (!byId || key.id.isEmpty()) return std::nullopt;
    const bool episode = key.kind == DownloadKey::Kind::Episode;
    const auto ofKind = [&](std::optional<DownloadItem> item) -> std::optional<DownloadItem> {
        // A record of the other kind is treated as absent, so a title never picks up an episode's
        // file and the reverse.
        if (item && isEpisodeRecord(*item) != episode) return std::nullopt;
        return item;
    };
    if (key.legacyId.isEmpty()) return ofKind(byId(key.id));

    // A record of the season-1 form: only for the episode it was downloaded from.
    const auto legacy = [&]() -> std::optional<DownloadItem> {
        std::optional<DownloadItem> item = ofKind(byId(key.legacyId));
        if (item && sameAddress(item->originalUrl, key.address)) return item;
        return std::nullopt;
    };
    // Ids differ (a season other than 1): the episode's own id wins and the legacy record is the
    // fallback. Ids equal (season 1): the legacy record with this address comes first, then
    // "<id>_s1".
    if (key.id != key.legacyId) {
        if (std::optional<DownloadItem> own = ofKind(byId(key.id))) return own;
        return legacy();
    }
    if (std::optional<DownloadItem> item = legacy()) return item;
    return ofKind(byId(key.id + kSeasonOneSuffix));
}

QString downloadIdToStart(const DownloadKey& key, const DownloadLookup& byId) {
    if (key.legacyId.isEmpty() || key.id != key.legacyId || !byId) return key.id;
    const std::optional<DownloadItem> held = byId(key.id);
    // Nothing is held under the id, or the record there came from this very address, so the plain
    // id is used.
    if (!held || sameAddress(held->originalUrl, key.address)) return key.id;
    return key.id + kSeasonOneSuffix;
}

bool isDownloadId(const std::optional<QString>& titleId) {
    return titleId && std::any_of(titleId->cbegin(), titleId->cend(), [](QChar c) { return c.isLetterOrNumber(); });
}
