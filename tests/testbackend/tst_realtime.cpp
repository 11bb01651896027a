// Realtime (Phoenix channels, vsn 1.0.0) over a real WebSocket.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QWebSocket>
#include <QSignalSpy>
#include <QTest>

#include "http_client.h"
#include "realtime_client.h"
#include "testbackend/test_backend.h"
#include "tests/support/test_main.h"

using namespace tbtest;
using testbackend::TestBackend;

namespace {

const QString kTopic = QStringLiteral("realtime:public:recomendaciones_chat");

}  // namespace

class TestRealtime : public QObject {
    Q_OBJECT
    TestBackend backend{withoutSampleData()};
    QString anon;
    TestBackend::User ana;
    QString token;
    qint64 profile = 0;

    QUrl socketUrl(const QString& key) const {
        QUrl u = backend.realtimeUrl();
        u.setQuery(QStringLiteral("apikey=%1&vsn=1.0.0").arg(key));
        return u;
    }
    qint64 postMessage(const QString& text, const QJsonValue& parent = QJsonValue()) {
        const QByteArray body = QJsonDocument(QJsonObject{{"user_id", ana.id}, {"profile_id", profile}, {"user_name", "Ana"},
                                                          {"mensaje", text}, {"parent_id", parent}})
                                    .toJson(QJsonDocument::Compact);
        const Reply r = send("POST", rawUrl(backend.projectUrl("catalogue"), "/rest/v1/recomendaciones_chat?select=id"),
                             keyHeaders(anon, token) + Headers{{"Prefer", "return=representation"}}, body);
        return r.array().at(0).toObject().value("id").toInteger();
    }

private slots:
    void initTestCase() {
        QVERIFY(backend.start());
        anon = backend.anonKey("catalogue");
        ana = backend.createUser("ana@example.com", "secret1");
        token = backend.accessToken(ana.email);
        profile = backend.insertRow("catalogue", "cuenta_perfiles", {{"user_id", ana.id}, {"nombre", "Ana"}}).value("id").toInteger();
    }

    void joinReceivesInsertsAndLikeUpdates() {
        Socket s;
        QVERIFY(s.open(socketUrl(anon)));
        const QJsonArray changes{QJsonObject{{"event", "INSERT"}, {"schema", "public"}, {"table", "recomendaciones_chat"}},
                                 QJsonObject{{"event", "UPDATE"}, {"schema", "public"}, {"table", "recomendaciones_chat"}}};
        const QString joinRef = s.push(kTopic, "phx_join", joinPayload(anon, changes), QString::number(s.ref + 1));
        const auto reply = s.reply(joinRef);
        QVERIFY(reply);
        QCOMPARE(reply->value("payload").toObject().value("status").toString(), QStringLiteral("ok"));
        QVERIFY(!reply->contains("join_ref"));  // vsn 1.0.0 never sends it
        // Each binding echoed in order, with its id.
        const QJsonArray bound = reply->value("payload").toObject().value("response").toObject().value("postgres_changes").toArray();
        QCOMPARE(bound.size(), 2);
        QCOMPARE(bound[0].toObject().value("event").toString(), QStringLiteral("INSERT"));
        QCOMPARE(bound[1].toObject().value("event").toString(), QStringLiteral("UPDATE"));
        const qint64 insertId = bound[0].toObject().value("id").toInteger();
        const qint64 updateId = bound[1].toObject().value("id").toInteger();
        QVERIFY(insertId != updateId);
        QVERIFY(s.waitFor([](const QJsonObject& f) {
            return f.value("event") == "system" && f.value("payload").toObject().value("message") == "Subscribed to PostgreSQL";
        }));

        // A REST insert reaches the channel.
        const int before = s.frames.size();
        const qint64 id = postMessage(QStringLiteral("Hola a todos"));
        QVERIFY(id > 0);
        auto change = s.waitFor([](const QJsonObject& f) { return f.value("event") == "postgres_changes"; }, before);
        QVERIFY(change);
        QCOMPARE(change->value("topic").toString(), kTopic);
        QVERIFY(change->value("ref").isNull());
        const QJsonObject payload = change->value("payload").toObject();
        QCOMPARE(payload.value("ids").toArray(), QJsonArray{insertId});
        const QJsonObject data = payload.value("data").toObject();
        QCOMPARE(data.value("type").toString(), QStringLiteral("INSERT"));
        QCOMPARE(data.value("table").toString(), QStringLiteral("recomendaciones_chat"));
        QCOMPARE(data.value("schema").toString(), QStringLiteral("public"));
        QCOMPARE(data.value("record").toObject().value("id").toInteger(), id);
        QCOMPARE(data.value("record").toObject().value("mensaje").toString(), QStringLiteral("Hola a todos"));
        QCOMPARE(data.value("record").toObject().value("likes_count").toInt(), 0);
        QVERIFY(!data.contains("old_record"));
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$")).match(data.value("commit_timestamp").toString()).hasMatch());

        // A like changes likes_count on the server, which arrives as an UPDATE.
        const int beforeLike = s.frames.size();
        const Reply liked = send("POST", rawUrl(backend.projectUrl("catalogue"), "/rest/v1/recomendaciones_likes"), keyHeaders(anon, token),
                                 QJsonDocument(QJsonObject{{"recomendacion_id", QString::number(id)}, {"profile_id", QString::number(profile)}}).toJson());
        QCOMPARE(liked.status, 201);
        change = s.waitFor([](const QJsonObject& f) { return f.value("event") == "postgres_changes"; }, beforeLike);
        QVERIFY(change);
        const QJsonObject update = change->value("payload").toObject().value("data").toObject();
        QCOMPARE(change->value("payload").toObject().value("ids").toArray(), QJsonArray{updateId});
        QCOMPARE(update.value("type").toString(), QStringLiteral("UPDATE"));
        QCOMPARE(update.value("record").toObject().value("likes_count").toInt(), 1);
        QCOMPARE(update.value("old_record").toObject(), (QJsonObject{{"id", id}}));

        // Heartbeats are answered with their ref; leaving closes the channel.
        const QString hb = s.push("phoenix", "heartbeat", {});
        const auto hbReply = s.reply(hb);
        QVERIFY(hbReply);
        QCOMPARE(hbReply->value("topic").toString(), QStringLiteral("phoenix"));
        const QString leave = s.push(kTopic, "phx_leave", {}, joinRef);
        QVERIFY(s.reply(leave));
        QVERIFY(s.waitFor([&](const QJsonObject& f) { return f.value("event") == "phx_close" && f.value("ref") == joinRef; }));
        // After leaving nothing more arrives.
        const int afterLeave = s.frames.size();
        postMessage(QStringLiteral("nadie escucha"));
        QVERIFY(!s.waitFor([](const QJsonObject& f) { return f.value("event") == "postgres_changes"; }, afterLeave, 300));
    }

    void filtersAndEvents() {
        Socket s;
        QVERIFY(s.open(socketUrl(anon)));
        const qint64 parent = postMessage(QStringLiteral("padre"));
        const QJsonArray changes{QJsonObject{{"event", "*"}, {"schema", "public"}, {"table", "recomendaciones_chat"},
                                             {"filter", QStringLiteral("parent_id=eq.%1").arg(parent)}}};
        const QString r = s.push(QStringLiteral("realtime:replies"), "phx_join", joinPayload(token, changes), QString::number(s.ref + 1));
        const auto reply = s.reply(r);
        QVERIFY(reply);
        QCOMPARE(reply->value("payload").toObject().value("response").toObject().value("postgres_changes").toArray().at(0).toObject().value("filter").toString(),
                 QStringLiteral("parent_id=eq.%1").arg(parent));
        const int before = s.frames.size();
        postMessage(QStringLiteral("otro tema"));
        const qint64 reply1 = postMessage(QStringLiteral("respuesta"), parent);
        const auto change = s.waitFor([](const QJsonObject& f) { return f.value("event") == "postgres_changes"; }, before);
        QVERIFY(change);
        QCOMPARE(change->value("payload").toObject().value("data").toObject().value("record").toObject().value("id").toInteger(), reply1);
        QTest::qWait(100);
        int count = 0;
        for (int i = before; i < s.frames.size(); ++i) count += s.frames[i].value("event") == "postgres_changes";
        QCOMPARE(count, 1);
        // A filter the service cannot read is refused at join.
        const QString bad = s.push(QStringLiteral("realtime:bad"), "phx_join",
                                   joinPayload(token, {QJsonObject{{"event", "*"}, {"schema", "public"}, {"table", "recomendaciones_chat"}, {"filter", "nope=zz.1"}}}));
        QCOMPARE(s.reply(bad)->value("payload").toObject().value("status").toString(), QStringLiteral("error"));
    }

    void protocolErrors() {
        Socket s;
        QVERIFY(s.open(socketUrl(anon)));
        // A push to a topic that was never joined.
        QString r = s.push(QStringLiteral("realtime:elsewhere"), "broadcast", {});
        QCOMPARE(s.reply(r)->value("payload").toObject().value("response").toObject().value("reason").toString(), QStringLiteral("unmatched topic"));
        r = s.push(QStringLiteral("realtime:"), "phx_join", joinPayload(anon, {}));
        QVERIFY(s.reply(r)->value("payload").toObject().value("response").toObject().value("reason").toString().startsWith("TopicNameRequired"));
        // An expired token at join.
        backend.setAccessTokenLifetime(-120);
        const QString expired = backend.accessToken(ana.email);
        backend.setAccessTokenLifetime(3600);
        r = s.push(kTopic, "phx_join", joinPayload(expired, {}));
        QVERIFY(s.reply(r)->value("payload").toObject().value("response").toObject().value("reason").toString().startsWith("InvalidJWTToken: Token has expired"));
        // A bad access_token push ends the channel with a system error and phx_close.
        const QString joinRef = s.push(kTopic, "phx_join", joinPayload(token, {}), QString::number(s.ref + 1));
        QVERIFY(s.reply(joinRef));
        const int before = s.frames.size();
        s.push(kTopic, "access_token", {{"access_token", "not.a.jwt"}}, joinRef);
        QVERIFY(s.waitFor([](const QJsonObject& f) { return f.value("event") == "system" && f.value("payload").toObject().value("status") == "error"; }, before));
        QVERIFY(s.waitFor([&](const QJsonObject& f) { return f.value("event") == "phx_close" && f.value("ref") == joinRef; }, before));
        // A good one keeps it.
        const QString joinRef2 = s.push(kTopic, "phx_join", joinPayload(anon, {}), QString::number(s.ref + 1));
        QVERIFY(s.reply(joinRef2));
        const int before2 = s.frames.size();
        s.push(kTopic, "access_token", {{"access_token", token}}, joinRef2);
        QTest::qWait(200);
        for (int i = before2; i < s.frames.size(); ++i) QVERIFY(s.frames[i].value("event") != "phx_close");
        QCOMPARE(backend.realtimeChannelCount(), 1);
    }

    void channelClosesWhenItsTokenExpires() {
        backend.setAccessTokenLifetime(1);
        const QString shortLived = backend.accessToken(ana.email);
        backend.setAccessTokenLifetime(3600);
        Socket s;
        QVERIFY(s.open(socketUrl(anon)));
        const QString joinRef = s.push(kTopic, "phx_join", joinPayload(shortLived, {}), QString::number(s.ref + 1));
        QCOMPARE(s.reply(joinRef)->value("payload").toObject().value("status").toString(), QStringLiteral("ok"));
        const auto system = s.waitFor([](const QJsonObject& f) {
            return f.value("event") == "system" && f.value("payload").toObject().value("extension") == "system";
        }, 0, 4000);
        QVERIFY(system);
        QVERIFY(system->value("payload").toObject().value("message").toString().startsWith("Token has expired"));
        QVERIFY(s.waitFor([&](const QJsonObject& f) { return f.value("event") == "phx_close" && f.value("ref") == joinRef; }));
    }

    void handshakeNeedsAValidKey_data() {
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QByteArray>("error");
        QTest::newRow("no key") << QByteArray("vsn=1.0.0") << QByteArray("401") << QByteArray("API key is missing");
        QTest::newRow("not a JWT") << QByteArray("apikey=abc&vsn=1.0.0") << QByteArray("401") << QByteArray("The token provided is not a valid JWT");
    }
    void handshakeNeedsAValidKey() {
        QFETCH(QByteArray, query);
        QFETCH(QByteArray, status);
        QFETCH(QByteArray, error);
        QTcpSocket raw;
        raw.connectToHost(QHostAddress::LocalHost, backend.port());
        QVERIFY(raw.waitForConnected(3000));
        raw.write("GET /catalogue/realtime/v1/websocket?" + query + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                  "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
        QByteArray answer;
        QElapsedTimer t;
        t.start();
        while (!answer.contains(error) && t.elapsed() < 3000)
            if (raw.waitForReadyRead(100)) answer += raw.readAll();
        QVERIFY2(answer.startsWith("HTTP/1.1 " + status), answer.constData());
        QVERIFY2(answer.contains(error), answer.constData());
        // A key signed by another project does not open the socket either.
        Socket s;
        QVERIFY(!s.open(socketUrl(backend.anonKey("anime"))));
    }

    void droppedSocketsReconnect() {
        Socket s;
        QVERIFY(s.open(socketUrl(anon)));
        QVERIFY(s.reply(s.push(kTopic, "phx_join", joinPayload(anon, {QJsonObject{{"event", "INSERT"}, {"schema", "public"}, {"table", "recomendaciones_chat"}}}),
                               QString::number(s.ref + 1))));
        QTRY_COMPARE(backend.realtimeSocketCount(), 1);
        QSignalSpy gone(&s.ws, &QWebSocket::disconnected);
        backend.dropRealtimeSockets();
        QVERIFY(gone.count() > 0 || gone.wait(5000));
        QTRY_COMPARE(backend.realtimeSocketCount(), 0);
        // A new socket joins and hears inserts again.
        Socket again;
        QVERIFY(again.open(socketUrl(anon)));
        QVERIFY(again.reply(again.push(kTopic, "phx_join", joinPayload(anon, {QJsonObject{{"event", "INSERT"}, {"schema", "public"}, {"table", "recomendaciones_chat"}}}),
                                       QString::number(again.ref + 1))));
        postMessage(QStringLiteral("de vuelta"));
        QVERIFY(again.waitFor([](const QJsonObject& f) { return f.value("event") == "postgres_changes"; }));
    }

    void idleSocketsAreClosed() {
        backend.setRealtimeIdleTimeout(300);
        Socket s;
        QVERIFY(s.open(socketUrl(anon)));
        QSignalSpy gone(&s.ws, &QWebSocket::disconnected);
        QVERIFY(gone.wait(3000));
        backend.setRealtimeIdleTimeout(60000);
        // With heartbeat replies switched off a client sees its heartbeat go unanswered.
        backend.setRealtimeHeartbeatReplies(false);
        Socket quiet;
        QVERIFY(quiet.open(socketUrl(anon)));
        QVERIFY(!quiet.reply(quiet.push("phoenix", "heartbeat", {}), 300));
        backend.setRealtimeHeartbeatReplies(true);
        QVERIFY(quiet.reply(quiet.push("phoenix", "heartbeat", {})));
    }

    void cleanupTestCase() { backend.stop(); }
};

REELVANE_TEST_GUILESS_MAIN(tst_testbackend_realtime, TestRealtime)
#include "tst_realtime.moc"
