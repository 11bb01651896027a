#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>
#include <vector>

struct FallbackChannel;

// One live TV channel. Two channels are the same channel when their ids are
// equal.
struct TvChannel {
    QString id;
    QString name = QStringLiteral("Canal TV");
    QString logo;  // empty: no logo
    QString category = QStringLiteral("General");
    QString country = QStringLiteral("Internacional");
    std::optional<QString> type;  // a channel whose type is "embed" is not listed
    QString streamUrl;

    // One record from one channel object of the channel list: a key that is
    // missing or null keeps the default, any other value is taken as its text
    // ("stream_url" stands in for a missing or null "streamUrl").
    static TvChannel fromJson(const QJsonObject& object);

    bool operator==(const TvChannel&) const = default;
};

// The category chips of the live TV page and its full-screen player, in order.
const QStringList& tvCategories();
inline const QString kAllCategories = QStringLiteral("Todos");

// Whether a loaded channel is listed: an http(s) stream address whose
// lower-cased form names an HLS playlist (".m3u8") and no "core.php" player,
// and a type other than "embed".
bool passesChannelListFilter(const TvChannel& channel);

// Whether a stream address is played through the generated HLS page (the same
// test the list filter makes).
bool isHlsStreamAddress(const QString& address);

// Orders a loaded list: channels named "telemundo" first, then sports
// channels; the order of the response is kept otherwise.
void sortChannels(QList<TvChannel>& channels);

// The category and search filter of the page and the full-screen player.
bool matchesChannelFilter(const TvChannel& channel, const QString& category, const QString& query);
QList<TvChannel> filterChannels(const QList<TvChannel>& channels, const QString& category, const QString& query);

// The position of the current channel in `filtered` by id: 0 when nothing is
// tuned or the list is empty, -1 when the channel is not in the list.
int channelPosition(const std::optional<TvChannel>& current, const QList<TvChannel>& filtered);
// The channel number as the page shows it ("001"; "000" for -1) and as the
// full-screen bar shows it ("001"; "---" for -1).
QString pageChannelNumber(int position);
QString overlayChannelNumber(int position);
// Where zapping goes from `current` in `filtered`, or nothing (empty list or
// nothing tuned). Both directions wrap around; an absent current channel
// counts as position -1.
std::optional<int> zapTarget(const std::optional<TvChannel>& current, const QList<TvChannel>& filtered, bool next);

// The four built-in channels, with their addresses from the configuration
// (an entry whose address is not http(s) is left out).
QList<TvChannel> fallbackChannels(const std::vector<FallbackChannel>& addresses);
