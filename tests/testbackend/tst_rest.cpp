// The REST (PostgREST subset) of the local backend, over real HTTP.
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include "http_client.h"
#include "testbackend/test_backend.h"
#include "tests/support/test_main.h"

using namespace tbtest;
using testbackend::TestBackend;

class TestRest : public QObject {
    Q_OBJECT
    TestBackend backend{withoutSampleData()};
    QString anon;

    QUrl rest(const QString& project, const QByteArray& pathAndQuery) const {
        return rawUrl(backend.projectUrl(project), "/rest/v1/" + pathAndQuery);
    }
    Reply getAnon(const QByteArray& pathAndQuery, Headers extra = {}) {
        Headers h = keyHeaders(anon);
        h << extra;
        return get(rest(QStringLiteral("catalogue"), pathAndQuery), h);
    }

private slots:
    void initTestCase() {
        QVERIFY(backend.start());
        anon = backend.anonKey(QStringLiteral("catalogue"));
        const QStringList titles{QStringLiteral("a,b"), QStringLiteral("x (y)"), QStringLiteral("say \"hi\""), QStringLiteral("Tom & Jerry"),
                                 QStringLiteral("1+1"), QStringLiteral("two words"), QStringLiteral("plain"), QStringLiteral("Ñandú ÁRBOL"),
                                 QStringLiteral("back\\slash"), QStringLiteral("50% off_now")};
        const QList<QJsonValue> years{2001, 2005, QJsonValue(), 2010, 2012, 2015, 2015, 2020, 1999, 2001};
        QJsonArray rows;
        for (int i = 0; i < titles.size(); ++i)
            rows.append(QJsonObject{{"id", i + 1}, {"titulo", titles[i]}, {"anio", years[i]},
                                    {"status", i == 1 || i == 3 ? QJsonValue("Estreno") : i == 6 ? QJsonValue("Final") : QJsonValue()},
                                    {"vistas", (i + 1) * 10}, {"created_at", QStringLiteral("2026-01-%1T10:00:00Z").arg(i + 1, 2, 10, QLatin1Char('0'))}});
        QString error;
        QCOMPARE(backend.insertRows("catalogue", "premium_movies", rows, &error).size(), titles.size());
        QVERIFY2(error.isEmpty(), qPrintable(error));

        backend.insertRows("catalogue", "premium_series",
                           {QJsonObject{{"id", 1}, {"titulo", "Con episodios"}}, QJsonObject{{"id", 2}, {"titulo", "Sin episodios"}}});
        backend.insertRows("catalogue", "premium_episodes",
                           {QJsonObject{{"series_id", 1}, {"season_number", 1}, {"number", 1}, {"title", "Uno"}, {"url", "u1"}},
                            QJsonObject{{"series_id", 1}, {"season_number", 1}, {"number", 2}, {"url", "u2"}},
                            QJsonObject{{"series_id", 1}, {"season_number", 2}, {"number", 1}, {"title", "Tres"}}});
        backend.insertRows("anime", "anime",
                           {QJsonObject{{"anime_id", "con-eps"}, {"title", "Con"}, {"poster_url", "/p.png"}, {"genres", QJsonArray{"Acción", "Drama"}}},
                            QJsonObject{{"anime_id", "sin-eps"}, {"title", "Sin"}}});
        backend.insertRows("anime", "episodes",
                           {QJsonObject{{"anime_id", "con-eps"}, {"episode_number", 1}}, QJsonObject{{"anime_id", "con-eps"}, {"episode_number", 3}}});
    }

    // Filters, logic trees, ordering and paging, with values that need
    // PostgREST's quoting and decoding rules.
    void conformance_data() {
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("expected");  // ids in order, or the error code

        QTest::newRow("eq, comma at top level is literal") << QByteArray("titulo=eq.a%2Cb") << 200 << "1";
        QTest::newRow("eq, parentheses at top level are literal") << QByteArray("titulo=eq.x%20(y)") << 200 << "2";
        QTest::newRow("eq, quotes at top level are part of the value") << QByteArray("titulo=eq.say%20%22hi%22") << 200 << "3";
        QTest::newRow("eq, encoded ampersand") << QByteArray("titulo=eq.Tom%20%26%20Jerry") << 200 << "4";
        QTest::newRow("eq, encoded plus") << QByteArray("titulo=eq.1%2B1") << 200 << "5";
        QTest::newRow("eq, raw plus is a space") << QByteArray("titulo=eq.1+1") << 200 << "";
        QTest::newRow("eq, plus as space matches") << QByteArray("titulo=eq.two+words") << 200 << "6";
        QTest::newRow("eq, UTF-8") << QByteArray("titulo=eq.%C3%91and%C3%BA%20%C3%81RBOL") << 200 << "8";
        QTest::newRow("neq") << QByteArray("titulo=neq.plain&anio=gte.2012&order=id") << 200 << "5,6,8";
        QTest::newRow("gt") << QByteArray("anio=gt.2012&order=id") << 200 << "6,7,8";
        QTest::newRow("gte") << QByteArray("anio=gte.2012&order=id") << 200 << "5,6,7,8";
        QTest::newRow("lt") << QByteArray("anio=lt.2005&order=id") << 200 << "1,9,10";
        QTest::newRow("lte") << QByteArray("anio=lte.2005&order=id") << 200 << "1,2,9,10";
        QTest::newRow("same column twice is AND") << QByteArray("anio=gte.2005&anio=lte.2012&order=id") << 200 << "2,4,5";
        QTest::newRow("like is case-sensitive, * is %") << QByteArray("titulo=like.*word*") << 200 << "6";
        QTest::newRow("like, no match in other case") << QByteArray("titulo=like.*WORD*") << 200 << "";
        QTest::newRow("like, underscore is one character") << QByteArray("titulo=like.two_words") << 200 << "6";
        QTest::newRow("like, encoded percent is a wildcard") << QByteArray("titulo=like.50%25") << 200 << "10";
        QTest::newRow("ilike ignores case") << QByteArray("titulo=ilike.*WORD*") << 200 << "6";
        QTest::newRow("ilike folds non-ASCII case") << QByteArray("titulo=ilike.*%C3%A1rbol*") << 200 << "8";
        QTest::newRow("in") << QByteArray("id=in.(5,1,3)&order=id") << 200 << "1,3,5";
        QTest::newRow("in, quoted elements with comma and parens") << QByteArray("titulo=in.(%22a%2Cb%22,%22x%20(y)%22)&order=id") << 200 << "1,2";
        QTest::newRow("in, backslash escapes a quote") << QByteArray("titulo=in.(%22say%20%5C%22hi%5C%22%22)") << 200 << "3";
        QTest::newRow("in, backslash escapes a backslash") << QByteArray("titulo=in.(%22back%5C%5Cslash%22)") << 200 << "9";
        QTest::newRow("in, unquoted spaces kept") << QByteArray("titulo=in.(two%20words,plain)&order=id") << 200 << "6,7";
        QTest::newRow("in, empty list matches nothing") << QByteArray("id=in.()") << 200 << "";
        QTest::newRow("is.null") << QByteArray("anio=is.null") << 200 << "3";
        QTest::newRow("not.is.null") << QByteArray("status=not.is.null&order=id") << 200 << "2,4,7";
        QTest::newRow("not.in") << QByteArray("id=not.in.(1,2,3,4,5,6,7)&order=id") << 200 << "8,9,10";
        QTest::newRow("not.eq keeps NULL out, as SQL does") << QByteArray("status=not.eq.Estreno&order=id") << 200 << "7";
        QTest::newRow("isdistinct counts NULL as different") << QByteArray("status=isdistinct.Estreno&order=id") << 200 << "1,3,5,6,7,8,9,10";
        QTest::newRow("eq(any)") << QByteArray("id=eq(any).%7B2,4%7D&order=id") << 200 << "2,4";
        QTest::newRow("or") << QByteArray("or=(id.eq.1,id.eq.4)&order=id") << 200 << "1,4";
        QTest::newRow("or, quoted values with comma and parens") << QByteArray("or=(titulo.eq.%22a,b%22,titulo.eq.%22x%20(y)%22)&order=id") << 200 << "1,2";
        QTest::newRow("or, ampersand and plus inside") << QByteArray("or=(titulo.eq.Tom%20%26%20Jerry,titulo.eq.1%2B1)&order=id") << 200 << "4,5";
        QTest::newRow("or with in and nested and") << QByteArray("or=(id.in.(1,2),and(anio.gte.2015,anio.lte.2015))&order=id") << 200 << "1,2,6,7";
        QTest::newRow("or with a negated condition") << QByteArray("or=(anio.not.lt.2015,id.eq.1)&order=id") << 200 << "1,6,7,8";
        QTest::newRow("not before a column in a tree") << QByteArray("or=(not.anio.lt.2015)") << 400 << "PGRST100";
        QTest::newRow("not.or") << QByteArray("not.or=(id.lt.9,anio.is.null)&order=id") << 200 << "9,10";
        QTest::newRow("and with or inside") << QByteArray("and=(anio.gte.2001,or(status.eq.Final,status.eq.Estreno))&order=id") << 200 << "2,4,7";
        QTest::newRow("order asc puts NULLs last") << QByteArray("id=in.(1,3,9)&order=anio.asc") << 200 << "9,1,3";
        QTest::newRow("order desc puts NULLs first") << QByteArray("id=in.(1,3,9)&order=anio.desc") << 200 << "3,1,9";
        QTest::newRow("order desc nullslast") << QByteArray("id=in.(1,3,9)&order=anio.desc.nullslast") << 200 << "1,9,3";
        QTest::newRow("order asc nullsfirst") << QByteArray("id=in.(1,3,9)&order=anio.asc.nullsfirst") << 200 << "3,9,1";
        QTest::newRow("order by several columns") << QByteArray("anio=in.(2001,2015)&order=anio.desc,vistas.asc") << 200 << "6,7,1,10";
        QTest::newRow("order with encoded comma") << QByteArray("anio=in.(2001,2015)&order=anio.desc%2Cvistas.desc") << 200 << "7,6,10,1";
        QTest::newRow("limit and offset") << QByteArray("order=id&limit=2&offset=3") << 200 << "4,5";
        QTest::newRow("limit zero") << QByteArray("limit=0") << 200 << "";
        QTest::newRow("non-numeric limit is ignored") << QByteArray("order=id.desc&limit=abc&id=gt.8") << 200 << "10,9";
        QTest::newRow("unknown operator") << QByteArray("id=xx.1") << 400 << "PGRST100";
        QTest::newRow("value without operator") << QByteArray("id=5") << 400 << "PGRST100";
        QTest::newRow("bad integer") << QByteArray("id=eq.abc") << 400 << "22P02";
        QTest::newRow("bad timestamp") << QByteArray("created_at=gt.yesterday") << 400 << "22007";
        QTest::newRow("unknown column in a filter") << QByteArray("nope=eq.1") << 400 << "42703";
        QTest::newRow("unknown column in order") << QByteArray("order=nope.asc") << 400 << "42703";
        QTest::newRow("unknown column in select") << QByteArray("select=id,nope") << 400 << "42703";
        QTest::newRow("bad order modifier") << QByteArray("order=id.sideways") << 400 << "PGRST100";
        QTest::newRow("unterminated or") << QByteArray("or=(id.eq.1") << 400 << "PGRST100";
        QTest::newRow("is with a bad value") << QByteArray("anio=is.maybe") << 400 << "PGRST100";
        QTest::newRow("negative limit") << QByteArray("limit=-1") << 416 << "PGRST103";
        QTest::newRow("like on a number column") << QByteArray("anio=like.20*") << 404 << "42883";
    }

    void conformance() {
        QFETCH(QByteArray, query);
        QFETCH(int, status);
        QFETCH(QString, expected);
        const QByteArray q = query.contains("select=") ? query : "select=id&" + query;
        const Reply r = getAnon("premium_movies?" + q);
        QVERIFY2(r.status == status, r.body.constData());
        if (status == 200) {
            QStringList got;
            for (qint64 id : ids(r.array())) got << QString::number(id);
            QCOMPARE(got.join(QLatin1Char(',')), expected);
        } else {
            QCOMPARE(r.object().value("code").toString(), expected);
            QVERIFY(r.object().contains("message"));
            QVERIFY(r.object().contains("details"));
            QVERIFY(r.object().contains("hint"));
        }
    }

    void selectShapesAndTypes() {
        // Column lists keep their order; aliases rename; numbers, NULLs and
        // timestamps come out typed.
        const Reply r = getAnon("premium_movies?select=vistas,name:titulo,anio,created_at&id=eq.3");
        QCOMPARE(r.status, 200);
        QCOMPARE(r.body, QByteArray("[{\"vistas\":30,\"name\":\"say \\\"hi\\\"\",\"anio\":null,\"created_at\":\"2026-01-03T10:00:00+00:00\"}]"));
        QCOMPARE(r.header("Content-Type"), QByteArray("application/json; charset=utf-8"));
        QCOMPARE(r.header("Content-Range"), QByteArray("0-0/*"));
        // A text[] column is a JSON array; select=* gives every column in table order.
        const Reply a = get(rest("anime", "anime?select=*&anime_id=eq.con-eps"), keyHeaders(backend.anonKey("anime")));
        QCOMPARE(a.array().at(0).toObject().value("genres").toArray(), QJsonArray({"Acción", "Drama"}));
        QVERIFY(a.body.startsWith("[{\"id\":1,\"anime_id\":\"con-eps\",\"title\":\"Con\","));
    }

    void timestampsCompareAsInstants() {
        // The same instant written in another offset or form.
        QCOMPARE(ids(getAnon("premium_movies?select=id&created_at=eq.2026-01-03T12:00:00%2B02:00").array()), QList<qint64>{3});
        QCOMPARE(ids(getAnon("premium_movies?select=id&created_at=gt.2026-01-08%2010:00:00&order=id").array()), (QList<qint64>{9, 10}));
    }

    void countsAndRanges() {
        Reply r = getAnon("premium_movies?select=id&order=id&limit=3", {{"Prefer", "count=exact"}});
        QCOMPARE(r.status, 206);
        QCOMPARE(r.header("Content-Range"), QByteArray("0-2/10"));
        r = getAnon("premium_movies?select=id", {{"Prefer", "count=exact"}});
        QCOMPARE(r.status, 200);
        QCOMPARE(r.header("Content-Range"), QByteArray("0-9/10"));
        r = getAnon("premium_movies?select=id&id=gt.100", {{"Prefer", "count=exact"}});
        QCOMPARE(r.header("Content-Range"), QByteArray("*/0"));
        r = getAnon("premium_movies?select=id&offset=20", {{"Prefer", "count=exact"}});
        QCOMPARE(r.status, 416);
        r = getAnon("premium_movies?select=id&order=id", {{"Range", "2-3"}, {"Range-Unit", "items"}});
        QCOMPARE(ids(r.array()), (QList<qint64>{3, 4}));
        r = send("HEAD", rest("catalogue", "premium_movies?select=id"), keyHeaders(anon));
        QCOMPARE(r.status, 200);
        QVERIFY(r.body.isEmpty());
    }

    void singularObject() {
        const Headers object{{"Accept", "application/vnd.pgrst.object+json"}};
        Reply r = getAnon("premium_movies?select=id,titulo&id=eq.7", object);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.object().value("titulo").toString(), QStringLiteral("plain"));
        QVERIFY(r.header("Content-Type").startsWith("application/vnd.pgrst.object+json"));
        r = getAnon("premium_movies?select=id&anio=eq.2015", object);
        QCOMPARE(r.status, 406);
        QCOMPARE(r.object().value("code").toString(), QStringLiteral("PGRST116"));
        QCOMPARE(r.object().value("details").toString(), QStringLiteral("The result contains 2 rows"));
        r = getAnon("premium_movies?select=id", {{"Accept", "text/csv"}});
        QCOMPARE(r.status, 406);
        // Schemas: "public" is accepted, others are not exposed.
        QCOMPARE(getAnon("premium_movies?select=id&id=eq.1", {{"Accept-Profile", "public"}}).status, 200);
        r = getAnon("premium_movies?select=id", {{"Accept-Profile", "auth"}});
        QCOMPARE(r.status, 406);
        QCOMPARE(r.object().value("code").toString(), QStringLiteral("PGRST106"));
    }

    void embeddedResources() {
        // One-to-many under an alias, as the app reads series.
        Reply r = getAnon("premium_series?select=*,episodes:premium_episodes(*)&order=id");
        QCOMPARE(r.status, 200);
        const QJsonArray series = r.array();
        QCOMPARE(series.size(), 2);
        QCOMPARE(series[0].toObject().value("episodes").toArray().size(), 3);
        QCOMPARE(series[0].toObject().value("episodes").toArray().at(1).toObject().value("title"), QJsonValue());
        QCOMPARE(series[1].toObject().value("episodes").toArray(), QJsonArray());
        // Ordering, filtering and limiting inside the embedded list.
        r = getAnon("premium_series?select=id,episodes:premium_episodes(number,season_number)&id=eq.1"
                    "&episodes.order=season_number.desc,number.desc&episodes.limit=2&episodes.season_number=gte.1");
        QCOMPARE(r.body, QByteArray("[{\"id\":1,\"episodes\":[{\"number\":1,\"season_number\":2},{\"number\":2,\"season_number\":1}]}]"));
        // Many-to-one gives an object.
        r = getAnon("premium_episodes?select=number,premium_series(titulo)&title=eq.Tres");
        QCOMPARE(r.body, QByteArray("[{\"number\":1,\"premium_series\":{\"titulo\":\"Con episodios\"}}]"));
        // !inner keeps only parents with a matching child, as the anime list needs.
        const Headers animeKey = keyHeaders(backend.anonKey("anime"));
        r = get(rest("anime", "anime?select=id,anime_id,episodes!inner(id)&order=created_at.desc"), animeKey);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.array().size(), 1);
        QCOMPARE(r.array().at(0).toObject().value("anime_id").toString(), QStringLiteral("con-eps"));
        QCOMPARE(r.array().at(0).toObject().value("episodes").toArray().size(), 2);
        r = get(rest("anime", "anime?select=anime_id,episodes!inner(episode_number)&episodes.episode_number=eq.2"), animeKey);
        QCOMPARE(r.array().size(), 0);
        // Unknown relationships and stray embedded parameters are refused.
        r = getAnon("premium_movies?select=*,premium_episodes(*)");
        QCOMPARE(r.status, 400);
        QCOMPARE(r.object().value("code").toString(), QStringLiteral("PGRST200"));
        r = getAnon("premium_movies?select=id&nothing.order=id");
        QCOMPARE(r.object().value("code").toString(), QStringLiteral("PGRST108"));
    }

    void writesAndRepresentation() {
        const Headers service = keyHeaders(backend.serviceKey("comments"));
        const QUrl comments = rest("comments", "comentarios");
        // Insert: 201, empty by default; defaults filled by the server.
        Reply r = send("POST", comments, service, "{\"pelicula_id\":\"p,1\",\"comentario\":\"hola\"}");
        QCOMPARE(r.status, 201);
        QVERIFY(r.body.isEmpty());
        r = send("POST", rawUrl(backend.projectUrl("comments"), "/rest/v1/comentarios?select=id,usuario,visible,fecha"),
                 service + Headers{{"Prefer", "return=representation"}}, "[{\"pelicula_id\":\"p,1\",\"comentario\":\"dos\"}]");
        QCOMPARE(r.status, 201);
        const QJsonObject row = r.array().at(0).toObject();
        QCOMPARE(row.value("usuario").toString(), QStringLiteral("Anónimo"));
        QCOMPARE(row.value("visible").toBool(), true);
        QVERIFY(row.value("fecha").toString().endsWith("+00:00"));
        QCOMPARE(r.header("Preference-Applied"), QByteArray("return=representation"));
        // Bulk insert whose objects differ in keys is refused unless columns= says which.
        r = send("POST", comments, service, "[{\"pelicula_id\":\"x\",\"comentario\":\"a\"},{\"pelicula_id\":\"x\"}]");
        QCOMPARE(r.status, 400);
        QCOMPARE(r.object().value("code").toString(), QStringLiteral("PGRST102"));
        r = send("POST", rawUrl(backend.projectUrl("comments"), "/rest/v1/comentarios?columns=%22pelicula_id%22,%22comentario%22"), service,
                 "[{\"pelicula_id\":\"x\",\"comentario\":\"a\",\"ignored\":1},{\"pelicula_id\":\"x\",\"comentario\":\"b\"}]");
        QCOMPARE(r.status, 201);
        // Unknown column, missing NOT NULL column, bad JSON, broken check.
        r = send("POST", comments, service, "{\"pelicula_id\":\"x\",\"comentario\":\"a\",\"nope\":1}");
        QCOMPARE(r.object().value("code").toString(), QStringLiteral("PGRST204"));
        r = send("POST", comments, service, "{\"pelicula_id\":\"x\"}");
        QCOMPARE(r.object().value("code").toString(), QStringLiteral("23502"));
        r = send("POST", comments, service, "{\"pelicula_id\":");
        QCOMPARE(r.object().value("code").toString(), QStringLiteral("PGRST102"));
        r = send("POST", comments, service, "{\"pelicula_id\":\"x\",\"comentario\":\"a\",\"calificacion\":9}");
        QCOMPARE(r.status, 400);
        QCOMPARE(r.object().value("code").toString(), QStringLiteral("23514"));
        // PATCH and DELETE with filters; zero rows is not an error.
        r = send("PATCH", rawUrl(backend.projectUrl("comments"), "/rest/v1/comentarios?pelicula_id=eq.p%2C1"), service, "{\"visible\":false}");
        QCOMPARE(r.status, 204);
        QCOMPARE(backend.rows("comments", "comentarios", "select=id&pelicula_id=eq.p%2C1&visible=is.false").size(), 2);
        r = send("PATCH", rawUrl(backend.projectUrl("comments"), "/rest/v1/comentarios?pelicula_id=eq.none"),
                 service + Headers{{"Prefer", "return=representation"}}, "{\"visible\":true}");
        QCOMPARE(r.status, 200);
        QCOMPARE(r.array().size(), 0);
        // A PATCH may change the key too.
        const qint64 first = backend.rows("comments", "comentarios", "select=id&pelicula_id=eq.x&order=id&limit=1").at(0).toObject().value("id").toInteger();
        r = send("PATCH", rawUrl(backend.projectUrl("comments"), "/rest/v1/comentarios?select=id&id=eq." + QByteArray::number(first)),
                 service + Headers{{"Prefer", "return=representation"}}, "{\"id\":777}");
        QCOMPARE(r.status, 200);
        QCOMPARE(r.array().at(0).toObject().value("id").toInt(), 777);
        r = send("DELETE", rawUrl(backend.projectUrl("comments"), "/rest/v1/comentarios?pelicula_id=eq.x&select=comentario"),
                 service + Headers{{"Prefer", "return=representation"}});
        QCOMPARE(r.status, 200);
        QCOMPARE(r.array().size(), 2);
        QCOMPARE(backend.rows("comments", "comentarios", "select=id&pelicula_id=eq.x").size(), 0);
    }

    // A write of more rows than SQLite takes in one chain of conditions
    // answers every row, in the order written, both in-process and over HTTP.
    void largeWritesAnswerEveryRow() {
        QJsonArray rows;
        for (int i = 0; i < 2500; ++i)
            rows.append(QJsonObject{{"pelicula_id", QStringLiteral("big")}, {"comentario", QString::number(i)}});
        QString error;
        const QJsonArray written = backend.insertRows("comments", "comentarios", rows, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(written.size(), rows.size());
        QCOMPARE(written.last().toObject().value("comentario").toString(), QStringLiteral("2499"));
        const Reply r = send("POST", rawUrl(backend.projectUrl("comments"), "/rest/v1/comentarios?select=comentario"),
                             keyHeaders(backend.serviceKey("comments")) + Headers{{"Prefer", "return=representation"}},
                             QJsonDocument(rows).toJson(QJsonDocument::Compact));
        QCOMPARE(r.status, 201);
        QCOMPARE(r.array().size(), rows.size());
        QCOMPARE(r.array().at(1234).toObject().value("comentario").toString(), QStringLiteral("1234"));
        QCOMPARE(backend.rows("comments", "comentarios", "select=id&pelicula_id=eq.big").size(), 2 * rows.size());
    }

    void upsertAndUniqueness() {
        const Headers key = keyHeaders(backend.anonKey("anime"));
        const QUrl devices = rest("anime", "dispositivos_online");
        const QByteArray uuid = "9b2d8c1e-4f3a-4b5c-8d6e-7f8091a2b3c4";
        const Headers merge = key + Headers{{"Prefer", "resolution=merge-duplicates"}};
        Reply r = send("POST", devices, merge, "{\"device_uuid\":\"" + uuid + "\",\"tipo\":\"Móvil\",\"version_app\":\"1.1.0\"}");
        QCOMPARE(r.status, 201);
        r = send("POST", devices, merge, "{\"device_uuid\":\"" + uuid + "\",\"tipo\":\"PC\",\"version_app\":\"1.1.0\"}");
        QCOMPARE(r.status, 200);  // nothing inserted: an update
        QJsonArray stored = backend.rows("anime", "dispositivos_online");
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0].toObject().value("tipo").toString(), QStringLiteral("PC"));
        // Without a resolution the same key collides.
        r = send("POST", devices, key, "{\"device_uuid\":\"" + uuid + "\"}");
        QCOMPARE(r.status, 409);
        QCOMPARE(r.object().value("code").toString(), QStringLiteral("23505"));
        QCOMPARE(r.object().value("message").toString(), QStringLiteral("duplicate key value violates unique constraint \"dispositivos_online_pkey\""));
        // ignore-duplicates leaves the row alone.
        r = send("POST", devices, key + Headers{{"Prefer", "resolution=ignore-duplicates"}}, "{\"device_uuid\":\"" + uuid + "\",\"tipo\":\"TV\"}");
        QCOMPARE(r.status, 201);
        QCOMPARE(backend.rows("anime", "dispositivos_online").at(0).toObject().value("tipo").toString(), QStringLiteral("PC"));
        // on_conflict must name a unique constraint; anime_id is one.
        const Headers service = keyHeaders(backend.serviceKey("anime"));
        r = send("POST", rest("anime", "anime?on_conflict=title"), service + Headers{{"Prefer", "resolution=merge-duplicates"}}, "{\"anime_id\":\"z\",\"title\":\"Con\"}");
        QCOMPARE(r.object().value("code").toString(), QStringLiteral("42P10"));
        r = send("POST", rest("anime", "anime?on_conflict=anime_id&select=anime_id,title"),
                 service + Headers{{"Prefer", "resolution=merge-duplicates,return=representation"}}, "{\"anime_id\":\"sin-eps\",\"title\":\"Renombrado\"}");
        QCOMPARE(r.status, 200);
        QCOMPARE(r.body, QByteArray("[{\"anime_id\":\"sin-eps\",\"title\":\"Renombrado\"}]"));
        // A bad uuid is a type error.
        r = send("POST", devices, key, "{\"device_uuid\":\"not-a-uuid\"}");
        QCOMPARE(r.object().value("code").toString(), QStringLiteral("22P02"));
    }

    void rpcAndUnknownRoutes() {
        Reply r = send("POST", rest("catalogue", "rpc/nope"), keyHeaders(anon), "{}");
        QCOMPARE(r.status, 404);
        QCOMPARE(r.object().value("code").toString(), QStringLiteral("PGRST202"));
        r = getAnon("nope");
        QCOMPARE(r.status, 404);
        QCOMPARE(r.object().value("code").toString(), QStringLiteral("PGRST205"));
        r = getAnon("auth_users");  // the accounts are not a REST table
        QCOMPARE(r.status, 404);
    }

    void gatewayAndTokens() {
        Reply r = get(rest("catalogue", "premium_movies"));
        QCOMPARE(r.status, 401);
        QCOMPARE(r.object().value("message").toString(), QStringLiteral("No API key found in request"));
        r = get(rest("catalogue", "premium_movies"), keyHeaders(backend.anonKey("anime")));
        QCOMPARE(r.status, 401);
        QCOMPARE(r.object().value("message").toString(), QStringLiteral("Invalid API key"));
        // The key may come in the query instead.
        r = get(rest("catalogue", "premium_movies?select=id&limit=1&apikey=" + anon.toLatin1()));
        QCOMPARE(r.status, 200);
        // A token signed by another project, an expired one, a broken one.
        const QString animeUser = backend.anonKey("anime");
        r = get(rest("catalogue", "premium_movies"), keyHeaders(anon, animeUser));
        QCOMPARE(r.status, 401);
        QCOMPARE(r.object().value("code").toString(), QStringLiteral("PGRST301"));
        backend.createUser("tokens@example.com", "secret1");
        backend.setAccessTokenLifetime(-120);
        const QString expired = backend.accessToken("tokens@example.com");
        backend.setAccessTokenLifetime(3600);
        r = get(rest("catalogue", "premium_movies"), keyHeaders(anon, expired));
        QCOMPARE(r.status, 401);
        QCOMPARE(r.object().value("code").toString(), QStringLiteral("PGRST303"));
        QCOMPARE(r.object().value("message").toString(), QStringLiteral("JWT expired"));
        r = get(rest("catalogue", "premium_movies"), keyHeaders(anon, QStringLiteral("abc")));
        QCOMPARE(r.object().value("message").toString(), QStringLiteral("Expected 3 parts in JWT; got 1"));
    }

    void cleanupTestCase() { backend.stop(); }
};

REELVANE_TEST_GUILESS_MAIN(tst_testbackend_rest, TestRest)
#include "tst_rest.moc"
