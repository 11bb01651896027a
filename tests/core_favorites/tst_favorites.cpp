// The favourites store against the local test backend: lookups of the
// server rows in the title tables, optimistic toggles and their undo, the
// local list without a session, and loads that overlap.

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "app/config/app_config.h"
#include "app/models/movie.h"
#include "app/providers/favorites_provider.h"
#include "app/services/backend_client.h"
#include "app/services/preference_keys.h"
#include "app/services/preferences.h"
#include "tests/backend/server_fixture.h"
#include "tests/support/test_main.h"

using testbackend::Fault;

namespace {

const QString kPassword = QStringLiteral("Secreto-123!");
const QString kFavorites = QStringLiteral("/catalogue/rest/v1/user_favorites");

struct Account {
    QString userId;
    qint64 profileId = 0;
};

QStringList describe(const QList<MoviePtr>& items) {
    QStringList out;
    for (const MoviePtr& m : items)
        out << m->id().value_or("-") + QLatin1Char('|') + m->titulo().value_or("-") + QLatin1Char('|') +
                   m->type().value_or("-");
    return out;
}

MoviePtr title(const QString& id, const QString& titulo, std::optional<QString> type) {
    return Movie::create(MovieFields{.id = id, .titulo = titulo, .type = std::move(type)});
}

std::optional<QStringList> mirror() { return Preferences::instance()->getStringList(prefkeys::favorites); }

}  // namespace

class TestFavorites : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void lookupOfAServerRow_data();
    void lookupOfAServerRow();
    void toggleRemovesAndAddsRows();
    void refusedWriteIsUndone_data();
    void refusedWriteIsUndone();
    void withoutSessionOnlyTheLocalList_data();
    void withoutSessionOnlyTheLocalList();
    void unreadableLocalListKeepsThePrevious();
    void overlappingLoadsShowTheLatestProfile();
    void loadReadBeforeAToggleKeepsIt();

private:
    // A signed-in account with one profile, stored as the active one.
    Account signedIn(const QString& email);
    void addFavorite(const Account& account, const QString& contentId, const QJsonValue& contentType);
    FavoritesProvider& makeProvider();

    testserver::Server _server;
    std::unique_ptr<QTemporaryDir> _prefsDir;
    std::unique_ptr<backend::Client> _client;
    std::unique_ptr<FavoritesProvider> _provider;
};

void TestFavorites::initTestCase() {
    testlog::install();
    QVERIFY(_server.start());
    auto& b = _server.backend;
    AppConfig config;
    for (auto [project, name] : {std::pair{&config.catalogueProject, "catalogue"},
                                 std::pair{&config.commentsProject, "comments"},
                                 std::pair{&config.animeProject, "anime"}}) {
        project->baseUrl = b.projectUrl(QString::fromLatin1(name)).toString();
        project->key = b.anonKey(QString::fromLatin1(name));
        testlog::secret(project->key);
    }
    config.siteBaseUrl = b.siteUrl().toString();
    AppConfig::setCurrent(config);
}

void TestFavorites::cleanupTestCase() { QCOMPARE(testlog::leak(), QString()); }

void TestFavorites::init() {
    auto& b = _server.backend;
    _prefsDir = std::make_unique<QTemporaryDir>();
    Preferences::setStorePath(_prefsDir->filePath(QStringLiteral("prefs.ini")));
    Preferences::resetInstance();
    b.clearData();
    b.clearFaults();
    QString error;
    b.insertRows("catalogue", "premium_movies",
                 {QJsonObject{{"id", 1}, {"titulo", "Estreno"}}, QJsonObject{{"id", 5}, {"titulo", "Cinco"}}}, &error);
    b.insertRows("catalogue", "premium_series", {QJsonObject{{"id", 3}, {"titulo", "Serie nueva"}}}, &error);
    b.insertRows("comments", "peliculas", {QJsonObject{{"id", 2}, {"titulo", "Clásica"}}}, &error);
    b.insertRows("comments", "series", {QJsonObject{{"id", 4}, {"titulo", "Serie vieja"}}}, &error);
    b.insertRows("anime", "anime",
                 {QJsonObject{{"anime_id", "a+b &c"}, {"title", "Anime raro"}, {"description", "Texto"},
                              {"image_url", "https://img.example/anime.png"}, {"poster_url", QJsonValue::Null}},
                  QJsonObject{{"anime_id", "poster"}, {"title", "Con póster"},
                              {"image_url", "https://img.example/i.png"}, {"poster_url", "https://img.example/p.png"}}},
                 &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    b.clearRequestLog();
}

void TestFavorites::cleanup() {
    _provider.reset();
    setBackendClient(nullptr);
    _client.reset();
    Preferences::resetInstance();
}

Account TestFavorites::signedIn(const QString& email) {
    auto& b = _server.backend;
    const auto user = b.createUser(email, kPassword);
    const QJsonObject profile =
        b.insertRow("catalogue", "cuenta_perfiles", {{"user_id", user.id}, {"nombre", "P"}});
    Account account{user.id, profile.value("id").toInteger()};
    if (!_client) {
        _client = _server.client();
        setBackendClient(_client.get());
    }
    testserver::signIn(*_client, email, kPassword);
    Preferences::instance()->setString(prefkeys::activeProfileId, QString::number(account.profileId));
    return account;
}

void TestFavorites::addFavorite(const Account& account, const QString& contentId, const QJsonValue& contentType) {
    QString error;
    _server.backend.insertRow("catalogue", "user_favorites",
                              {{"user_id", account.userId}, {"profile_id", double(account.profileId)},
                               {"content_id", contentId}, {"content_type", contentType}},
                              &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

FavoritesProvider& TestFavorites::makeProvider() {
    _provider = std::make_unique<FavoritesProvider>();
    testasync::wait(_provider->loadFavorites());
    return *_provider;
}

void TestFavorites::lookupOfAServerRow_data() {
    QTest::addColumn<QString>("contentId");
    QTest::addColumn<QJsonValue>("contentType");
    QTest::addColumn<QStringList>("expected");  // id|titulo|type
    QTest::addColumn<QStringList>("asked");     // paths of the lookups, in order
    const QString pm = "/catalogue/rest/v1/premium_movies", pel = "/comments/rest/v1/peliculas";
    const QString ps = "/catalogue/rest/v1/premium_series", ser = "/comments/rest/v1/series";
    const QString an = "/anime/rest/v1/anime";
    QTest::newRow("no type: looked up as a movie") << "1" << QJsonValue(QJsonValue::Null)
                                                   << QStringList{"1|Estreno|premium_movie"} << QStringList{pm};
    QTest::newRow("stored as movie, found in premium_movies") << "1" << QJsonValue("movie")
                                                              << QStringList{"1|Estreno|premium_movie"} << QStringList{pm};
    QTest::newRow("missing from premium_movies, found in peliculas")
        << "2" << QJsonValue("premium_movie") << QStringList{"2|Clásica|movie"} << QStringList{pm, pel};
    QTest::newRow("series in premium_series") << "3" << QJsonValue("series")
                                              << QStringList{"3|Serie nueva|premium_series"} << QStringList{ps};
    QTest::newRow("series only in the old table") << "4" << QJsonValue("premium_series")
                                                  << QStringList{"4|Serie vieja|series"} << QStringList{ps, ser};
    QTest::newRow("found nowhere: skipped") << "404" << QJsonValue("movie") << QStringList{} << QStringList{pm, pel};
    QTest::newRow("unknown type: skipped, nothing asked") << "1" << QJsonValue("documental") << QStringList{}
                                                          << QStringList{};
    QTest::newRow("anime without poster, id with + & and a blank")
        << "a+b &c" << QJsonValue("anime") << QStringList{"a+b &c|Anime raro|anime"} << QStringList{an};
}

void TestFavorites::lookupOfAServerRow() {
    QFETCH(QString, contentId);
    QFETCH(QJsonValue, contentType);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, asked);
    const Account account = signedIn("mira@example.com");
    addFavorite(account, contentId, contentType);
    auto& provider = makeProvider();
    QCOMPARE(describe(provider.favoriteItems()), expected);
    _server.backend.clearRequestLog();
    testasync::wait(provider.loadFavorites());
    QCOMPARE(describe(provider.favoriteItems()), expected);

    QStringList paths;
    QList<testbackend::LoggedRequest> lookups;
    for (const auto& r : _server.backend.requestLog()) {
        if (r.path.contains("/rest/v1/") && !r.path.endsWith("/user_favorites")) {
            paths << r.path;
            lookups << r;
        }
    }
    QCOMPARE(paths, asked);
    for (const auto& r : lookups) {
        // The id reached the service as one value, whatever it holds.
        const QString column = r.path.endsWith("/anime") ? "anime_id" : "id";
        QCOMPARE(r.queryValue(column), "eq." + contentId);
        QCOMPARE(r.queryValue("select"), QStringLiteral("*"));
        // The catalogue project is asked with the user's token, the others
        // with their own key.
        const QString project = r.path.section('/', 1, 1);
        const QByteArray bearer = r.header("Authorization");
        if (project == QLatin1String("catalogue"))
            QCOMPARE(bearer, "Bearer " + _client->auth().currentSession()->accessToken.toUtf8());
        else
            QCOMPARE(bearer, "Bearer " + _server.backend.anonKey(project).toUtf8());
    }
    if (contentType == QJsonValue("anime")) {
        const MoviePtr& anime = provider.favoriteItems().first();
        QCOMPARE(anime->imagenUrl(), std::optional<QString>("https://img.example/anime.png"));
        QCOMPARE(anime->descripcion(), std::optional<QString>("Texto"));
    }
    // The loaded list is mirrored.
    QCOMPARE(mirror().value_or(QStringList{"absent"}).size(), expected.size());
}

void TestFavorites::toggleRemovesAndAddsRows() {
    const Account account = signedIn("cambia@example.com");
    addFavorite(account, "1", "premium_movie");
    addFavorite(account, "3", "series");
    auto& provider = makeProvider();
    QCOMPARE(describe(provider.favoriteItems()),
             (QStringList{"1|Estreno|premium_movie", "3|Serie nueva|premium_series"}));
    _server.backend.clearRequestLog();

    // Same id, another type: still the same favourite.
    const MoviePtr asMovie = title("1", "Estreno", "movie");
    QVERIFY(provider.isFavorite(*asMovie));
    auto removal = provider.toggleFavorite(asMovie);
    QCOMPARE(describe(provider.favoriteItems()), (QStringList{"3|Serie nueva|premium_series"}));  // at once
    QVERIFY(testasync::wait(std::move(removal)));  // reported as saved
    const auto deletes = _server.backend.requestsTo(kFavorites);
    QCOMPARE(deletes.size(), 1);
    QCOMPARE(deletes.first().method, QByteArray("DELETE"));
    QCOMPARE(deletes.first().queryValue("profile_id"), "eq." + QString::number(account.profileId));
    QCOMPARE(deletes.first().queryValue("content_id"), QStringLiteral("eq.1"));
    QCOMPARE(_server.backend.rows("catalogue", "user_favorites", "select=content_id").size(), 1);

    // Added again: at the end, and a row with the four columns ("movie"
    // for a title without a type).
    const MoviePtr untyped = title("1", "Estreno", std::nullopt);
    testasync::wait(provider.toggleFavorite(untyped));
    QCOMPARE(describe(provider.favoriteItems()), (QStringList{"3|Serie nueva|premium_series", "1|Estreno|-"}));
    const QJsonArray rows =
        _server.backend.rows("catalogue", "user_favorites", "select=user_id,profile_id,content_id,content_type&content_id=eq.1");
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].toObject(), (QJsonObject{{"user_id", account.userId}, {"profile_id", double(account.profileId)},
                                              {"content_id", "1"}, {"content_type", "movie"}}));
    QCOMPARE(mirror().value_or(QStringList()).size(), 2);
}

void TestFavorites::refusedWriteIsUndone_data() {
    QTest::addColumn<bool>("wasFavorite");
    QTest::newRow("a removal refused") << true;
    QTest::newRow("an addition refused") << false;
}

void TestFavorites::refusedWriteIsUndone() {
    QFETCH(bool, wasFavorite);
    const Account account = signedIn("rechazo@example.com");
    addFavorite(account, "1", "movie");
    addFavorite(account, "3", "series");
    auto& provider = makeProvider();
    const QStringList before = describe(provider.favoriteItems());
    const MoviePtr target = wasFavorite ? provider.favoriteItems().first() : title("5", "Cinco", "premium_movie");
    _server.backend.setFault(kFavorites, Fault::withStatus(403, R"({"code":"42501","message":"permission denied"})"),
                             -1, wasFavorite ? "DELETE" : "POST");

    QSignalSpy changes(&provider, &FavoritesProvider::changed);
    auto toggle = provider.toggleFavorite(target);
    QCOMPARE(provider.isFavorite(*target), !wasFavorite);  // shown at once
    QVERIFY(!testasync::wait(std::move(toggle)));          // reported as not saved

    QCOMPARE(provider.isFavorite(*target), wasFavorite);
    QCOMPARE(changes.count(), 2);
    QVERIFY(testlog::contains("Error toggling favorite: permission denied"));
    if (wasFavorite)  // the removed title comes back at the end
        QCOMPARE(describe(provider.favoriteItems()), (QStringList{before[1], before[0]}));
    else
        QCOMPARE(describe(provider.favoriteItems()), before);
    QCOMPARE(_server.backend.rows("catalogue", "user_favorites").size(), 2);
}

void TestFavorites::withoutSessionOnlyTheLocalList_data() {
    QTest::addColumn<bool>("withSession");  // signed in, but no profile stored
    QTest::newRow("no session") << false;
    QTest::newRow("session without a stored profile") << true;
}

void TestFavorites::withoutSessionOnlyTheLocalList() {
    QFETCH(bool, withSession);
    if (withSession) {
        signedIn("sin.perfil@example.com");
        Preferences::instance()->remove(prefkeys::activeProfileId);
    }
    auto& provider = makeProvider();
    QVERIFY(provider.favoriteItems().isEmpty());
    const MoviePtr full = Movie::create(MovieFields{.id = "77",
                                                    .titulo = "Local, con coma",
                                                    .imagenUrl = "https://img.example/77.png",
                                                    .descripcion = "Línea\nnueva",
                                                    .anio = 2024,
                                                    .vistas = 12,
                                                    .generos = QStringList{"Acción", "Drama"},
                                                    .type = "premium_movie",
                                                    .slug = "77"});
    _server.backend.clearRequestLog();
    testasync::wait(provider.toggleFavorite(full));
    testasync::wait(provider.toggleFavorite(title("78", "Otro", std::nullopt)));
    QCOMPARE(_server.backend.requestsTo(kFavorites).size(), 0);
    QCOMPARE(mirror().value_or(QStringList()).size(), 2);

    // A new store (on a reopened preference file) reads the same list back.
    _provider.reset();
    Preferences::resetInstance();
    auto& reloaded = makeProvider();
    QCOMPARE(describe(reloaded.favoriteItems()), (QStringList{"77|Local, con coma|premium_movie", "78|Otro|-"}));
    const MoviePtr& back = reloaded.favoriteItems().first();
    QCOMPARE(back->toJson(), full->toJson());
}

void TestFavorites::unreadableLocalListKeepsThePrevious() {
    auto& provider = makeProvider();
    testasync::wait(provider.toggleFavorite(title("9", "Nueve", "movie")));
    QVERIFY(Preferences::instance()->setStringList(prefkeys::favorites, {"{\"id\":\"9\"}", "no es json"}));
    testasync::wait(provider.loadFavorites());
    QCOMPARE(describe(provider.favoriteItems()), QStringList{"9|Nueve|movie"});
    QVERIFY(testlog::contains("Error loading favorites: "));
}

void TestFavorites::overlappingLoadsShowTheLatestProfile() {
    auto& b = _server.backend;
    const Account account = signedIn("dos.perfiles@example.com");
    const QJsonObject second = b.insertRow("catalogue", "cuenta_perfiles", {{"user_id", account.userId}, {"nombre", "Q"}});
    Account other{account.userId, second.value("id").toInteger()};
    addFavorite(account, "1", "movie");   // first profile: a movie (slow lookup below)
    addFavorite(other, "3", "series");    // second profile: a series
    _provider = std::make_unique<FavoritesProvider>();
    testasync::wait(_provider->loadFavorites());

    b.setFault("/catalogue/rest/v1/premium_movies", Fault::delay(500), 1);
    auto first = _provider->loadFavorites();  // the first profile's load, slowed
    QVERIFY(testasync::until([&] { return !b.requestsTo("/catalogue/rest/v1/premium_movies").isEmpty(); }));
    Preferences::instance()->setString(prefkeys::activeProfileId, QString::number(other.profileId));
    testasync::wait(_provider->loadFavorites());
    QCOMPARE(describe(_provider->favoriteItems()), QStringList{"3|Serie nueva|premium_series"});
    testasync::wait(std::move(first));

    // The slower, older load finished last and changed nothing.
    QCOMPARE(describe(_provider->favoriteItems()), QStringList{"3|Serie nueva|premium_series"});
    const QStringList stored = mirror().value_or(QStringList());
    QCOMPARE(stored.size(), 1);
    QCOMPARE(QJsonDocument::fromJson(stored.first().toUtf8()).object().value("id").toString(), QStringLiteral("3"));
    // Each mirrored title keeps the record's key order.
    QStringList keys;
    for (const auto& m : QRegularExpression(R"re("([a-z_]+)":)re").globalMatch(stored.first())) keys << m.captured(1);
    QCOMPARE(keys, (QStringList{"id", "titulo", "imagen_url", "descripcion", "anio", "vistas", "iframe_url", "generos",
                                "type", "slug", "status", "created_at"}));
}

// A load whose rows were read before a toggle reached the server lands after
// it: the toggle stands, in both directions.
void TestFavorites::loadReadBeforeAToggleKeepsIt() {
    auto& b = _server.backend;
    const Account account = signedIn("carrera@example.com");
    addFavorite(account, "1", "premium_movie");
    auto& provider = makeProvider();
    QCOMPARE(describe(provider.favoriteItems()), QStringList{"1|Estreno|premium_movie"});

    // The rows are read at once; the title lookup after them is slowed.
    b.setFault("/catalogue/rest/v1/premium_movies", Fault::delay(600), 1);
    auto load = provider.loadFavorites();
    QVERIFY(testasync::until([&] { return !b.requestsTo("/catalogue/rest/v1/premium_movies").isEmpty(); }));
    QVERIFY(testasync::wait(provider.toggleFavorite(title("3", "Serie nueva", "series"))));
    QVERIFY(testasync::wait(provider.toggleFavorite(title("1", "Estreno", "premium_movie"))));
    testasync::wait(std::move(load));
    QCOMPARE(describe(provider.favoriteItems()), QStringList{"3|Serie nueva|series"});
    // A later load reads the server's rows, which hold both toggles.
    testasync::wait(provider.loadFavorites());
    QCOMPARE(describe(provider.favoriteItems()), QStringList{"3|Serie nueva|premium_series"});
}

REELVANE_TEST_GUILESS_MAIN(core_favorites, TestFavorites)
#include "tst_favorites.moc"
