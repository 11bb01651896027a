// The catalogue store against the local test backend over real HTTP, with a
// real SQLite cache file and a real preference file in temporary folders:
// the fetch and its cache, the offline path, the derived rows, the Top 10,
// recommendations, text folding and the release check.

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <set>

#include "app/config/app_config.h"
#include "app/providers/movies_provider.h"
#include "app/services/database_helper.h"
#include "app/services/database_worker.h"
#include "app/services/notification_service.h"
#include "app/services/preference_keys.h"
#include "app/services/preferences.h"
#include "testbackend/test_backend.h"
#include "tests/backend/async_support.h"
#include "tests/backend/log_capture.h"
#include "tests/core_cache/raw_sqlite.h"
#include "tests/core_catalogue/core_test_support.h"
#include "tests/support/test_main.h"

using namespace std::chrono_literals;

namespace {



QStringList idsOf(const QList<MoviePtr>& list) {
    QStringList ids;
    for (const MoviePtr& m : list) ids << m->id().value_or(QStringLiteral("<none>"));
    return ids;
}

QJsonObject movieRow(int id, int views, int year, const QDateTime& created, const QString& genres = {}) {
    QJsonObject row{{QStringLiteral("id"), id},
                    {QStringLiteral("titulo"), QStringLiteral("Película %1").arg(id)},
                    {QStringLiteral("vistas"), views},
                    {QStringLiteral("anio"), year},
                    {QStringLiteral("created_at"), created.toUTC().toString(Qt::ISODateWithMs)}};
    if (!genres.isEmpty()) row.insert(QStringLiteral("generos"), genres);
    return row;
}

}  // namespace

class TestCatalogueFetch : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dir;
    testbackend::TestBackend _backend{coretest::emptyBackend()};
    const QDateTime _base = QDateTime::currentDateTimeUtc().addDays(-30);

    QString cachePath() const { return _dir->filePath(QStringLiteral("quorrel_cache.db")); }

    // A fresh cache folder and preference file.
    void freshLocalState() {
        setDatabaseWorker(nullptr);
        _dir = std::make_unique<QTemporaryDir>();
        QVERIFY(_dir->isValid());
        setDatabaseWorker(std::make_unique<DatabaseWorker>(_dir->path()));
        Preferences::setStorePath(_dir->filePath(QStringLiteral("prefs.ini")));
        Preferences::resetInstance();
    }

    // Eight movies (ids 1-8, created in that order), three series with two
    // episodes each, three anime with one episode each.
    void seedCatalogue() {
        QJsonArray movies;
        for (int i = 1; i <= 8; ++i)
            movies << movieRow(i, 10 * i, 2000 + i, _base.addSecs(3600 * i),
                               i % 2 ? QStringLiteral("Drama") : QStringLiteral("Comedia"));
        QString error;
        _backend.insertRows(QStringLiteral("catalogue"), QStringLiteral("premium_movies"), movies, &error);
        QCOMPARE(error, QString());
        QJsonArray series;
        // Equal years go by id in descending text order: "9" before "10".
        series << movieRow(9, 5, 2020, _base) << movieRow(10, 5, 2020, _base) << movieRow(11, 5, 2022, _base);
        _backend.insertRows(QStringLiteral("catalogue"), QStringLiteral("premium_series"), series, &error);
        QCOMPARE(error, QString());
        QJsonArray episodes;
        for (int s : {9, 10, 11})
            for (int n = 1; n <= 2; ++n)
                episodes << QJsonObject{{QStringLiteral("series_id"), s},
                                        {QStringLiteral("number"), n},
                                        {QStringLiteral("title"), QStringLiteral("Ep")},
                                        {QStringLiteral("url"), QStringLiteral("https://x.example/e.mp4")}};
        _backend.insertRows(QStringLiteral("catalogue"), QStringLiteral("premium_episodes"), episodes, &error);
        QCOMPARE(error, QString());
        QJsonArray anime, animeEpisodes;
        const QList<QPair<QString, int>> animeYears{{QStringLiteral("one"), 1999}, {QStringLiteral("two"), 2010},
                                                    {QStringLiteral("three"), 2005}};
        for (const auto& [id, year] : animeYears) {
            anime << QJsonObject{{QStringLiteral("anime_id"), id},
                                 {QStringLiteral("title"), QStringLiteral("Anime ") + id},
                                 {QStringLiteral("poster_url"), QStringLiteral("https://img.example/") + id},
                                 {QStringLiteral("year"), year}};
            animeEpisodes << QJsonObject{{QStringLiteral("anime_id"), id}, {QStringLiteral("episode_number"), 1}};
        }
        _backend.insertRows(QStringLiteral("anime"), QStringLiteral("anime"), anime, &error);
        QCOMPARE(error, QString());
        _backend.insertRows(QStringLiteral("anime"), QStringLiteral("episodes"), animeEpisodes, &error);
        QCOMPARE(error, QString());
    }

    void fetch(MoviesProvider& store) { testasync::wait(store.fetchMovies()); }

    std::unique_ptr<MoviesProvider> idleStore() {
        return std::make_unique<MoviesProvider>(MoviesProvider::StartFetch::No);
    }

private slots:
    void initTestCase() {
        testlog::install();
        QVERIFY(_backend.start());
        coretest::useBackend(_backend);
    }
    void init() {
        _backend.clearData();
        _backend.clearFaults();
        freshLocalState();
        seedCatalogue();
    }
    void cleanupTestCase() {
        setDatabaseWorker(nullptr);
        QCOMPARE(testlog::leak(), QString());
    }

    // The lists in their orders, the rows derived, the cache written, the
    // refresh timer started once, and the first release check recorded.
    void fetchOnlineSortsCachesAndDerives() {
        auto store = std::make_unique<MoviesProvider>();
        QVERIFY(store->isLoading);
        QVERIFY(testasync::until([&] { return !store->isLoading; }));
        QVERIFY(!store->isOffline);
        QVERIFY(!store->errorMessage);
        QCOMPARE(idsOf(store->movieList), (QStringList{"8", "7", "6", "5", "4", "3", "2", "1"}));
        QCOMPARE(idsOf(store->featuredMovies), (QStringList{"8", "7", "6", "5", "4"}));
        QCOMPARE(idsOf(store->seriesList), (QStringList{"11", "9", "10"}));
        QCOMPARE(idsOf(store->animeList), (QStringList{"two", "three", "one"}));
        for (const auto& m : store->animeList) QCOMPARE(m->type(), std::optional<QString>(QStringLiteral("anime")));
        QCOMPARE(store->premiumMovies.size(), 8);
        QCOMPARE(store->premiumMovies[0]->type(), std::optional<QString>(QStringLiteral("premium_movie")));
        QCOMPARE(store->premiumSeries.size(), 3);
        QCOMPARE(store->trending.size(), 14);
        QCOMPARE(store->recentlyAdded.size(), 14);
        QVERIFY(store->hasRefreshTimer());

        // Written to the cache under each type.
        auto cached = testasync::wait(DatabaseHelper::instance().getCachedMovies(QStringLiteral("movie")));
        QCOMPARE(cached.size(), 8);
        QCOMPARE(testasync::wait(DatabaseHelper::instance().getCachedMovies(QStringLiteral("premium_series"))).size(), 3);
        QCOMPARE(testasync::wait(DatabaseHelper::instance().getCachedMovies(QStringLiteral("anime"))).size(), 3);

        // The first release check of the installation records every id.
        QVERIFY(testasync::until([] {
            return Preferences::instance()->getStringList(prefkeys::knownReleaseIds).has_value();
        }));
        QCOMPARE(Preferences::instance()->getStringList(prefkeys::knownReleaseIds)->size(), 14);

        // A second fetch keeps the one timer.
        fetch(*store);
        QVERIFY(store->hasRefreshTimer());
        QCOMPARE(store->findChildren<QTimer*>().size(), 1);
    }

    // The backend fails: the lists of the last successful fetch come from the
    // cache, with the offline message; no timer, no release check.
    void offlineUsesTheCacheOfTheLastFetch_data() {
        QTest::addColumn<int>("fault");  // 0: status 500, 1: malformed body, 2: backend down
        QTest::newRow("status 500") << 0;
        QTest::newRow("malformed body") << 1;
        QTest::newRow("backend down") << 2;
    }
    void offlineUsesTheCacheOfTheLastFetch() {
        QFETCH(int, fault);
        {
            auto online = idleStore();
            fetch(*online);
            QVERIFY(!online->isOffline);
            QVERIFY(testasync::until([] {
                return Preferences::instance()->getString(prefkeys::lastReleasesCheck).has_value();
            }));
        }
        const QString checkBefore = *Preferences::instance()->getString(prefkeys::lastReleasesCheck);

        AppConfig config = AppConfig::current();
        const AppConfig saved = config;
        if (fault == 0)
            _backend.setFault(QStringLiteral("/anime/rest/v1/anime"), testbackend::Fault::withStatus(500));
        else if (fault == 1)
            _backend.setFault(QStringLiteral("/catalogue/rest/v1/premium_movies"), testbackend::Fault::malformedBody());
        else {
            config.catalogueProject.baseUrl = QStringLiteral("http://127.0.0.1:1/catalogue");
            config.animeProject.baseUrl = QStringLiteral("http://127.0.0.1:1/anime");
            AppConfig::setCurrent(config);
        }
        const int before = coretest::countLines(QStringLiteral("PROVIDER_ERROR: API failed, trying offline cache. Error: "));
        auto offline = idleStore();
        fetch(*offline);
        AppConfig::setCurrent(saved);

        QCOMPARE(coretest::countLines(QStringLiteral("PROVIDER_ERROR: API failed, trying offline cache. Error: ")), before + 1);
        QVERIFY(testlog::contains(QStringLiteral(
            "PROVIDER: Loaded from cache: 8 movies, 3 anime, 3 series, 8 premium movies, 3 premium series")));
        QVERIFY(offline->isOffline);
        QCOMPARE(offline->errorMessage, std::optional<QString>(QStringLiteral("Modo Offline: Verificando conexión...")));
        QVERIFY(!offline->isLoading);
        QCOMPARE(offline->movieList.size(), 8);
        QCOMPARE(idsOf(offline->seriesList), (QStringList{"11", "9", "10"}));
        QCOMPARE(idsOf(offline->animeList), (QStringList{"two", "three", "one"}));
        QCOMPARE(offline->featuredMovies.size(), 5);
        QCOMPARE(offline->featuredMovies, offline->movieList.mid(0, 5));
        QCOMPARE(offline->trending.size(), 14);
        QVERIFY(!offline->hasRefreshTimer());
        QTest::qWait(50);
        QCOMPARE(*Preferences::instance()->getString(prefkeys::lastReleasesCheck), checkBefore);
    }

    // Offline with a cache that fails part-way: the lists read before the
    // failure stay, the message names the cache's error, and the store still
    // counts as offline.
    void offlineWithAnUnreadableCache() {
        {
            auto online = idleStore();
            fetch(*online);
            QVERIFY(!online->isOffline);
        }
        {
            cachetest::RawSqlite raw(DatabaseHelper::instance().path());
            QVERIFY(raw.isOpen());
            // The series are read after the movies and the anime.
            QVERIFY2(raw.exec(QStringLiteral("UPDATE movies SET generos = 'Drama, Acción' WHERE type = 'series' AND id = '9'")),
                     qPrintable(raw.lastError()));
        }
        _backend.setFault(QStringLiteral("/catalogue/rest/v1/*"), testbackend::Fault::withStatus(503));
        auto store = idleStore();
        fetch(*store);
        QVERIFY(store->isOffline);
        QVERIFY(!store->isLoading);
        QVERIFY(store->errorMessage);
        QVERIFY2(store->errorMessage->startsWith(QStringLiteral("Error cargando caché: ")), qPrintable(*store->errorMessage));
        QVERIFY2(store->errorMessage->contains(QStringLiteral("9")), qPrintable(*store->errorMessage));
        QVERIFY(testlog::contains(QStringLiteral("PROVIDER_ERROR: Cache load failed: ")));
        QCOMPARE(store->movieList.size(), 8);
        QCOMPARE(idsOf(store->animeList), (QStringList{"two", "three", "one"}));
        QVERIFY(store->seriesList.isEmpty());
        QVERIFY(!store->hasRefreshTimer());
    }

    // A first start without network and without a cache.
    void offlineWithoutCache() {
        _backend.setFault(QStringLiteral("/catalogue/rest/v1/*"), testbackend::Fault::withStatus(503));
        auto store = idleStore();
        QSignalSpy changed(store.get(), &MoviesProvider::changed);
        fetch(*store);
        QVERIFY(store->isOffline);
        QCOMPARE(store->errorMessage, std::optional<QString>(QStringLiteral("Modo Offline: Verificando conexión...")));
        QVERIFY(store->movieList.isEmpty());
        QVERIFY(store->carouselMix.isEmpty());
        QVERIFY(store->top10Global().isEmpty());
        QVERIFY(changed.count() >= 2);
    }

    // A cache that refuses writes (but reads) leaves the fresh lists online;
    // the older cached rows are not shown.
    void failedCacheWriteStaysOnline() {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
            db.setDatabaseName(cachePath());
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral(
                "CREATE TABLE movies (id TEXT, titulo TEXT, descripcion TEXT, url_pelicula TEXT, url_imagen TEXT, "
                "generos TEXT, anio INTEGER, vistas INTEGER, type TEXT, status TEXT, created_at TEXT, "
                "PRIMARY KEY (id, type))")));
            QVERIFY(q.exec(QStringLiteral("INSERT INTO movies (id, titulo, type) VALUES ('stale', 'Vieja', 'movie')")));
            QVERIFY(q.exec(QStringLiteral("CREATE TRIGGER no_writes BEFORE INSERT ON movies "
                                          "BEGIN SELECT RAISE(ABORT, 'disk is full'); END")));
            QVERIFY(q.exec(QStringLiteral("CREATE TRIGGER no_deletes BEFORE DELETE ON movies "
                                          "BEGIN SELECT RAISE(ABORT, 'disk is full'); END")));
            QVERIFY(q.exec(QStringLiteral("PRAGMA user_version = 2")));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("fixture"));

        auto store = idleStore();
        fetch(*store);
        QVERIFY(!store->isOffline);
        QVERIFY(!store->errorMessage);
        QCOMPARE(store->movieList.size(), 8);
        QVERIFY(!idsOf(store->movieList).contains(QStringLiteral("stale")));
        QVERIFY(testlog::contains(QStringLiteral("PROVIDER_ERROR: Failed to cache movie: ")));
        QVERIFY(testlog::contains(QStringLiteral("PROVIDER_ERROR: Failed to cache series: ")));
        QVERIFY(testlog::contains(QStringLiteral("PROVIDER_ERROR: Failed to fetch premium movies: ")));
        QVERIFY(store->hasRefreshTimer());
    }

    void refreshTimerRederives() {
        auto store = idleStore();
        store->setDynamicRefreshInterval(30ms);
        fetch(*store);
        QSignalSpy changed(store.get(), &MoviesProvider::changed);
        const int before = coretest::countLines(QStringLiteral("PROVIDER: Refreshing dynamic content (3m cycle)..."));
        QVERIFY(testasync::until([&] {
            return coretest::countLines(QStringLiteral("PROVIDER: Refreshing dynamic content (3m cycle)...")) >= before + 2;
        }, 3000));
        QVERIFY(changed.count() >= 2);
        const int requests = _backend.requestLog().size();
        QTest::qWait(100);
        QCOMPARE(_backend.requestLog().size(), requests);  // no backend request on a tick
    }

};

REELVANE_TEST_GUILESS_MAIN(core_catalogue_fetch, TestCatalogueFetch)
#include "tst_catalogue_fetch.moc"
