#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/models/tv_channel.h"

class QNetworkAccessManager;

// Reading the channel list of the maker's site (and of a development server).
namespace channellist {

// The whole-response limit of one endpoint.
inline constexpr int kEndpointTimeoutMs = 4000;

// Decodes a response body strictly in the character set its Content-Type
// names (UTF-8, ISO-8859-1 or US-ASCII). A JSON type without a character set
// is UTF-8; anything else without a known character set is ISO-8859-1. None
// when a byte does not belong to the character set.
std::optional<QString> decodeBody(const QByteArray& body, const QByteArray& contentType);

// The listed channels of a decoded channel-list body, filtered and sorted, or
// none when the body is not a channel list (not JSON, not an object,
// "channels" missing, null or not a list, an entry that is not an object) or
// no channel passes the filter.
std::optional<QList<TvChannel>> parseChannelList(const QString& text);

// Asks each endpoint in turn (an empty address is skipped) and returns the
// first usable list; none when no endpoint gave one. Each request may take
// `timeoutMs` for the whole response.
QCoro::Task<std::optional<QList<TvChannel>>> fetchFirstUsable(QNetworkAccessManager* network, QStringList endpoints,
                                                               int timeoutMs = kEndpointTimeoutMs);

}  // namespace channellist
