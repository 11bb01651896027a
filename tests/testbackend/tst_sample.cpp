// The sample catalogue, read with the queries the app makes.
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include "http_client.h"
#include "testbackend/test_backend.h"
#include "tests/support/test_main.h"

using namespace tbtest;
using testbackend::TestBackend;

class TestSample : public QObject {
    Q_OBJECT
    TestBackend backend;  // with the sample catalogue

    Reply rest(const QString& project, const QByteArray& pathAndQuery, const QString& bearer = {}) {
        return get(rawUrl(backend.projectUrl(project), "/rest/v1/" + pathAndQuery), keyHeaders(backend.anonKey(project), bearer));
    }

private slots:
    void initTestCase() { QVERIFY(backend.start()); }

    void movies() {
        const QJsonArray rows = rest("catalogue", "premium_movies?select=*&order=created_at.desc").array();
        QCOMPARE(rows.size(), 40);
        QString previous = QStringLiteral("9999");
        QSet<QString> streams;
        for (const auto& v : rows) {
            const QJsonObject m = v.toObject();
            QVERIFY(m.value("created_at").toString() < previous);
            previous = m.value("created_at").toString();
            QVERIFY(m.value("imagen_url").toString().startsWith("/posters/movie/"));
            QVERIFY(!m.contains("slug"));  // the app would take a slug before the id
            QVERIFY(m.value("iframe_url").toString().startsWith(backend.baseUrl().toString()));
            streams.insert(m.value("iframe_url").toString().section('/', -2));
        }
        // Direct streams and web-view pages, playable and failing ones.
        for (const char* s : {"media/sample_10s.mp4", "hls/index.m3u8", "embed/plays", "embed/broken", "embed/popups"})
            QVERIFY2(streams.contains(QString::fromLatin1(s)), s);
        // Posters resolve against the site address and are real pictures.
        const QString poster = backend.siteUrl().toString() + rows[0].toObject().value("imagen_url").toString();
        QCOMPARE(QImage::fromData(get(QUrl(poster)).body).size(), QSize(300, 450));
    }

    void seriesWithEpisodes() {
        const QJsonArray rows = rest("catalogue", "premium_series?select=*,episodes:premium_episodes(*)&order=created_at.desc").array();
        QCOMPARE(rows.size(), 20);
        int withEpisodes = 0, untitled = 0, withoutUrl = 0, seasons = 0;
        for (const auto& v : rows) {
            const QJsonArray eps = v.toObject().value("episodes").toArray();
            withEpisodes += !eps.isEmpty();
            QSet<int> s;
            for (const auto& e : eps) {
                untitled += e.toObject().value("title").isNull();
                withoutUrl += e.toObject().value("url").isNull();
                s.insert(e.toObject().value("season_number").toInt());
            }
            seasons = std::max(seasons, int(s.size()));
        }
        QCOMPARE(withEpisodes, 19);
        QVERIFY(untitled > 0 && withoutUrl > 0);
        QVERIFY(seasons >= 3);
    }

    void olderTitlesInTheCommentsProject() {
        QCOMPARE(rest("comments", "peliculas?select=*").array().size(), 8);
        const QJsonArray seasons = rest("comments", "seasons?series_id=eq.801&select=*&order=season_number.asc").array();
        QVERIFY(seasons.size() >= 2);
        QCOMPARE(seasons[0].toObject().value("season_name").toString(), QStringLiteral("Temporada 1"));
        const QByteArray season = QByteArray::number(seasons[0].toObject().value("id").toInteger());
        QCOMPARE(rest("comments", "episodes?season_id=eq." + season + "&select=*&order=id.asc").array().size(), 4);
        const QJsonArray comments = rest("comments", "comentarios?pelicula_id=eq.1&visible=eq.true&select=*&order=fecha.desc").array();
        QVERIFY(comments.size() >= 2);
        QVERIFY(comments[0].toObject().value("fecha").toString() >= comments[1].toObject().value("fecha").toString());
    }

    void anime() {
        const QJsonArray list = rest("anime", "anime?select=id,title,image_url,poster_url,description,genres,anime_id,year,status,episodes!inner(id)&order=created_at.desc").array();
        QCOMPARE(list.size(), 19);  // one has no episodes
        bool emptyPosterWithImage = false, imageOnly = false;
        for (const auto& v : list) {
            const QJsonObject a = v.toObject();
            emptyPosterWithImage |= a.value("poster_url").toString().isEmpty() && a.contains("poster_url") && !a.value("poster_url").isNull() && !a.value("image_url").toString().isEmpty();
            imageOnly |= a.value("poster_url").isNull() && !a.value("image_url").toString().isEmpty();
        }
        QVERIFY(emptyPosterWithImage && imageOnly);
        // Numbered 0 with the number in the title, and servers as a JSON list.
        const QJsonArray eps = rest("anime", "episodes?select=*&order=created_at.asc").array();
        bool zeroNumbered = false, serverList = false;
        for (const auto& v : eps) {
            const QJsonObject e = v.toObject();
            zeroNumbered |= e.value("episode_number").toInt() == 0 && e.value("title").toString().startsWith("Capítulo ");
            const QString servers = e.value("iframe_url").toString();
            if (servers.startsWith('[')) {
                const QJsonArray parsed = QJsonDocument::fromJson(servers.toUtf8()).array();
                serverList |= parsed.size() >= 2 && parsed[0].toObject().contains("name") && parsed[0].toObject().contains("url");
            }
        }
        QVERIFY(zeroNumbered && serverList);
        const QJsonArray version = rest("anime", "app_config?key=eq.android_version&select=value").array();
        const QJsonObject value = version.at(0).toObject().value("value").toObject();
        QVERIFY(value.value("latest_version").isString());
        QVERIFY(value.value("url").isString());
        QVERIFY(value.value("force_update").isBool());
        // The tutorial video is in the anime project's storage.
        QCOMPARE(get(rawUrl(backend.projectUrl("anime"), "/storage/v1/object/public/tutorial/lv_0_20260105120740.mp4"), {{"Range", "bytes=0-7"}}).status, 206);
    }

    void accountsAndChat() {
        const Reply login = send("POST", rawUrl(backend.projectUrl("catalogue"), "/auth/v1/token?grant_type=password"),
                                 keyHeaders(backend.anonKey("catalogue")), "{\"email\":\"ana@reelvane.test\",\"password\":\"ana12345\"}");
        QCOMPARE(login.status, 200);
        const QString token = login.object().value("access_token").toString();
        const QJsonArray profiles = rest("catalogue", "cuenta_perfiles?select=*&user_id=eq." + login.object().value("user").toObject().value("id").toString().toLatin1() + "&order=created_at.asc", token).array();
        QCOMPARE(profiles.size(), 2);
        QCOMPARE(profiles[0].toObject().value("nombre").toString(), QStringLiteral("Ana"));
        const QByteArray profile = QByteArray::number(profiles[0].toObject().value("id").toInteger());
        QVERIFY(rest("catalogue", "user_favorites?select=*&profile_id=eq." + profile, token).array().size() >= 3);

        const QJsonArray latest = rest("catalogue", "recomendaciones_chat?select=*&parent_id=is.null&order=created_at.desc.nullslast&limit=50").array();
        QCOMPARE(latest.size(), 5);
        QStringList topIds;
        for (const auto& v : latest) topIds << QString::number(v.toObject().value("id").toInteger());
        const QJsonArray replies = rest("catalogue", "recomendaciones_chat?select=*&parent_id=in.(" + topIds.join(',').toLatin1() + ")&order=created_at.asc").array();
        QCOMPARE(replies.size(), 3);
        const QJsonArray popular = rest("catalogue", "recomendaciones_chat?select=*&parent_id=is.null&likes_count=gt.0&order=likes_count.desc.nullslast,created_at.desc.nullslast&limit=50").array();
        QVERIFY(popular.size() >= 2);
        QVERIFY(popular[0].toObject().value("likes_count").toInt() >= popular[1].toObject().value("likes_count").toInt());
        // Every likes_count is the number of its like rows.
        const QJsonArray mismatches = backend.sql("catalogue",
            "SELECT id FROM recomendaciones_chat c WHERE likes_count <> (SELECT count(*) FROM recomendaciones_likes l WHERE l.recomendacion_id = CAST(c.id AS TEXT))");
        QCOMPARE(mismatches.size(), 0);
        QVERIFY(backend.sql("catalogue", "SELECT count(*) FROM recomendaciones_likes").at(0).toArray().at(0).toInt() >= 3);
    }

    void generatedTitles() {
        backend.generateTitles(25);
        QCOMPARE(rest("catalogue", "premium_movies?select=id").array().size(), 65);
        QCOMPARE(backend.rows("catalogue", "premium_movies", "select=id&titulo=like.T*tulo generado*").size(), 25);
    }

    void cleanupTestCase() { backend.stop(); }
};

REELVANE_TEST_MAIN(tst_testbackend_sample, TestSample)
#include "tst_sample.moc"
