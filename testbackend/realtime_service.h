#pragma once

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

#include "testbackend/http_server.h"
#include "testbackend/rules.h"
#include "testbackend/schema.h"

class QWebSocket;
class QWebSocketServer;
class QTimer;

namespace testbackend {

// The realtime service of the catalogue project: Phoenix channels (vsn
// 1.0.0) over WebSocket, with postgres_changes for the published tables.
class RealtimeService : public QObject {
    Q_OBJECT
public:
    using Visibility = std::function<bool(const QString& table, const RowValues& row, const AccessContext& ctx)>;

    RealtimeService(const ProjectSchema& schema, QByteArray secret, Visibility canSee, QObject* parent = nullptr);
    ~RealtimeService() override;

    // Validates the socket's key; answers a refusal, or takes the socket.
    std::optional<HttpResponse> upgrade(const HttpRequest& req, QTcpSocket* socket);

    void publish(const QList<RowChange>& changes);
    // Sends `data` as the payload data of a postgres_changes message to every
    // channel with a binding on `table`, unchecked (tests of malformed or
    // repeated events).
    void publishRaw(const QString& table, const QJsonObject& data);
    // The same frame with `text` verbatim in place of the data object.
    void publishText(const QString& table, const QByteArray& text);

    void dropAllSockets();
    void closeAll();
    int socketCount() const { return static_cast<int>(m_clients.size()); }
    int joinedChannelCount() const;
    void setHeartbeatReplies(bool on) { m_heartbeatReplies = on; }
    void setIdleTimeoutMs(int ms) { m_idleTimeoutMs = ms; }

private:
    struct Binding {
        qint64 id = 0;
        QString event;
        QString schema;
        QString table;
        QString filter;
        bool hasTable = false, hasFilter = false;
        // The parsed filter: column, operator, values.
        QString column, op;
        QStringList operands;
    };
    struct Channel {
        QString joinRef;
        QList<Binding> bindings;
        AccessContext ctx;
        qint64 expiresAt = 0;
        QTimer* expiry = nullptr;
    };
    struct Client {
        QWebSocket* socket = nullptr;
        AccessContext socketCtx;
        qint64 socketExp = 0;
        QHash<QString, Channel> channels;
        QTimer* idle = nullptr;
    };

    void onNewConnection();
    void onMessage(Client* c, const QString& text);
    // Calls f(client, topic, binding ids) for every channel bound to `table`.
    void forSubscribers(const QString& table, const std::function<void(Client*, const QString&, const QJsonArray&)>& f);
    void send(Client* c, const QString& topic, const QString& event, const QJsonObject& payload, const QJsonValue& ref);
    void join(Client* c, const QString& topic, const QJsonObject& payload, const QString& ref, const QString& joinRef);
    void armExpiry(Client* c, const QString& topic);
    void closeChannel(Client* c, const QString& topic, const QString& reason);
    bool matches(const Binding& b, const QString& type, const RowValues& record, const TableDef& table) const;
    std::optional<AccessContext> contextFor(const QByteArray& token, qint64* exp, QString* reason) const;

    const ProjectSchema& m_schema;
    QByteArray m_secret;
    Visibility m_canSee;
    QWebSocketServer* m_server = nullptr;
    QHash<QWebSocket*, Client*> m_clients;
    bool m_heartbeatReplies = true;
    int m_idleTimeoutMs = 60000;
};

}  // namespace testbackend
