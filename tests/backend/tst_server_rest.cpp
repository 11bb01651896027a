// The REST query builder against the local test backend over real HTTP:
// hostile values stay one value through the service's parser, ordering,
// single rows, writes and procedures, refused writes carry the service's
// error, the user's token goes out, time-outs and broken answers.

#include "server_fixture.h"

#include <QTest>
#include "tests/support/test_main.h"

using namespace backend;
using namespace std::chrono_literals;

namespace {

const QString kMarker = QStringLiteral("rest-test");

const QStringList kHostile{
    QStringLiteral("A&B=C"),          QStringLiteral("uno+dos"),      QStringLiteral("Doe, John (Jr.)"),
    QStringLiteral("hash#tag"),       QStringLiteral("100% real"),    QStringLiteral("say \"hi\" \\ bye"),
    QStringLiteral("x),id.gt.(0"),    QStringLiteral(" padded "),     QStringLiteral("12:30 {a,b}"),
    QString::fromUtf8("Pokémon ☆"),
};

QStringList titlesOf(const QJsonArray& rows) {
    QStringList out;
    for (const QJsonValue& r : rows)
        out << r.toObject().value(QLatin1String("titulo")).toString();
    return out;
}

}  // namespace

class TestServerRest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void hostileValuesStayOneValue_data();
    void hostileValuesStayOneValue();
    void listAndTreeFilters();
    void orderingAndLimit();
    void singleAndMaybeSingle();
    void writesReturningRows();
    void upsertMergesOnConflict();
    void procedure();
    void refusedWrites_data();
    void refusedWrites();
    void userTokenGoesOut();
    void timeoutAndBrokenAnswers();

private:
    testserver::Server _server;
    std::unique_ptr<Client> _client;
    std::unique_ptr<Client> _user;  // signed in
    QString _userId;
    qint64 _profileId = 0;
};

void TestServerRest::initTestCase() {
    testlog::install();
    QVERIFY(_server.start());
    _client = _server.client();
    QVERIFY(testasync::until([&] { return _client->auth().isRestored(); }));

    QJsonArray rows;
    for (const QString& t : kHostile)
        rows.append(QJsonObject{{"titulo", t}, {"status", kMarker}});
    // For ordering: years with gaps and nulls.
    rows.append(QJsonObject{{"titulo", "orden-a"}, {"status", "order"}, {"anio", 2001}});
    rows.append(QJsonObject{{"titulo", "orden-b"}, {"status", "order"}, {"anio", 1999}});
    rows.append(QJsonObject{{"titulo", "orden-c"}, {"status", "order"}, {"anio", QJsonValue::Null}});
    rows.append(QJsonObject{{"titulo", "orden-d"}, {"status", "order"}, {"anio", 2001}});
    QString error;
    _server.backend.insertRows(QStringLiteral("catalogue"), QStringLiteral("premium_movies"), rows, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    const auto account = _server.user(QStringLiteral("rest.user@example.com"));
    _userId = account.id;
    _user = _server.client();
    QVERIFY(testserver::signIn(*_user, account.email));
    const QJsonArray profile = testasync::wait(
        _user->from(QStringLiteral("cuenta_perfiles"))
            .insert(QJsonObject{{"user_id", _userId}, {"nombre", "Perfil & Uno"}, {"avatar_url", "/avatars/red.png"}})
            .select()
            .rows());
    QCOMPARE(profile.size(), 1);
    _profileId = static_cast<qint64>(profile.first().toObject().value("id").toDouble());
}

void TestServerRest::cleanupTestCase() {
    const QString leak = testlog::leak();
    QVERIFY2(leak.isEmpty(), qPrintable(leak));
}

void TestServerRest::hostileValuesStayOneValue_data() {
    QTest::addColumn<QString>("value");
    for (const QString& v : kHostile)
        QTest::newRow(qPrintable(v)) << v;
}

void TestServerRest::hostileValuesStayOneValue() {
    QFETCH(QString, value);
    const QJsonArray eq = testasync::wait(_client->from(QStringLiteral("premium_movies"))
                                              .select(QStringLiteral("id, titulo"))
                                              .eq(QStringLiteral("titulo"), value)
                                              .rows());
    QCOMPARE(titlesOf(eq), QStringList{value});

    const QJsonArray neq = testasync::wait(_client->from(QStringLiteral("premium_movies"))
                                               .select(QStringLiteral("titulo"))
                                               .eq(QStringLiteral("status"), kMarker)
                                               .neq(QStringLiteral("titulo"), value)
                                               .rows());
    QCOMPARE(neq.size(), kHostile.size() - 1);
    QVERIFY(!titlesOf(neq).contains(value));

    // Inside a list and a tree the value is quoted; the service reads it back whole.
    const QJsonArray in = testasync::wait(_client->from(QStringLiteral("premium_movies"))
                                              .select(QStringLiteral("titulo"))
                                              .in(QStringLiteral("titulo"), {value, QStringLiteral("no such title")})
                                              .rows());
    QCOMPARE(titlesOf(in), QStringList{value});
    const QJsonArray tree = testasync::wait(
        _client->from(QStringLiteral("premium_movies"))
            .select(QStringLiteral("titulo"))
            .anyOf({Condition::eq(QStringLiteral("titulo"), value), Condition::eq(QStringLiteral("titulo"), QStringLiteral("orden-a"))})
            .order(QStringLiteral("titulo"))
            .rows());
    QCOMPARE(titlesOf(tree).size(), 2);
    QVERIFY(titlesOf(tree).contains(value));
}

void TestServerRest::listAndTreeFilters() {
    const QJsonArray all = testasync::wait(
        _client->from(QStringLiteral("premium_movies")).select(QStringLiteral("titulo")).in(QStringLiteral("titulo"), [] {
            QList<FilterValue> v;
            for (const QString& t : kHostile)
                v << t;
            return v;
        }()).rows());
    QCOMPARE(all.size(), kHostile.size());

    // like is case-sensitive, ilike not; '*' is the wildcard.
    const auto like = [this](bool caseless, const QString& pattern) {
        QueryBuilder q = _client->from(QStringLiteral("premium_movies")).select(QStringLiteral("titulo"));
        caseless ? q.ilike(QStringLiteral("titulo"), pattern) : q.like(QStringLiteral("titulo"), pattern);
        return titlesOf(testasync::wait(q.rows()));
    };
    QCOMPARE(like(false, QStringLiteral("a&b*")), QStringList());
    QCOMPARE(like(true, QStringLiteral("a&b*")), QStringList{QStringLiteral("A&B=C")});
    QCOMPARE(like(true, QStringLiteral("*100%*")), QStringList{QStringLiteral("100% real")});

    const QJsonArray nullYear = testasync::wait(_client->from(QStringLiteral("premium_movies"))
                                                    .select(QStringLiteral("titulo"))
                                                    .eq(QStringLiteral("status"), QStringLiteral("order"))
                                                    .is(QStringLiteral("anio"), IsValue::Null)
                                                    .rows());
    QCOMPARE(titlesOf(nullYear), QStringList{QStringLiteral("orden-c")});

    const QJsonArray notIn = testasync::wait(
        _client->from(QStringLiteral("premium_movies"))
            .select(QStringLiteral("titulo"))
            .eq(QStringLiteral("status"), QStringLiteral("order"))
            .filter(Condition::in(QStringLiteral("titulo"), {"orden-a", "orden-b"}).negated())
            .order(QStringLiteral("titulo"))
            .rows());
    QCOMPARE(titlesOf(notIn), (QStringList{QStringLiteral("orden-c"), QStringLiteral("orden-d")}));

    const QJsonArray range = testasync::wait(_client->from(QStringLiteral("premium_movies"))
                                                 .select(QStringLiteral("titulo"))
                                                 .gte(QStringLiteral("anio"), 1999)
                                                 .lt(QStringLiteral("anio"), 2001)
                                                 .eq(QStringLiteral("status"), QStringLiteral("order"))
                                                 .rows());
    QCOMPARE(titlesOf(range), QStringList{QStringLiteral("orden-b")});

    const QJsonArray empty = testasync::wait(
        _client->from(QStringLiteral("premium_movies")).select(QStringLiteral("titulo")).in(QStringLiteral("id"), {}).rows());
    QVERIFY(empty.isEmpty());
}

void TestServerRest::orderingAndLimit() {
    const auto ordered = [this](Nulls nulls) {
        return titlesOf(testasync::wait(_client->from(QStringLiteral("premium_movies"))
                                            .select(QStringLiteral("titulo,anio"))
                                            .eq(QStringLiteral("status"), QStringLiteral("order"))
                                            .order(QStringLiteral("anio"), Order::Descending, nulls)
                                            .order(QStringLiteral("titulo"), Order::Descending)
                                            .rows()));
    };
    QCOMPARE(ordered(Nulls::Last), (QStringList{"orden-d", "orden-a", "orden-b", "orden-c"}));
    QCOMPARE(ordered(Nulls::First), (QStringList{"orden-c", "orden-d", "orden-a", "orden-b"}));
    // The service's default for descending order: nulls first.
    QCOMPARE(ordered(Nulls::Default), (QStringList{"orden-c", "orden-d", "orden-a", "orden-b"}));

    const QJsonArray two = testasync::wait(_client->from(QStringLiteral("premium_movies"))
                                               .select(QStringLiteral("titulo"))
                                               .eq(QStringLiteral("status"), QStringLiteral("order"))
                                               .order(QStringLiteral("titulo"))
                                               .limit(2)
                                               .rows());
    QCOMPARE(titlesOf(two), (QStringList{"orden-a", "orden-b"}));
}

void TestServerRest::singleAndMaybeSingle() {
    const auto query = [this](const QString& title) {
        return _client->from(QStringLiteral("premium_movies")).select(QStringLiteral("titulo")).eq(QStringLiteral("titulo"), title);
    };
    QCOMPARE(testasync::wait(query(QStringLiteral("orden-a")).single()).value("titulo").toString(), QStringLiteral("orden-a"));
    const RestError none = testasync::failure<RestError>(query(QStringLiteral("nada")).single());
    QCOMPARE(none.status(), 406);
    QCOMPARE(none.code(), QStringLiteral("PGRST116"));

    QVERIFY(!testasync::wait(query(QStringLiteral("nada")).maybeSingle()).has_value());
    QCOMPARE(testasync::wait(query(QStringLiteral("orden-b")).maybeSingle())->value("titulo").toString(),
             QStringLiteral("orden-b"));
    const RestError many = testasync::failure<RestError>(_client->from(QStringLiteral("premium_movies"))
                                                             .eq(QStringLiteral("status"), QStringLiteral("order"))
                                                             .maybeSingle());
    QCOMPARE(many.code(), QStringLiteral("PGRST116"));
    QCOMPARE(many.status(), 406);
}

void TestServerRest::writesReturningRows() {
    // Insert without returning: no body.
    const RestResponse minimal = testasync::wait(
        _user->from(QStringLiteral("recomendaciones_chat"))
            .insert(QJsonObject{{"user_id", _userId}, {"profile_id", _profileId}, {"mensaje", "sin respuesta"}})
            .execute());
    QCOMPARE(minimal.status, 201);
    QVERIFY(minimal.data.isNull());

    const QJsonArray inserted = testasync::wait(
        _user->from(QStringLiteral("recomendaciones_chat"))
            .insert(QJsonObject{{"user_id", _userId}, {"profile_id", _profileId}, {"mensaje", "hola & adiós #1"}})
            .select(QStringLiteral("id,mensaje,likes_count"))
            .rows());
    QCOMPARE(inserted.size(), 1);
    const QJsonObject row = inserted.first().toObject();
    QCOMPARE(row.value("mensaje").toString(), QStringLiteral("hola & adiós #1"));
    QCOMPARE(row.value("likes_count").toInt(), 0);
    QVERIFY(!row.contains("user_id"));  // only the asked columns
    const FilterValue id(row.value("id"));

    const QJsonArray updated = testasync::wait(_user->from(QStringLiteral("recomendaciones_chat"))
                                                   .update(QJsonObject{{"mensaje", "editado"}})
                                                   .eq(QStringLiteral("id"), id)
                                                   .select()
                                                   .rows());
    QCOMPARE(updated.size(), 1);
    QCOMPARE(updated.first().toObject().value("mensaje").toString(), QStringLiteral("editado"));

    // An update that matches nothing is not a failure.
    const QJsonArray nothing = testasync::wait(_user->from(QStringLiteral("recomendaciones_chat"))
                                                   .update(QJsonObject{{"mensaje", "x"}})
                                                   .eq(QStringLiteral("id"), -1)
                                                   .select()
                                                   .rows());
    QVERIFY(nothing.isEmpty());

    const QJsonArray removed = testasync::wait(
        _user->from(QStringLiteral("recomendaciones_chat")).remove().eq(QStringLiteral("id"), id).select().rows());
    QCOMPARE(removed.size(), 1);
    QVERIFY(!testasync::wait(
                 _client->from(QStringLiteral("recomendaciones_chat")).eq(QStringLiteral("id"), id).maybeSingle())
                 .has_value());
}

void TestServerRest::upsertMergesOnConflict() {
    const UpsertOptions onKey{QStringLiteral("profile_id,content_id,content_type")};
    const QJsonObject favourite{{"user_id", _userId},
                                {"profile_id", _profileId},
                                {"content_id", "57&x=1"},
                                {"content_type", "movie"}};
    const QJsonArray first = testasync::wait(
        _user->from(QStringLiteral("user_favorites")).upsert(favourite, onKey).select().rows());
    QCOMPARE(first.size(), 1);
    const QJsonArray second = testasync::wait(
        _user->from(QStringLiteral("user_favorites")).upsert(favourite, onKey).select().rows());
    QCOMPARE(second.size(), 1);
    QCOMPARE(second.first().toObject().value("id"), first.first().toObject().value("id"));
    QCOMPARE(testasync::wait(_user->from(QStringLiteral("user_favorites"))
                                 .eq(QStringLiteral("content_id"), QStringLiteral("57&x=1"))
                                 .rows())
                 .size(),
             1);
    // A plain insert of the same row is refused by the unique key.
    const RestError dup = testasync::failure<RestError>(_user->from(QStringLiteral("user_favorites")).insert(favourite).execute());
    QCOMPARE(dup.status(), 409);
    QCOMPARE(dup.code(), QStringLiteral("23505"));
    QVERIFY(!dup.details().isEmpty());
}

void TestServerRest::procedure() {
    const auto account = _server.user(QStringLiteral("rpc.user@example.com"));
    auto client = _server.client();
    QVERIFY(testserver::signIn(*client, account.email));
    testasync::wait(client->rpc(QStringLiteral("create_user_profile_secure"),
                                {{"target_user_id", account.id},
                                 {"target_nombre", "Ana (principal)"},
                                 {"target_avatar_url", "/avatars/red.png"}})
                        .execute());
    const QJsonArray profiles = testasync::wait(
        client->from(QStringLiteral("cuenta_perfiles")).eq(QStringLiteral("user_id"), account.id).rows());
    QCOMPARE(profiles.size(), 1);
    QCOMPARE(profiles.first().toObject().value("nombre").toString(), QStringLiteral("Ana (principal)"));

    const RestError unknown = testasync::failure<RestError>(client->rpc(QStringLiteral("no_such_function")).execute());
    QCOMPARE(unknown.status(), 404);
    QCOMPARE(unknown.code(), QStringLiteral("PGRST202"));
}

void TestServerRest::refusedWrites_data() {
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QJsonObject>("row");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("messagePart");
    QTest::newRow("anonymous insert") << false << "premium_movies" << QJsonObject{{"titulo", "x"}} << 401 << "42501"
                                      << "permission denied";
    QTest::newRow("another user's profile")
        << true << "cuenta_perfiles"
        << QJsonObject{{"user_id", "00000000-0000-4000-8000-000000000000"}, {"nombre", "intruso"}} << 403 << "42501"
        << "row-level security";
    QTest::newRow("not-null column") << true << "cuenta_perfiles" << QJsonObject{{"user_id", "SELF"}} << 400 << "23502"
                                     << "null value";
    QTest::newRow("unknown column") << true << "support_messages"
                                    << QJsonObject{{"user_id", "anonymous"}, {"nope", 1}, {"message", "m"}, {"message_type", "queja"}}
                                    << 400 << "PGRST204" << "nope";
}

void TestServerRest::refusedWrites() {
    QFETCH(bool, signedIn);
    QFETCH(QString, table);
    QFETCH(QJsonObject, row);
    QFETCH(int, status);
    QFETCH(QString, code);
    QFETCH(QString, messagePart);
    Client& client = signedIn ? *_user : *_client;
    if (row.value("user_id").toString() == QLatin1String("SELF"))
        row.insert("user_id", _userId);
    const RestError error = testasync::failure<RestError>(client.from(table).insert(row).execute());
    QCOMPARE(error.kind(), Error::Kind::Http);
    QCOMPARE(error.status(), status);
    QCOMPARE(error.code(), code);
    QVERIFY2(error.message().contains(messagePart), qPrintable(error.message()));
    QVERIFY(error.toString().contains(error.message()));
}

void TestServerRest::userTokenGoesOut() {
    _server.backend.clearRequestLog();
    testasync::wait(_user->from(QStringLiteral("cuenta_perfiles")).select().rows());
    testasync::wait(_client->from(QStringLiteral("premium_movies")).select(QStringLiteral("id")).limit(1).rows());
    const auto requests = _server.backend.requestsTo(QStringLiteral("/catalogue/rest/v1/*"));
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests.at(0).header("apikey"), _server.anonKey().toUtf8());
    QCOMPARE(requests.at(0).header("Authorization"), "Bearer " + _user->auth().currentSession()->accessToken.toUtf8());
    QCOMPARE(requests.at(1).header("Authorization"), "Bearer " + _server.anonKey().toUtf8());
    QCOMPARE(requests.at(1).header("Accept-Profile"), QByteArray("public"));
}

void TestServerRest::timeoutAndBrokenAnswers() {
    const QString path = QStringLiteral("/catalogue/rest/v1/premium_series");
    const auto series = [this] { return _client->from(QStringLiteral("premium_series")).select(QStringLiteral("id")); };

    // No time-out unless asked: a slow answer still arrives.
    _server.backend.setFault(path, testbackend::Fault::delay(1200), 1);
    testasync::wait(series().rows());

    _server.backend.setFault(path, testbackend::Fault::neverAnswer(), 1);
    QElapsedTimer timer;
    timer.start();
    const RestError timedOut = testasync::failure<RestError>(series().timeout(300ms).rows());
    QCOMPARE(timedOut.kind(), Error::Kind::Timeout);
    QVERIFY(timer.elapsed() < 5000);

    _server.backend.setFault(path, testbackend::Fault::malformedBody(), 1);
    QCOMPARE(testasync::failure<RestError>(series().rows()).kind(), Error::Kind::BadResponse);

    _server.backend.setFault(path, testbackend::Fault::cutMidBody(), 1);
    QCOMPARE(testasync::failure<RestError>(series().rows()).kind(), Error::Kind::Network);

    _server.backend.setFault(path, testbackend::Fault::withStatus(503, "upstream down", "text/plain"), 1);
    const RestError plain = testasync::failure<RestError>(series().rows());
    QCOMPARE(plain.status(), 503);
    QCOMPARE(plain.message(), QStringLiteral("upstream down"));
    _server.backend.clearFaults();
    testasync::wait(series().rows());
}

REELVANE_TEST_GUILESS_MAIN(backend_server_rest, TestServerRest)
#include "tst_server_rest.moc"
