/*
 * Fetches a channel list by asking HTTP endpoints in order and keeping the first answer that
 * yields at least one accepted channel. fetchFirstUsable does the requests; decodeBody turns each
 * body into text by the charset its Content-Type names, and parseChannelList turns that text into
 * filtered, sorted channels. A failed request, decode or parse moves the loop on to the next
 * endpoint.
 */
#include "app/services/channel_list_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

#include <qcoro/qcoronetworkreply.h>

namespace channellist {

namespace {

struct MediaType {
    QByteArray type;     // lower-cased, without parameters
    QByteArray charset;  // lower-cased; empty when none is named
};

// Example: Application/JSON; Charset="UTF-8" gives type application/json and charset utf-8; other
// parameters are skipped, and a later charset overrides an earlier one.
MediaType parseContentType(const QByteArray& header) {
    MediaType m;
    const QList<QByteArray> parts = header.split(';');
    if (parts.isEmpty()) return m;
    m.type = parts.first().trimmed().toLower();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray p = parts[i].trimmed();
        const qsizetype eq = p.indexOf('=');
        if (eq < 0 || p.left(eq).trimmed().toLower() != "charset") continue;
        QByteArray value = p.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"')) value = value.mid(1, value.size() - 2);
        m.charset = value.toLower();
    }
    return m;
}

bool isJsonType(const QByteArray& type) { return type == "application/json" || type.endsWith("+json"); }

}  // namespace

std::optional<QString> decodeBody(const QByteArray& body, const QByteArray& contentType) {
    const MediaType m = parseContentType(contentType);
    // A charset outside the three known families keeps the Latin-1 default even on a JSON type:
    // "application/json; charset=utf-16" is read as Latin-1.
    enum class Set { Utf8, Latin1, Ascii } set = Set::Latin1;
    if (m.charset == "utf-8" || m.charset == "utf8")
        set = Set::Utf8;
    else if (m.charset == "iso-8859-1" || m.charset == "latin1" || m.charset == "iso_8859-1" || m.charset == "l1")
        set = Set::Latin1;
    else if (m.charset == "us-ascii" || m.charset == "ascii")
        set = Set::Ascii;
    else if (isJsonType(m.type) && m.charset.isEmpty())
        set = Set::Utf8;
    switch (set) {
    case Set::Utf8: {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = decoder(body);
        if (decoder.hasError()) return std::nullopt;
        return text;
    }
    case Set::Ascii:
        for (const char c : body)
            if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
        return QString::fromLatin1(body);
    case Set::Latin1: return QString::fromLatin1(body);
    }
    return std::nullopt;
}

std::optional<QList<TvChannel>> parseChannelList(const QString& text) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const QJsonValue list = doc.object().value(QLatin1String("channels"));
    if (!list.isArray()) return std::nullopt;
    QList<TvChannel> channels;
    for (const QJsonValue& entry : list.toArray()) {
        // One non-object entry rejects the whole list, while a well-formed channel that fails the
        // filter is only dropped.
        if (!entry.isObject()) return std::nullopt;
        TvChannel c = TvChannel::fromJson(entry.toObject());
        if (passesChannelListFilter(c)) channels.append(std::move(c));
    }
    if (channels.isEmpty()) return std::nullopt;
    sortChannels(channels);
    return channels;
}

QCoro::Task<std::optional<QList<TvChannel>>> fetchFirstUsable(QNetworkAccessManager* network, QStringList endpoints,
                                                               int timeoutMs) {
    // If the manager is destroyed while a request is awaited, the guard turns that into an empty
    // result instead of a call on a dead object.
    QPointer<QNetworkAccessManager> guard(network);
    for (const QString& endpoint : endpoints) {
        if (!guard) co_return std::nullopt;
        const QUrl url(endpoint);
        if (endpoint.isEmpty() || !url.isValid() ||
            (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
            continue;
        QNetworkRequest request(url);
        QPointer<QNetworkReply> reply = guard->get(request);
        // The limit covers the whole response, not only a silent connection.
        QTimer::singleShot(timeoutMs, reply, [reply] {
            if (reply) reply->abort();
        });
        if (!reply->isFinished()) co_await qCoro(reply.data()).waitForFinished();
        if (!guard || !reply) co_return std::nullopt;
        // Deletion is only queued: the reply stays readable until control returns to the event
        // loop at the next await.
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) continue;
        // Only exactly 200 counts; another success code such as 204 skips the endpoint.
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) continue;
        const auto text = decodeBody(reply->readAll(), reply->rawHeader("Content-Type"));
        if (!text) continue;
        if (auto channels = parseChannelList(*text)) co_return channels;
    }
    co_return std::nullopt;
}

}  // namespace channellist
