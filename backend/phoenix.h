#pragma once

// Frames of the realtime service's channel protocol (Phoenix, serializer
// version 1.0.0): one JSON object per WebSocket text frame with topic, event,
// payload, ref and, from the client, join_ref.

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace backend::phoenix {

inline constexpr const char* kPhoenixTopic = "phoenix";
inline constexpr const char* kJoin = "phx_join";
inline constexpr const char* kLeave = "phx_leave";
inline constexpr const char* kReply = "phx_reply";
inline constexpr const char* kError = "phx_error";
inline constexpr const char* kClose = "phx_close";
inline constexpr const char* kHeartbeat = "heartbeat";
inline constexpr const char* kAccessToken = "access_token";
inline constexpr const char* kPostgresChanges = "postgres_changes";
inline constexpr const char* kSystem = "system";

struct Message {
    QString topic;
    QString event;
    QJsonObject payload;
    std::optional<QString> ref;      // null for pushes from the server
    std::optional<QString> joinRef;  // sent by the client only
};

QByteArray encode(const Message& message);

// None unless the frame is a JSON object with text topic and event, an object
// payload (absent counts as {}), and a ref that is null, text or an integer.
std::optional<Message> decode(const QByteArray& frame);

// A reply's status ("ok" or "error") and response object.
struct Reply {
    QString status;
    QJsonObject response;
};
std::optional<Reply> replyOf(const Message& message);

}  // namespace backend::phoenix
