// What the REST query builder puts on the wire for every filter, order and
// write form, with values that would break a naively built query string.

#include "backend/client.h"

#include <QJsonDocument>
#include <QTest>
#include <functional>
#include "tests/support/test_main.h"

using namespace backend;

Q_DECLARE_METATYPE(std::function<void(QueryBuilder&)>)

namespace {

ClientOptions memoryOptions() {
    ClientOptions options;
    options.sessionStore = std::make_shared<MemorySessionStore>();
    return options;
}

}  // namespace

class TestRestQuery : public QObject {
    Q_OBJECT
private slots:
    void queryString_data();
    void queryString();
    void writes_data();
    void writes();
    void addressAndHeaders();

private:
    Client _client{QUrl(QStringLiteral("http://127.0.0.1:9/catalogue/")), QStringLiteral("anon-key"),
                   memoryOptions()};
};

using Build = std::function<void(QueryBuilder&)>;

void TestRestQuery::queryString_data() {
    QTest::addColumn<Build>("build");
    QTest::addColumn<QString>("query");

    QTest::newRow("default select") << Build([](QueryBuilder&) {}) << "select=%2A";
    QTest::newRow("embedded resources")
        << Build([](QueryBuilder& q) { q.select(QStringLiteral("*, episodes:premium_episodes(*)")); })
        << "select=%2A%2Cepisodes%3Apremium_episodes%28%2A%29";
    QTest::newRow("inner embedding")
        << Build([](QueryBuilder& q) { q.select(QStringLiteral("id,title,episodes!inner(id)")); })
        << "select=id%2Ctitle%2Cepisodes%21inner%28id%29";
    QTest::newRow("eq hostile")
        << Build([](QueryBuilder& q) { q.eq(QStringLiteral("name"), QStringLiteral("a&b=c#d+e%f")); })
        << "select=%2A&name=eq.a%26b%3Dc%23d%2Be%25f";
    QTest::newRow("eq keeps commas and parens unquoted")
        << Build([](QueryBuilder& q) { q.eq(QStringLiteral("name"), QStringLiteral("Doe, John (\"Jr.\")")); })
        << "select=%2A&name=eq.Doe%2C%20John%20%28%22Jr.%22%29";
    QTest::newRow("neq") << Build([](QueryBuilder& q) { q.neq(QStringLiteral("status"), QStringLiteral("a b")); })
                         << "select=%2A&status=neq.a%20b";
    QTest::newRow("gt timestamp with plus")
        << Build([](QueryBuilder& q) { q.gt(QStringLiteral("created_at"), QStringLiteral("2026-01-01T00:00:00+00:00")); })
        << "select=%2A&created_at=gt.2026-01-01T00%3A00%3A00%2B00%3A00";
    QTest::newRow("gte lte same column")
        << Build([](QueryBuilder& q) { q.gte(QStringLiteral("age"), 11).lte(QStringLiteral("age"), 17); })
        << "select=%2A&age=gte.11&age=lte.17";
    QTest::newRow("lt double whole") << Build([](QueryBuilder& q) { q.lt(QStringLiteral("views"), 12345678.0); })
                                     << "select=%2A&views=lt.12345678";
    QTest::newRow("eq json number id") << Build([](QueryBuilder& q) { q.eq(QStringLiteral("id"), QJsonValue(36093815.0)); })
                                       << "select=%2A&id=eq.36093815";
    QTest::newRow("eq bool") << Build([](QueryBuilder& q) { q.eq(QStringLiteral("done"), true); })
                             << "select=%2A&done=eq.true";
    QTest::newRow("like star and percent")
        << Build([](QueryBuilder& q) { q.like(QStringLiteral("titulo"), QStringLiteral("*100% &*")); })
        << "select=%2A&titulo=like.%2A100%25%20%26%2A";
    QTest::newRow("ilike") << Build([](QueryBuilder& q) { q.ilike(QStringLiteral("titulo"), QStringLiteral("*mat*")); })
                           << "select=%2A&titulo=ilike.%2Amat%2A";
    QTest::newRow("in numbers")
        << Build([](QueryBuilder& q) { q.in(QStringLiteral("parent_id"), {1, 2, qint64(3)}); })
        << "select=%2A&parent_id=in.%281%2C2%2C3%29";
    QTest::newRow("in hostile texts")
        << Build([](QueryBuilder& q) {
               q.in(QStringLiteral("id"), {QStringLiteral("a,b"), QStringLiteral("c)d"), QStringLiteral("\"q\\")});
           })
        << "select=%2A&id=in.%28%22a%2Cb%22%2C%22c%29d%22%2C%22%5C%22q%5C%5C%22%29";
    QTest::newRow("in empty") << Build([](QueryBuilder& q) { q.in(QStringLiteral("id"), {}); })
                              << "select=%2A&id=in.%28%29";
    QTest::newRow("is null") << Build([](QueryBuilder& q) { q.is(QStringLiteral("parent_id"), IsValue::Null); })
                             << "select=%2A&parent_id=is.null";
    QTest::newRow("is not null and true")
        << Build([](QueryBuilder& q) {
               q.is(QStringLiteral("a"), IsValue::NotNull).is(QStringLiteral("b"), IsValue::True);
           })
        << "select=%2A&a=is.not_null&b=is.true";
    QTest::newRow("negated is") << Build([](QueryBuilder& q) { q.filter(Condition::is(QStringLiteral("d"), IsValue::Null).negated()); })
                                << "select=%2A&d=not.is.null";
    QTest::newRow("negated in")
        << Build([](QueryBuilder& q) { q.filter(Condition::in(QStringLiteral("s"), {"done", "archived"}).negated()); })
        << "select=%2A&s=not.in.%28done%2Carchived%29";
    QTest::newRow("or with quoted values")
        << Build([](QueryBuilder& q) {
               q.anyOf({Condition::eq(QStringLiteral("status"), QStringLiteral("done")),
                        Condition::ilike(QStringLiteral("title"), QStringLiteral("*milk, eggs)*"))});
           })
        << "select=%2A&or=%28status.eq.done%2Ctitle.ilike.%22%2Amilk%2C%20eggs%29%2A%22%29";
    QTest::newRow("or cannot be escaped by a value")
        << Build([](QueryBuilder& q) {
               q.anyOf({Condition::eq(QStringLiteral("name"), QStringLiteral("x),id.gt.(0")),
                        Condition::is(QStringLiteral("name"), IsValue::Null)});
           })
        << "select=%2A&or=%28name.eq.%22x%29%2Cid.gt.%280%22%2Cname.is.null%29";
    QTest::newRow("nested not and")
        << Build([](QueryBuilder& q) {
               q.gte(QStringLiteral("grade"), 90)
                   .anyOf({Condition::eq(QStringLiteral("age"), 14),
                           Condition::allOf({Condition::gte(QStringLiteral("age"), 11),
                                             Condition::lte(QStringLiteral("age"), 17)})
                               .negated()});
           })
        << "select=%2A&grade=gte.90&or=%28age.eq.14%2Cnot.and%28age.gte.11%2Cage.lte.17%29%29";
    QTest::newRow("order several columns")
        << Build([](QueryBuilder& q) {
               q.gt(QStringLiteral("likes_count"), 0)
                   .order(QStringLiteral("likes_count"), Order::Descending, Nulls::Last)
                   .order(QStringLiteral("created_at"), Order::Descending, Nulls::Last)
                   .limit(50);
           })
        << "select=%2A&likes_count=gt.0&order=likes_count.desc.nullslast%2Ccreated_at.desc.nullslast&limit=50";
    QTest::newRow("order default nulls and first")
        << Build([](QueryBuilder& q) {
               q.order(QStringLiteral("created_at")).order(QStringLiteral("b"), Order::Ascending, Nulls::First);
           })
        << "select=%2A&order=created_at.asc%2Cb.asc.nullsfirst";
    QTest::newRow("limit zero and negative clamps")
        << Build([](QueryBuilder& q) { q.limit(-3); }) << "select=%2A&limit=0";
}

void TestRestQuery::queryString() {
    QFETCH(Build, build);
    QFETCH(QString, query);
    QueryBuilder q = _client.from(QStringLiteral("recomendaciones_chat"));
    build(q);
    const HttpRequest req = q.request();
    QCOMPARE(req.method, QByteArray("GET"));
    QCOMPARE(req.url.query(QUrl::FullyEncoded), query);
    // What Qt sends is the same text.
    QVERIFY2(req.url.toEncoded().endsWith(("?" + query).toLatin1()), req.url.toEncoded().constData());
}

void TestRestQuery::writes_data() {
    QTest::addColumn<Build>("build");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QByteArray>("prefer");
    QTest::addColumn<QByteArray>("body");

    const QJsonObject row{{QStringLiteral("nombre"), QStringLiteral("A&B")}};
    QTest::newRow("insert minimal") << Build([row](QueryBuilder& q) { q.insert(row); }) << QByteArray("POST")
                                    << "" << QByteArray() << QByteArray(R"({"nombre":"A&B"})");
    QTest::newRow("insert returning") << Build([row](QueryBuilder& q) { q.insert(row).select(); })
                                      << QByteArray("POST") << "select=%2A" << QByteArray("return=representation")
                                      << QByteArray(R"({"nombre":"A&B"})");
    QTest::newRow("upsert merge on conflict")
        << Build([row](QueryBuilder& q) { q.upsert(row, {QStringLiteral("device_id")}); }) << QByteArray("POST")
        << "on_conflict=device_id" << QByteArray("resolution=merge-duplicates") << QByteArray(R"({"nombre":"A&B"})");
    QTest::newRow("upsert ignore returning")
        << Build([row](QueryBuilder& q) { q.upsert(QJsonArray{row, row}, {{}, true}).select(QStringLiteral("id")); })
        << QByteArray("POST") << "select=id" << QByteArray("resolution=ignore-duplicates, return=representation")
        << QByteArray(R"([{"nombre":"A&B"},{"nombre":"A&B"}])");
    QTest::newRow("update with filter")
        << Build([row](QueryBuilder& q) { q.update(row).eq(QStringLiteral("id"), QStringLiteral("7&x=1")); })
        << QByteArray("PATCH") << "id=eq.7%26x%3D1" << QByteArray() << QByteArray(R"({"nombre":"A&B"})");
    QTest::newRow("delete two filters returning")
        << Build([](QueryBuilder& q) {
               q.remove().eq(QStringLiteral("profile_id"), QStringLiteral("p1")).eq(QStringLiteral("content_id"), 42).select();
           })
        << QByteArray("DELETE") << "select=%2A&profile_id=eq.p1&content_id=eq.42" << QByteArray("return=representation")
        << QByteArray();
}

void TestRestQuery::writes() {
    QFETCH(Build, build);
    QFETCH(QByteArray, method);
    QFETCH(QString, query);
    QFETCH(QByteArray, prefer);
    QFETCH(QByteArray, body);
    QueryBuilder q = _client.from(QStringLiteral("cuenta_perfiles"));
    build(q);
    const HttpRequest req = q.request();
    QCOMPARE(req.method, method);
    QCOMPARE(req.url.query(QUrl::FullyEncoded), query);
    QCOMPARE(req.header("Prefer"), prefer);
    QCOMPARE(req.body, body);
    QCOMPARE(req.header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(req.header("Content-Profile"), QByteArray("public"));
}

void TestRestQuery::addressAndHeaders() {
    const HttpRequest read = _client.from(QStringLiteral("premium movies/x")).request();
    QCOMPARE(read.url.toEncoded(QUrl::RemoveQuery),
             QByteArray("http://127.0.0.1:9/catalogue/rest/v1/premium%20movies%2Fx"));
    QCOMPARE(read.header("apikey"), QByteArray("anon-key"));
    QCOMPARE(read.header("Authorization"), QByteArray("Bearer anon-key"));
    QCOMPARE(read.header("Accept-Profile"), QByteArray("public"));
    QVERIFY(read.header("Content-Type").isEmpty());
    QVERIFY(!read.timeout.has_value());

    const HttpRequest rpc =
        _client.rpc(QStringLiteral("create_user_profile_secure"), {{QStringLiteral("target_nombre"), QStringLiteral("Ana")}})
            .timeout(std::chrono::milliseconds(1500))
            .request();
    QCOMPARE(rpc.method, QByteArray("POST"));
    QCOMPARE(rpc.url.toEncoded(QUrl::RemoveQuery),
             QByteArray("http://127.0.0.1:9/catalogue/rest/v1/rpc/create_user_profile_secure"));
    QCOMPARE(rpc.body, QByteArray(R"({"target_nombre":"Ana"})"));
    QCOMPARE(rpc.timeout, std::optional(std::chrono::milliseconds(1500)));
    QCOMPARE(_client.rpc(QStringLiteral("f")).request().body, QByteArray("{}"));
}

REELVANE_TEST_GUILESS_MAIN(backend_rest_query, TestRestQuery)
#include "tst_rest_query.moc"
