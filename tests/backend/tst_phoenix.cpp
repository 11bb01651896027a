// Frames of the realtime channel protocol: what the client sends and which
// server frames it accepts.

#include "backend/phoenix.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include "tests/support/test_main.h"

using namespace backend;

class TestPhoenix : public QObject {
    Q_OBJECT
private slots:
    void encodesClientFrames();
    void decode_data();
    void decode();
    void replies();
};

void TestPhoenix::encodesClientFrames() {
    const QByteArray join = phoenix::encode({QStringLiteral("realtime:public:chat"), QStringLiteral("phx_join"),
                                             QJsonObject{{QStringLiteral("access_token"), QStringLiteral("t")}},
                                             QStringLiteral("1"), QStringLiteral("1")});
    const QJsonObject o = QJsonDocument::fromJson(join).object();
    QCOMPARE(o.value("topic").toString(), QStringLiteral("realtime:public:chat"));
    QCOMPARE(o.value("event").toString(), QStringLiteral("phx_join"));
    QCOMPARE(o.value("ref").toString(), QStringLiteral("1"));
    QCOMPARE(o.value("join_ref").toString(), QStringLiteral("1"));
    QCOMPARE(o.value("payload").toObject().value("access_token").toString(), QStringLiteral("t"));

    // Heartbeats: no join_ref at all, ref as text.
    const QJsonObject hb = QJsonDocument::fromJson(
        phoenix::encode({QStringLiteral("phoenix"), QStringLiteral("heartbeat"), {}, QStringLiteral("7"), {}})).object();
    QVERIFY(!hb.contains("join_ref"));
    QCOMPARE(hb.value("ref").toString(), QStringLiteral("7"));
    QVERIFY(hb.value("payload").isObject());

    // A null ref is sent as null, never as "".
    const QJsonObject nullRef = QJsonDocument::fromJson(
        phoenix::encode({QStringLiteral("t"), QStringLiteral("e"), {}, std::nullopt, {}})).object();
    QVERIFY(nullRef.value("ref").isNull());
}

void TestPhoenix::decode_data() {
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("ref");
    QTest::newRow("reply") << QByteArray(R"({"topic":"phoenix","event":"phx_reply","payload":{"status":"ok","response":{}},"ref":"2"})")
                           << true << "2";
    QTest::newRow("push with null ref")
        << QByteArray(R"({"topic":"realtime:x","event":"postgres_changes","payload":{"ids":[1]},"ref":null})") << true << "";
    QTest::newRow("integer ref") << QByteArray(R"({"topic":"t","event":"phx_close","payload":{},"ref":12})") << true << "12";
    QTest::newRow("missing payload") << QByteArray(R"({"topic":"t","event":"phx_close","ref":"3"})") << true << "3";
    QTest::newRow("keys in any order") << QByteArray(R"({"ref":"4","payload":{},"event":"e","topic":"t"})") << true << "4";
    QTest::newRow("array frame (other serializer)") << QByteArray(R"([null,"1","t","e",{}])") << false << "";
    QTest::newRow("not json") << QByteArray("heartbeat") << false << "";
    QTest::newRow("payload not object") << QByteArray(R"({"topic":"t","event":"e","payload":[1],"ref":"1"})") << false << "";
    QTest::newRow("topic missing") << QByteArray(R"({"event":"e","payload":{},"ref":"1"})") << false << "";
    QTest::newRow("event number") << QByteArray(R"({"topic":"t","event":5,"payload":{},"ref":"1"})") << false << "";
    QTest::newRow("fractional ref") << QByteArray(R"({"topic":"t","event":"e","payload":{},"ref":1.5})") << false << "";
    QTest::newRow("object ref") << QByteArray(R"({"topic":"t","event":"e","payload":{},"ref":{}})") << false << "";
}

void TestPhoenix::decode() {
    QFETCH(QByteArray, frame);
    QFETCH(bool, valid);
    QFETCH(QString, ref);
    const auto message = phoenix::decode(frame);
    QCOMPARE(message.has_value(), valid);
    if (valid)
        QCOMPARE(message->ref.value_or(QString()), ref);
}

void TestPhoenix::replies() {
    const auto ok = phoenix::decode(
        R"({"topic":"realtime:x","event":"phx_reply","payload":{"status":"ok","response":{"postgres_changes":[{"id":36093815}]}},"ref":"1"})");
    QVERIFY(ok);
    const auto reply = phoenix::replyOf(*ok);
    QVERIFY(reply);
    QCOMPARE(reply->status, QStringLiteral("ok"));
    QCOMPARE(reply->response.value("postgres_changes").toArray().first().toObject().value("id").toDouble(), 36093815.0);

    const auto err = phoenix::decode(
        R"({"topic":"realtime:x","event":"phx_reply","payload":{"status":"error","response":{"reason":"Unauthorized: bad"}},"ref":"1"})");
    QCOMPARE(phoenix::replyOf(*err)->response.value("reason").toString(), QStringLiteral("Unauthorized: bad"));

    const auto noStatus = phoenix::decode(R"({"topic":"t","event":"phx_reply","payload":{},"ref":"1"})");
    QVERIFY(!phoenix::replyOf(*noStatus));
    const auto notReply = phoenix::decode(R"({"topic":"t","event":"system","payload":{"status":"ok"},"ref":null})");
    QVERIFY(!phoenix::replyOf(*notReply));
}

REELVANE_TEST_GUILESS_MAIN(backend_phoenix, TestPhoenix)
#include "tst_phoenix.moc"
