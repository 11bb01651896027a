#include "backend/realtime.h"

#include "backend/logging.h"

#include <QJsonArray>
#include <QWebSocket>

namespace backend {

namespace {

QJsonObject filterJson(const PostgresChangesFilter& f) {
    QJsonObject o{{QStringLiteral("event"), f.event}, {QStringLiteral("schema"), f.schema}};
    if (!f.table.isEmpty())
        o.insert(QStringLiteral("table"), f.table);
    if (!f.filter.isEmpty())
        o.insert(QStringLiteral("filter"), f.filter);
    return o;
}

bool sameBinding(const PostgresChangesFilter& f, const QJsonObject& echoed) {
    return echoed.value(QLatin1String("event")).toString() == f.event &&
           echoed.value(QLatin1String("schema")).toString() == f.schema &&
           echoed.value(QLatin1String("table")).toString() == f.table &&
           echoed.value(QLatin1String("filter")).toString() == f.filter;
}

bool hasId(const QJsonValue& record) {
    if (!record.isObject())
        return false;
    const QJsonValue id = record.toObject().value(QLatin1String("id"));
    return id.isString() || id.isDouble();
}

template <typename T>
T delayFor(const QList<T>& delays, int attempt) {
    if (delays.isEmpty())
        return T(1000);
    return delays.at(qBound(0, attempt, int(delays.size()) - 1));
}

}  // namespace

// ---- channel ----------------------------------------------------------------

RealtimeChannel::RealtimeChannel(Realtime* realtime, QString topic)
    : QObject(realtime), _realtime(realtime), _topic(std::move(topic)) {}

RealtimeChannel& RealtimeChannel::onPostgresChanges(const PostgresChangesFilter& filter, Handler handler) {
    _bindings.append({filter, std::move(handler)});
    return *this;
}

void RealtimeChannel::subscribe() {
    if (_subscribed)
        return;
    _subscribed = true;
    _realtime->attach(this);
}

void RealtimeChannel::setStatus(ChannelStatus status, const QString& reason) {
    if (status == _status)
        return;
    _status = status;
    emit statusChanged(status, reason);
}

// ---- realtime -----------------------------------------------------------------

Realtime::Realtime(QUrl socketUrl, QString key, RealtimeOptions options, QObject* parent)
    : QObject(parent),
      _socketUrl(std::move(socketUrl)),
      _key(std::move(key)),
      _options(std::move(options)) {
    _reconnectTimer.setSingleShot(true);
    connect(&_reconnectTimer, &QTimer::timeout, this, &Realtime::ensureConnected);
    connect(&_heartbeatTimer, &QTimer::timeout, this, &Realtime::onHeartbeat);
    _idleCloseTimer.setSingleShot(true);
    connect(&_idleCloseTimer, &QTimer::timeout, this, [this] {
        if (_topics.isEmpty())
            closeSocket();
    });
}

Realtime::~Realtime() {
    if (!_socket)
        return;
    _socket->disconnect(this);
    _socket->abort();
}

QWebSocket* Realtime::socket() {
    if (_socket)
        return _socket;
    // Made with the first connection: a web socket loads the TLS backend
    // as it is constructed, which start-up need not wait for.
    _socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    connect(_socket, &QWebSocket::connected, this, &Realtime::onConnected);
    connect(_socket, &QWebSocket::disconnected, this, &Realtime::onDisconnected);
    connect(_socket, &QWebSocket::textMessageReceived, this, &Realtime::onText);
    connect(_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this](QAbstractSocket::SocketError error) {
        // The error text can name the address, which carries the key: log the code only.
        qCInfo(lcRealtime) << "Realtime connection error" << error;
        if (_connecting && _socket->state() == QAbstractSocket::UnconnectedState)
            onDisconnected();
    });
    return _socket;
}

RealtimeChannel* Realtime::channel(const QString& topic) {
    const QString name = topic.startsWith(QLatin1String("realtime:")) ? topic : QStringLiteral("realtime:") + topic;
    auto* channel = new RealtimeChannel(this, name);
    // A listener deleted without removeChannel still lets go of its topic.
    connect(channel, &QObject::destroyed, this, [this, name] {
        auto it = _topics.find(name);
        if (it == _topics.end())
            return;
        std::shared_ptr<Topic> topic = it.value();
        topic->channels.removeAll(QPointer<RealtimeChannel>());
        if (topic->channels.isEmpty()) {
            sendLeave(*topic);
            _topics.remove(name);
            if (_topics.isEmpty())
                _idleCloseTimer.start(_options.pushTimeout);
        }
    });
    return channel;
}

void Realtime::removeChannel(RealtimeChannel* channel) {
    if (!channel || channel->_realtime != this)
        return;
    detach(channel);
    channel->setStatus(ChannelStatus::Closed);
    channel->deleteLater();
}

int Realtime::joinedTopicCount() const {
    int n = 0;
    for (const auto& topic : _topics)
        if (topic->state == TopicState::Joined)
            ++n;
    return n;
}

QString Realtime::token() const {
    return _accessToken.isEmpty() ? _key : _accessToken;
}

QString Realtime::makeRef() {
    return QString::number(++_ref);
}

void Realtime::send(const phoenix::Message& message) {
    if (_connected)
        _socket->sendTextMessage(QString::fromUtf8(phoenix::encode(message)));
}

QList<PostgresChangesFilter> Realtime::wantedFilters(const Topic& topic) const {
    QList<PostgresChangesFilter> wanted;
    for (const QPointer<RealtimeChannel>& channel : topic.channels) {
        if (!channel)
            continue;
        for (const auto& binding : channel->_bindings)
            if (!wanted.contains(binding.filter))
                wanted.append(binding.filter);
    }
    return wanted;
}

void Realtime::attach(RealtimeChannel* channel) {
    std::shared_ptr<Topic>& slot = _topics[channel->topic()];
    if (!slot) {
        slot = std::make_shared<Topic>();
        slot->name = channel->topic();
        // The timers look the topic up by name: it may be gone when they fire.
        const QString name = slot->name;
        auto timer = [this, name](TopicState expected, auto action) {
            auto t = std::make_unique<QTimer>();
            t->setSingleShot(true);
            connect(t.get(), &QTimer::timeout, this, [this, name, expected, action] {
                auto it = _topics.find(name);
                if (it != _topics.end() && it.value()->state == expected)
                    action(*it.value());
            });
            return t;
        };
        slot->joinTimer = timer(TopicState::Joining,
                                [this](Topic& t) { scheduleRejoin(t, QStringLiteral("join timed out")); });
        slot->rejoinTimer = timer(TopicState::Closed, [this](Topic& t) { sendJoin(t); });
    }
    std::shared_ptr<Topic> topic = slot;
    _idleCloseTimer.stop();
    if (!topic->channels.contains(channel))
        topic->channels.append(channel);

    if (!_connected) {
        channel->setStatus(ChannelStatus::Joining);
        ensureConnected();
        return;
    }
    const QList<PostgresChangesFilter> wanted = wantedFilters(*topic);
    auto covered = [&wanted](const QList<PostgresChangesFilter>& have) {
        for (const auto& f : wanted)
            if (!have.contains(f))
                return false;
        return true;
    };
    switch (topic->state) {
    case TopicState::Joined:
        if (covered(topic->joined)) {
            // Shares the join already held: no second join on the server.
            QTimer::singleShot(0, channel, [channel] { channel->setStatus(ChannelStatus::Subscribed); });
        } else {
            channel->setStatus(ChannelStatus::Joining);
            sendLeave(*topic);
            sendJoin(*topic);
        }
        break;
    case TopicState::Joining:
        // The reply decides; a join that lacks this listener's bindings is
        // redone when it is acknowledged.
        channel->setStatus(ChannelStatus::Joining);
        break;
    case TopicState::Closed:
        if (!topic->rejoinTimer->isActive())
            sendJoin(*topic);
        else
            channel->setStatus(ChannelStatus::Joining);
        break;
    }
}

void Realtime::detach(RealtimeChannel* channel) {
    auto it = _topics.find(channel->topic());
    if (it == _topics.end())
        return;
    std::shared_ptr<Topic> topic = it.value();
    topic->channels.removeAll(channel);
    topic->channels.removeAll(QPointer<RealtimeChannel>());
    if (!topic->channels.isEmpty())
        return;  // other listeners keep the join
    sendLeave(*topic);
    _topics.erase(it);
    if (_topics.isEmpty())
        _idleCloseTimer.start(_options.pushTimeout);
}

void Realtime::setAccessToken(const QString& token) {
    if (token == _accessToken)
        return;
    _accessToken = token;
    for (const auto& topic : std::as_const(_topics)) {
        if (topic->state == TopicState::Closed)
            continue;
        send({topic->name, QLatin1String(phoenix::kAccessToken),
              QJsonObject{{QStringLiteral("access_token"), this->token()}}, makeRef(), topic->joinRef});
    }
}

// ---- socket -------------------------------------------------------------------------

void Realtime::ensureConnected() {
    if (_connected || _connecting || _topics.isEmpty())
        return;
    _reconnectTimer.stop();
    _connecting = true;
    socket()->open(_socketUrl);
}

void Realtime::closeSocket() {
    _reconnectTimer.stop();
    _heartbeatTimer.stop();
    _pendingHeartbeat.reset();
    _pendingLeaves.clear();
    if (_connected || _connecting) {
        _connecting = false;
        _socket->close();
    }
}

void Realtime::onConnected() {
    _connecting = false;
    _connected = true;
    _reconnectAttempt = 0;
    _pendingHeartbeat.reset();
    _heartbeatTimer.start(_options.heartbeatInterval);
    qCInfo(lcRealtime) << "Realtime connected";
    emit connectedChanged(true);
    const auto topics = _topics.values();
    for (const auto& topic : topics)
        if (!topic->channels.isEmpty())
            sendJoin(*topic);
    if (_topics.isEmpty())
        _idleCloseTimer.start(_options.pushTimeout);
}

void Realtime::onDisconnected() {
    const bool wasConnected = _connected;
    _connected = false;
    _connecting = false;
    _heartbeatTimer.stop();
    _pendingHeartbeat.reset();
    _pendingLeaves.clear();
    for (const auto& topic : std::as_const(_topics)) {
        topic->state = TopicState::Closed;
        topic->joinTimer->stop();
        topic->rejoinTimer->stop();
        setChannelsStatus(*topic, ChannelStatus::Joining, QStringLiteral("connection lost"));
    }
    if (wasConnected) {
        qCInfo(lcRealtime) << "Realtime disconnected";
        emit connectedChanged(false);
    }
    if (!_topics.isEmpty())
        scheduleReconnect();
}

void Realtime::scheduleReconnect() {
    if (_reconnectTimer.isActive())
        return;
    const auto delay = delayFor(_options.reconnectDelays, _reconnectAttempt++);
    _reconnectTimer.start(delay);
}

void Realtime::onHeartbeat() {
    if (!_connected)
        return;
    if (_pendingHeartbeat) {
        // The last heartbeat went unanswered: the connection is dead even if
        // the socket has not noticed yet.
        qCInfo(lcRealtime) << "Realtime heartbeat timed out; reconnecting";
        _socket->abort();
        return;
    }
    _pendingHeartbeat = makeRef();
    send({QLatin1String(phoenix::kPhoenixTopic), QLatin1String(phoenix::kHeartbeat), {}, _pendingHeartbeat, {}});
}

// ---- topics ---------------------------------------------------------------------------

void Realtime::setChannelsStatus(Topic& topic, ChannelStatus status, const QString& reason) {
    const auto channels = topic.channels;
    for (const QPointer<RealtimeChannel>& channel : channels)
        if (channel)
            channel->setStatus(status, reason);
}

void Realtime::sendJoin(Topic& topic) {
    if (!_connected) {
        ensureConnected();
        return;
    }
    topic.requested = wantedFilters(topic);
    QJsonArray changes;
    for (const auto& f : topic.requested)
        changes.append(filterJson(f));
    const QJsonObject config{
        {QStringLiteral("broadcast"), QJsonObject{{QStringLiteral("ack"), false}, {QStringLiteral("self"), false}}},
        {QStringLiteral("presence"), QJsonObject{{QStringLiteral("key"), QString()}, {QStringLiteral("enabled"), false}}},
        {QStringLiteral("postgres_changes"), changes},
        {QStringLiteral("private"), false},
    };
    topic.joinRef = makeRef();
    topic.state = TopicState::Joining;
    send({topic.name, QLatin1String(phoenix::kJoin),
          QJsonObject{{QStringLiteral("config"), config}, {QStringLiteral("access_token"), token()}}, topic.joinRef,
          topic.joinRef});
    setChannelsStatus(topic, ChannelStatus::Joining, {});

    topic.joinTimer->start(_options.pushTimeout);
}

void Realtime::sendLeave(Topic& topic) {
    topic.joinTimer->stop();
    topic.rejoinTimer->stop();
    if (topic.state != TopicState::Closed && _connected) {
        const QString ref = makeRef();
        _pendingLeaves.insert(ref);
        send({topic.name, QLatin1String(phoenix::kLeave), {}, ref, topic.joinRef});
    }
    topic.state = TopicState::Closed;
}

void Realtime::scheduleRejoin(Topic& topic, const QString& reason) {
    topic.state = TopicState::Closed;
    topic.joinTimer->stop();
    setChannelsStatus(topic, ChannelStatus::Errored, reason);
    const auto delay = delayFor(_options.rejoinDelays, topic.rejoinAttempt++);
    qCInfo(lcRealtime).noquote() << "Realtime channel" << topic.name << "failed (" + reason + "); rejoining in"
                                 << delay.count() << "ms";
    topic.rejoinTimer->start(delay);
}

void Realtime::handleJoinReply(Topic& topic, const phoenix::Reply& reply) {
    topic.joinTimer->stop();
    if (reply.status != QLatin1String("ok")) {
        const QString reason = reply.response.value(QLatin1String("reason")).toString(QStringLiteral("join refused"));
        scheduleRejoin(topic, reason);
        return;
    }
    topic.state = TopicState::Joined;
    topic.rejoinAttempt = 0;
    topic.joined = topic.requested;
    topic.serverIds.clear();
    const QJsonArray echoed = reply.response.value(QLatin1String("postgres_changes")).toArray();
    topic.idsReliable = echoed.size() == topic.joined.size();
    for (int i = 0; topic.idsReliable && i < echoed.size(); ++i) {
        const QJsonObject e = echoed.at(i).toObject();
        if (!sameBinding(topic.joined.at(i), e) || !e.value(QLatin1String("id")).isDouble())
            topic.idsReliable = false;
        else
            topic.serverIds.append(static_cast<qint64>(e.value(QLatin1String("id")).toDouble()));
    }
    if (!topic.idsReliable && !topic.joined.isEmpty())
        qCInfo(lcRealtime).noquote() << "Realtime channel" << topic.name
                                     << "got other bindings than it asked for; matching changes by table";

    // A listener that came while the join was in flight may need more.
    const QList<PostgresChangesFilter> wanted = wantedFilters(topic);
    for (const auto& f : wanted) {
        if (!topic.joined.contains(f)) {
            sendLeave(topic);
            sendJoin(topic);
            return;
        }
    }
    setChannelsStatus(topic, ChannelStatus::Subscribed, {});
}

void Realtime::dispatch(Topic& topic, const QJsonObject& payload) {
    const QJsonObject data = payload.value(QLatin1String("data")).toObject();
    const QString type = data.value(QLatin1String("type")).toString();
    const QJsonValue record = data.value(QLatin1String("record"));
    const QJsonValue oldRecord = data.value(QLatin1String("old_record"));
    bool valid = data.value(QLatin1String("schema")).isString() && data.value(QLatin1String("table")).isString();
    if (type == QLatin1String("INSERT") || type == QLatin1String("UPDATE"))
        valid = valid && hasId(record) && (oldRecord.isUndefined() || oldRecord.isNull() || oldRecord.isObject());
    else if (type == QLatin1String("DELETE"))
        valid = valid && hasId(oldRecord);
    else
        valid = false;
    if (!valid) {
        qCWarning(lcRealtime).noquote() << "Realtime: dropped a malformed change on" << topic.name;
        return;
    }

    PostgresChange change;
    change.eventType = type;
    change.schema = data.value(QLatin1String("schema")).toString();
    change.table = data.value(QLatin1String("table")).toString();
    change.commitTimestamp = data.value(QLatin1String("commit_timestamp")).toString();
    change.newRecord = record.toObject();
    change.oldRecord = oldRecord.toObject();

    QSet<qint64> ids;
    const QJsonValue idsValue = payload.value(QLatin1String("ids"));
    const bool useIds = topic.idsReliable && idsValue.isArray();
    for (const QJsonValue& id : idsValue.toArray())
        ids.insert(static_cast<qint64>(id.toDouble()));

    auto matches = [&](const PostgresChangesFilter& f) {
        if (f.event != QLatin1String("*") && f.event != type)
            return false;
        if (useIds) {
            const qsizetype index = topic.joined.indexOf(f);
            return index >= 0 && ids.contains(topic.serverIds.at(index));
        }
        return f.schema == change.schema && (f.table.isEmpty() || f.table == change.table);
    };

    const auto channels = topic.channels;
    for (const QPointer<RealtimeChannel>& channel : channels) {
        if (!channel || channel->_status != ChannelStatus::Subscribed)
            continue;
        const auto bindings = channel->_bindings;
        for (const auto& binding : bindings) {
            if (!channel)
                break;  // a handler removed it
            if (binding.handler && matches(binding.filter))
                binding.handler(change);
        }
    }
}

void Realtime::onText(const QString& text) {
    const auto message = phoenix::decode(text.toUtf8());
    if (!message) {
        qCWarning(lcRealtime) << "Realtime: dropped a frame that is not a channel message";
        return;
    }
    if (message->topic == QLatin1String(phoenix::kPhoenixTopic)) {
        if (message->event == QLatin1String(phoenix::kReply) && message->ref && _pendingHeartbeat &&
            *message->ref == *_pendingHeartbeat)
            _pendingHeartbeat.reset();
        return;
    }
    if (message->event == QLatin1String(phoenix::kReply) && message->ref && _pendingLeaves.remove(*message->ref)) {
        if (_topics.isEmpty() && _pendingLeaves.isEmpty())
            closeSocket();
        return;
    }
    auto it = _topics.find(message->topic);
    if (it == _topics.end())
        return;  // a topic no listener holds any more
    std::shared_ptr<Topic> topic = it.value();

    if (message->event == QLatin1String(phoenix::kReply)) {
        const auto reply = phoenix::replyOf(*message);
        if (reply && message->ref && *message->ref == topic->joinRef && topic->state == TopicState::Joining)
            handleJoinReply(*topic, *reply);
        return;
    }
    if (message->event == QLatin1String(phoenix::kPostgresChanges)) {
        if (topic->state == TopicState::Joined)
            dispatch(*topic, message->payload);
        return;
    }
    const bool current = !message->ref || *message->ref == topic->joinRef;
    if (message->event == QLatin1String(phoenix::kError)) {
        if (current && topic->state != TopicState::Closed)
            scheduleRejoin(*topic, QStringLiteral("channel error"));
        return;
    }
    if (message->event == QLatin1String(phoenix::kClose)) {
        if (current && topic->state != TopicState::Closed)
            scheduleRejoin(*topic, QStringLiteral("closed by the server"));
        return;
    }
    if (message->event == QLatin1String(phoenix::kSystem)) {
        if (message->payload.value(QLatin1String("status")).toString() == QLatin1String("error"))
            qCWarning(lcRealtime).noquote() << "Realtime channel" << topic->name << "reported an error:"
                                            << message->payload.value(QLatin1String("message")).toString().left(200);
    }
}

}  // namespace backend
