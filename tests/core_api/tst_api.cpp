// The REST client of the three projects against the local test backend over
// real HTTP, and its row logic against a scripted transport.

#include "app/config/app_config.h"
#include "app/services/api_service.h"
#include "app/services/backend_client.h"
#include "app/services/preferences.h"
#include "app/services/stats_service.h"
#include "backend/client.h"
#include "tests/backend/async_support.h"
#include "tests/backend/log_capture.h"
#include "testbackend/test_backend.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include "tests/support/test_main.h"

using namespace Qt::StringLiterals;
using testasync::wait;
using testbackend::Fault;

namespace {

const QString kCatalogue = u"catalogue"_s;
const QString kComments = u"comments"_s;
const QString kAnime = u"anime"_s;

// Fixtures are written with ' for " to stay readable.
QJsonArray rows(const char* text) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text).replace('\'', '"'), &error);
    if (!doc.isArray()) qFatal("bad fixture %s: %s", text, qPrintable(error.errorString()));
    return doc.array();
}

QStringList ids(const QList<MoviePtr>& movies) {
    QStringList out;
    for (const MoviePtr& m : movies) out << m->id().value_or(u"<none>"_s);
    return out;
}

testbackend::TestBackend::Options emptyBackend() {
    testbackend::TestBackend::Options options;
    options.sampleData = false;
    return options;
}

// Answers each request from a script of (path suffix → status, body) and
// records what was asked.
class ScriptedTransport final : public ApiTransport {
public:
    struct Answer {
        int status = 200;
        QByteArray body;
    };
    QHash<QString, Answer> answers;  // by the URL path's last segment
    QList<backend::HttpRequest> sent;

    QCoro::Task<backend::HttpResponse> send(backend::HttpRequest request) override {
        sent.append(request);
        backend::HttpResponse response;
        const QString table = request.url.path().section(u'/', -1);
        const auto it = answers.constFind(table);
        if (it == answers.constEnd()) {
            response.transportFailed = true;
            response.transportError = u"no route"_s;
        } else {
            response.status = it->status;
            response.body = it->body;
        }
        co_return response;
    }
};

}  // namespace

class TestApi : public QObject {
    Q_OBJECT

    testbackend::TestBackend _backend{emptyBackend()};
    QTemporaryDir _prefsDir;
    qsizetype _logMark = 0;

    QString key(const QString& project) const { return _backend.anonKey(project); }

    void insert(const QString& project, const QString& table, const QJsonArray& values) {
        QString error;
        _backend.insertRows(project, table, values, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    // The lines ApiService logged since the test began.
    QStringList apiLines() const {
        QStringList out;
        const QStringList all = testlog::lines();
        for (qsizetype i = _logMark; i < all.size(); ++i)
            if (all[i].startsWith("reelvane.api "_L1)) out << all[i].mid(13);
        return out;
    }

    // "GET catalogue premium_movies id=eq.7&select=id,vistas" for each REST
    // request of the three projects (the device heartbeat left out).
    QStringList restCalls() const {
        QStringList out;
        for (const testbackend::LoggedRequest& r : _backend.requestLog()) {
            const QStringList parts = r.path.split(u'/', Qt::SkipEmptyParts);  // project, rest, v1, table
            if (parts.size() != 4 || parts[1] != "rest"_L1 || parts[3] == "dispositivos_online"_L1) continue;
            QStringList query;
            for (const auto& [k, v] : r.query) query << k + u'=' + v;
            out << QString::fromLatin1(r.method) + u' ' + parts[0] + u' ' + parts[3] + u' ' + query.join(u'&');
        }
        return out;
    }

private slots:
    void initTestCase() {
        testlog::install();
        QString error;
        QVERIFY2(_backend.start(&error), qPrintable(error));
        for (const QString& p : {kCatalogue, kComments, kAnime}) testlog::secret(key(p));

        AppConfig config;
        config.catalogueProject = {_backend.projectUrl(kCatalogue).toString(), key(kCatalogue)};
        config.commentsProject = {_backend.projectUrl(kComments).toString(), key(kComments)};
        config.animeProject = {_backend.projectUrl(kAnime).toString(), key(kAnime)};
        config.siteBaseUrl = _backend.siteUrl().toString();
        AppConfig::setCurrent(config);

        QVERIFY(_prefsDir.isValid());
        Preferences::setStorePath(_prefsDir.filePath(u"prefs.ini"_s));
        Preferences::resetInstance();
    }

    void init() {
        _backend.clearData();
        _backend.clearFaults();
        _backend.clearRequestLog();
        _logMark = testlog::lines().size();
    }

    void cleanupTestCase() {
        StatsService::reset();
        setBackendClient(nullptr);
        const QString leak = testlog::leak();
        QVERIFY2(leak.isEmpty(), qPrintable(leak));
    }

    // ---- headers -------------------------------------------------------------------

    void headerRule_data() {
        QTest::addColumn<QString>("project");
        QTest::addColumn<bool>("withClient");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("withUuid");
        QTest::addColumn<QString>("bearer");  // "token" or the project whose key is expected
        QTest::newRow("catalogue, signed out") << kCatalogue << true << false << false << kCatalogue;
        QTest::newRow("catalogue, signed in") << kCatalogue << true << true << false << u"token"_s;
        QTest::newRow("anime, signed in") << kAnime << true << true << true << kAnime;
        QTest::newRow("comments, signed in") << kComments << true << true << false << kComments;
        QTest::newRow("catalogue, no client") << kCatalogue << false << false << true << kCatalogue;
    }
    void headerRule() {
        QFETCH(QString, project);
        QFETCH(bool, withClient);
        QFETCH(bool, signedIn);
        QFETCH(bool, withUuid);
        QFETCH(QString, bearer);

        backend::ClientOptions options;
        options.sessionStore = std::make_shared<backend::MemorySessionStore>();
        backend::Client client(_backend.projectUrl(kCatalogue), key(kCatalogue), options);
        QString token;
        if (signedIn) {
            const QString password = u"Secreto-123!"_s;
            testlog::secret(password);
            _backend.createUser(u"ana@example.com"_s, password);
            const backend::AuthResponse r = wait(client.auth().signInWithPassword(u"ana@example.com"_s, password));
            QVERIFY(r.session);
            token = r.session->accessToken;
            testlog::secret(token);
            testlog::secret(r.session->refreshToken);
        }
        setBackendClient(withClient ? &client : nullptr);
        StatsService::reset();
        if (withUuid) StatsService::init();
        const QString uuid = StatsService::deviceUuid();
        QCOMPARE(uuid.isEmpty(), !withUuid);

        // One real request to the project, then its headers as received.
        ApiService api;
        if (project == kCatalogue) QVERIFY(wait(api.getMovies()).ok());
        else if (project == kAnime) QVERIFY(wait(api.getAnime()).ok());
        else wait(api.getComments(u"1"_s));
        QList<testbackend::LoggedRequest> sent = _backend.requestsTo(u"/"_s + project + u"/rest/v1/*"_s);
        sent.removeIf([](const testbackend::LoggedRequest& r) { return r.path.endsWith("/dispositivos_online"_L1); });
        QCOMPARE(sent.size(), 1);
        const QByteArray expected = bearer == "token"_L1 ? token.toUtf8() : key(bearer).toUtf8();
        // QVERIFY: a failure report must not print a key or a token.
        QVERIFY(sent[0].header("apikey") == key(project).toUtf8());
        QVERIFY(sent[0].header("authorization") == "Bearer " + expected);
        QCOMPARE(sent[0].header("x-device-uuid"), uuid.toUtf8());
        QCOMPARE(sent[0].header("content-type"), QByteArray("application/json"));

        setBackendClient(nullptr);
        StatsService::reset();
    }

    // ---- list loaders ------------------------------------------------------------

    void movieLists() {
        insert(kCatalogue, u"premium_movies"_s, rows("["
            "{'id':1,'titulo':'Vieja','vistas':3,'created_at':'2024-01-01T00:00:00+00:00'},"
            "{'id':2,'titulo':'Nueva','imagen_url':'/posters/2.png','created_at':'2025-01-01T00:00:00.123456+00:00'}]"));
        ApiService api;
        const MovieListResult movies = wait(api.getMovies());
        QVERIFY(movies.ok());
        QCOMPARE(ids(movies.movies), QStringList({u"2"_s, u"1"_s}));
        QCOMPARE(movies.movies[0]->type(), u"movie"_s);
        QCOMPARE(movies.movies[0]->imagenUrl(), _backend.siteUrl().toString() + u"/posters/2.png"_s);
        QCOMPARE(movies.movies[0]->createdAt()->toIsoString(), u"2025-01-01T00:00:00.123456+00:00"_s);
        QCOMPARE(apiLines(), QStringList({u"Fetched 2 movies from premium database"_s}));

        const MovieListResult premium = wait(api.getPremiumMovies());
        QVERIFY(premium.ok());
        QCOMPARE(ids(premium.movies), QStringList({u"2"_s, u"1"_s}));
        QCOMPARE(premium.movies[1]->type(), u"premium_movie"_s);
        QCOMPARE(apiLines().size(), 1);  // no line of its own
    }

    void seriesEpisodes() {
        insert(kCatalogue, u"premium_series"_s, rows("[{'id':5,'titulo':'Serie'},{'id':6,'titulo':'Sin episodios'}]"));
        insert(kCatalogue, u"premium_episodes"_s, rows("["
            "{'id':1,'series_id':5,'number':3,'season_number':1},"
            "{'id':2,'series_id':5,'number':1,'season_number':2,'title':'Piloto','url':'https://v.example/1'}]"));
        ApiService api;
        for (const QString& type : {u"series"_s, u"premium_series"_s}) {
            const MovieListResult r = wait(type == "series"_L1 ? api.getSeries() : api.getPremiumSeries());
            QVERIFY(r.ok());
            QCOMPARE(r.movies.size(), 2);
            const MoviePtr serie = r.movies[0]->id() == u"5"_s ? r.movies[0] : r.movies[1];
            QCOMPARE(serie->type(), type);
            QList<Episode> episodes = serie->episodes();
            QCOMPARE(episodes.size(), 2);
            std::sort(episodes.begin(), episodes.end(), [](const Episode& a, const Episode& b) { return a.number < b.number; });
            QCOMPARE(episodes[0].title, u"Piloto"_s);
            QCOMPARE(episodes[0].seasonNumber, 2);
            QCOMPARE(episodes[0].videoIframes.size(), 1);
            QCOMPARE(episodes[0].videoIframes[0].server, u"Principal"_s);
            QCOMPARE(episodes[0].videoIframes[0].iframeUrl, u"https://v.example/1"_s);
            QCOMPARE(episodes[1].title, u"Episodio 3"_s);
            QCOMPARE(episodes[1].videoIframes.size(), 1);
            QCOMPARE(episodes[1].videoIframes[0].server, u"Principal"_s);
            QCOMPARE(episodes[1].videoIframes[0].iframeUrl, QString());
        }
        QCOMPARE(apiLines(), QStringList({u"Fetched 2 series from premium database"_s}));
    }

    void animeList() {
        insert(kAnime, u"anime"_s, rows("["
            "{'id':1,'anime_id':'sin-imagen','title':'A','poster_url':'','image_url':''},"
            "{'id':2,'anime_id':'solo-image','title':'B','image_url':'https://i.example/b.jpg','vistas':50,"
            " 'description':'Desc','genres':['Acción','Drama'],'year':2001},"
            "{'id':3,'anime_id':'poster-vacio','title':'C','poster_url':'','image_url':'https://i.example/c.jpg'},"
            "{'id':4,'anime_id':'sin-episodios','title':'D','poster_url':'https://i.example/d.jpg'}]"));
        insert(kAnime, u"episodes"_s, rows("["
            "{'anime_id':'sin-imagen','episode_number':1},"
            "{'anime_id':'solo-image','episode_number':1},{'anime_id':'solo-image','episode_number':2},"
            "{'anime_id':'poster-vacio','episode_number':1}]"));
        const MovieListResult r = wait(ApiService().getAnime());
        QVERIFY2(r.ok(), qPrintable(r.error.value_or(QString())));
        QStringList got = ids(r.movies);
        got.sort();
        QCOMPARE(got, QStringList({u"poster-vacio"_s, u"solo-image"_s}));
        for (const MoviePtr& m : r.movies) {
            QCOMPARE(m->type(), u"anime"_s);
            QCOMPARE(m->slug(), m->id());
            QCOMPARE(m->vistas(), qint64(0));
            QCOMPARE(m->createdAt(), std::nullopt);
            if (m->id() == u"solo-image"_s) {
                QCOMPARE(m->imagenUrl(), u"https://i.example/b.jpg"_s);
                QCOMPARE(m->descripcion(), u"Desc"_s);
                QCOMPARE(m->generos(), QStringList({u"Acción"_s, u"Drama"_s}));
                QCOMPARE(m->anio(), 2001);
                QCOMPARE(m->episodes().size(), 2);
                QCOMPARE(m->episodes()[0].number, 0);
                QCOMPARE(m->episodes()[0].title, QString());
            } else {
                QCOMPARE(m->imagenUrl(), QString(u""_s));
                QCOMPARE(m->episodes().size(), 1);
            }
        }
        QVERIFY(apiLines().isEmpty());
    }

    void featured_data() {
        QTest::addColumn<QList<int>>("views");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("three") << QList<int>{20, 3, 500} << QList<int>{500, 20, 3};
        QTest::newRow("seven") << QList<int>{1, 7, 500, 2, 20, 9, 4} << QList<int>{500, 20, 9, 7, 4};
        QTest::newRow("none") << QList<int>{} << QList<int>{};
    }
    void featured() {
        QFETCH(QList<int>, views);
        QFETCH(QList<int>, expected);
        QJsonArray movies;
        for (int i = 0; i < views.size(); ++i)
            movies.append(QJsonObject{{u"id"_s, i + 1}, {u"titulo"_s, u"T%1"_s.arg(i)}, {u"vistas"_s, views[i]}});
        if (!movies.isEmpty()) insert(kCatalogue, u"premium_movies"_s, movies);
        const MovieListResult r = wait(ApiService().getFeaturedMovies());
        QVERIFY(r.ok());
        QList<int> got;
        for (const MoviePtr& m : r.movies) got << int(m->vistas());
        QCOMPARE(got, expected);
    }

    // A failed answer is a failure, never an empty list; only unreadable
    // answers have a line of their own.
    void listFailures_data() {
        QTest::addColumn<QString>("loader");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("fault");  // 0 status 500, 1 malformed, 2 cut, 3 object, 4 unreadable row, 5 []
        QTest::addColumn<QString>("line");  // expected line prefix; empty: none
        const QString movies = u"/catalogue/rest/v1/premium_movies"_s;
        const QString series = u"/catalogue/rest/v1/premium_series"_s;
        const QString anime = u"/anime/rest/v1/anime"_s;
        QTest::newRow("movies 500") << u"movies"_s << movies << 0 << QString();
        QTest::newRow("anime 500") << u"anime"_s << anime << 0 << QString();
        QTest::newRow("movies malformed") << u"movies"_s << movies << 1 << u"Error fetching movies from premium database: "_s;
        QTest::newRow("premium movies malformed") << u"premiumMovies"_s << movies << 1 << u"Error fetching premium movies: "_s;
        QTest::newRow("series cut") << u"series"_s << series << 2 << u"Error fetching series from premium database: "_s;
        QTest::newRow("premium series object") << u"premiumSeries"_s << series << 3 << u"Error fetching premium series: "_s;
        QTest::newRow("anime unreadable row") << u"anime"_s << anime << 4 << u"Error fetching anime from Supabase: "_s;
        QTest::newRow("featured malformed") << u"featured"_s << movies << 1 << u"Error fetching movies from premium database: "_s;
        QTest::newRow("movies empty") << u"movies"_s << movies << 5 << u"Fetched 0 movies from premium database"_s;
        QTest::newRow("anime empty") << u"anime"_s << anime << 5 << QString();
    }
    void listFailures() {
        QFETCH(QString, loader);
        QFETCH(QString, path);
        QFETCH(int, fault);
        QFETCH(QString, line);
        insert(kCatalogue, u"premium_movies"_s, rows("[{'id':1,'titulo':'M'}]"));
        insert(kCatalogue, u"premium_series"_s, rows("[{'id':1,'titulo':'S'}]"));
        switch (fault) {
        case 0: _backend.setFault(path, Fault::withStatus(500)); break;
        case 1: _backend.setFault(path, Fault::malformedBody()); break;
        case 2: _backend.setFault(path, Fault::cutMidBody()); break;
        case 3: _backend.setFault(path, Fault::withStatus(200, "{\"id\":1}")); break;
        case 4: _backend.setFault(path, Fault::withStatus(200, "[{\"anime_id\":\"a\",\"title\":7,\"poster_url\":\"p\"}]")); break;
        case 5: _backend.setFault(path, Fault::withStatus(200, "[]")); break;
        }
        ApiService api;
        MovieListResult r;
        if (loader == "movies"_L1) r = wait(api.getMovies());
        else if (loader == "premiumMovies"_L1) r = wait(api.getPremiumMovies());
        else if (loader == "series"_L1) r = wait(api.getSeries());
        else if (loader == "premiumSeries"_L1) r = wait(api.getPremiumSeries());
        else if (loader == "anime"_L1) r = wait(api.getAnime());
        else r = wait(api.getFeaturedMovies());
        const QStringList lines = apiLines();
        if (fault == 5) {
            QVERIFY(r.ok());
            QVERIFY(r.movies.isEmpty());
        } else {
            QVERIFY(!r.ok());
            QVERIFY(r.movies.isEmpty());
            QVERIFY(!r.error->isEmpty());
        }
        if (line.isEmpty()) {
            QVERIFY2(lines.isEmpty(), qPrintable(lines.join(u'\n')));
        } else {
            QCOMPARE(lines.size(), 1);
            QVERIFY2(lines[0].startsWith(line), qPrintable(lines[0]));
            if (fault != 5) QVERIFY(lines[0].size() > line.size());  // the error follows
        }
    }

    // ---- anime detail --------------------------------------------------------------

    void animeDetail() {
        insert(kAnime, u"anime"_s, rows("[{'id':12,'anime_id':'one-piece','title':'One Piece','description':'Piratas',"
            "'image_url':'https://i.example/op.jpg','status':'En emisión','vistas':9,'year':1999,"
            "'created_at':'2020-01-01T00:00:00+00:00'},{'id':13,'anime_id':'other','title':'Otro'}]"));
        insert(kAnime, u"episodes"_s, rows("["
            "{'anime_id':'one-piece','episode_number':1,'iframe_url':'https://v.example/1','created_at':'2020-01-01T00:00:01+00:00'},"
            "{'anime_id':'one-piece','episode_number':0,'title':'Capítulo 7','created_at':'2020-01-01T00:00:02+00:00'},"
            "{'anime_id':'one-piece','episode_number':0,'title':'Final','url':'https://v.example/3','created_at':'2020-01-01T00:00:03+00:00'},"
            "{'anime_id':'other','episode_number':5,'created_at':'2020-01-01T00:00:00+00:00'}]"));
        // The second episode's address is a JSON list of servers.
        QString error;
        const QJsonArray servers{QJsonObject{{u"name"_s, u"A"_s}, {u"url"_s, u"https://a"_s}},
                                 QJsonObject{{u"url"_s, u"https://b"_s}}};
        _backend.sql(kAnime, u"UPDATE episodes SET iframe_url = ? WHERE title = ?"_s,
                     {QString::fromUtf8(QJsonDocument(servers).toJson(QJsonDocument::Compact)), u"Capítulo 7"_s}, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const MoviePtr m = wait(ApiService().getAnimeDetail(u"one-piece"_s));
        QVERIFY(m);
        QCOMPARE(m->id(), u"one-piece"_s);
        QCOMPARE(m->slug(), u"one-piece"_s);
        QCOMPARE(m->type(), u"anime"_s);
        QCOMPARE(m->descripcion(), u"Piratas"_s);
        QCOMPARE(m->imagenUrl(), u"https://i.example/op.jpg"_s);
        QCOMPARE(m->vistas(), qint64(9));
        QCOMPARE(m->status(), u"En emisión"_s);
        const QList<Episode>& e = m->episodes();
        QCOMPARE(e.size(), 3);
        QCOMPARE(e[0].number, 1);
        QCOMPARE(e[0].title, u"Episodio 1"_s);
        QCOMPARE(e[0].videoIframes.size(), 1);
        QCOMPARE(e[0].videoIframes[0].server, u"Principal"_s);
        QCOMPARE(e[0].videoIframes[0].iframeUrl, u"https://v.example/1"_s);
        QCOMPARE(e[1].number, 7);
        QCOMPARE(e[1].videoIframes.size(), 2);
        QCOMPARE(e[1].videoIframes[0].server, u"A"_s);
        QCOMPARE(e[1].videoIframes[1].server, u"Principal"_s);
        QCOMPARE(e[1].videoIframes[1].iframeUrl, u"https://b"_s);
        QCOMPARE(e[2].number, 3);  // its position
        QCOMPARE(e[2].videoIframes[0].iframeUrl, u"https://v.example/3"_s);

        QVERIFY(!wait(ApiService().getAnimeDetail(u"missing"_s)));
        QVERIFY(apiLines().isEmpty());

        // The episodes request fails: the title without episodes.
        _backend.setFault(u"/anime/rest/v1/episodes"_s, Fault::withStatus(500));
        const MoviePtr bare = wait(ApiService().getAnimeDetail(u"one-piece"_s));
        QVERIFY(bare);
        QVERIFY(bare->episodes().isEmpty());

        _backend.setFault(u"/anime/rest/v1/anime"_s, Fault::malformedBody());
        QVERIFY(!wait(ApiService().getAnimeDetail(u"one-piece"_s)));
        QCOMPARE(apiLines().size(), 1);
        QVERIFY(apiLines()[0].startsWith("Error fetching anime detail from Supabase: "_L1));
    }

    void episodeNumbering_data() {
        QTest::addColumn<QString>("episodes");
        QTest::addColumn<QList<int>>("numbers");
        QTest::newRow("kept") << "[{'episode_number':1},{'episode_number':2},{'episode_number':3}]" << QList<int>{1, 2, 3};
        QTest::newRow("from title, else position")
            << "[{'episode_number':0,'title':'Capítulo 7'},{'episode_number':0,'title':'Final'}]" << QList<int>{7, 2};
        QTest::newRow("too large") << "[{'episode_number':5000}]" << QList<int>{1};
        QTest::newRow("text") << "[{'episode_number':'12'},{'number':'E12'}]" << QList<int>{12, 12};
        QTest::newRow("negative stays") << "[{'episode_num':-1}]" << QList<int>{-1};
        QTest::newRow("alias order") << "[{'episode_num':4,'number':9}]" << QList<int>{9};
        QTest::newRow("empty text, title") << "[{'episode_number':'','title':'Episodio dos'}]" << QList<int>{2};
        QTest::newRow("fraction") << "[{'episode_number':2.5,'title':'x'},{'episode_number':true}]" << QList<int>{1, 2};
    }
    void episodeNumbering() {
        QFETCH(QString, episodes);
        QFETCH(QList<int>, numbers);
        auto transport = std::make_shared<ScriptedTransport>();
        transport->answers[u"anime"_s] = {200, "[{\"anime_id\":\"a\",\"title\":\"A\"}]"};
        transport->answers[u"episodes"_s] = {200, episodes.toUtf8().replace('\'', '"')};
        const MoviePtr m = wait(ApiService(transport).getAnimeDetail(u"a"_s));
        QVERIFY(m);
        QList<int> got;
        for (const Episode& e : m->episodes()) got << e.number;
        QCOMPARE(got, numbers);
    }

    void extractEpisodeNumber_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("number");
        QTest::newRow("last digits") << u"Capítulo 12 parte 2"_s << qint64(2);
        QTest::newRow("word") << u"Episodio dos"_s << qint64(2);
        QTest::newRow("inside a word") << u"veintiuno"_s << qint64(1);
        QTest::newRow("word order, not position") << u"DIEZ y uno"_s << qint64(1);
        QTest::newRow("none") << u"Especial"_s << qint64(0);
        QTest::newRow("too long") << u"1234567890123456789012345"_s << qint64(0);
        QTest::newRow("empty") << QString() << qint64(0);
    }
    void extractEpisodeNumber() {
        QFETCH(QString, text);
        QFETCH(qint64, number);
        QCOMPARE(ApiService::extractEpisodeNumber(text), number);
    }

    void animeServers_data() {
        QTest::addColumn<QString>("address");      // the iframe_url text, ' for "; "<null>": absent
        QTest::addColumn<QStringList>("servers");  // "name url"
        QTest::addColumn<bool>("logged");
        QTest::newRow("list of two") << u"[{'name':'A','url':'https://a'},{'name':'B','url':'https://b'}]"_s
                                     << QStringList{u"A https://a"_s, u"B https://b"_s} << false;
        QTest::newRow("no name, no url") << u" [{}]"_s << QStringList{u"Principal "_s} << false;
        QTest::newRow("plain address") << u"https://v"_s << QStringList{u"Principal https://v"_s} << false;
        QTest::newRow("broken list") << u"  [bad"_s << QStringList{u"Principal   [bad"_s} << true;
        QTest::newRow("empty list") << u"[]"_s << QStringList{u"Principal []"_s} << false;
        QTest::newRow("absent") << u"<null>"_s << QStringList{u"Principal "_s} << false;
    }
    void animeServers() {
        QFETCH(QString, address);
        QFETCH(QStringList, servers);
        QFETCH(bool, logged);
        const QJsonValue value = address == "<null>"_L1 ? QJsonValue() : QJsonValue(address.replace(u'\'', u'"'));
        const QJsonArray episodes{QJsonObject{{u"episode_number"_s, 1}, {u"iframe_url"_s, value}}};
        auto transport = std::make_shared<ScriptedTransport>();
        transport->answers[u"anime"_s] = {200, "[{\"anime_id\":\"a\",\"title\":\"A\"}]"};
        transport->answers[u"episodes"_s] = {200, QJsonDocument(episodes).toJson()};
        const MoviePtr m = wait(ApiService(transport).getAnimeDetail(u"a"_s));
        QVERIFY(m);
        QCOMPARE(m->episodes().size(), 1);
        QStringList got;
        for (const VideoIframe& v : m->episodes()[0].videoIframes) got << v.server + u' ' + v.iframeUrl;
        QCOMPARE(got, servers);
        const QStringList lines = apiLines();
        QCOMPARE(lines.size(), logged ? 1 : 0);
        if (logged) QVERIFY(lines[0].startsWith("Error parsing anime iframe JSON: "_L1));
    }

    // ---- older series --------------------------------------------------------------

    void seasonsAndEpisodes() {
        insert(kComments, u"series"_s, rows("[{'id':3,'titulo':'S'}]"));
        insert(kComments, u"seasons"_s, rows("[{'id':20,'series_id':3,'season_number':2},{'id':10,'series_id':3,'season_number':1}]"));
        insert(kComments, u"episodes"_s, rows("[{'id':8,'season_id':10,'title':'b'},{'id':7,'season_id':10,'title':'a'},{'id':9,'season_id':20}]"));
        ApiService api;
        const QList<QJsonObject> seasons = wait(api.getSeasons(u"3"_s));
        QCOMPARE(seasons.size(), 2);
        QCOMPARE(seasons[0].value("id").toInt(), 10);
        const QList<QJsonObject> episodes = wait(api.getEpisodes(10));
        QCOMPARE(episodes.size(), 2);
        QCOMPARE(episodes[0].value("title").toString(), u"a"_s);

        _backend.setFault(u"/comments/rest/v1/seasons"_s, Fault::withStatus(500));
        QVERIFY(wait(api.getSeasons(u"3"_s)).isEmpty());
        QVERIFY(apiLines().isEmpty());
        _backend.setFault(u"/comments/rest/v1/episodes"_s, Fault::malformedBody());
        QVERIFY(wait(api.getEpisodes(10)).isEmpty());
        QCOMPARE(apiLines().size(), 1);
        QVERIFY(apiLines()[0].startsWith("Error fetching episodes: "_L1));
    }

    // ---- comments -----------------------------------------------------------------

    void comments() {
        insert(kComments, u"comentarios"_s, rows("["
            "{'pelicula_id':'12','usuario':'Ana','comentario':'Vieja','fecha':'2025-01-01T00:00:00+00:00'},"
            "{'pelicula_id':'12','comentario':'Nueva','fecha':'2025-06-01T00:00:00.5+00:00','calificacion':4},"
            "{'pelicula_id':'12','comentario':'Oculta','visible':false},"
            "{'pelicula_id':'13','comentario':'Otra'}]"));
        ApiService api;
        const QList<Comment> list = wait(api.getComments(u"12"_s));
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[0].comentario, u"Nueva"_s);
        QCOMPARE(list[0].usuario, u"Anónimo"_s);
        QCOMPARE(list[0].calificacion, 4);
        QCOMPARE(list[0].fecha.microsecondsSinceEpoch() % 1000000, 500000);
        QCOMPARE(list[1].usuario, u"Ana"_s);

        _backend.setFault(u"/comments/rest/v1/comentarios"_s,
                          Fault::withStatus(200, "[{\"comentario\":\"x\",\"fecha\":\"2025-01-01T00:00:00Z\"},{\"fecha\":\"nunca\"}]"));
        // The row that does not read is left out; the others stay.
        const QList<Comment> kept = wait(api.getComments(u"12"_s));
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept[0].comentario, u"x"_s);
        QCOMPARE(apiLines().size(), 1);
        QVERIFY(apiLines()[0].startsWith("Skipping unreadable comment: "_L1));
    }

    void postComment_data() {
        QTest::addColumn<int>("status");  // 0: the stored answer
        QTest::addColumn<bool>("stored");
        QTest::newRow("201") << 0 << true;
        QTest::newRow("200") << 200 << true;
        QTest::newRow("400") << 400 << false;
        QTest::newRow("500") << 500 << false;
    }
    void postComment() {
        QFETCH(int, status);
        QFETCH(bool, stored);
        if (status) _backend.setFault(u"/comments/rest/v1/comentarios"_s, Fault::withStatus(status, "[]"), -1, "POST");
        Comment c;
        c.usuario = u"Ana"_s;
        c.comentario = u"¡Buenísima!"_s;
        c.calificacion = 5;
        c.peliculaId = u"12"_s;
        QCOMPARE(wait(ApiService().postComment(c)), stored);
        const QList<testbackend::LoggedRequest> sent = _backend.requestsTo(u"/comments/rest/v1/comentarios"_s);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].method, QByteArray("POST"));
        QCOMPARE(sent[0].body, QByteArray("{\"usuario\":\"Ana\",\"comentario\":\"¡Buenísima!\",\"calificacion\":5,\"pelicula_id\":\"12\",\"visible\":true}"));
        if (!status) {
            const QJsonArray saved = _backend.rows(kComments, u"comentarios"_s);
            QCOMPARE(saved.size(), 1);
            QCOMPARE(saved[0].toObject().value("comentario").toString(), c.comentario);
            QVERIFY(!saved[0].toObject().value("fecha").toString().isEmpty());
        }
        QVERIFY(apiLines().isEmpty());
    }

    void postCommentNoAnswer() {
        // A port nobody listens on.
        const AppConfig saved = AppConfig::current();
        AppConfig closed = saved;
        closed.commentsProject.baseUrl = u"http://127.0.0.1:1"_s;
        AppConfig::setCurrent(closed);
        Comment c;
        c.comentario = u"x"_s;
        const bool stored = wait(ApiService().postComment(c));
        AppConfig::setCurrent(saved);
        QVERIFY(!stored);
        QCOMPARE(apiLines().size(), 1);
        QVERIFY(apiLines()[0].startsWith("Error posting comment: "_L1));
    }

    // ---- lookups and the view counter -----------------------------------------------

    void fetchMovieById_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("foundTitle");  // empty: none
        QTest::addColumn<QStringList>("tables");   // "project table" asked, in order
        QTest::newRow("movie") << u"movie"_s << u"1"_s << u"Película actual"_s << QStringList{u"catalogue premium_movies"_s};
        QTest::newRow("movie, older") << u"movie"_s << u"2"_s << u"Película vieja"_s
                                      << QStringList{u"catalogue premium_movies"_s, u"comments peliculas"_s};
        QTest::newRow("series") << u"series"_s << u"1"_s << u"Serie actual"_s << QStringList{u"catalogue premium_series"_s};
        QTest::newRow("premium_series") << u"premium_series"_s << u"1"_s << u"Serie actual"_s
                                        << QStringList{u"catalogue premium_series"_s};
        QTest::newRow("series, older") << u"series"_s << u"2"_s << u"Serie vieja"_s
                                       << QStringList{u"catalogue premium_series"_s, u"comments series"_s};
        QTest::newRow("series never a movie") << u"series"_s << u"3"_s << QString()
                                              << QStringList{u"catalogue premium_series"_s, u"comments series"_s};
        QTest::newRow("anime by anime_id") << u"anime"_s << u"one-piece"_s << u"One Piece"_s << QStringList{u"anime anime"_s};
        QTest::newRow("anime, missing") << u"anime"_s << u"12"_s << QString() << QStringList{u"anime anime"_s};
    }
    void fetchMovieById() {
        QFETCH(QString, type);
        QFETCH(QString, id);
        QFETCH(QString, foundTitle);
        QFETCH(QStringList, tables);
        insert(kCatalogue, u"premium_movies"_s, rows("[{'id':1,'titulo':'Película actual'}]"));
        insert(kCatalogue, u"premium_series"_s, rows("[{'id':1,'titulo':'Serie actual'}]"));
        insert(kComments, u"peliculas"_s, rows("[{'id':2,'titulo':'Película vieja'},{'id':3,'titulo':'Solo película'}]"));
        insert(kComments, u"series"_s, rows("[{'id':2,'titulo':'Serie vieja'}]"));
        insert(kAnime, u"anime"_s, rows("[{'id':12,'anime_id':'one-piece','title':'One Piece'}]"));
        _backend.clearRequestLog();

        const MoviePtr m = wait(ApiService().fetchMovieById(id, type));
        QCOMPARE(m ? m->titulo().value_or(u"?"_s) : QString(), foundTitle);
        if (m) QCOMPARE(m->type(), type);
        QStringList asked;
        for (const QString& call : restCalls()) asked << call.section(u' ', 1, 2);
        QCOMPARE(asked, tables);
        QVERIFY(apiLines().isEmpty());
    }

    void fetchMovieByIdFailure() {
        _backend.setFault(u"/catalogue/rest/v1/premium_movies"_s, Fault::malformedBody());
        QVERIFY(!wait(ApiService().fetchMovieById(u"5"_s, u"movie"_s)));
        QCOMPARE(apiLines().size(), 1);
        QVERIFY(apiLines()[0].startsWith("Error fetching movie by id (5): "_L1));
    }

    void incrementViews_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("type");  // "": none
        QTest::newRow("second table") << u"7"_s
            << QStringList{u"GET catalogue premium_movies id=eq.7&select=id,vistas"_s,
                           u"GET catalogue premium_series id=eq.7&select=id,vistas"_s,
                           u"PATCH catalogue premium_series id=eq.7"_s}
            << u"Incremented vistas for series 7 to 5"_s << QString();
        QTest::newRow("anime by anime_id") << u"one-piece"_s
            << QStringList{u"GET catalogue premium_movies id=eq.one-piece&select=id,vistas"_s,
                           u"GET catalogue premium_series id=eq.one-piece&select=id,vistas"_s,
                           u"GET anime anime anime_id=eq.one-piece&select=id,vistas"_s,
                           u"PATCH anime anime anime_id=eq.one-piece"_s}
            << u"Incremented vistas for anime one-piece to 1"_s << QString();
        QTest::newRow("nowhere") << u"99"_s
            << QStringList{u"GET catalogue premium_movies id=eq.99&select=id,vistas"_s,
                           u"GET catalogue premium_series id=eq.99&select=id,vistas"_s,
                           u"GET anime anime anime_id=eq.99&select=id,vistas"_s,
                           u"GET comments peliculas id=eq.99&select=id,vistas"_s,
                           u"GET comments series id=eq.99&select=id,vistas"_s}
            << QString() << QString();
        // A known type: only that kind's tables.
        QTest::newRow("series type") << u"7"_s
            << QStringList{u"GET catalogue premium_series id=eq.7&select=id,vistas"_s,
                           u"PATCH catalogue premium_series id=eq.7"_s}
            << u"Incremented vistas for series 7 to 5"_s << u"premium_series"_s;
        QTest::newRow("movie type does not credit the series of the same id") << u"7"_s
            << QStringList{u"GET catalogue premium_movies id=eq.7&select=id,vistas"_s,
                           u"GET comments peliculas id=eq.7&select=id,vistas"_s}
            << QString() << u"movie"_s;
        QTest::newRow("anime type") << u"one-piece"_s
            << QStringList{u"GET anime anime anime_id=eq.one-piece&select=id,vistas"_s,
                           u"PATCH anime anime anime_id=eq.one-piece"_s}
            << u"Incremented vistas for anime one-piece to 1"_s << u"anime"_s;
        QTest::newRow("unknown type: all five") << u"99"_s
            << QStringList{u"GET catalogue premium_movies id=eq.99&select=id,vistas"_s,
                           u"GET catalogue premium_series id=eq.99&select=id,vistas"_s,
                           u"GET anime anime anime_id=eq.99&select=id,vistas"_s,
                           u"GET comments peliculas id=eq.99&select=id,vistas"_s,
                           u"GET comments series id=eq.99&select=id,vistas"_s}
            << QString() << u"documental"_s;
    }
    void incrementViews() {
        QFETCH(QString, id);
        QFETCH(QStringList, calls);
        QFETCH(QString, line);
        QFETCH(QString, type);
        insert(kCatalogue, u"premium_series"_s, rows("[{'id':7,'titulo':'S','vistas':4}]"));
        // Its numeric id is not its title id: "99" is found nowhere.
        insert(kAnime, u"anime"_s, rows("[{'id':99,'anime_id':'one-piece','title':'One Piece'}]"));
        _backend.clearRequestLog();
        wait(ApiService().incrementViews(id, type.isEmpty() ? std::nullopt : std::optional<QString>(type)));
        QCOMPARE(restCalls(), calls);
        QCOMPARE(apiLines(), line.isEmpty() ? QStringList() : QStringList{line});
        const QList<testbackend::LoggedRequest> patches = _backend.requestsTo(u"*"_s);
        for (const testbackend::LoggedRequest& r : patches)
            if (r.method == "PATCH") QCOMPARE(r.body, QByteArray(id == "7"_L1 ? "{\"vistas\":5}" : "{\"vistas\":1}"));
        QCOMPARE(_backend.rows(kCatalogue, u"premium_series"_s, u"select=vistas"_s)[0].toObject().value("vistas").toInt(),
                 id == "7"_L1 && type != "movie"_L1 ? 5 : 4);
        QCOMPARE(_backend.rows(kAnime, u"anime"_s, u"select=vistas"_s)[0].toObject().value("vistas").toInt(),
                 id == "one-piece"_L1 ? 1 : 0);
    }

    // An id that looks like placeholders stays as it is in the log line.
    void incrementViewsLogKeepsTheIdAsItIs() {
        insert(kAnime, u"anime"_s, rows("[{'id':5,'anime_id':'x%1y%2','title':'Raro','vistas':6}]"));
        wait(ApiService().incrementViews(u"x%1y%2"_s));
        QCOMPARE(apiLines(), QStringList{u"Incremented vistas for anime x%1y%2 to 7"_s});
    }

    void incrementViewsFailure() {
        _backend.setFault(u"/catalogue/rest/v1/premium_series"_s, Fault::withStatus(200, "[{\"id\":7,\"vistas\":\"mucho\"}]"));
        wait(ApiService().incrementViews(u"7"_s));
        QCOMPARE(restCalls().size(), 2);
        QCOMPARE(apiLines().size(), 1);
        QVERIFY(apiLines()[0].startsWith("Error incrementing views for 7: "_L1));
    }

    // ---- application version ------------------------------------------------------

    void checkAppVersion_data() {
        QTest::addColumn<QString>("value");  // JSON; empty: no row
        QTest::addColumn<bool>("found");
        QTest::addColumn<bool>("logged");
        QTest::newRow("object") << "{\"latest_version\":\"2.0.1\",\"url\":\"https://d.example/app\",\"force_update\":true}" << true << false;
        QTest::newRow("text") << "\"2.0.1\"" << false << true;
        QTest::newRow("no row") << QString() << false << false;
    }
    void checkAppVersion() {
        QFETCH(QString, value);
        QFETCH(bool, found);
        QFETCH(bool, logged);
        if (!value.isEmpty()) {
            const QJsonValue v = QJsonDocument::fromJson("[" + value.toUtf8() + "]").array().at(0);
            insert(kAnime, u"app_config"_s, QJsonArray{QJsonObject{{u"key"_s, u"android_version"_s}, {u"value"_s, v}}});
            insert(kAnime, u"app_config"_s, QJsonArray{QJsonObject{{u"key"_s, u"ios_version"_s}, {u"value"_s, QJsonObject{}}}});
        }
        const std::optional<UpdateInfo> info = wait(ApiService().checkAppVersion());
        QCOMPARE(info.has_value(), found);
        if (found) {
            QCOMPARE(info->value("latest_version").toString(), u"2.0.1"_s);
            QCOMPARE(info->value("force_update").toBool(), true);
        }
        QCOMPARE(apiLines().size(), logged ? 1 : 0);
        if (logged) QVERIFY(apiLines()[0].startsWith("Error checking app version: "_L1));
    }

    // ---- values that could change a query -----------------------------------------

    void hostileValues_data() {
        QTest::addColumn<QString>("value");
        for (const char* v : {"a&b", "a+b", "a,b", "(a)", "a\"b", "a#b", "a&select=vistas", "a b", "100%"})
            QTest::newRow(v) << QString::fromUtf8(v);
    }
    void hostileValues() {
        QFETCH(QString, value);
        // Decoys a cut or widened query would match.
        insert(kAnime, u"anime"_s, QJsonArray{QJsonObject{{u"anime_id"_s, value}, {u"title"_s, u"Buscado"_s}, {u"vistas"_s, 1}},
                                              QJsonObject{{u"anime_id"_s, u"a"_s}, {u"title"_s, u"Señuelo"_s}},
                                              QJsonObject{{u"anime_id"_s, u"a b"_s == value ? u"a+b"_s : u"a b"_s}, {u"title"_s, u"Espacio"_s}}});
        insert(kComments, u"comentarios"_s, QJsonArray{QJsonObject{{u"pelicula_id"_s, value}, {u"comentario"_s, u"sí"_s}},
                                                       QJsonObject{{u"pelicula_id"_s, u"a"_s}, {u"comentario"_s, u"no"_s}}});
        ApiService api;
        const MoviePtr detail = wait(api.getAnimeDetail(value));
        QVERIFY(detail);
        QCOMPARE(detail->titulo(), u"Buscado"_s);
        const MoviePtr byId = wait(api.fetchMovieById(value, u"anime"_s));
        QVERIFY(byId);
        QCOMPARE(byId->titulo(), u"Buscado"_s);
        const QList<Comment> list = wait(api.getComments(value));
        QCOMPARE(list.size(), 1);
        QCOMPARE(list[0].comentario, u"sí"_s);
        wait(api.incrementViews(value));
        const QJsonArray anime = _backend.rows(kAnime, u"anime"_s, u"select=anime_id,vistas&order=title.asc"_s);
        for (const QJsonValue& row : anime) {
            const bool wanted = row.toObject().value("anime_id").toString() == value;
            QCOMPARE(row.toObject().value("vistas").toInt(), wanted ? 2 : 0);
        }
    }
};

REELVANE_TEST_GUILESS_MAIN(tst_core_api, TestApi)
#include "tst_api.moc"
