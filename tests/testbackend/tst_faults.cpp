// Fault injection, the request log and the HTTP layer itself.
#include <QJsonArray>
#include <QJsonObject>
#include <QImage>
#include <QTcpSocket>
#include <QTest>

#include "http_client.h"
#include "testbackend/test_backend.h"
#include "tests/support/test_main.h"

using namespace tbtest;
using testbackend::Fault;
using testbackend::TestBackend;

class TestFaults : public QObject {
    Q_OBJECT
    TestBackend backend{withoutSampleData()};
    QString anon;
    const QString moviesPath = QStringLiteral("/catalogue/rest/v1/premium_movies");

    QUrl movies() const { return rawUrl(backend.projectUrl("catalogue"), "/rest/v1/premium_movies?select=*"); }
    Reply getMovies(int timeoutMs = 5000) { return get(movies(), keyHeaders(anon), timeoutMs); }

private slots:
    void initTestCase() {
        QVERIFY(backend.start());
        anon = backend.anonKey("catalogue");
        QJsonArray rows;
        for (int i = 1; i <= 200; ++i) rows.append(QJsonObject{{"id", i}, {"titulo", QStringLiteral("Título %1").arg(i)}, {"descripcion", QString(200, QLatin1Char('x'))}});
        QCOMPARE(backend.insertRows("catalogue", "premium_movies", rows).size(), 200);
    }
    void cleanup() { backend.clearFaults(); }

    void delay() {
        backend.setFault(moviesPath, Fault::delay(400));
        const Reply r = getMovies();
        QCOMPARE(r.status, 200);
        QCOMPARE(r.array().size(), 200);
        QVERIFY2(r.elapsedMs >= 380, qPrintable(QString::number(r.elapsedMs)));
    }

    void status() {
        backend.setFault(moviesPath, Fault::withStatus(503, "{\"message\":\"mantenimiento\"}"));
        Reply r = getMovies();
        QCOMPARE(r.status, 503);
        QCOMPARE(r.object().value("message").toString(), QStringLiteral("mantenimiento"));
        backend.setFault("/site/api/channels", Fault::withStatus(200, "<html>", "text/html"));
        r = get(QUrl(backend.siteUrl().toString() + "/api/channels"));
        QCOMPARE(r.header("Content-Type"), QByteArray("text/html"));
        QCOMPARE(r.body, QByteArray("<html>"));
    }

    void malformedBody() {
        backend.setFault(moviesPath, Fault::malformedBody());
        const Reply r = getMovies();
        QCOMPARE(r.status, 200);
        QVERIFY(!r.body.isEmpty());
        QJsonParseError e{};
        QJsonDocument::fromJson(r.body, &e);
        QVERIFY(e.error != QJsonParseError::NoError);
    }

    void cutMidBody() {
        const qsizetype full = getMovies().body.size();
        backend.setFault(moviesPath, Fault::cutMidBody());
        const Reply r = getMovies();
        QVERIFY(r.error != QNetworkReply::NoError);
        QVERIFY(!r.timedOut);
        // Half of the real body at most arrived.
        QVERIFY2(r.body.size() <= full / 2, qPrintable(QStringLiteral("%1 of %2").arg(r.body.size()).arg(full)));
    }

    void neverAnswer() {
        backend.setFault(moviesPath, Fault::neverAnswer());
        const Reply r = getMovies(500);
        QVERIFY(r.timedOut);
        QCOMPARE(r.status, 0);
        // The server itself stays responsive meanwhile.
        backend.clearFaults();
        QCOMPARE(getMovies().status, 200);
    }

    void slowBody() {
        backend.setFault(moviesPath, Fault::slowBody(600));
        const Reply r = getMovies();
        QCOMPARE(r.status, 200);
        QCOMPARE(r.array().size(), 200);  // whole in the end
        QVERIFY2(r.elapsedMs >= 450, qPrintable(QString::number(r.elapsedMs)));
        QVERIFY(r.firstBytesMs >= 0 && r.firstBytesMs < r.elapsedMs);
    }

    void countedPrefixAndMethodRules() {
        // Once only; a prefix pattern; a method filter.
        backend.setFault("/catalogue/rest/v1/*", Fault::withStatus(500), 1);
        QCOMPARE(getMovies().status, 500);
        QCOMPARE(getMovies().status, 200);
        backend.setFault(moviesPath, Fault::withStatus(418), -1, "POST");
        QCOMPARE(getMovies().status, 200);
        QCOMPARE(send("POST", movies(), keyHeaders(backend.serviceKey("catalogue")), "{\"titulo\":\"x\"}").status, 418);
        backend.clearFaults();
        QCOMPARE(send("POST", movies(), keyHeaders(backend.serviceKey("catalogue")), "{\"id\":999,\"titulo\":\"x\"}").status, 201);
    }

    void requestLog() {
        backend.clearRequestLog();
        const QUrl url = rawUrl(backend.projectUrl("catalogue"), "/rest/v1/premium_movies?select=id&titulo=eq.Tom%20%26%20Jerry%2B1");
        get(url, keyHeaders(anon) + Headers{{"x-device-uuid", "1234"}});
        const auto log = backend.requestsTo(moviesPath);
        QCOMPARE(log.size(), 1);
        QCOMPARE(log[0].method, QByteArray("GET"));
        QCOMPARE(log[0].rawQuery, QByteArray("select=id&titulo=eq.Tom%20%26%20Jerry%2B1"));
        QCOMPARE(log[0].queryValue("titulo"), QStringLiteral("eq.Tom & Jerry+1"));
        QCOMPARE(log[0].header("X-Device-Uuid"), QByteArray("1234"));
        QCOMPARE(log[0].header("apikey"), anon.toLatin1());
        QVERIFY(backend.requestsTo("/site/*").isEmpty());
    }

    void rawHttp() {
        // Keep-alive with two requests in one write, and a chunked body.
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, backend.port());
        QVERIFY(s.waitForConnected(3000));
        const QByteArray key = backend.serviceKey("comments").toLatin1();
        const QByteArray head = "Host: x\r\napikey: " + key + "\r\nAuthorization: Bearer " + key + "\r\n";
        s.write("GET /health HTTP/1.1\r\nHost: x\r\n\r\nGET /site/docs HTTP/1.1\r\nHost: x\r\n\r\n");
        const QByteArray part1 = "{\"pelicula_id\":\"", part2 = "chunk\",\"comentario\":\"por partes\"}";
        s.write("POST /comments/rest/v1/comentarios HTTP/1.1\r\n" + head + "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n" +
                QByteArray::number(part1.size(), 16) + "\r\n" + part1 + "\r\n" + QByteArray::number(part2.size(), 16) + "\r\n" + part2 + "\r\n0\r\n\r\n");
        QByteArray all;
        QElapsedTimer t;
        t.start();
        while (all.count("HTTP/1.1 ") < 3 && t.elapsed() < 3000)
            if (s.waitForReadyRead(100)) all += s.readAll();
        QCOMPARE(all.count("HTTP/1.1 200 OK"), 2);
        QVERIFY(all.contains("HTTP/1.1 201 Created"));
        QCOMPARE(backend.rows("comments", "comentarios", "select=comentario&pelicula_id=eq.chunk"), QJsonArray({QJsonObject{{"comentario", "por partes"}}}));
        // Garbage is a 400 and the connection closes.
        QTcpSocket bad;
        bad.connectToHost(QHostAddress::LocalHost, backend.port());
        QVERIFY(bad.waitForConnected(3000));
        bad.write("NONSENSE\r\n\r\n");
        QVERIFY(bad.waitForReadyRead(3000));
        QVERIFY(bad.readAll().startsWith("HTTP/1.1 400"));
    }

    void picturesWithoutAGuiApplication() {
        // Without a GUI application there are no fonts: the picture comes without lettering.
        const Reply r = get(QUrl(backend.siteUrl().toString() + "/posters/movie/1.png"));
        QCOMPARE(r.status, 200);
        QCOMPARE(QImage::fromData(r.body).size(), QSize(300, 450));
    }

    void cleanupTestCase() { backend.stop(); }
};

REELVANE_TEST_GUILESS_MAIN(tst_testbackend_faults, TestFaults)
#include "tst_faults.moc"
