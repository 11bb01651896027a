// Row rights of the local backend, as a real deployment enforces them.
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include "http_client.h"
#include "testbackend/test_backend.h"
#include "tests/support/test_main.h"

using namespace tbtest;
using testbackend::TestBackend;

class TestRights : public QObject {
    Q_OBJECT
    TestBackend backend{withoutSampleData()};
    QString anon;
    TestBackend::User ana, luis;
    QString anaToken, luisToken;
    qint64 anaProfile = 0, luisProfile = 0;

    QUrl rest(const QByteArray& pathAndQuery, const QString& project = QStringLiteral("catalogue")) const {
        return rawUrl(backend.projectUrl(project), "/rest/v1/" + pathAndQuery);
    }
    Headers as(const QString& token) const { return keyHeaders(anon, token); }
    static QString code(const Reply& r) { return r.object().value("code").toString(); }

private slots:
    void initTestCase() {
        QVERIFY(backend.start());
        anon = backend.anonKey("catalogue");
        ana = backend.createUser("ana@example.com", "ana-pass");
        luis = backend.createUser("luis@example.com", "luis-pass");
        anaToken = backend.accessToken(ana.email);
        luisToken = backend.accessToken(luis.email);
        anaProfile = backend.insertRow("catalogue", "cuenta_perfiles", {{"user_id", ana.id}, {"nombre", "Ana"}}).value("id").toInteger();
        luisProfile = backend.insertRow("catalogue", "cuenta_perfiles", {{"user_id", luis.id}, {"nombre", "Luis"}}).value("id").toInteger();
        QVERIFY(anaProfile > 0 && luisProfile > 0);
        backend.insertRows("catalogue", "premium_movies", {QJsonObject{{"id", 1}, {"titulo", "Uno"}, {"vistas", 5}}});
    }

    void profilesAreTheirOwnersOnly() {
        // Reading without a filter still gives only one's own rows.
        Reply r = get(rest("cuenta_perfiles?select=nombre"), as(anaToken));
        QCOMPARE(r.status, 200);
        QCOMPARE(r.array(), QJsonArray({QJsonObject{{"nombre", "Ana"}}}));
        QCOMPARE(get(rest("cuenta_perfiles?select=nombre"), as(anon)).array().size(), 0);
        // Changing or deleting another account's profile by id finds no row.
        const QByteArray other = "cuenta_perfiles?id=eq." + QByteArray::number(luisProfile);
        r = send("PATCH", rest(other), as(anaToken), "{\"nombre\":\"Robado\"}");
        QCOMPARE(r.status, 204);
        r = send("DELETE", rest(other), as(anaToken));
        QCOMPARE(r.status, 204);
        QCOMPARE(backend.rows("catalogue", "cuenta_perfiles", "select=nombre&id=eq." + QString::number(luisProfile)),
                 QJsonArray({QJsonObject{{"nombre", "Luis"}}}));
        // Creating a profile for someone else, or without signing in, is refused.
        r = send("POST", rest("cuenta_perfiles"), as(anaToken), "{\"user_id\":\"" + luis.id.toLatin1() + "\",\"nombre\":\"X\"}");
        QCOMPARE(r.status, 403);
        QCOMPARE(code(r), QStringLiteral("42501"));
        QCOMPARE(r.object().value("message").toString(), QStringLiteral("new row violates row-level security policy for table \"cuenta_perfiles\""));
        r = send("POST", rest("cuenta_perfiles"), as(anon), "{\"user_id\":\"" + luis.id.toLatin1() + "\",\"nombre\":\"X\"}");
        QCOMPARE(r.status, 401);
        // Moving one's own profile to another account is refused too.
        r = send("PATCH", rest("cuenta_perfiles?id=eq." + QByteArray::number(anaProfile)), as(anaToken), "{\"user_id\":\"" + luis.id.toLatin1() + "\"}");
        QCOMPARE(r.status, 403);
    }

    void atMostFourProfiles() {
        const auto user = backend.createUser("four@example.com", "four-pass");
        const QString token = backend.accessToken(user.email);
        for (int i = 1; i <= 4; ++i) {
            const Reply r = send("POST", rest("cuenta_perfiles"), as(token),
                                 "{\"user_id\":\"" + user.id.toLatin1() + "\",\"nombre\":\"P" + QByteArray::number(i) + "\"}");
            QCOMPARE(r.status, 201);
        }
        const Reply r = send("POST", rest("cuenta_perfiles"), as(token), "{\"user_id\":\"" + user.id.toLatin1() + "\",\"nombre\":\"P5\"}");
        QCOMPARE(r.status, 400);
        QCOMPARE(code(r), QStringLiteral("P0001"));
        QCOMPARE(backend.rows("catalogue", "cuenta_perfiles", "select=id&user_id=eq." + user.id).size(), 4);
    }

    void favouritesNeedOwnUserAndProfile() {
        const QByteArray mine = "{\"user_id\":\"" + ana.id.toLatin1() + "\",\"profile_id\":" + QByteArray::number(anaProfile) + ",\"content_id\":\"1\",\"content_type\":\"movie\"}";
        QCOMPARE(send("POST", rest("user_favorites"), as(anaToken), mine).status, 201);
        // Someone else's profile under one's own user id.
        const QByteArray foreignProfile = "{\"user_id\":\"" + ana.id.toLatin1() + "\",\"profile_id\":" + QByteArray::number(luisProfile) + ",\"content_id\":\"2\"}";
        QCOMPARE(send("POST", rest("user_favorites"), as(anaToken), foreignProfile).status, 403);
        // Luis sees none of Ana's favourites and cannot delete them.
        QCOMPARE(get(rest("user_favorites?select=*&profile_id=eq." + QByteArray::number(anaProfile)), as(luisToken)).array().size(), 0);
        send("DELETE", rest("user_favorites?profile_id=eq." + QByteArray::number(anaProfile) + "&content_id=eq.1"), as(luisToken));
        QCOMPARE(get(rest("user_favorites?select=content_id"), as(anaToken)).array().size(), 1);
        // The same favourite twice collides.
        QCOMPARE(send("POST", rest("user_favorites"), as(anaToken), mine).status, 409);
    }

    void chatAndLikes() {
        const QByteArray row = "{\"user_id\":\"" + ana.id.toLatin1() + "\",\"profile_id\":" + QByteArray::number(anaProfile) + ",\"user_name\":\"Ana\",\"mensaje\":\"Hola\"}";
        Reply r = send("POST", rest("recomendaciones_chat?select=id,likes_count"), as(anaToken) + Headers{{"Prefer", "return=representation"}}, row);
        QCOMPARE(r.status, 201);
        const qint64 message = r.array().at(0).toObject().value("id").toInteger();
        QCOMPARE(r.array().at(0).toObject().value("likes_count").toInt(), 0);
        // likes_count belongs to the server.
        r = send("POST", rest("recomendaciones_chat"), as(anaToken),
                 "{\"user_id\":\"" + ana.id.toLatin1() + "\",\"profile_id\":" + QByteArray::number(anaProfile) + ",\"mensaje\":\"x\",\"likes_count\":99}");
        QCOMPARE(r.status, 403);
        QCOMPARE(r.object().value("message").toString(), QStringLiteral("permission denied for table recomendaciones_chat"));
        r = send("PATCH", rest("recomendaciones_chat?id=eq." + QByteArray::number(message)), as(anaToken), "{\"likes_count\":99}");
        QCOMPARE(r.status, 403);
        // Posting as someone else.
        r = send("POST", rest("recomendaciones_chat"), as(anaToken),
                 "{\"user_id\":\"" + luis.id.toLatin1() + "\",\"profile_id\":" + QByteArray::number(luisProfile) + ",\"mensaje\":\"x\"}");
        QCOMPARE(r.status, 403);
        // Everyone reads the chat.
        QVERIFY(get(rest("recomendaciones_chat?select=id"), as(anon)).array().size() >= 1);

        // Likes: the count follows the like rows; only one's own profile likes.
        const QByteArray id = QByteArray::number(message);
        const auto like = [&](const QString& token, qint64 profile) {
            return send("POST", rest("recomendaciones_likes"), as(token),
                        "{\"recomendacion_id\":\"" + id + "\",\"profile_id\":\"" + QByteArray::number(profile) + "\"}");
        };
        QCOMPARE(like(luisToken, luisProfile).status, 201);
        QCOMPARE(like(anaToken, anaProfile).status, 201);
        QCOMPARE(like(anaToken, anaProfile).status, 409);
        QCOMPARE(like(anaToken, luisProfile).status, 403);
        QCOMPARE(backend.rows("catalogue", "recomendaciones_chat", "select=likes_count&id=eq." + QString::fromLatin1(id)).at(0).toObject().value("likes_count").toInt(), 2);
        // Ana cannot take back Luis's like; Luis can.
        send("DELETE", rest("recomendaciones_likes?recomendacion_id=eq." + id + "&profile_id=eq." + QByteArray::number(luisProfile)), as(anaToken));
        QCOMPARE(backend.rows("catalogue", "recomendaciones_chat", "select=likes_count&id=eq." + QString::fromLatin1(id)).at(0).toObject().value("likes_count").toInt(), 2);
        QCOMPARE(send("DELETE", rest("recomendaciones_likes?recomendacion_id=eq." + id + "&profile_id=eq." + QByteArray::number(luisProfile)), as(luisToken)).status, 204);
        QCOMPARE(backend.rows("catalogue", "recomendaciones_chat", "select=likes_count&id=eq." + QString::fromLatin1(id)).at(0).toObject().value("likes_count").toInt(), 1);
        // Likes are private to their profiles.
        QCOMPARE(get(rest("recomendaciones_likes?select=recomendacion_id"), as(luisToken)).array().size(), 0);
        QCOMPARE(get(rest("recomendaciones_likes?select=recomendacion_id"), as(anaToken)).array().size(), 1);
    }

    void catalogueWritesAreTheViewCounterOnly() {
        Reply r = send("PATCH", rest("premium_movies?id=eq.1"), as(anon), "{\"vistas\":6}");
        QCOMPARE(r.status, 204);
        QCOMPARE(backend.rows("catalogue", "premium_movies", "select=vistas&id=eq.1").at(0).toObject().value("vistas").toInt(), 6);
        r = send("PATCH", rest("premium_movies?id=eq.1"), as(anon), "{\"vistas\":7,\"iframe_url\":\"https://evil.example\"}");
        QCOMPARE(r.status, 401);
        QCOMPARE(code(r), QStringLiteral("42501"));
        QCOMPARE(send("PATCH", rest("premium_movies?id=eq.1"), as(anaToken), "{\"titulo\":\"x\"}").status, 403);
        QCOMPARE(send("DELETE", rest("premium_movies?id=eq.1"), as(anon)).status, 401);
        QCOMPARE(send("POST", rest("premium_movies"), as(anon), "{\"titulo\":\"x\"}").status, 401);
    }

    void commentsProjectKey() {
        const QString key = backend.anonKey("comments");
        backend.insertRows("comments", "comentarios",
                           {QJsonObject{{"pelicula_id", "9"}, {"comentario", "visible"}}, QJsonObject{{"pelicula_id", "9"}, {"comentario", "oculto"}, {"visible", false}}});
        backend.insertRows("comments", "peliculas", {QJsonObject{{"id", 501}, {"titulo", "Vieja"}}});
        const Headers h = keyHeaders(key);
        // Hidden comments stay hidden even when asked for.
        QCOMPARE(get(rest("comentarios?select=comentario&pelicula_id=eq.9", "comments"), h).array(), QJsonArray({QJsonObject{{"comentario", "visible"}}}));
        QCOMPARE(get(rest("comentarios?select=comentario&visible=eq.false", "comments"), h).array().size(), 0);
        QCOMPARE(send("POST", rest("comentarios", "comments"), h, "{\"pelicula_id\":\"9\",\"comentario\":\"nuevo\",\"calificacion\":5}").status, 201);
        QCOMPARE(send("PATCH", rest("comentarios?pelicula_id=eq.9", "comments"), h, "{\"visible\":true}").status, 401);
        QCOMPARE(send("DELETE", rest("comentarios?pelicula_id=eq.9", "comments"), h).status, 401);
        QCOMPARE(send("PATCH", rest("peliculas?id=eq.501", "comments"), h, "{\"vistas\":3}").status, 204);
        QCOMPARE(send("PATCH", rest("peliculas?id=eq.501", "comments"), h, "{\"titulo\":\"x\"}").status, 401);
        QCOMPARE(send("POST", rest("seasons", "comments"), h, "{\"series_id\":1,\"season_number\":1}").status, 401);
    }

    void animeProjectKey() {
        const Headers h = keyHeaders(backend.anonKey("anime"));
        // The heartbeat table takes upserts but is not readable.
        QCOMPARE(get(rest("dispositivos_online?select=*", "anime"), h).status, 401);
        QCOMPARE(send("POST", rest("app_config", "anime"), h, "{\"key\":\"android_version\",\"value\":{}}").status, 401);
    }

    void firstProfileProcedure() {
        const auto fresh = backend.createUser("fresh@example.com", "fresh-pass", {}, false);
        const QUrl rpc = rest("rpc/create_user_profile_secure");
        const auto body = [](const QString& uid) {
            return "{\"target_user_id\":\"" + uid.toLatin1() + "\",\"target_nombre\":\"Fresh\",\"target_avatar_url\":\"/avatars/red.png\"}";
        };
        // Called right after sign-up, without a session.
        Reply r = send("POST", rpc, as(anon), body(fresh.id));
        QCOMPARE(r.status, 200);
        QCOMPARE(r.object().value("nombre").toString(), QStringLiteral("Fresh"));
        // A second call makes no second profile.
        QCOMPARE(send("POST", rpc, as(anon), body(fresh.id)).status, 200);
        QCOMPARE(backend.rows("catalogue", "cuenta_perfiles", "select=id&user_id=eq." + fresh.id).size(), 1);
        // An address that is not an account: the foreign-key error the app maps.
        r = send("POST", rpc, as(anon), body(QStringLiteral("11111111-2222-4333-8444-555555555555")));
        QCOMPARE(r.status, 409);
        QCOMPARE(code(r), QStringLiteral("23503"));
        QVERIFY(r.object().value("message").toString().contains("cuenta_perfiles_user_id_fkey"));
        // A signed-in user makes profiles only for themselves.
        const auto other = backend.createUser("other@example.com", "other-pass");
        QCOMPARE(send("POST", rpc, as(anaToken), body(other.id)).status, 403);
        // Wrong arguments are an unknown function.
        QCOMPARE(code(send("POST", rpc, as(anon), "{\"target_user_id\":\"x\"}")), QStringLiteral("PGRST202"));
    }

    void supportMessagesCarryTheSender() {
        const auto message = [](const QString& uid) {
            return "{\"user_id\":\"" + uid.toLatin1() + "\",\"user_email\":\"a@b.c\",\"user_name\":\"Ana\",\"message_type\":\"queja\",\"message\":\"No carga el vídeo\",\"status\":\"pending\"}";
        };
        QCOMPARE(send("POST", rest("support_messages"), as(anaToken), message(ana.id)).status, 201);
        QCOMPARE(send("POST", rest("support_messages"), as(anaToken), message(luis.id)).status, 403);
        QCOMPARE(send("POST", rest("support_messages"), as(anon), message(QStringLiteral("anonymous"))).status, 201);
        const Reply bad = send("POST", rest("support_messages"), as(anaToken),
                               "{\"user_id\":\"" + ana.id.toLatin1() + "\",\"message_type\":\"spam\",\"message\":\"x\"}");
        QCOMPARE(code(bad), QStringLiteral("23514"));
    }

    void cleanupTestCase() { backend.stop(); }
};

REELVANE_TEST_GUILESS_MAIN(tst_testbackend_rights, TestRights)
#include "tst_rights.moc"
