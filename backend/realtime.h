#pragma once

// Row-change subscriptions over the realtime service: Phoenix channels on one
// WebSocket per client. Listeners of one topic share one server join; the
// topic is left only when its last listener goes. The socket reconnects with
// back-off and rejoins every topic that still has listeners; the access token
// follows the session.
//
//   auto* channel = client.realtime().channel("realtime:public:recomendaciones_chat");
//   channel->onPostgresChanges({"INSERT", "public", "recomendaciones_chat"}, onInsert)
//           .onPostgresChanges({"UPDATE", "public", "recomendaciones_chat"}, onUpdate)
//           .subscribe();
//   ...
//   client.realtime().removeChannel(channel);

#include "backend/phoenix.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QWebSocket;

namespace backend {

struct PostgresChangesFilter {
    QString event = QStringLiteral("*");  // "*", "INSERT", "UPDATE" or "DELETE"
    QString schema = QStringLiteral("public");
    QString table;                         // empty: every table of the schema
    QString filter;                        // e.g. "user_id=eq.42"; empty: every row

    bool operator==(const PostgresChangesFilter& other) const = default;
};

// One checked row change: INSERT and UPDATE carry a record with an "id",
// DELETE an old record with an "id".
struct PostgresChange {
    QString eventType;  // INSERT, UPDATE, DELETE
    QString schema;
    QString table;
    QString commitTimestamp;
    QJsonObject newRecord;
    QJsonObject oldRecord;
};

enum class ChannelStatus { Closed, Joining, Subscribed, Errored };

struct RealtimeOptions {
    std::chrono::milliseconds heartbeatInterval{25000};
    // A join or leave without a reply within this time counts as failed.
    std::chrono::milliseconds pushTimeout{10000};
    QList<std::chrono::milliseconds> reconnectDelays{std::chrono::milliseconds(1000), std::chrono::milliseconds(2000),
                                                     std::chrono::milliseconds(5000),
                                                     std::chrono::milliseconds(10000)};
    QList<std::chrono::milliseconds> rejoinDelays{std::chrono::milliseconds(1000), std::chrono::milliseconds(2000),
                                                  std::chrono::milliseconds(5000), std::chrono::milliseconds(10000)};
};

class Realtime;

// One listener's view of a topic.
class RealtimeChannel : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const PostgresChange&)>;

    const QString& topic() const { return _topic; }
    ChannelStatus status() const { return _status; }

    // Adds a row-change listener; call before subscribe().
    RealtimeChannel& onPostgresChanges(const PostgresChangesFilter& filter, Handler handler);
    // Joins the topic (or shares the join another listener of it made).
    void subscribe();

signals:
    void statusChanged(backend::ChannelStatus status, const QString& reason);

private:
    friend class Realtime;
    RealtimeChannel(Realtime* realtime, QString topic);
    void setStatus(ChannelStatus status, const QString& reason = {});

    struct Binding {
        PostgresChangesFilter filter;
        Handler handler;
    };
    Realtime* _realtime;
    QString _topic;
    QList<Binding> _bindings;
    ChannelStatus _status = ChannelStatus::Closed;
    bool _subscribed = false;
};

class Realtime : public QObject {
    Q_OBJECT
public:
    // socketUrl: the full WebSocket address with apikey and vsn.
    Realtime(QUrl socketUrl, QString key, RealtimeOptions options, QObject* parent = nullptr);
    ~Realtime() override;

    // A new listener on `topic` ("realtime:public:table"; the "realtime:"
    // prefix is added when missing). Owned by this object until removeChannel.
    RealtimeChannel* channel(const QString& topic);
    // Ends this listener; the server topic is left when it was the last one.
    void removeChannel(RealtimeChannel* channel);

    // The token joins and the open channels use; empty means the project key.
    void setAccessToken(const QString& token);

    bool isConnected() const { return _connected; }
    // Server joins currently held (tests and diagnostics).
    int joinedTopicCount() const;

signals:
    void connectedChanged(bool connected);

private:
    friend class RealtimeChannel;
    enum class TopicState { Closed, Joining, Joined };
    struct Topic {
        QString name;
        QList<QPointer<RealtimeChannel>> channels;
        TopicState state = TopicState::Closed;
        QString joinRef;
        QList<PostgresChangesFilter> requested;  // sent with the join in flight
        QList<PostgresChangesFilter> joined;     // acknowledged by the server
        QList<qint64> serverIds;                 // one per `joined` entry
        bool idsReliable = false;
        int rejoinAttempt = 0;
        std::unique_ptr<QTimer> rejoinTimer;
        std::unique_ptr<QTimer> joinTimer;
    };

    void attach(RealtimeChannel* channel);
    void detach(RealtimeChannel* channel);
    QList<PostgresChangesFilter> wantedFilters(const Topic& topic) const;
    QString token() const;
    QString makeRef();
    void send(const phoenix::Message& message);

    void ensureConnected();
    void closeSocket();
    void onConnected();
    void onDisconnected();
    void scheduleReconnect();
    void onText(const QString& text);
    void onHeartbeat();

    void sendJoin(Topic& topic);
    void sendLeave(Topic& topic);
    void scheduleRejoin(Topic& topic, const QString& reason);
    void handleJoinReply(Topic& topic, const phoenix::Reply& reply);
    void dispatch(Topic& topic, const QJsonObject& payload);
    void setChannelsStatus(Topic& topic, ChannelStatus status, const QString& reason);

    QUrl _socketUrl;
    QString _key;
    QString _accessToken;
    RealtimeOptions _options;

    QWebSocket* socket();

    QWebSocket* _socket = nullptr;
    bool _connected = false;
    bool _connecting = false;
    int _reconnectAttempt = 0;
    QTimer _reconnectTimer;
    QTimer _heartbeatTimer;
    QTimer _idleCloseTimer;
    std::optional<QString> _pendingHeartbeat;
    QSet<QString> _pendingLeaves;
    quint64 _ref = 0;

    QHash<QString, std::shared_ptr<Topic>> _topics;
};

}  // namespace backend
