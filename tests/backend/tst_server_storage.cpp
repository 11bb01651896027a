// Storage against the local test backend over real HTTP: an avatar upload as
// the signed-in user, its public address serving the same bytes, and the
// service's refusals reaching the caller with its logical status.

#include "server_fixture.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include "tests/support/test_main.h"

using namespace backend;

namespace {

using testserver::kPassword;

QByteArray pngBytes() {
    QByteArray b = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452");
    b.append(QByteArray(512, '\x7f'));
    return b;
}

struct Fetched {
    int status = 0;
    QByteArray body;
    QByteArray contentType;
};

Fetched fetch(const QUrl& url) {
    QNetworkAccessManager nam;
    QNetworkReply* reply = nam.get(QNetworkRequest(url));
    testasync::until([reply] { return reply->isFinished(); }, 10000);
    Fetched f{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(),
              reply->rawHeader("Content-Type")};
    reply->deleteLater();
    return f;
}

}  // namespace

class TestServerStorage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void uploadAndPublicAddress();
    void refusals_data();
    void refusals();
    void overwriteOnlyWhenAsked();

private:
    testserver::Server _server;
    std::unique_ptr<Client> _client;
    QString _userId;
};

void TestServerStorage::initTestCase() {
    testlog::install();
    QVERIFY(_server.start());
    const auto account = _server.user(QStringLiteral("avatar@example.com"), kPassword);
    _userId = account.id;
    _client = _server.client();
    QVERIFY(testserver::signIn(*_client, account.email, kPassword));
}

void TestServerStorage::cleanupTestCase() {
    const QString leak = testlog::leak();
    QVERIFY2(leak.isEmpty(), qPrintable(leak));
}

void TestServerStorage::uploadAndPublicAddress() {
    const QString path = _userId + QStringLiteral("/1767225600000.png");
    _server.backend.clearRequestLog();
    const UploadResult result = testasync::wait(_client->storage().upload(
        QStringLiteral("avatars"), path, pngBytes(), {.contentType = QStringLiteral("image/png")}));
    QCOMPARE(result.path, path);
    QCOMPARE(result.key, QStringLiteral("avatars/") + path);
    QVERIFY(!result.id.isEmpty());
    QCOMPARE(_server.backend.storedObject(QStringLiteral("catalogue"), QStringLiteral("avatars"), path), pngBytes());

    const auto sent = _server.backend.requestsTo(QStringLiteral("/catalogue/storage/v1/object/*"));
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().method, QByteArray("POST"));
    QCOMPARE(sent.first().header("Content-Type"), QByteArray("image/png"));
    QCOMPARE(sent.first().header("Cache-Control"), QByteArray("max-age=3600"));
    QCOMPARE(sent.first().header("x-upsert"), QByteArray("false"));
    QCOMPARE(sent.first().header("Authorization"), "Bearer " + _client->auth().currentSession()->accessToken.toUtf8());

    const QUrl address = _client->storage().publicUrl(QStringLiteral("avatars"), path);
    QCOMPARE(address.toString(),
             _server.catalogue().toString() + QStringLiteral("/storage/v1/object/public/avatars/") + path);
    const Fetched f = fetch(address);
    QCOMPARE(f.status, 200);
    QCOMPARE(f.body, pngBytes());
    QVERIFY(f.contentType.startsWith("image/png"));

    // The extension's own name, unmapped, as the profile editor sends it.
    const QString jpg = _userId + QStringLiteral("/1767225600001.jpg");
    testasync::wait(_client->storage().upload(QStringLiteral("avatars"), jpg, pngBytes(),
                                              {.contentType = QStringLiteral("image/jpg")}));
    QVERIFY(fetch(_client->storage().publicUrl(QStringLiteral("avatars"), jpg)).contentType.startsWith("image/jpg"));
}

void TestServerStorage::refusals_data() {
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("bucket");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("another user's folder") << true << "avatars" << "someone-else/1.png" << pngBytes() << 403
                                           << "AccessDenied" << "new row violates row-level security policy";
    QTest::newRow("signed out") << false << "avatars" << "SELF/2.png" << pngBytes() << 403 << "AccessDenied"
                                << "new row violates row-level security policy";
    QTest::newRow("no such bucket") << true << "nope" << "SELF/3.png" << pngBytes() << 404 << "NoSuchBucket"
                                    << "Bucket not found";
    QTest::newRow("empty body") << true << "avatars" << "SELF/4.png" << QByteArray() << 400 << "InvalidRequest"
                                << "No content provided";
}

void TestServerStorage::refusals() {
    QFETCH(bool, signedIn);
    QFETCH(QString, bucket);
    QFETCH(QString, path);
    QFETCH(QByteArray, bytes);
    QFETCH(int, status);
    QFETCH(QString, code);
    QFETCH(QString, message);
    path.replace(QStringLiteral("SELF"), _userId);
    std::unique_ptr<Client> anonymous;
    if (!signedIn)
        anonymous = _server.client();
    Client& client = signedIn ? *_client : *anonymous;
    const StorageError error = testasync::failure<StorageError>(
        client.storage().upload(bucket, path, bytes, {.contentType = QStringLiteral("image/png")}));
    QCOMPARE(error.status(), status);
    QCOMPARE(error.code(), code);
    QCOMPARE(error.message(), message);
}

void TestServerStorage::overwriteOnlyWhenAsked() {
    const QString path = _userId + QStringLiteral("/dup.png");
    testasync::wait(_client->storage().upload(QStringLiteral("avatars"), path, pngBytes(),
                                              {.contentType = QStringLiteral("image/png")}));
    const StorageError dup = testasync::failure<StorageError>(_client->storage().upload(
        QStringLiteral("avatars"), path, QByteArray("other"), {.contentType = QStringLiteral("image/png")}));
    QCOMPARE(dup.status(), 409);
    QCOMPARE(dup.code(), QStringLiteral("ResourceAlreadyExists"));
    QCOMPARE(_server.backend.storedObject(QStringLiteral("catalogue"), QStringLiteral("avatars"), path), pngBytes());

    const QByteArray second = pngBytes() + "v2";
    testasync::wait(_client->storage().upload(QStringLiteral("avatars"), path, second,
                                              {.contentType = QStringLiteral("image/png"), .upsert = true}));
    QCOMPARE(_server.backend.storedObject(QStringLiteral("catalogue"), QStringLiteral("avatars"), path), second);

    // A path that climbs out of its folder never leaves the client.
    _server.backend.clearRequestLog();
    const StorageError climb = testasync::failure<StorageError>(
        _client->storage().upload(QStringLiteral("avatars"), _userId + QStringLiteral("/../x.png"), pngBytes()));
    QCOMPARE(climb.kind(), Error::Kind::Refused);
    QVERIFY(_server.backend.requestsTo(QStringLiteral("/catalogue/storage/v1/*")).isEmpty());
}

REELVANE_TEST_GUILESS_MAIN(backend_server_storage, TestServerStorage)
#include "tst_server_storage.moc"
