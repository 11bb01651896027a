#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "app/providers/download_provider.h"

// Which stored download stands for a title or an episode of the details page.
//
// A title's download is kept under its id. An episode's is kept under its
// episode id, which names its season (see episodes::episodeId). Before ids
// named seasons, the episodes of every season were kept under the season-1
// form ("<title id>_ep_<n>"), so a record of that form may hold another
// season's file: for an episode of a title with seasons it stands only for
// the episode whose address it was downloaded from (its originalUrl).
struct DownloadKey {
    enum class Kind { Title, Episode };
    Kind kind = Kind::Title;
    // The id the item is downloaded under.
    QString id;
    // An episode of a title with seasons: the season-1 form of its id and the
    // address it downloads from. Empty for titles and for the episodes of a
    // title without seasons (their ids were never shared).
    QString legacyId;
    QString address;

    static DownloadKey title(const QString& id);
    static DownloadKey episode(const QString& id);
    static DownloadKey seasonEpisode(const QString& id, const QString& legacyId, const QString& address);
};

using DownloadLookup = std::function<std::optional<DownloadItem>(const QString&)>;

// The download that stands for `key`, or none. A title finds only a title's
// record and an episode only an episode's, so a movie and a series that
// share an id never take each other's file.
std::optional<DownloadItem> downloadFor(const DownloadKey& key, const DownloadLookup& byId);

// The id a new download of `key` is started under: its id, unless that id is
// held by a season-1-form record of another episode's address; then the
// season-1 episode takes the id with "_s1" after it (which downloadFor looks
// at too), and the other record stays whole.
QString downloadIdToStart(const DownloadKey& key, const DownloadLookup& byId);

// Whether a title id can name a download: it holds at least one letter or
// digit. Without one (none, "", " ", "--") no download control is shown, so
// such titles never share the download of the id "".
bool isDownloadId(const std::optional<QString>& titleId);
