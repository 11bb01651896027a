#include "backend/phoenix.h"

#include <QJsonDocument>
#include <cmath>

namespace backend::phoenix {

QByteArray encode(const Message& message) {
    QJsonObject o{
        {QStringLiteral("topic"), message.topic},
        {QStringLiteral("event"), message.event},
        {QStringLiteral("payload"), message.payload},
        {QStringLiteral("ref"), message.ref ? QJsonValue(*message.ref) : QJsonValue(QJsonValue::Null)},
    };
    if (message.joinRef)
        o.insert(QStringLiteral("join_ref"), *message.joinRef);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

namespace {

// Refs are decimal text; accept an integer from a lenient server, nothing else.
bool refOf(const QJsonValue& v, std::optional<QString>& out) {
    if (v.isUndefined() || v.isNull()) {
        out.reset();
        return true;
    }
    if (v.isString()) {
        out = v.toString();
        return true;
    }
    if (v.isDouble()) {
        const double d = v.toDouble();
        if (std::floor(d) != d || d < 0 || d > 9007199254740992.0)
            return false;
        out = QString::number(static_cast<qint64>(d));
        return true;
    }
    return false;
}

}  // namespace

std::optional<Message> decode(const QByteArray& frame) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(frame, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    const QJsonValue topic = o.value(QLatin1String("topic"));
    const QJsonValue event = o.value(QLatin1String("event"));
    const QJsonValue payload = o.value(QLatin1String("payload"));
    if (!topic.isString() || !event.isString() || event.toString().isEmpty())
        return std::nullopt;
    if (!payload.isUndefined() && !payload.isNull() && !payload.isObject())
        return std::nullopt;
    Message m;
    m.topic = topic.toString();
    m.event = event.toString();
    m.payload = payload.toObject();
    if (!refOf(o.value(QLatin1String("ref")), m.ref) || !refOf(o.value(QLatin1String("join_ref")), m.joinRef))
        return std::nullopt;
    return m;
}

std::optional<Reply> replyOf(const Message& message) {
    if (message.event != QLatin1String(kReply))
        return std::nullopt;
    const QJsonValue status = message.payload.value(QLatin1String("status"));
    if (!status.isString())
        return std::nullopt;
    return Reply{status.toString(), message.payload.value(QLatin1String("response")).toObject()};
}

}  // namespace backend::phoenix
