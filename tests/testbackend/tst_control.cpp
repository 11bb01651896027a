// The reelvane-testbackend program's control endpoints (--control), driven
// over real HTTP from another process, as the end-to-end suite drives them.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include "http_client.h"
#include "realtime_client.h"
#include "testbackend/build_paths.h"
#include "tests/support/test_main.h"

using namespace tbtest;

namespace {

// One run of the program with the control endpoints on.
class Program {
public:
    QProcess process;
    QString base;
    QByteArray stderrText;

    // Starts it and waits for the ready file; false when it never appears.
    bool start(const QString& readyFile, const QStringList& args) {
        QFile::remove(readyFile);
        process.setProgram(buildpaths::binaryDir() + QStringLiteral("/bin/reelvane-testbackend"));
        process.setArguments(QStringList{"--control", "--ready-file", readyFile} + args);
        process.start();
        if (!process.waitForStarted(5000)) return false;
        QElapsedTimer t;
        t.start();
        while (!QFile::exists(readyFile) && t.elapsed() < 15000 && process.state() == QProcess::Running) QTest::qWait(20);
        QFile f(readyFile);
        if (!f.open(QIODevice::ReadOnly)) return false;
        base = QString::fromUtf8(f.readAll()).trimmed();
        return !base.isEmpty();
    }
    // Stops it (SIGTERM) and keeps what it printed.
    bool stop() {
        process.terminate();
        const bool ended = process.waitForFinished(10000);
        stderrText += process.readAllStandardError();
        return ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }
    QByteArray printed() {
        stderrText += process.readAllStandardError();
        return stderrText;
    }

    QUrl url(const QString& path) const { return QUrl(base + path); }
    Reply control(const QByteArray& method, const QString& endpoint, const QJsonObject& body = {}) const {
        return send(method, url(QStringLiteral("/__control/") + endpoint), {}, body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson());
    }
    Reply control(const QString& endpoint, const QUrlQuery& query) const {
        QUrl u = url(QStringLiteral("/__control/") + endpoint);
        u.setQuery(query);
        return get(u);
    }
};

QString portOf(const QString& base) { return base.section(QLatin1Char(':'), -1); }

}  // namespace

class TestControl : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    Program program;
    QString anon;

    QString ready() const { return dir.filePath(QStringLiteral("ready")); }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        QVERIFY(program.start(ready(), {"--port", "0"}));
        QVERIFY(portOf(program.base).toInt() > 0);
        const Reply keys = program.control("GET", "keys");
        QCOMPARE(keys.status, 200);
        anon = keys.object().value("catalogue").toObject().value("anon").toString();
        QVERIFY(!anon.isEmpty());
        QVERIFY(keys.object().value("anime").toObject().value("service_role").toString() != keys.object().value("anime").toObject().value("anon").toString());
        // The line on stderr names the real port too.
        QTRY_VERIFY(program.printed().contains("listening on " + program.base.toUtf8() + "\n"));
    }

    void cleanupTestCase() { QVERIFY(program.stop()); }

    void refusals_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("bad JSON") << QByteArray("POST") << "faults" << QByteArray("{\"path\":") << 400;
        QTest::newRow("not an object") << QByteArray("POST") << "rows" << QByteArray("[1]") << 400;
        QTest::newRow("unknown kind") << QByteArray("POST") << "faults" << QByteArray(R"({"path":"/x","kind":"explode"})") << 400;
        QTest::newRow("misspelt field") << QByteArray("POST") << "faults" << QByteArray(R"({"path":"/x","kind":"delay","delay_ms":5})") << 400;
        QTest::newRow("bad header pair") << QByteArray("POST") << "faults" << QByteArray(R"({"path":"/x","kind":"status","headers":[["Location"]]})") << 400;
        QTest::newRow("wrong type") << QByteArray("POST") << "settings" << QByteArray(R"({"emailConfirmationRequired":"yes"})") << 400;
        QTest::newRow("unknown project") << QByteArray("POST") << "rows" << QByteArray(R"({"project":"nope","table":"t","rows":[]})") << 400;
        QTest::newRow("unknown table") << QByteArray("POST") << "rows" << QByteArray(R"({"project":"catalogue","table":"nope","rows":[{"a":1}]})") << 400;
        QTest::newRow("bad SQL") << QByteArray("POST") << "sql" << QByteArray(R"({"project":"catalogue","statement":"selec 1"})") << 400;
        QTest::newRow("duplicate account") << QByteArray("POST") << "users" << QByteArray(R"({"email":"twice@example.com","password":"twice-pass"})") << 400;
        QTest::newRow("no such account") << QByteArray("POST") << "users/session" << QByteArray(R"({"email":"nobody@example.com"})") << 400;
        QTest::newRow("data and raw") << QByteArray("POST") << "realtime/publish" << QByteArray(R"({"table":"t","data":{},"raw":"x"})") << 400;
        QTest::newRow("unknown path") << QByteArray("GET") << "nothing-here" << QByteArray() << 404;
        QTest::newRow("unknown POST path") << QByteArray("POST") << "faults/all" << QByteArray("{}") << 404;
        QTest::newRow("absent object") << QByteArray("GET") << "storage?project=catalogue&bucket=avatars&path=none.png" << QByteArray() << 404;
    }
    void refusals() {
        QFETCH(QByteArray, method);
        QFETCH(QString, endpoint);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        if (QByteArrayView(QTest::currentDataTag()) == "duplicate account")
            QCOMPARE(program.control("POST", "users", {{"email", "twice@example.com"}, {"password", "twice-pass"}}).status, 200);
        const Reply r = send(method, QUrl::fromEncoded((program.base + "/__control/" + endpoint).toUtf8()), {}, body);
        QCOMPARE(r.status, status);
        QVERIFY2(!r.object().value("error").toString().isEmpty(), r.body.constData());
    }

    void faultsAndRequestLog() {
        QCOMPARE(program.control("DELETE", "requests").status, 200);
        QCOMPARE(program.control("POST", "faults",
                                 {{"path", "/site/api/*"}, {"kind", "status"}, {"status", 302}, {"body", ""},
                                  {"headers", QJsonArray{QJsonArray{"Location", "http://127.0.0.1:1/elsewhere"}}}, {"times", 1}, {"method", "get"}})
                     .status,
                 200);
        Reply r = get(program.url("/site/api/channels"));
        QCOMPARE(r.status, 302);
        QCOMPARE(r.header("Location"), QByteArray("http://127.0.0.1:1/elsewhere"));
        // Once only: the next request is answered normally.
        QCOMPARE(get(program.url("/site/api/channels")).status, 200);
        // A fault on every path leaves the control endpoints alone.
        QCOMPARE(program.control("POST", "faults", {{"path", "/*"}, {"kind", "never"}}).status, 200);
        QCOMPARE(get(program.url("/site/api/channels"), {}, 500).timedOut, true);
        QCOMPARE(program.control("GET", "realtime").status, 200);
        QCOMPARE(program.control("DELETE", "faults").status, 200);
        QCOMPARE(get(program.url("/site/api/channels")).status, 200);

        const QByteArray binary("\xff\xfe\x00\x01", 4);
        send("POST", QUrl(program.url("/web/api/user/change-password").toString() + "?a=1&b=%20"), {{"X-Mixed-Case", "v"}}, binary);
        Reply log = program.control("requests", QUrlQuery{{"path", "/web/*"}});
        QCOMPARE(log.status, 200);
        QCOMPARE(log.array().size(), 1);
        const QJsonObject entry = log.array().at(0).toObject();
        QCOMPARE(entry.value("method").toString(), QStringLiteral("POST"));
        QCOMPARE(entry.value("path").toString(), QStringLiteral("/web/api/user/change-password"));
        QCOMPARE(entry.value("query").toString(), QStringLiteral("a=1&b=%20"));
        QCOMPARE(entry.value("headers").toObject().value("x-mixed-case").toString(), QStringLiteral("v"));
        QVERIFY(entry.value("bodyBase64").toBool());
        QCOMPARE(QByteArray::fromBase64(entry.value("body").toString().toLatin1()), binary);
        QVERIFY(QDateTime::fromString(entry.value("receivedAt").toString(), Qt::ISODateWithMs).isValid());

        // Unfiltered: oldest first, and never a control request.
        log = program.control("GET", "requests");
        QStringList paths;
        for (const QJsonValue& v : log.array()) paths << v.toObject().value("path").toString();
        QCOMPARE(paths, QStringList({"/site/api/channels", "/site/api/channels", "/site/api/channels", "/site/api/channels",
                                     "/web/api/user/change-password"}));
        QCOMPARE(program.control("DELETE", "requests").status, 200);
        QCOMPARE(program.control("GET", "requests").array().size(), 0);
        // Nor are they printed as request lines.
        QVERIFY(program.printed().contains("GET /site/api/channels 200"));
        QVERIFY(!program.printed().contains("__control"));
    }

    void accountsOverTheRealAuthEndpoint() {
        QCOMPARE(program.control("POST", "settings", {{"emailConfirmationRequired", true}}).status, 200);
        const Reply made = program.control("POST", "users", {{"email", "eva@example.com"}, {"password", "eva-pass-1"},
                                                             {"metadata", QJsonObject{{"full_name", "Eva"}}}, {"confirmed", false}});
        QCOMPARE(made.status, 200);
        QVERIFY(!made.object().value("id").toString().isEmpty());
        const auto signIn = [&] {
            return send("POST", program.url("/catalogue/auth/v1/token?grant_type=password"), {{"apikey", anon.toLatin1()}},
                        R"({"email":"eva@example.com","password":"eva-pass-1"})");
        };
        QCOMPARE(signIn().status, 400);  // not confirmed yet
        QCOMPARE(program.control("POST", "users/confirm", {{"email", "eva@example.com"}}).status, 200);
        const Reply in = signIn();
        QCOMPARE(in.status, 200);
        QCOMPARE(in.object().value("user").toObject().value("id"), made.object().value("id"));
        QCOMPARE(in.object().value("user").toObject().value("user_metadata").toObject().value("full_name").toString(), QStringLiteral("Eva"));
        // The session the control endpoint hands out is one the real endpoints accept.
        const Reply session = program.control("POST", "users/session", {{"email", "eva@example.com"}});
        QCOMPARE(session.status, 200);
        const Reply user = get(program.url("/catalogue/auth/v1/user"), keyHeaders(anon, session.object().value("access_token").toString()));
        QCOMPARE(user.status, 200);
        QCOMPARE(user.object().value("email").toString(), QStringLiteral("eva@example.com"));
        QCOMPARE(program.control("POST", "settings", {{"emailConfirmationRequired", false}}).status, 200);
    }

    void rowsSqlAndGeneratedData() {
        QCOMPARE(program.control("POST", "clear").status, 200);
        const Reply inserted = program.control("POST", "rows", {{"project", "catalogue"}, {"table", "premium_movies"},
                                                                {"rows", QJsonArray{QJsonObject{{"id", 5}, {"titulo", "Café & té"}},
                                                                                    QJsonObject{{"id", 6}, {"titulo", "Otra"}}}}});
        QCOMPARE(inserted.status, 200);
        QCOMPARE(ids(inserted.array()), QList<qint64>({5, 6}));
        // Read back through the control endpoint (a PostgREST query) and the real REST endpoint.
        const Reply read = program.control("rows", QUrlQuery{{"project", "catalogue"}, {"table", "premium_movies"},
                                                             {"query", QUrl::toPercentEncoding("select=id,titulo&titulo=eq." + QUrl::toPercentEncoding("Café & té"))}});
        QCOMPARE(read.status, 200);
        QCOMPARE(read.array().size(), 1);
        QCOMPARE(read.array().at(0).toObject().value("titulo").toString(), QStringLiteral("Café & té"));
        QCOMPARE(ids(get(program.url("/catalogue/rest/v1/premium_movies?select=id&order=id"), keyHeaders(anon)).array()), QList<qint64>({5, 6}));
        const Reply counted = program.control("POST", "sql", {{"project", "catalogue"}, {"statement", "SELECT titulo FROM premium_movies WHERE id = ?"},
                                                              {"binds", QJsonArray{6}}});
        QCOMPARE(counted.object().value("rows").toArray(), QJsonArray{QJsonArray{"Otra"}});
        const Reply values = program.control("POST", "sql", {{"project", "catalogue"}, {"statement", "SELECT 1, 2.5, 'x', NULL, imagen_url FROM premium_movies WHERE id = 5"}});
        QCOMPARE(values.object().value("rows").toArray(), (QJsonArray{QJsonArray{1, 2.5, "x", QJsonValue::Null, QJsonValue::Null}}));

        const auto count = [&](const char* table) {
            return program.control("POST", "sql", {{"project", "catalogue"}, {"statement", QStringLiteral("SELECT count(*) FROM %1").arg(table)}})
                .object().value("rows").toArray().at(0).toArray().at(0).toInteger();
        };
        QCOMPARE(program.control("POST", "generate", {{"count", 3}, {"what", "titles"}}).status, 200);
        QCOMPARE(count("premium_movies"), 5);
        QCOMPARE(count("premium_series"), 0);
        QCOMPARE(program.control("POST", "generate", {{"count", 2}}).status, 200);
        QCOMPARE(count("premium_movies"), 7);
        QCOMPARE(count("premium_series"), 2);
        QCOMPARE(program.control("POST", "clear").status, 200);
        QCOMPARE(count("premium_movies"), 0);
        QCOMPARE(program.control("POST", "seed").status, 200);
        QVERIFY(count("premium_movies") > 0);
    }

    void storageRead() {
        const QString id = program.control("POST", "users", {{"email", "pia@example.com"}, {"password", "pia-pass-1"}}).object().value("id").toString();
        const QString token = program.control("POST", "users/session", {{"email", "pia@example.com"}}).object().value("access_token").toString();
        const QByteArray bytes("\x89PNG\r\n\x1a\n not quite an image", 27);
        const Reply up = send("POST", program.url("/catalogue/storage/v1/object/avatars/" + id + "/1.png"),
                              keyHeaders(anon, token) + Headers{{"Content-Type", "image/png"}}, bytes);
        QVERIFY2(up.status == 200, up.body.constData());
        const Reply stored = program.control("storage", QUrlQuery{{"project", "catalogue"}, {"bucket", "avatars"}, {"path", id + "/1.png"}});
        QCOMPARE(stored.status, 200);
        QCOMPARE(stored.body, bytes);
    }

    void realtimeSubscriberHearsPublishes() {
        const QString user = program.control("POST", "users/session", {{"email", "pia@example.com"}}).object().value("user").toObject().value("id").toString();
        QVERIFY(!user.isEmpty());
        Socket s;
        QUrl socketUrl(QString(program.base).replace(0, 4, "ws") + "/catalogue/realtime/v1/websocket");
        socketUrl.setQuery("apikey=" + anon + "&vsn=1.0.0");
        QVERIFY(s.open(socketUrl));
        const QJsonArray changes{QJsonObject{{"event", "*"}, {"schema", "public"}, {"table", "recomendaciones_chat"}}};
        QVERIFY(s.reply(s.push("realtime:public:recomendaciones_chat", "phx_join", joinPayload(anon, changes), "1")));
        QTRY_COMPARE(program.control("GET", "realtime").object(), (QJsonObject{{"sockets", 1}, {"channels", 1}}));
        const auto change = [&s](int from) {
            return s.waitFor([](const QJsonObject& f) { return f.value("event") == "postgres_changes"; }, from);
        };

        // A row inserted through the control endpoint reaches the subscriber.
        int from = s.frames.size();
        QCOMPARE(program.control("POST", "rows", {{"project", "catalogue"}, {"table", "recomendaciones_chat"},
                                                  {"rows", QJsonArray{QJsonObject{{"user_id", user}, {"mensaje", "hola"}}}}})
                     .status,
                 200);
        auto frame = change(from);
        QVERIFY(frame);
        QCOMPARE(frame->value("payload").toObject().value("data").toObject().value("record").toObject().value("mensaje").toString(), QStringLiteral("hola"));

        // A published object, as given.
        from = s.frames.size();
        const QJsonObject data{{"type", "INSERT"}, {"record", QJsonObject{{"mensaje", 42}}}};
        QCOMPARE(program.control("POST", "realtime/publish", {{"table", "recomendaciones_chat"}, {"data", data}}).status, 200);
        frame = change(from);
        QVERIFY(frame);
        QCOMPARE(frame->value("payload").toObject().value("data").toObject(), data);

        // Raw text goes out verbatim, even when the frame is no longer JSON.
        const int texts = s.texts.size();
        const QString raw = QStringLiteral(R"({"type":"INSERT","record":)");
        QCOMPARE(program.control("POST", "realtime/publish", {{"table", "recomendaciones_chat"}, {"raw", raw}}).status, 200);
        QTRY_VERIFY(s.texts.size() > texts);
        QVERIFY2(s.texts.last().contains(QStringLiteral("\"data\":") + raw), qPrintable(s.texts.last()));
        QCOMPARE(QJsonDocument::fromJson(s.texts.last().toUtf8()).isNull(), true);

        QSignalSpy gone(&s.ws, &QWebSocket::disconnected);
        QCOMPARE(program.control("POST", "realtime/drop").status, 200);
        QVERIFY(gone.count() > 0 || gone.wait(5000));
        QTRY_COMPARE(program.control("GET", "realtime").object().value("sockets").toInt(), 0);
    }

    // The suite restarts the backend on the same port and folder: accounts,
    // rows and uploads stay.
    void restartKeepsData() {
        QTemporaryDir data;
        Program first;
        QVERIFY(first.start(ready(), {"--port", "0", "--quiet", "--data-dir", data.path()}));
        const QString id = first.control("POST", "users", {{"email", "ole@example.com"}, {"password", "ole-pass-1"}}).object().value("id").toString();
        QVERIFY(!id.isEmpty());
        QCOMPARE(first.control("POST", "rows", {{"project", "comments"}, {"table", "peliculas"}, {"rows", QJsonArray{QJsonObject{{"id", 77}, {"titulo", "Vieja"}}}}}).status,
                 200);
        const QString token = first.control("POST", "users/session", {{"email", "ole@example.com"}}).object().value("access_token").toString();
        QCOMPARE(send("POST", first.url("/catalogue/storage/v1/object/avatars/" + id + "/a.png"), keyHeaders(anon, token) + Headers{{"Content-Type", "image/png"}},
                      "avatar bytes")
                     .status,
                 200);
        QVERIFY(first.stop());
        QVERIFY(!QFile::exists(ready()));  // an ended program announces nothing

        Program second;
        QVERIFY(second.start(ready(), {"--port", portOf(first.base), "--quiet", "--data-dir", data.path()}));
        QCOMPARE(second.base, first.base);
        const Reply in = send("POST", second.url("/catalogue/auth/v1/token?grant_type=password"), {{"apikey", anon.toLatin1()}},
                              R"({"email":"ole@example.com","password":"ole-pass-1"})");
        QCOMPARE(in.status, 200);
        QCOMPARE(in.object().value("user").toObject().value("id").toString(), id);
        QCOMPARE(second.control("rows", QUrlQuery{{"project", "comments"}, {"table", "peliculas"}, {"query", "select=titulo"}}).array(),
                 (QJsonArray{QJsonObject{{"titulo", "Vieja"}}}));
        QCOMPARE(second.control("storage", QUrlQuery{{"project", "catalogue"}, {"bucket", "avatars"}, {"path", id + "/a.png"}}).body, QByteArray("avatar bytes"));
        QVERIFY(second.stop());
    }
};

REELVANE_TEST_GUILESS_MAIN(tst_testbackend_control, TestControl)
#include "tst_control.moc"
