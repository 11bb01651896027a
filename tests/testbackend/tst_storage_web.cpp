// Storage, the maker's web site and web backend, and the sample media.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QBuffer>
#include <QTest>

#include "http_client.h"
#include "testbackend/test_backend.h"
#include "testbackend/build_paths.h"
#include "tests/support/test_main.h"

using namespace tbtest;
using testbackend::ChannelList;
using testbackend::TestBackend;

class TestStorageWeb : public QObject {
    Q_OBJECT
    QTemporaryDir fonts;
    std::unique_ptr<TestBackend> backend;
    QString anon;
    TestBackend::User ana, luis;

    QUrl storage(const QString& project, const QByteArray& path) const { return rawUrl(backend->projectUrl(project), "/storage/v1/" + path); }
    Headers as(const QString& token, const QByteArray& type = "image/png") const {
        return keyHeaders(anon, token) + Headers{{"Content-Type", type}, {"Cache-Control", "max-age=3600"}};
    }
    static QByteArray pngBytes(int size) {
        QImage img(size, size, QImage::Format_RGB32);
        img.fill(Qt::red);
        QByteArray out;
        QBuffer b(&out);
        b.open(QIODevice::WriteOnly);
        img.save(&b, "PNG");
        return out;
    }

private slots:
    void initTestCase() {
        QVERIFY(fonts.isValid());
        QFile font(fonts.filePath("Outfit-Variable.ttf"));
        QVERIFY(font.open(QIODevice::WriteOnly));
        font.write("not really a font, but bytes to serve");
        font.close();
        TestBackend::Options o;
        o.sampleData = false;
        o.fontsDir = fonts.path();
        o.cdnDir = fonts.path();
        backend = std::make_unique<TestBackend>(o);
        QVERIFY(backend->start());
        anon = backend->anonKey("catalogue");
        ana = backend->createUser("ana@example.com", "ana-pass");
        luis = backend->createUser("luis@example.com", "luis-pass");
    }

    void avatarUploadAndPublicRead() {
        const QString token = backend->accessToken(ana.email);
        const QByteArray png = pngBytes(40);
        const QByteArray path = "avatars/" + ana.id.toLatin1() + "/1700000000000.png";
        Reply r = send("POST", storage("catalogue", "object/" + path), as(token) + Headers{{"x-upsert", "false"}}, png);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.object().value("Key").toString(), QString::fromLatin1(path));
        QVERIFY(!r.object().value("Id").toString().isEmpty());
        QCOMPARE(backend->storedObject("catalogue", "avatars", ana.id + "/1700000000000.png"), png);
        // Anyone reads it back by its public address, with its type.
        r = get(storage("catalogue", "object/public/" + path));
        QCOMPARE(r.status, 200);
        QCOMPARE(r.body, png);
        QCOMPARE(r.header("Content-Type"), QByteArray("image/png"));
        QCOMPARE(r.header("Cache-Control"), QByteArray("max-age=3600"));
        // The same name again: refused without x-upsert, replaced with it.
        r = send("POST", storage("catalogue", "object/" + path), as(token) + Headers{{"x-upsert", "false"}}, png);
        QCOMPARE(r.status, 400);
        QCOMPARE(r.object().value("statusCode").toString(), QStringLiteral("409"));
        QCOMPARE(r.object().value("error").toString(), QStringLiteral("Duplicate"));
        const QByteArray other = pngBytes(20);
        QCOMPARE(send("POST", storage("catalogue", "object/" + path), as(token) + Headers{{"x-upsert", "true"}}, other).status, 200);
        QCOMPARE(get(storage("catalogue", "object/public/" + path)).body, other);
        // Another user may not overwrite it even with x-upsert.
        r = send("POST", storage("catalogue", "object/" + path), as(backend->accessToken(luis.email)) + Headers{{"x-upsert", "true"}}, png);
        QCOMPARE(r.object().value("statusCode").toString(), QStringLiteral("403"));
    }

    void uploadRefusals_data() {
        QTest::addColumn<QString>("who");  // "anon", "ana", "none"
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QString>("statusCode");
        QTest::newRow("another user's folder") << "ana" << QByteArray("LUIS/a.png") << QByteArray("image/png") << "403";
        QTest::newRow("signed out") << "anon" << QByteArray("ANA/a.png") << QByteArray("image/png") << "403";
        QTest::newRow("no authorization") << "none" << QByteArray("ANA/a.png") << QByteArray("image/png") << "403";
        QTest::newRow("not an image") << "ana" << QByteArray("ANA/a.txt") << QByteArray("text/plain") << "415";
        QTest::newRow("dot segments lead to no bucket") << "ana" << QByteArray("../x/ANA/a.png") << QByteArray("image/png") << "404";
    }
    void uploadRefusals() {
        QFETCH(QString, who);
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, type);
        QFETCH(QString, statusCode);
        path.replace("LUIS", luis.id.toLatin1()).replace("ANA", ana.id.toLatin1());
        Headers h = who == "none" ? Headers{{"apikey", anon.toLatin1()}, {"Content-Type", type}}
                                  : as(who == "ana" ? backend->accessToken(ana.email) : anon, type);
        const Reply r = send("POST", storage("catalogue", "object/avatars/" + path), h, pngBytes(8));
        QCOMPARE(r.status, 400);
        QCOMPARE(r.object().value("statusCode").toString(), statusCode);
    }

    void tutorialVideoServesRanges() {
        const QByteArray path = "object/public/tutorial/lv_0_20260105120740.mp4";
        QFile file(buildpaths::mediaDir() + QStringLiteral("/sample_10s.mp4"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray whole = file.readAll();
        QVERIFY(whole.size() > 1000);
        Reply r = get(storage("anime", path));
        QCOMPARE(r.status, 200);
        QCOMPARE(r.header("Content-Type"), QByteArray("video/mp4"));
        QCOMPARE(r.header("Accept-Ranges"), QByteArray("bytes"));
        QCOMPARE(r.body, whole);
        const QByteArray total = QByteArray::number(whole.size());
        r = get(storage("anime", path), {{"Range", "bytes=100-199"}});
        QCOMPARE(r.status, 206);
        QCOMPARE(r.header("Content-Range"), "bytes 100-199/" + total);
        QCOMPARE(r.body, whole.mid(100, 100));
        r = get(storage("anime", path), {{"Range", "bytes=-50"}});
        QCOMPARE(r.body, whole.right(50));
        r = get(storage("anime", path), {{"Range", "bytes=" + QByteArray::number(whole.size() - 10) + "-"}});
        QCOMPARE(r.body, whole.right(10));
        r = get(storage("anime", path), {{"Range", "bytes=" + total + "-"}});
        QCOMPARE(r.status, 416);
        QCOMPARE(r.header("Content-Range"), "bytes */" + total);
        r = send("HEAD", storage("anime", path));
        QCOMPARE(r.header("Content-Length"), total);
        r = get(storage("anime", "object/public/tutorial/missing.mp4"));
        QCOMPARE(r.object().value("statusCode").toString(), QStringLiteral("404"));
        // The direct streams of the sample titles are served the same way.
        r = get(backend->mediaUrl("sample_10s.mp4"), {{"Range", "bytes=0-9"}});
        QCOMPARE(r.status, 206);
        QCOMPARE(r.body, whole.left(10));
        r = get(backend->mediaUrl("hls/index.m3u8"));
        QCOMPARE(r.status, 200);
        QVERIFY(r.body.startsWith("#EXTM3U"));
        QByteArray segment;
        for (const QByteArray& line : r.body.split('\n'))
            if (segment.isEmpty() && line.trimmed().endsWith(".ts")) segment = line.trimmed();
        QCOMPARE(get(backend->mediaUrl("hls/" + QString::fromLatin1(segment))).status, 200);
    }

    void changePassword_data() {
        QTest::addColumn<QString>("account");  // "password" or "google"
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("newPassword");  // signs in with it afterwards when set
        QTest::newRow("right current password") << "password" << QByteArray("{\"newPassword\":\"nueva123\",\"currentPassword\":\"vieja123\"}") << 200 << "" << "nueva123";
        QTest::newRow("wrong current password") << "password" << QByteArray("{\"newPassword\":\"nueva123\",\"currentPassword\":\"otra\"}") << 400 << "La contraseña actual es incorrecta" << "";
        QTest::newRow("null current password on a password account") << "password" << QByteArray("{\"newPassword\":\"nueva123\",\"currentPassword\":null}") << 400 << "Debes indicar tu contraseña actual" << "";
        QTest::newRow("short new password") << "password" << QByteArray("{\"newPassword\":\"123\",\"currentPassword\":\"vieja123\"}") << 400 << "La nueva contraseña debe tener al menos 6 caracteres" << "";
        QTest::newRow("google account sets its first password") << "google" << QByteArray("{\"newPassword\":\"primera1\",\"currentPassword\":null}") << 200 << "" << "primera1";
        QTest::newRow("not JSON") << "password" << QByteArray("nope") << 400 << "Cuerpo de la petición no válido" << "";
    }
    void changePassword() {
        QFETCH(QString, account);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, error);
        QFETCH(QString, newPassword);
        static int n = 0;
        const QString email = QStringLiteral("cambio%1@example.com").arg(++n);
        if (account == "password") backend->createUser(email, "vieja123");
        else {
            backend->setGoogleAccount(email, {{"full_name", "G"}});
            const QByteArray verifier(50, 'g');
            const QByteArray challenge = QCryptographicHash::hash(verifier, QCryptographicHash::Sha256).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
            const Reply a = get(rawUrl(backend->projectUrl("catalogue"), "/auth/v1/authorize?provider=google&redirect_to=http%3A%2F%2F127.0.0.1%3A9%2F&code_challenge=" + challenge + "&code_challenge_method=s256"));
            QCOMPARE(a.status, 302);
        }
        const QUrl url(backend->webUrl().toString() + "/api/user/change-password");
        const Reply r = send("POST", url, {{"Authorization", "Bearer " + backend->accessToken(email).toLatin1()}, {"Content-Type", "application/json"}}, body);
        QCOMPARE(r.status, status);
        if (!error.isEmpty()) QCOMPARE(r.object().value("error").toString(), error);
        if (!newPassword.isEmpty()) {
            const Reply s = send("POST", rawUrl(backend->projectUrl("catalogue"), "/auth/v1/token?grant_type=password"), keyHeaders(anon),
                                 "{\"email\":\"" + email.toLatin1() + "\",\"password\":\"" + newPassword.toLatin1() + "\"}");
            QCOMPARE(s.status, 200);
        }
    }

    void changePasswordNeedsAToken() {
        const QUrl url(backend->webUrl().toString() + "/api/user/change-password");
        QCOMPARE(send("POST", url, {{"Content-Type", "application/json"}}, "{\"newPassword\":\"x12345\"}").status, 401);
        QCOMPARE(send("POST", url, {{"Authorization", "Bearer " + anon.toLatin1()}}, "{\"newPassword\":\"x12345\"}").status, 401);
        QCOMPARE(get(url).status, 405);
    }

    void channelList_data() {
        QTest::addColumn<int>("variant");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::newRow("normal") << int(ChannelList::Normal) << 200 << QByteArray("application/json; charset=utf-8");
        QTest::newRow("empty") << int(ChannelList::Empty) << 200 << QByteArray("application/json; charset=utf-8");
        QTest::newRow("wrong shape") << int(ChannelList::WrongShape) << 200 << QByteArray("application/json; charset=utf-8");
        QTest::newRow("non-object entry") << int(ChannelList::NonObjectEntry) << 200 << QByteArray("application/json; charset=utf-8");
        QTest::newRow("latin-1") << int(ChannelList::Latin1) << 200 << QByteArray("application/json; charset=iso-8859-1");
        QTest::newRow("us-ascii with a high byte") << int(ChannelList::AsciiWithHighByte) << 200 << QByteArray("application/json; charset=us-ascii");
        QTest::newRow("not found") << int(ChannelList::NotFound) << 404 << QByteArray("application/json; charset=utf-8");
    }
    void channelList() {
        QFETCH(int, variant);
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        backend->setChannelList(static_cast<ChannelList>(variant));
        const Reply r = get(QUrl(backend->siteUrl().toString() + "/api/channels"));
        backend->setChannelList(ChannelList::Normal);
        QCOMPARE(r.status, status);
        QCOMPARE(r.header("Content-Type"), contentType);
        const auto v = static_cast<ChannelList>(variant);
        if (v == ChannelList::Normal) {
            const QJsonArray channels = r.object().value("channels").toArray();
            QCOMPARE(channels.size(), 14);
            int withStreamUrl = 0, withSnake = 0;
            for (const auto& c : channels) {
                const QJsonObject o = c.toObject();
                for (const char* k : {"id", "name", "logo", "category", "country", "language"}) QVERIFY2(o.contains(k), k);
                withStreamUrl += o.contains("streamUrl");
                withSnake += o.contains("stream_url");
            }
            QVERIFY(withStreamUrl > 0 && withSnake > 0);
            // Its logos and streams are served.
            const QJsonObject first = channels[0].toObject();
            QVERIFY(QImage::fromData(get(QUrl(first.value("logo").toString())).body).width() == 256);
            QVERIFY(get(QUrl(first.value("streamUrl").toString())).body.startsWith("#EXTM3U"));
        } else if (v == ChannelList::Empty) {
            QCOMPARE(r.object().value("channels").toArray().size(), 0);
        } else if (v == ChannelList::WrongShape) {
            QVERIFY(r.json().isArray());
        } else if (v == ChannelList::NonObjectEntry) {
            QVERIFY(r.object().value("channels").toArray().at(1).isString());
        } else if (v == ChannelList::Latin1 || v == ChannelList::AsciiWithHighByte) {
            QVERIFY(r.body.contains('\xe9'));  // "é" as one Latin-1 byte
            QStringDecoder latin1(QStringDecoder::Latin1);
            QVERIFY(QString(latin1(r.body)).contains(QStringLiteral("Música Latina")));
        }
    }

    void sitePages() {
        const QString site = backend->siteUrl().toString();
        Reply r = get(QUrl(site + "/docs"));
        QCOMPARE(r.status, 200);
        for (const char* anchor : {"empezar", "perfiles", "contenido", "descargas", "faq"})
            QVERIFY2(r.body.contains("id=\"" + QByteArray(anchor) + "\""), anchor);
        QVERIFY(get(QUrl(site + "/descargar")).body.contains("id=\"descargas\""));
        // Fonts from the folder given, and nothing outside it.
        r = get(QUrl(site + "/fonts/Outfit-Variable.ttf"));
        QCOMPARE(r.status, 200);
        QCOMPARE(r.header("Content-Type"), QByteArray("font/ttf"));
        QCOMPARE(get(rawUrl(backend->siteUrl(), "/fonts/..%2F..%2Fetc%2Fpasswd")).status, 404);
        QCOMPARE(get(QUrl(site + "/fonts/missing.ttf")).status, 404);
        QCOMPARE(get(QUrl(site + "/fonts/.hidden")).status, 404);
        QCOMPARE(get(QUrl(site + "/cdn/Outfit-Variable.ttf")).status, 200);
        // The HLS segments come from the media folder's hls/ only.
        QCOMPARE(get(rawUrl(backend->mediaUrl(""), "hls/..%2Fsample_10s.mp4")).status, 404);
    }

    void drawnImages() {
        const QString web = backend->webUrl().toString();
        for (const char* color : {"red", "purple", "blue", "green", "orange"}) {
            const Reply r = get(QUrl(web + "/avatars/" + color + ".png"));
            QCOMPARE(r.header("Content-Type"), QByteArray("image/png"));
            QCOMPARE(QImage::fromData(r.body).size(), QSize(256, 256));
        }
        QCOMPARE(get(QUrl(web + "/avatars/black.png")).status, 404);
        // Posters carry their title, so two titles give two pictures.
        backend->insertRows("catalogue", "premium_movies", {QJsonObject{{"id", 1}, {"titulo", "Primera"}}, QJsonObject{{"id", 2}, {"titulo", "Segunda"}}});
        const QString site = backend->siteUrl().toString();
        const Reply a = get(QUrl(site + "/posters/movie/1.png")), b = get(QUrl(site + "/posters/movie/2.png"));
        QCOMPARE(QImage::fromData(a.body).size(), QSize(300, 450));
        QVERIFY(a.body != b.body);
        QCOMPARE(QImage::fromData(get(QUrl(site + "/posters/series/9.png?w=640&h=360")).body).size(), QSize(640, 360));
        QCOMPARE(QImage::fromData(get(QUrl(site + "/placeholder/1280x720.png?text=Reelvane")).body).size(), QSize(1280, 720));
    }

    void videoServerPages() {
        Reply r = get(backend->mediaUrl("embed/plays"));
        QVERIFY(r.body.contains("<video") && r.body.contains("sample_10s.mp4"));
        r = get(backend->mediaUrl("embed/broken"));
        QVERIFY(r.body.contains("<video") && r.body.contains("missing.mp4"));
        QCOMPARE(get(backend->mediaUrl("missing.mp4")).status, 404);
        QVERIFY(get(backend->mediaUrl("embed/unavailable")).body.contains("Video no disponible"));
        r = get(backend->mediaUrl("embed/popups"));
        QVERIFY(r.body.contains("window.open") && r.body.contains("ads-overlay") && r.body.contains("ad-banner"));
        r = get(backend->mediaUrl("embed/hang"), {}, 400);
        QVERIFY(r.timedOut);
    }

    void cleanupTestCase() { backend->stop(); }
};

REELVANE_TEST_MAIN(tst_testbackend_storage_web, TestStorageWeb)
#include "tst_storage_web.moc"
