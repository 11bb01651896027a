/*
 * Serves realtime WebSocket clients with Phoenix-style frames, each carrying topic, event, payload
 * and ref. upgrade checks the API key and serializer version on the HTTP request and hands the
 * socket to the QWebSocketServer. onNewConnection then records a Client with the key's access
 * context and an idle timer. onMessage dispatches heartbeats, joins, leaves, token refreshes and
 * other events. join parses the requested postgres_changes bindings into a Channel with its own
 * context and expiry timer. publish matches each RowChange against every client's channel bindings
 * and the visibility callback before sending postgres_changes frames.
 */
#include "testbackend/realtime_service.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>

#include "testbackend/json_out.h"
#include "testbackend/jwt.h"
#include "testbackend/postgrest.h"

namespace testbackend {

namespace {

// Identical binding entries get identical ids, as the service's hash gives them.
qint64 bindingId(const QString& event, const QString& schema, const QString& table, const QString& filter) {
    // The unit separator between fields keeps ("ab","c") and ("a","bc") from hashing alike.
    const QByteArray text = (event + QChar(0x1f) + schema + QChar(0x1f) + table + QChar(0x1f) + filter).toUtf8();
    // Each UTF-8 byte is XORed into the hash, and the hash is then multiplied by the fixed prime.
    quint32 h = 2166136261u;
    for (char c : text) {
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    // The low 27 bits are kept, so ids are always non-negative.
    return static_cast<qint64>(h & 0x7ffffff);
}

HttpResponse refusal(int status, const QString& message) {
    return HttpResponse::json(status, QJsonDocument(QJsonObject{{QStringLiteral("error"), message}}).toJson(QJsonDocument::Compact));
}

}  // namespace

RealtimeService::RealtimeService(const ProjectSchema& schema, QByteArray secret, Visibility canSee, QObject* parent)
    : QObject(parent), m_schema(schema), m_secret(std::move(secret)), m_canSee(std::move(canSee)),
      m_server(new QWebSocketServer(QStringLiteral("realtime"), QWebSocketServer::NonSecureMode, this)) {
    connect(m_server, &QWebSocketServer::newConnection, this, &RealtimeService::onNewConnection);
}

RealtimeService::~RealtimeService() { closeAll(); }

// The checks run in order: malformed, bad signature, expired, then the role and exp claims. Only
// the first failure is reported through reason. exp is written only on success. Any role other
// than service_role or authenticated maps to Anon.
std::optional<AccessContext> RealtimeService::contextFor(const QByteArray& token, qint64* exp, QString* reason) const {
    const jwt::Verified v = jwt::verify(token, m_secret, QDateTime::currentSecsSinceEpoch());
    if (v.status == jwt::Status::Malformed) {
        *reason = QStringLiteral("The token provided is not a valid JWT");
        return std::nullopt;
    }
    if (v.status == jwt::Status::BadSignature) {
        *reason = QStringLiteral("Failed to validate JWT signature");
        return std::nullopt;
    }
    if (v.status == jwt::Status::Expired) {
        const qint64 ago = QDateTime::currentSecsSinceEpoch() - v.claims.value(QStringLiteral("exp")).toInteger();
        *reason = QStringLiteral("Token has expired %1 seconds ago").arg(ago);
        return std::nullopt;
    }
    if (!v.claims.contains(QStringLiteral("role")) || !v.claims.contains(QStringLiteral("exp"))) {
        *reason = QStringLiteral("Fields `role` and `exp` are required in JWT");
        return std::nullopt;
    }
    AccessContext ctx;
    const QString role = v.claims.value(QStringLiteral("role")).toString();
    ctx.role = role == QLatin1String("service_role") ? AccessContext::Role::Service
               : role == QLatin1String("authenticated") ? AccessContext::Role::Authenticated
                                                        : AccessContext::Role::Anon;
    ctx.uid = v.claims.value(QStringLiteral("sub")).toString();
    ctx.claims = v.claims;
    *exp = v.claims.value(QStringLiteral("exp")).toInteger();
    return ctx;
}

std::optional<HttpResponse> RealtimeService::upgrade(const HttpRequest& req, QTcpSocket* socket) {
    // The x-api-key header is the default, and an apikey query parameter overrides it. vsn
    // defaults to 1.0.0.
    QByteArray key = req.header("x-api-key");
    QString vsn = QStringLiteral("1.0.0");
    for (const auto& [k, v] : decodeQuery(req.rawQuery)) {
        if (k == QLatin1String("apikey")) key = v.toUtf8();
        else if (k == QLatin1String("vsn")) vsn = v;
    }
    if (key.isEmpty()) return refusal(401, QStringLiteral("API key is missing"));
    QString reason;
    qint64 exp = 0;
    const auto ctx = contextFor(key, &exp, &reason);
    if (!ctx) return refusal(401, reason);
    // The version is checked after the token, so a bad key gets 401 even with a bad version.
    if (vsn != QLatin1String("1.0.0")) return refusal(400, QStringLiteral("Unsupported serializer version %1 on this server").arg(vsn));
    m_server->handleConnection(socket);
    // nullopt means the socket now belongs to the WebSocket server and no HTTP response is sent.
    return std::nullopt;
}

void RealtimeService::onNewConnection() {
    // Drains every pending connection in one signal.
    while (QWebSocket* ws = m_server->nextPendingConnection()) {
        auto* c = new Client;
        c->socket = ws;
        // The server side keeps no link back to the TCP socket, so take the key's
        // context from the key in the request address again.
        QString key;
        for (const auto& [k, v] : decodeQuery(ws->requestUrl().query(QUrl::FullyEncoded).toUtf8()))
            if (k == QLatin1String("apikey")) key = v;
        if (key.isEmpty()) key = QString::fromUtf8(ws->request().rawHeader("x-api-key"));
        QString reason;
        // If the key fails, socketCtx and socketExp keep their default values. A join may still
        // supply its own token.
        const auto ctx = contextFor(key.toUtf8(), &c->socketExp, &reason);
        if (ctx) c->socketCtx = *ctx;
        // The idle timer is parented to the socket and dies with it. Each received message
        // restarts it, and a full interval of silence closes the socket normally.
        c->idle = new QTimer(ws);
        c->idle->setSingleShot(true);
        c->idle->setInterval(m_idleTimeoutMs);
        connect(c->idle, &QTimer::timeout, ws, [ws] { ws->close(QWebSocketProtocol::CloseCodeNormal, QStringLiteral("idle timeout")); });
        c->idle->start();
        m_clients.insert(ws, c);
        connect(ws, &QWebSocket::textMessageReceived, this, [this, c](const QString& text) { onMessage(c, text); });
        // On disconnect the Client leaves the map and is freed. The socket itself is deleted
        // later, once its signal has returned.
        connect(ws, &QWebSocket::disconnected, this, [this, ws] {
            Client* gone = m_clients.take(ws);
            delete gone;
            ws->deleteLater();
        });
    }
}

void RealtimeService::send(Client* c, const QString& topic, const QString& event, const QJsonObject& payload, const QJsonValue& ref) {
    const QJsonObject frame{{QStringLiteral("topic"), topic}, {QStringLiteral("event"), event},
                            {QStringLiteral("payload"), payload}, {QStringLiteral("ref"), ref}};
    c->socket->sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
}

void RealtimeService::onMessage(Client* c, const QString& text) {
    c->idle->start();
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return;
    const QJsonObject msg = doc.object();
    const QString topic = msg.value(QStringLiteral("topic")).toString();
    const QString event = msg.value(QStringLiteral("event")).toString();
    const QJsonObject payload = msg.value(QStringLiteral("payload")).toObject();
    const QJsonValue refValue = msg.value(QStringLiteral("ref"));
    // A numeric ref is turned into its integer text. Replies carry ref as a string, or null when
    // none was sent.
    const QString ref = refValue.isString() ? refValue.toString() : refValue.isDouble() ? QString::number(refValue.toInteger()) : QString();
    const QString joinRef = msg.value(QStringLiteral("join_ref")).toString();
    const QJsonValue refOut = ref.isEmpty() ? QJsonValue::Null : QJsonValue(ref);

    if (topic == QLatin1String("phoenix") && event == QLatin1String("heartbeat")) {
        // Heartbeats are always swallowed. They get a reply only when m_heartbeatReplies is set.
        if (m_heartbeatReplies)
            send(c, topic, QStringLiteral("phx_reply"), {{QStringLiteral("status"), QStringLiteral("ok")}, {QStringLiteral("response"), QJsonObject()}}, refOut);
        return;
    }
    if (event == QLatin1String("phx_join")) {
        // Without a join_ref, the join's own ref serves as the channel's join reference.
        join(c, topic, payload, ref, joinRef.isEmpty() ? ref : joinRef);
        return;
    }
    // Any other event on a topic this client has not joined gets an error reply.
    if (!c->channels.contains(topic)) {
        send(c, topic, QStringLiteral("phx_reply"),
             {{QStringLiteral("status"), QStringLiteral("error")}, {QStringLiteral("response"), QJsonObject{{QStringLiteral("reason"), QStringLiteral("unmatched topic")}}}},
             refOut);
        return;
    }
    if (event == QLatin1String("phx_leave")) {
        const QString jr = c->channels.value(topic).joinRef;
        send(c, topic, QStringLiteral("phx_reply"), {{QStringLiteral("status"), QStringLiteral("ok")}, {QStringLiteral("response"), QJsonObject()}}, refOut);
        closeChannel(c, topic, QString());
        Q_UNUSED(jr);
        return;
    }
    if (event == QLatin1String("access_token")) {
        // No reply; a bad token ends the channel.
        const QString token = payload.value(QStringLiteral("access_token")).toString();
        // Tokens starting with "sb_" are ignored, and the channel keeps its current context.
        if (token.startsWith(QLatin1String("sb_"))) return;
        QString reason;
        qint64 exp = 0;
        const auto ctx = contextFor(token.toUtf8(), &exp, &reason);
        if (!ctx) {
            closeChannel(c, topic, reason);
            return;
        }
        // A valid token replaces the channel's context and expiry and re-arms its timer.
        Channel& ch = c->channels[topic];
        ch.ctx = *ctx;
        ch.expiresAt = exp;
        armExpiry(c, topic);
        return;
    }
    // broadcast, presence: acknowledged when asked.
    if (!ref.isEmpty())
        send(c, topic, QStringLiteral("phx_reply"), {{QStringLiteral("status"), QStringLiteral("ok")}, {QStringLiteral("response"), QJsonObject()}}, refOut);
}

void RealtimeService::join(Client* c, const QString& topic, const QJsonObject& payload, const QString& ref, const QString& joinRef) {
    const QJsonValue refOut = ref.isEmpty() ? QJsonValue::Null : QJsonValue(ref);
    const auto replyError = [&](const QString& reason) {
        send(c, topic, QStringLiteral("phx_reply"),
             {{QStringLiteral("status"), QStringLiteral("error")}, {QStringLiteral("response"), QJsonObject{{QStringLiteral("reason"), reason}}}}, refOut);
    };
    // "realtime:" is nine characters, so a topic of exactly that has no name.
    if (!topic.startsWith(QLatin1String("realtime:")) || topic.size() == 9) {
        replyError(QStringLiteral("TopicNameRequired: You must provide a topic name"));
        return;
    }
    // The socket's context applies unless the join payload carries a valid non-"sb_" access token.
    // A bad token rejects the join.
    AccessContext ctx = c->socketCtx;
    qint64 exp = c->socketExp;
    const QString token = payload.value(QStringLiteral("access_token")).toString();
    if (!token.isEmpty() && !token.startsWith(QLatin1String("sb_"))) {
        QString reason;
        const auto tokenCtx = contextFor(token.toUtf8(), &exp, &reason);
        if (!tokenCtx) {
            replyError(QStringLiteral("InvalidJWTToken: ") + reason);
            return;
        }
        ctx = *tokenCtx;
    }
    // The old channel's expiry timer is dropped, and phx_close goes out with the old join ref
    // before the new join's reply.
    if (c->channels.contains(topic)) {
        // A second join of a topic replaces the first, as Phoenix does.
        const QString oldRef = c->channels.value(topic).joinRef;
        if (QTimer* t = c->channels.value(topic).expiry) t->deleteLater();
        c->channels.remove(topic);
        send(c, topic, QStringLiteral("phx_close"), {}, oldRef.isEmpty() ? QJsonValue::Null : QJsonValue(oldRef));
    }
    Channel ch;
    ch.joinRef = joinRef;
    ch.ctx = ctx;
    ch.expiresAt = exp;
    QJsonArray echoed;
    const QJsonArray requested = payload.value(QStringLiteral("config")).toObject().value(QStringLiteral("postgres_changes")).toArray();
    for (const auto& v : requested) {
        const QJsonObject e = v.toObject();
        Binding b;
        // A missing event defaults to "*" and a missing schema to "public". hasTable and hasFilter
        // record presence separately, so an empty table or filter is still echoed back.
        b.event = e.value(QStringLiteral("event")).toString(QStringLiteral("*"));
        b.schema = e.value(QStringLiteral("schema")).toString(QStringLiteral("public"));
        b.hasTable = e.contains(QStringLiteral("table"));
        b.table = e.value(QStringLiteral("table")).toString();
        b.hasFilter = e.contains(QStringLiteral("filter"));
        b.filter = e.value(QStringLiteral("filter")).toString();
        if (!b.filter.isEmpty()) {
            // Example: "id=eq.5" gives eq 2 and dot 5, so column "id", op "eq" and value "5".
            // "status=in.(a,b)" gives op "in" and operands "a" and "b". The dot is searched from
            // the '=' onward.
            const qsizetype eq = b.filter.indexOf(QLatin1Char('='));
            const qsizetype dot = eq < 0 ? -1 : b.filter.indexOf(QLatin1Char('.'), eq);
            b.column = b.filter.left(eq);
            b.op = dot < 0 ? QString() : b.filter.mid(eq + 1, dot - eq - 1);
            const QString value = dot < 0 ? QString() : b.filter.mid(dot + 1);
            static const QStringList ops{QStringLiteral("eq"), QStringLiteral("neq"), QStringLiteral("lt"), QStringLiteral("lte"),
                                         QStringLiteral("gt"), QStringLiteral("gte"), QStringLiteral("in")};
            const TableDef* t = m_schema.table(b.table);
            // One invalid binding rejects the whole join, and no channel is stored.
            if (eq <= 0 || !ops.contains(b.op) || !t || !t->column(b.column) ||
                (b.op == QLatin1String("in") && !(value.startsWith(QLatin1Char('(')) && value.endsWith(QLatin1Char(')'))))) {
                replyError(QStringLiteral("Invalid filter: %1").arg(b.filter));
                return;
            }
            b.operands = b.op == QLatin1String("in") ? value.mid(1, value.size() - 2).split(QLatin1Char(',')) : QStringList{value};
        }
        // Repeating an identical binding yields the same id, so publish can merge duplicates.
        b.id = bindingId(b.event, b.schema, b.table, b.filter);
        ch.bindings.append(b);
        QJsonObject out{{QStringLiteral("id"), b.id}, {QStringLiteral("event"), b.event}, {QStringLiteral("schema"), b.schema}};
        if (b.hasTable) out.insert(QStringLiteral("table"), b.table);
        if (b.hasFilter) out.insert(QStringLiteral("filter"), b.filter);
        echoed.append(out);
    }
    // The channel is stored and its expiry armed before the ok reply, which echoes every binding
    // with its id.
    c->channels.insert(topic, ch);
    armExpiry(c, topic);
    send(c, topic, QStringLiteral("phx_reply"),
         {{QStringLiteral("status"), QStringLiteral("ok")}, {QStringLiteral("response"), QJsonObject{{QStringLiteral("postgres_changes"), echoed}}}}, refOut);
    // The system notice is sent only when at least one postgres_changes binding was requested.
    if (!echoed.isEmpty())
        send(c, topic, QStringLiteral("system"),
             {{QStringLiteral("channel"), topic.mid(9)}, {QStringLiteral("extension"), QStringLiteral("postgres_changes")},
              {QStringLiteral("message"), QStringLiteral("Subscribed to PostgreSQL")}, {QStringLiteral("status"), QStringLiteral("ok")}},
             QJsonValue::Null);
}

void RealtimeService::armExpiry(Client* c, const QString& topic) {
    Channel& ch = c->channels[topic];
    // Any earlier timer for the channel is discarded first.
    if (ch.expiry) ch.expiry->deleteLater();
    ch.expiry = nullptr;
    // A channel without a positive expiry gets no timer. An expiry more than 24 hours away is not
    // armed either.
    if (ch.expiresAt <= 0) return;
    // The delay is clamped at zero, so a token that has already expired closes the channel on the
    // next event loop pass. Example: an expiry 60 s ahead gives 60000 ms.
    const qint64 ms = std::max<qint64>(0, (ch.expiresAt - QDateTime::currentSecsSinceEpoch()) * 1000);
    if (ms > 24LL * 3600 * 1000) return;
    auto* t = new QTimer(c->socket);
    t->setSingleShot(true);
    // The QPointer and the m_clients check stop the timer from touching a Client that was freed
    // when its socket went away.
    QPointer<QWebSocket> socket = c->socket;
    connect(t, &QTimer::timeout, this, [this, c, topic, socket] {
        if (!socket || !m_clients.contains(socket)) return;
        closeChannel(c, topic, QStringLiteral("Token has expired 0 seconds ago"));
    });
    t->start(static_cast<int>(ms));
    ch.expiry = t;
}

void RealtimeService::closeChannel(Client* c, const QString& topic, const QString& reason) {
    if (!c->channels.contains(topic)) return;
    // The channel is taken out before any frames are sent. When a reason is given, a system error
    // message goes ahead of phx_close.
    const Channel ch = c->channels.take(topic);
    if (ch.expiry) ch.expiry->deleteLater();
    if (!reason.isEmpty())
        send(c, topic, QStringLiteral("system"),
             {{QStringLiteral("channel"), topic.mid(9)}, {QStringLiteral("extension"), QStringLiteral("system")},
              {QStringLiteral("message"), reason}, {QStringLiteral("status"), QStringLiteral("error")}},
             QJsonValue::Null);
    send(c, topic, QStringLiteral("phx_close"), {}, ch.joinRef.isEmpty() ? QJsonValue::Null : QJsonValue(ch.joinRef));
}

bool RealtimeService::matches(const Binding& b, const QString& type, const RowValues& record, const TableDef& table) const {
    // The schema must be public or "*". A missing, empty or "*" table matches any table.
    if (b.schema != QLatin1String("public") && b.schema != QLatin1String("*")) return false;
    if (b.hasTable && !b.table.isEmpty() && b.table != QLatin1String("*") && b.table != table.name) return false;
    if (b.event != QLatin1String("*") && b.event != type) return false;
    if (b.filter.isEmpty()) return true;
    const ColumnDef* col = table.column(b.column);
    if (!col) return false;
    const QVariant actual = record.value(b.column);
    // A NULL column value never satisfies a filter.
    if (actual.isNull()) return false;
    // For "in", any operand that compares equal matches. The other operators decide on the first
    // operand alone.
    for (const QString& operand : b.operands) {
        QVariant wanted;
        if (values::fromText(*col, operand.trimmed(), &wanted)) return false;
        int cmp = 0;
        // Integer-like types compare as 64-bit integers and Float8 as a double. Everything else is
        // an exact, case-sensitive string comparison.
        if (col->type == ColType::Int8 || col->type == ColType::Int4 || col->type == ColType::Bool || col->type == ColType::Timestamptz)
            cmp = actual.toLongLong() < wanted.toLongLong() ? -1 : actual.toLongLong() > wanted.toLongLong() ? 1 : 0;
        else if (col->type == ColType::Float8)
            cmp = actual.toDouble() < wanted.toDouble() ? -1 : actual.toDouble() > wanted.toDouble() ? 1 : 0;
        else
            cmp = QString::compare(actual.toString(), wanted.toString());
        if (b.op == QLatin1String("in")) {
            if (cmp == 0) return true;
            continue;
        }
        if (b.op == QLatin1String("eq")) return cmp == 0;
        if (b.op == QLatin1String("neq")) return cmp != 0;
        if (b.op == QLatin1String("lt")) return cmp < 0;
        if (b.op == QLatin1String("lte")) return cmp <= 0;
        if (b.op == QLatin1String("gt")) return cmp > 0;
        if (b.op == QLatin1String("gte")) return cmp >= 0;
    }
    return false;
}

void RealtimeService::publish(const QList<RowChange>& changes) {
    for (const RowChange& change : changes) {
        const TableDef* table = m_schema.table(change.table);
        // Tables missing from the schema, or not marked realtime, publish nothing.
        if (!table || !table->realtime) continue;
        QJsonArray columns;
        for (const ColumnDef& col : table->columns)
            columns.append(QJsonObject{{QStringLiteral("name"), col.name}, {QStringLiteral("type"), realtimeTypeName(col.type)}});
        QJsonObject record, oldRecord;
        for (const ColumnDef& col : table->columns) record.insert(col.name, values::toJson(col.type, change.record.value(col.name)));
        // old_record holds only the primary-key columns of the previous row.
        for (const QString& pk : table->primaryKey)
            oldRecord.insert(pk, values::toJson(table->column(pk)->type, change.oldRecord.value(pk)));
        QJsonObject data{{QStringLiteral("type"), change.type},
                         {QStringLiteral("schema"), QStringLiteral("public")},
                         {QStringLiteral("table"), table->name},
                         {QStringLiteral("commit_timestamp"), values::formatTimestampMillisZ(values::nowMicros())},
                         {QStringLiteral("columns"), columns},
                         {QStringLiteral("errors"), QJsonValue::Null}};
        // DELETE frames omit record and INSERT frames omit old_record, so UPDATE frames carry
        // both.
        if (change.type != QLatin1String("DELETE")) data.insert(QStringLiteral("record"), record);
        if (change.type != QLatin1String("INSERT")) data.insert(QStringLiteral("old_record"), oldRecord);
        // A DELETE is filtered against the old row, since the new one is empty.
        const RowValues& subject = change.type == QLatin1String("DELETE") ? change.oldRecord : change.record;
        for (Client* c : std::as_const(m_clients)) {
            for (auto it = c->channels.cbegin(); it != c->channels.cend(); ++it) {
                QJsonArray ids;
                for (const Binding& b : it.value().bindings)
                    if (matches(b, change.type, subject, *table) && !ids.contains(QJsonValue(b.id))) ids.append(b.id);
                if (ids.isEmpty()) continue;
                // Row rights apply to what a subscriber receives.
                if (change.type != QLatin1String("DELETE") && m_canSee && !m_canSee(table->name, change.record, it.value().ctx)) continue;
                send(c, it.key(), QStringLiteral("postgres_changes"), {{QStringLiteral("ids"), ids}, {QStringLiteral("data"), data}}, QJsonValue::Null);
            }
        }
    }
}

void RealtimeService::forSubscribers(const QString& table, const std::function<void(Client*, const QString&, const QJsonArray&)>& f) {
    for (Client* c : std::as_const(m_clients)) {
        for (auto it = c->channels.cbegin(); it != c->channels.cend(); ++it) {
            QJsonArray ids;
            for (const Binding& b : it.value().bindings)
                if (!b.hasTable || b.table == table) ids.append(b.id);
            if (!ids.isEmpty()) f(c, it.key(), ids);
        }
    }
}

void RealtimeService::publishRaw(const QString& table, const QJsonObject& data) {
    forSubscribers(table, [&](Client* c, const QString& topic, const QJsonArray& ids) {
        send(c, topic, QStringLiteral("postgres_changes"), {{QStringLiteral("ids"), ids}, {QStringLiteral("data"), data}}, QJsonValue::Null);
    });
}

void RealtimeService::publishText(const QString& table, const QByteArray& text) {
    forSubscribers(table, [&](Client* c, const QString& topic, const QJsonArray& ids) {
        // A marker value stands where the data goes, then gives way to the text.
        static const QString marker = QStringLiteral("\x01raw\x01");
        const QJsonObject frame{{QStringLiteral("topic"), topic},
                                {QStringLiteral("event"), QStringLiteral("postgres_changes")},
                                {QStringLiteral("payload"), QJsonObject{{QStringLiteral("ids"), ids}, {QStringLiteral("data"), marker}}},
                                {QStringLiteral("ref"), QJsonValue::Null}};
        QByteArray bytes = QJsonDocument(frame).toJson(QJsonDocument::Compact);
        // Serializing a one-element array and stripping its brackets gives the placeholder exactly
        // as the serializer quotes and escapes it.
        const QByteArray quoted = QJsonDocument(QJsonArray{marker}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
        bytes.replace(quoted, text);
        c->socket->sendTextMessage(QString::fromUtf8(bytes));
    });
}

void RealtimeService::dropAllSockets() {
    // Works on a copy of the keys, because the disconnect handlers may change the map.
    const auto clients = m_clients.keys();
    for (QWebSocket* ws : clients) ws->abort();
}

void RealtimeService::closeAll() {
    // The map is emptied first, so disconnect handlers find no Client to take. This function then
    // frees each one itself.
    const auto clients = m_clients;
    m_clients.clear();
    for (auto it = clients.begin(); it != clients.end(); ++it) {
        it.key()->abort();
        delete it.value();
    }
}

int RealtimeService::joinedChannelCount() const {
    int n = 0;
    // Sums the joined channels over every connected client.
    for (const Client* c : m_clients) n += c->channels.size();
    return n;
}

}  // namespace testbackend
