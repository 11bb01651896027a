// The realtime client's side of the channel protocol against a scripted peer
// on a real WebSocket: the address and join frame it sends, which change
// payloads it hands on and which it drops, rejoining after a refused join,
// and the token push. (The flow of real row changes is tested against the
// local test backend in tst_backend_server.)

#include "async_support.h"
#include "log_capture.h"

#include "backend/client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>
#include "tests/support/test_main.h"

using namespace backend;
using namespace std::chrono_literals;

namespace {

// A peer that records every frame and answers joins as told.
class ScriptedPeer : public QObject {
public:
    ScriptedPeer() : _server(QStringLiteral("peer"), QWebSocketServer::NonSecureMode) {
        _server.listen(QHostAddress::LocalHost);
        connect(&_server, &QWebSocketServer::newConnection, this, [this] {
            QWebSocket* socket = _server.nextPendingConnection();
            requestUrl = socket->requestUrl();
            _socket = socket;
            connect(socket, &QWebSocket::textMessageReceived, this, [this](const QString& text) {
                const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
                frames << frame;
                if (frame.value("event").toString() == QLatin1String("phx_join")) {
                    if (refuseJoins > 0) {
                        --refuseJoins;
                        reply(frame, QStringLiteral("error"),
                              QJsonObject{{QStringLiteral("reason"), QStringLiteral("Unauthorized: try again")}});
                    } else {
                        QJsonArray echoed;
                        qint64 id = 11;
                        for (const QJsonValue& b : frame.value("payload").toObject().value("config").toObject().value(
                                 "postgres_changes").toArray()) {
                            QJsonObject e = b.toObject();
                            e.insert(QStringLiteral("id"), double(id));
                            id += 11;
                            echoed.append(e);
                        }
                        reply(frame, QStringLiteral("ok"), QJsonObject{{QStringLiteral("postgres_changes"), echoed}});
                    }
                } else if (frame.value("event").toString() == QLatin1String("heartbeat") ||
                           frame.value("event").toString() == QLatin1String("phx_leave")) {
                    reply(frame, QStringLiteral("ok"), {});
                }
            });
        });
    }

    quint16 port() const { return _server.serverPort(); }

    void reply(const QJsonObject& to, const QString& status, const QJsonObject& response) {
        push(QJsonObject{{QStringLiteral("topic"), to.value("topic")},
                         {QStringLiteral("event"), QStringLiteral("phx_reply")},
                         {QStringLiteral("payload"),
                          QJsonObject{{QStringLiteral("status"), status}, {QStringLiteral("response"), response}}},
                         {QStringLiteral("ref"), to.value("ref")}});
    }

    void push(const QJsonObject& frame) {
        if (_socket)
            _socket->sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
    }

    void pushRaw(const QString& text) {
        if (_socket)
            _socket->sendTextMessage(text);
    }

    QList<QJsonObject> framesOf(const QString& event) const {
        QList<QJsonObject> out;
        for (const auto& f : frames)
            if (f.value("event").toString() == event)
                out << f;
        return out;
    }

    QUrl requestUrl;
    QList<QJsonObject> frames;
    int refuseJoins = 0;

private:
    QWebSocketServer _server;
    QPointer<QWebSocket> _socket;
};

QJsonObject change(const QString& topic, QJsonArray ids, const QString& type, const QJsonValue& record,
                   const QJsonValue& oldRecord = QJsonValue::Undefined) {
    QJsonObject data{{QStringLiteral("type"), type},
                     {QStringLiteral("schema"), QStringLiteral("public")},
                     {QStringLiteral("table"), QStringLiteral("recomendaciones_chat")},
                     {QStringLiteral("commit_timestamp"), QStringLiteral("2026-08-21T10:15:30.123Z")}};
    if (!record.isUndefined())
        data.insert(QStringLiteral("record"), record);
    if (!oldRecord.isUndefined())
        data.insert(QStringLiteral("old_record"), oldRecord);
    return QJsonObject{{QStringLiteral("topic"), topic},
                       {QStringLiteral("event"), QStringLiteral("postgres_changes")},
                       {QStringLiteral("payload"), QJsonObject{{QStringLiteral("ids"), ids}, {QStringLiteral("data"), data}}},
                       {QStringLiteral("ref"), QJsonValue::Null}};
}

ClientOptions fastOptions() {
    ClientOptions options;
    options.sessionStore = std::make_shared<MemorySessionStore>();
    options.realtime.rejoinDelays = {50ms, 100ms};
    options.realtime.reconnectDelays = {50ms, 100ms};
    options.realtime.pushTimeout = 2000ms;
    return options;
}

const QString kTopic = QStringLiteral("realtime:public:recomendaciones_chat");

}  // namespace

class TestRealtimeProtocol : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void addressAndJoinFrame();
    void handsOnOnlyCheckedChanges();
    void refusedJoinIsRetried();
    void tokenFollowsSession();
};

void TestRealtimeProtocol::initTestCase() {
    testlog::install();
    testlog::secret(QStringLiteral("anon-key-realtime"));
}

void TestRealtimeProtocol::cleanupTestCase() {
    const QString leak = testlog::leak();
    QVERIFY2(leak.isEmpty(), qPrintable(leak));
}

void TestRealtimeProtocol::addressAndJoinFrame() {
    ScriptedPeer peer;
    Client client(QUrl(QStringLiteral("http://127.0.0.1:%1/catalogue").arg(peer.port())),
                  QStringLiteral("anon-key-realtime"), fastOptions());
    auto* channel = client.realtime().channel(QStringLiteral("public:recomendaciones_chat"));
    QCOMPARE(channel->topic(), kTopic);
    channel->onPostgresChanges({QStringLiteral("INSERT"), QStringLiteral("public"), QStringLiteral("recomendaciones_chat")}, {})
        .onPostgresChanges({QStringLiteral("UPDATE"), QStringLiteral("public"), QStringLiteral("recomendaciones_chat")}, {})
        .subscribe();
    QVERIFY(testasync::until([&] { return channel->status() == ChannelStatus::Subscribed; }));

    QCOMPARE(peer.requestUrl.scheme(), QStringLiteral("ws"));
    QCOMPARE(peer.requestUrl.path(), QStringLiteral("/catalogue/realtime/v1/websocket"));
    const QUrlQuery query(peer.requestUrl);
    QCOMPARE(query.queryItemValue(QStringLiteral("apikey")), QStringLiteral("anon-key-realtime"));
    QCOMPARE(query.queryItemValue(QStringLiteral("vsn")), QStringLiteral("1.0.0"));

    const auto joins = peer.framesOf(QStringLiteral("phx_join"));
    QCOMPARE(joins.size(), 1);
    const QJsonObject join = joins.first();
    QCOMPARE(join.value("topic").toString(), kTopic);
    QCOMPARE(join.value("ref"), join.value("join_ref"));
    const QJsonObject payload = join.value("payload").toObject();
    QCOMPARE(payload.value("access_token").toString(), QStringLiteral("anon-key-realtime"));
    const QJsonArray bindings = payload.value("config").toObject().value("postgres_changes").toArray();
    QCOMPARE(bindings.size(), 2);
    QCOMPARE(bindings.at(0).toObject(), (QJsonObject{{"event", "INSERT"}, {"schema", "public"}, {"table", "recomendaciones_chat"}}));
    QCOMPARE(bindings.at(1).toObject().value("event").toString(), QStringLiteral("UPDATE"));
}

void TestRealtimeProtocol::handsOnOnlyCheckedChanges() {
    ScriptedPeer peer;
    Client client(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(peer.port())), QStringLiteral("anon-key-realtime"),
                  fastOptions());
    QList<PostgresChange> inserts, updates;
    auto* channel = client.realtime().channel(kTopic);
    channel->onPostgresChanges({QStringLiteral("INSERT"), QStringLiteral("public"), QStringLiteral("recomendaciones_chat")},
                               [&](const PostgresChange& c) { inserts << c; })
        .onPostgresChanges({QStringLiteral("UPDATE"), QStringLiteral("public"), QStringLiteral("recomendaciones_chat")},
                           [&](const PostgresChange& c) { updates << c; })
        .subscribe();
    QVERIFY(testasync::until([&] { return channel->status() == ChannelStatus::Subscribed; }));

    // The peer gave the INSERT binding id 11 and the UPDATE binding id 22.
    const QJsonObject row{{"id", 7}, {"mensaje", "hola"}, {"likes_count", 0}};
    peer.push(change(kTopic, {11}, "INSERT", row));
    peer.push(change(kTopic, {22}, "UPDATE", QJsonObject{{"id", 7}, {"likes_count", 1}}, QJsonObject{{"id", 7}}));
    // Dropped: no id, a record that is not an object, an unknown type, no
    // data at all, a binding id that matches no binding of this event, and a
    // frame that is not JSON.
    peer.push(change(kTopic, {11}, "INSERT", QJsonObject{{"mensaje", "sin id"}}));
    peer.push(change(kTopic, {11}, "INSERT", QJsonArray{1, 2}));
    peer.push(change(kTopic, {11}, "TRUNCATE", row));
    peer.push(QJsonObject{{"topic", kTopic}, {"event", "postgres_changes"}, {"payload", QJsonObject{}}, {"ref", QJsonValue::Null}});
    peer.push(change(kTopic, {22}, "INSERT", row));
    peer.pushRaw(QStringLiteral("{not json"));
    // Another topic's change reaches nobody here.
    peer.push(change(QStringLiteral("realtime:public:other"), {11}, "INSERT", row));
    peer.push(change(kTopic, {11}, "INSERT", QJsonObject{{"id", "b0b"}, {"mensaje", "segundo"}}));

    QVERIFY(testasync::until([&] { return inserts.size() == 2; }));
    QTest::qWait(50);
    QCOMPARE(inserts.size(), 2);
    QCOMPARE(updates.size(), 1);
    QCOMPARE(inserts.at(0).newRecord.value("mensaje").toString(), QStringLiteral("hola"));
    QCOMPARE(inserts.at(0).eventType, QStringLiteral("INSERT"));
    QCOMPARE(inserts.at(0).table, QStringLiteral("recomendaciones_chat"));
    QCOMPARE(inserts.at(1).newRecord.value("id").toString(), QStringLiteral("b0b"));
    QCOMPARE(updates.at(0).newRecord.value("likes_count").toInt(), 1);
    QCOMPARE(updates.at(0).oldRecord.value("id").toInt(), 7);
    QVERIFY(testlog::contains(QStringLiteral("dropped a malformed change")));
}

void TestRealtimeProtocol::refusedJoinIsRetried() {
    ScriptedPeer peer;
    peer.refuseJoins = 2;
    Client client(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(peer.port())), QStringLiteral("anon-key-realtime"),
                  fastOptions());
    QList<ChannelStatus> seen;
    auto* channel = client.realtime().channel(kTopic);
    connect(channel, &RealtimeChannel::statusChanged, this, [&seen](ChannelStatus s, const QString&) { seen << s; });
    channel->onPostgresChanges({QStringLiteral("*"), QStringLiteral("public"), QStringLiteral("recomendaciones_chat")}, {})
        .subscribe();
    QVERIFY(testasync::until([&] { return channel->status() == ChannelStatus::Subscribed; }, 5000));
    QCOMPARE(peer.framesOf(QStringLiteral("phx_join")).size(), 3);
    QVERIFY(seen.contains(ChannelStatus::Errored));
    // Each attempt is a fresh join with its own ref.
    const auto joins = peer.framesOf(QStringLiteral("phx_join"));
    QVERIFY(joins.at(0).value("ref") != joins.at(2).value("ref"));
}

void TestRealtimeProtocol::tokenFollowsSession() {
    ScriptedPeer peer;
    Client client(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(peer.port())), QStringLiteral("anon-key-realtime"),
                  fastOptions());
    auto* channel = client.realtime().channel(kTopic);
    channel->onPostgresChanges({QStringLiteral("INSERT"), QStringLiteral("public"), QStringLiteral("recomendaciones_chat")}, {})
        .subscribe();
    QVERIFY(testasync::until([&] { return channel->status() == ChannelStatus::Subscribed; }));
    const QString joinRef = peer.framesOf(QStringLiteral("phx_join")).first().value("join_ref").toString();

    client.realtime().setAccessToken(QStringLiteral("user-token-xyz"));
    QVERIFY(testasync::until([&] { return peer.framesOf(QStringLiteral("access_token")).size() == 1; }));
    const QJsonObject push = peer.framesOf(QStringLiteral("access_token")).first();
    QCOMPARE(push.value("topic").toString(), kTopic);
    QCOMPARE(push.value("join_ref").toString(), joinRef);
    QCOMPARE(push.value("payload").toObject().value("access_token").toString(), QStringLiteral("user-token-xyz"));

    // Back to the key (signed out).
    client.realtime().setAccessToken(QString());
    QVERIFY(testasync::until([&] { return peer.framesOf(QStringLiteral("access_token")).size() == 2; }));
    QCOMPARE(peer.framesOf(QStringLiteral("access_token")).last().value("payload").toObject().value("access_token").toString(),
             QStringLiteral("anon-key-realtime"));

    // The last listener going leaves the topic.
    client.realtime().removeChannel(channel);
    QVERIFY(testasync::until([&] { return peer.framesOf(QStringLiteral("phx_leave")).size() == 1; }));
}

REELVANE_TEST_GUILESS_MAIN(backend_realtime_protocol, TestRealtimeProtocol)
#include "tst_realtime_protocol.moc"
