// Realtime row changes from the local test backend over a real WebSocket:
// an insert and an update of the chat table reach the listener, the client
// survives the server dropping the socket and a silent server, two listeners
// of one topic share one server join, and the join follows the session.

#include "server_fixture.h"

#include <QTest>
#include "tests/support/test_main.h"

using namespace backend;
using namespace std::chrono_literals;

namespace {

const QString kTopic = QStringLiteral("realtime:public:recomendaciones_chat");
const QString kTable = QStringLiteral("recomendaciones_chat");
using testserver::kPassword;

struct Listener {
    QList<PostgresChange> inserts;
    QList<PostgresChange> updates;
    RealtimeChannel* channel = nullptr;

    void attach(Client& client) {
        channel = client.realtime().channel(kTopic);
        channel->onPostgresChanges({QStringLiteral("INSERT"), QStringLiteral("public"), kTable},
                                   [this](const PostgresChange& c) { inserts << c; })
            .onPostgresChanges({QStringLiteral("UPDATE"), QStringLiteral("public"), kTable},
                               [this](const PostgresChange& c) { updates << c; })
            .subscribe();
    }
    bool subscribed() const { return channel && channel->status() == ChannelStatus::Subscribed; }
    bool hasInsert(const QString& text) const {
        for (const auto& c : inserts)
            if (c.newRecord.value("mensaje").toString() == text)
                return true;
        return false;
    }
};

}  // namespace

class TestServerRealtime : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void receivesInsertAndUpdate();
    void survivesDroppedSocket();
    void reconnectsWhenHeartbeatsGoUnanswered();
    void twoListenersShareOneJoin();
    void joinFollowsTheSession();

private:
    QCoro::Task<QJsonObject> post(QString text);

    testserver::Server _server;
    std::unique_ptr<Client> _writer;  // a signed-in user who posts
    QString _userId;
    qint64 _profileId = 0;
};

void TestServerRealtime::initTestCase() {
    testlog::install();
    QVERIFY(_server.start());
    const auto account = _server.user(QStringLiteral("chat.writer@example.com"), kPassword);
    _userId = account.id;
    _writer = _server.client();
    QVERIFY(testserver::signIn(*_writer, account.email, kPassword));
    const QJsonObject profile = testasync::wait(
        _writer->from(QStringLiteral("cuenta_perfiles"))
            .insert(QJsonObject{{"user_id", _userId}, {"nombre", "Escritor"}, {"avatar_url", "/avatars/blue.png"}})
            .select()
            .single());
    _profileId = static_cast<qint64>(profile.value("id").toDouble());
}

void TestServerRealtime::cleanupTestCase() {
    const QString leak = testlog::leak();
    QVERIFY2(leak.isEmpty(), qPrintable(leak));
}

void TestServerRealtime::cleanup() {
    _server.backend.setRealtimeHeartbeatReplies(true);
}

QCoro::Task<QJsonObject> TestServerRealtime::post(QString text) {
    const QJsonObject row{{"user_id", _userId}, {"profile_id", _profileId}, {"user_name", "Escritor"}, {"mensaje", text}};
    const QJsonArray rows = co_await _writer->from(kTable).insert(row).select().rows();
    co_return rows.first().toObject();
}

void TestServerRealtime::receivesInsertAndUpdate() {
    auto reader = _server.client();  // signed out: the chat is public
    Listener l;
    l.attach(*reader);
    QVERIFY(testasync::until([&] { return l.subscribed(); }));

    const QJsonObject row = testasync::wait(post(QStringLiteral("¿Alguien vio esta serie?")));
    QVERIFY(testasync::until([&] { return l.hasInsert(QStringLiteral("¿Alguien vio esta serie?")); }));
    const PostgresChange insert = l.inserts.last();
    QCOMPARE(insert.eventType, QStringLiteral("INSERT"));
    QCOMPARE(insert.table, kTable);
    QCOMPARE(insert.newRecord.value("id"), row.value("id"));
    QCOMPARE(insert.newRecord.value("user_name").toString(), QStringLiteral("Escritor"));
    QVERIFY(l.updates.isEmpty());

    // A like makes the service update the message's count.
    const QString id = FilterValue(row.value("id")).text();
    testasync::wait(_writer->from(QStringLiteral("recomendaciones_likes"))
                        .insert(QJsonObject{{"recomendacion_id", id}, {"profile_id", QString::number(_profileId)}})
                        .execute());
    QVERIFY(testasync::until([&] { return !l.updates.isEmpty(); }));
    QCOMPARE(l.updates.last().eventType, QStringLiteral("UPDATE"));
    QCOMPARE(l.updates.last().newRecord.value("id"), row.value("id"));
    QCOMPARE(l.updates.last().newRecord.value("likes_count").toInt(), 1);
    QCOMPARE(l.inserts.size(), 1);  // the update did not reach the insert handler
    reader->realtime().removeChannel(l.channel);
}

void TestServerRealtime::survivesDroppedSocket() {
    auto reader = _server.client();
    Listener l;
    l.attach(*reader);
    QVERIFY(testasync::until([&] { return l.subscribed(); }));
    QList<bool> connection;
    connect(&reader->realtime(), &Realtime::connectedChanged, this, [&connection](bool up) { connection << up; });

    _server.backend.dropRealtimeSockets();
    QVERIFY(testasync::until([&] { return connection.contains(false); }));
    // Back by itself, joined again.
    QVERIFY(testasync::until([&] { return connection.endsWith(true) && l.subscribed(); }, 10000));
    QVERIFY(testasync::until([&] { return _server.backend.realtimeChannelCount() >= 1; }));

    testasync::wait(post(QStringLiteral("después del corte")));
    QVERIFY(testasync::until([&] { return l.hasInsert(QStringLiteral("después del corte")); }));
    reader->realtime().removeChannel(l.channel);
}

void TestServerRealtime::reconnectsWhenHeartbeatsGoUnanswered() {
    ClientOptions options = testserver::fastOptions();
    options.realtime.heartbeatInterval = 150ms;
    auto reader = _server.client(std::move(options));
    Listener l;
    l.attach(*reader);
    QVERIFY(testasync::until([&] { return l.subscribed(); }));
    QList<bool> connection;
    connect(&reader->realtime(), &Realtime::connectedChanged, this, [&connection](bool up) { connection << up; });

    // The server stops answering heartbeats: the client notices the dead
    // link on the next beat and connects anew.
    _server.backend.setRealtimeHeartbeatReplies(false);
    QVERIFY(testasync::until([&] { return connection.contains(false); }, 5000));
    _server.backend.setRealtimeHeartbeatReplies(true);
    QVERIFY(testasync::until([&] { return connection.endsWith(true) && l.subscribed(); }, 10000));
    testasync::wait(post(QStringLiteral("latido")));
    QVERIFY(testasync::until([&] { return l.hasInsert(QStringLiteral("latido")); }));
    reader->realtime().removeChannel(l.channel);
}

void TestServerRealtime::twoListenersShareOneJoin() {
    QVERIFY(testasync::until([&] { return _server.backend.realtimeChannelCount() == 0; }));
    auto reader = _server.client();
    Listener first, second;
    first.attach(*reader);
    QVERIFY(testasync::until([&] { return first.subscribed(); }));
    second.attach(*reader);
    QVERIFY(testasync::until([&] { return second.subscribed(); }));
    QCOMPARE(_server.backend.realtimeChannelCount(), 1);
    QCOMPARE(_server.backend.realtimeSocketCount(), 1);

    testasync::wait(post(QStringLiteral("para los dos")));
    QVERIFY(testasync::until([&] {
        return first.hasInsert(QStringLiteral("para los dos")) && second.hasInsert(QStringLiteral("para los dos"));
    }));
    QCOMPARE(first.inserts.size(), 1);
    QCOMPARE(second.inserts.size(), 1);

    // One goes; the other stays subscribed on the same join.
    reader->realtime().removeChannel(first.channel);
    QTest::qWait(100);
    QCOMPARE(_server.backend.realtimeChannelCount(), 1);
    testasync::wait(post(QStringLiteral("solo uno")));
    QVERIFY(testasync::until([&] { return second.hasInsert(QStringLiteral("solo uno")); }));
    QTest::qWait(50);
    QVERIFY(!first.hasInsert(QStringLiteral("solo uno")));

    // The last one leaves the server topic.
    reader->realtime().removeChannel(second.channel);
    QVERIFY(testasync::until([&] { return _server.backend.realtimeChannelCount() == 0; }));
}

void TestServerRealtime::joinFollowsTheSession() {
    // The server closes a channel whose token runs out; the refreshed token
    // must reach the open channel before that happens.
    _server.backend.setAccessTokenLifetime(3);
    const auto account = _server.user(QStringLiteral("chat.reader@example.com"), kPassword);
    auto reader = _server.client();
    QVERIFY(testserver::signIn(*reader, account.email, kPassword));
    _server.backend.setAccessTokenLifetime(3600);
    Listener l;
    l.attach(*reader);
    QVERIFY(testasync::until([&] { return l.subscribed(); }));
    QList<ChannelStatus> statuses;
    connect(l.channel, &RealtimeChannel::statusChanged, this,
            [&statuses](ChannelStatus s, const QString&) { statuses << s; });
    int refreshes = 0;
    connect(&reader->auth(), &Auth::stateChanged, this, [&refreshes](const AuthState& s) {
        if (s.event == AuthEvent::TokenRefreshed)
            ++refreshes;
    });

    QTest::qWait(4500);  // past the first token's end
    QVERIFY(refreshes >= 1);
    QVERIFY2(statuses.isEmpty(), "the channel was closed for want of a fresh token");
    testasync::wait(post(QStringLiteral("con token nuevo")));
    QVERIFY(testasync::until([&] { return l.hasInsert(QStringLiteral("con token nuevo")); }));

    // After sign-out the channel goes on with the project key.
    testasync::wait(reader->auth().signOut());
    testasync::wait(post(QStringLiteral("tras salir")));
    QVERIFY(testasync::until([&] { return l.hasInsert(QStringLiteral("tras salir")); }));
    QVERIFY(statuses.isEmpty());
    reader->realtime().removeChannel(l.channel);
}

REELVANE_TEST_GUILESS_MAIN(backend_server_realtime, TestServerRealtime)
#include "tst_server_realtime.moc"
