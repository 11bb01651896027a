// The details page against the local test backend over real HTTP, with the
// real stores (favourites, accounts, downloads into a temporary folder) and a
// signed-in or signed-out client: the loading sequence and its requests, the
// two layouts, favourites, episodes and the player requests they make,
// downloads, comments, and plain-text display of backend text.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextCursor>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>

#include "app/app_root.h"
#include "app/config/app_config.h"
#include "app/providers/auth_provider.h"
#include "app/providers/download_provider.h"
#include "app/providers/favorites_provider.h"
#include "app/providers/movies_provider.h"
#include "app/providers/watch_history_provider.h"
#include "app/screens/details_screen.h"
#include "app/services/backend_client.h"
#include "app/services/preference_keys.h"
#include "app/services/preferences.h"
#include "app/navigation/details_opener.h"
#include "app/widgets/download_buttons.h"
#include "app/widgets/poster_cell.h"
#include "app/widgets/top_10_card.h"
#include "app/widgets/tv_focusable.h"
#include "tests/backend/server_fixture.h"
#include "ui/fonts.h"
#include "ui/hero.h"
#include "ui/horizontal_strip.h"
#include "ui/label.h"
#include "ui/animation.h"
#include "ui/overscroll.h"
#include "ui/modal.h"
#include "ui/theme.h"
#include "ui/navigator.h"
#include "ui/network_image.h"
#include "ui/snack_bar.h"
#include "testbackend/build_paths.h"
#include "tests/support/test_main.h"

using testbackend::Fault;
using testbackend::LoggedRequest;

namespace {

// Account the fixture signs in with; initTestCase also looks up its user id to create the profile
// row that signIn makes active.
const QString kEmail = QStringLiteral("lucia@example.com");

// Turns logged requests into "METHOD project/table" strings. For example, a GET to
// "/comments/rest/v1/comentarios" becomes "GET comments/comentarios": the path segment just before
// "/rest/v1" names the project, and what follows names the table. Requests outside the REST API,
// such as media transfers, are dropped. So are the favourites and profile tables, whose traffic
// comes from signing in rather than from the page.
QStringList restPaths(const QList<LoggedRequest>& log) {
    QStringList out;
    for (const LoggedRequest& r : log)
        if (r.path.contains(QLatin1String("/rest/v1/")) && !r.path.endsWith(QLatin1String("/user_favorites")) &&
            !r.path.endsWith(QLatin1String("/cuenta_perfiles")))
            out << QString::fromLatin1(r.method) + QLatin1Char(' ') + r.path.section(QStringLiteral("/rest/v1"), 0, 0).section('/', -1) +
                       r.path.section(QStringLiteral("/rest/v1"), 1);
    // An empty result means the request was not a page REST call; loadingSequence uses this to
    // skip it.
    return out;
}

// Children with the given object name that would show if root were shown. Widgets with the same
// name that the current layout or state hides are left out, so the tests count only what the
// viewer could see.
template <typename T>
QList<T*> visible(QWidget* root, const QString& name) {
    QList<T*> out;
    for (T* w : root->findChildren<T*>(name))
        if (w->isVisibleTo(root)) out << w;
    return out;
}

// What happens to a page while its viewer types a comment.
enum class Event { SameCatalogue, SameTitlesAnew, RecommendedAdded, RecommendedRemoved, RecommendedRenamed,
                   // Each value is turned into exactly one action by the switch in
                   // notificationsKeepThePlace.
                   SeasonByKeyboard, StarPressed, FavouritesChanged };

// Gives an empty string when no snack bar is up, so a missing snack fails the comparison instead
// of dereferencing null.
QString snackText(QWidget* page) {
    ui::SnackBar* s = ui::currentSnackBar(page);
    return s ? s->text() : QString();
}

}  // namespace

// Fixture state lives for the whole run. initTestCase creates one server, one client, the stores
// and the app root. init then clears navigation, faults and the request log before every test
// function and data row. Tests that call init() themselves use it to reset between phases of one
// test.
class TestDetailsScreen : public QObject {
    Q_OBJECT

    testserver::Server _server;
    // Holds the preferences file and the downloads folder, so nothing the run writes outlives it.
    QTemporaryDir _dir;
    // Reset in cleanupTestCase only after the root is destroyed and the global client pointer is
    // cleared, because the providers reach it through setBackendClient.
    std::unique_ptr<backend::Client> _client;
    std::unique_ptr<WatchHistoryProvider> _history;
    std::unique_ptr<DownloadProvider> _downloads;
    // MyApp holds references to _history and _downloads. It is declared after them, so it is
    // destroyed first even without the explicit reset.
    std::unique_ptr<MyApp> _root;
    // Every request a page hands to its player opener, in order, in place of opening a real
    // player; init clears it.
    QList<PlayerRequest> _played;
    // Id of the profile row created for the signed-in account; signIn stores it as the active
    // profile.
    qint64 _profileId = 0;
    // _movieId and _premiumSeriesId are equal by construction (checked in initTestCase). The two
    // series ids are fixed by SQL so rows can refer to them.
    QString _movieId, _oldSeriesId, _premiumSeriesId, _threeSeasonsId;
    // Season row ids of series 777: season 1 holds the unnumbered episode, season 2 holds episodes
    // 1 to 3.
    qint64 _season1 = 0, _season2 = 0;
    // Season row ids of series 779 in season-number order, so index 1 is season 2.
    QList<qint64> _threeSeasons;

    testbackend::TestBackend& b() { return _server.backend; }
    // Address of the sample clip the test backend serves; used wherever a download must really
    // transfer bytes.
    QString mediaUrl() const { return _server.backend.mediaUrl(QStringLiteral("sample_10s.mp4")).toString(); }

    // Pushes the page without waiting for any answers, for tests about what shows before or
    // regardless of loading. The root is resized first so the page's first layout already uses the
    // wanted width. Per layoutSwitchKeepsState, 900 gives the narrow layout and 901 the wide one.
    DetailsScreen* open(const MoviePtr& movie, int width = 1280, std::optional<int> season = {}) {
        _root->resize(width, 900);
        auto* page = new DetailsScreen(movie, {}, season);
        // Records player requests in _played instead of opening a player.
        page->setPlayerOpener([this](const PlayerRequest& r) { _played << r; });
        _root->navigator()->push(page, ui::Transition::None);
        // No transition and an immediate finish put the page on top synchronously.
        _root->navigator()->finishTransition();
        // One pass of the event loop lets posted work from the push run before the test inspects
        // the page.
        QTest::qWait(0);
        return page;
    }
    // Opens the page and waits for its loading sequence (and comments).
    DetailsScreen* openLoaded(const MoviePtr& movie, int width = 1280, std::optional<int> season = {}) {
        // The spies are created before the push because both signals could fire during push or
        // finishTransition. Checking isEmpty before wait avoids a 5 s stall when a signal has
        // already arrived.
        auto* page = new DetailsScreen(movie, {}, season);
        QSignalSpy loaded(page, &DetailsScreen::initialDataLoaded);
        QSignalSpy comments(page, &DetailsScreen::commentsLoaded);
        _root->resize(width, 900);
        page->setPlayerOpener([this](const PlayerRequest& r) { _played << r; });
        _root->navigator()->push(page, ui::Transition::None);
        _root->navigator()->finishTransition();
        if (loaded.isEmpty()) loaded.wait(5000);
        // Comments are awaited only for a title with an id; a title without one makes no requests,
        // as the "no id" row of loadingSequence expects.
        if (movie->id() && comments.isEmpty()) comments.wait(5000);
        QTest::qWait(0);
        return page;
    }
    // Signs in only when no user is current, so repeated calls from several tests are cheap. It
    // then makes the seeded profile active and waits until favourites are loaded, so isFavorite
    // reflects the backend before the test acts.
    void signIn() {
        // QVERIFY inside a void helper returns from the helper only; the failure is still recorded
        // for the running test.
        if (!_client->auth().currentUser()) QVERIFY(testserver::signIn(*_client, kEmail));
        Preferences::instance()->setString(prefkeys::activeProfileId, QString::number(_profileId));
        testasync::wait(_root->favoritesProvider().loadFavorites());
    }
    // The inverse of signIn: the active profile preference is removed too, so no profile id
    // remains for the next test.
    void signOut() {
        if (_client->auth().currentUser()) testasync::wait(_client->auth().signOut());
        Preferences::instance()->remove(prefkeys::activeProfileId);
    }
    // True when another route sits above the given page and that route's page is the sign-in
    // screen, recognised either by object name or by class name.
    bool authPageOnTop(QWidget* page) {
        ui::Route* top = _root->navigator()->top();
        return top && top->page() != page &&
               (top->page()->objectName() == QLatin1String("AuthScreen") || top->page()->inherits("AuthScreen"));
    }
    // Texts of the visible episode headings in findChildren order, e.g. {"Episodio 1", "Episodio
    // 2", "Episodio 3"} for season 2 of series 777.
    static QStringList headings(QWidget* page) {
        QStringList out;
        for (QLabel* l : visible<QLabel>(page, QStringLiteral("episodeHeading"))) out << l->text();
        return out;
    }
    // Clicks the widget's centre. The QVERIFY catches the null that value(0) returns when no
    // visible widget matched.
    static void click(QWidget* w) {
        QVERIFY(w);
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2));
    }

private slots:
    // The order of steps matters. Logging and theme come first. The preferences path is set and
    // the instance reset before anything reads preferences. The server starts before the config is
    // built from its addresses. Rows are seeded before the client is made and installed. Last, the
    // root is created and shown, and the catalogue is fetched so the recommendation lists exist.
    void initTestCase() {
        testlog::install();
        ui::applyTheme(*qApp);
        ui::loadBundledIconFonts(buildpaths::bundleDir() + QStringLiteral("/data/assets"));
        QVERIFY(_dir.isValid());
        Preferences::setStorePath(_dir.filePath(QStringLiteral("prefs.ini")));
        // Drops any instance created with the default path, so later reads use the temporary file.
        Preferences::resetInstance();
        QVERIFY(_server.start());
        AppConfig config;
        // Points each of the three projects at the test backend's project of the same name, with
        // that project's anon key.
        for (auto [project, name] : {std::pair{&config.catalogueProject, "catalogue"},
                                     std::pair{&config.commentsProject, "comments"},
                                     std::pair{&config.animeProject, "anime"}}) {
            project->baseUrl = b().projectUrl(QString::fromLatin1(name)).toString();
            project->key = b().anonKey(QString::fromLatin1(name));
            testlog::secret(project->key);
        }
        config.siteBaseUrl = b().siteUrl().toString();
        // Addresses containing "streamhost" are not downloadable;
        // episodeIndicatorsNeedAnIdAndAnAddress relies on this to get no indicator for its second
        // episode.
        config.directStreamHostFragments = {QStringLiteral("cdn.example-media.net")};
        config.nonDownloadableHostFragments = {QStringLiteral("streamhost")};
        AppConfig::setCurrent(config);

        QString error;
        // Insert failures are written to error, which is checked once at the end of seeding.
        _movieId = QString::number(b().insertRow("catalogue", "premium_movies",
                                                 {{"titulo", "Coco"}, {"generos", "Animación"}}, &error)
                                       .value("id").toInteger());
        _premiumSeriesId = QString::number(
            b().insertRow("catalogue", "premium_series", {{"titulo", "Dark"}}, &error).value("id").toInteger());
        // The movie and the newer series share an id; an older series has seasons of its own.
        QCOMPARE(_premiumSeriesId, _movieId);
        // A fixed id through raw SQL, so seasons can refer to it before any row is read back.
        _oldSeriesId = QStringLiteral("777");
        b().sql("comments", "INSERT INTO series (id, titulo) VALUES (777, 'Vieja')", {}, &error);
        _season1 = b().insertRow("comments", "seasons", {{"series_id", _oldSeriesId.toLongLong()}, {"season_number", 1}},
                                 &error).value("id").toInteger();
        // Only season 2 has a name; season 1 has none.
        _season2 = b().insertRow("comments", "seasons",
                                 {{"series_id", _oldSeriesId.toLongLong()}, {"season_number", 2},
                                  {"season_name", "Segunda"}}, &error).value("id").toInteger();
        b().insertRows("comments", "episodes",
                       {QJsonObject{{"season_id", _season2}, {"episode_number", 3}, {"title", "Tres"},
                                    {"iframe_url", "https://h/embed/3"}},
                        QJsonObject{{"season_id", _season2}, {"episode_number", 1}, {"title", "Uno"},
                                    {"iframe_url", "https://h/v1.m3u8"}},
                        QJsonObject{{"season_id", _season2}, {"episode_number", 2}, {"title", "Dos"},
                                    {"iframe_url", "https://h/embed/2"}},
                        QJsonObject{{"season_id", _season1}, {"title", "Sin número"}}},
                       &error);
        // Three seasons, each with an episode 1 of its own.
        _threeSeasonsId = QStringLiteral("779");
        // Series 779 has three seasons, each with an episode numbered 1, to tell downloads and
        // plays of different seasons apart.
        b().sql("comments", "INSERT INTO series (id, titulo) VALUES (779, 'Tres')", {}, &error);
        for (int n = 1; n <= 3; ++n) {
            _threeSeasons << b().insertRow("comments", "seasons",
                                           {{"series_id", 779}, {"season_number", n}}, &error).value("id").toInteger();
            // Season 1 plays the sample clip; seasons 2 and 3 play the HLS index. Season 3 gets
            // "?s=3" appended so its address differs from season 2's. For example, n = 3 gives the
            // index address plus "?s=3".
            const QString address = n == 1 ? mediaUrl() : b().mediaUrl(QStringLiteral("hls/index.m3u8")).toString() +
                                                              (n == 3 ? QStringLiteral("?s=3") : QString());
            b().insertRow("comments", "episodes",
                          {{"season_id", _threeSeasons.last()}, {"episode_number", 1},
                           {"title", QStringLiteral("Uno T%1").arg(n)}, {"iframe_url", address}}, &error);
        }
        // The anime row is keyed by the slug "kaze" rather than by a number; loadingSequence looks
        // it up both by slug and by id.
        b().insertRow("anime", "anime", {{"anime_id", "kaze"}, {"title", "Kaze"}, {"vistas", 3}}, &error);
        // Two numbered episodes; an anime title fetched from the backend ends up with exactly
        // these two.
        b().insertRows("anime", "episodes",
                       {QJsonObject{{"anime_id", "kaze"}, {"episode_number", 1}, {"iframe_url", "https://h/a1.mp4"}},
                        QJsonObject{{"anime_id", "kaze"}, {"episode_number", 2}, {"iframe_url", "https://h/a2.mp4"}}},
                       &error);
        // One check for every insert above.
        QVERIFY2(error.isEmpty(), qPrintable(error));

        // The profile row must belong to the seeded account's user id so the signed-in client can
        // use it.
        const auto user = _server.user(kEmail);
        _profileId = b().insertRow("catalogue", "cuenta_perfiles", {{"user_id", user.id}, {"nombre", "L"}})
                         .value("id").toInteger();
        // The client is made only after the data exists, then installed globally so the providers
        // use it.
        _client = _server.client();
        setBackendClient(_client.get());

        _history = std::make_unique<WatchHistoryProvider>();
        _downloads = std::make_unique<DownloadProvider>(_dir.filePath(QStringLiteral("downloads")));
        _root = std::make_unique<MyApp>(*_history, *_downloads);
        _root->resize(1280, 900);
        _root->show();
        // Waits for the first catalogue fetch so recommendations and notificationsKeepThePlace
        // start from loaded lists.
        testasync::wait(_root->moviesProvider().fetchMovies());
    }

    // Runs before each test function and each data row. The request log is cleared last, after the
    // pops, so requests started by pages being closed do not show up in the next test's log.
    void init() {
        _played.clear();
        b().clearFaults();
        while (_root->navigator()->canPop()) _root->navigator()->pop();
        // Completes any pop transition at once so no page from the previous test stays in the
        // navigator.
        _root->navigator()->finishTransition();
        QTest::qWait(0);
        b().clearRequestLog();
    }

    // Teardown order: sign out while the client still works, destroy the root that uses the
    // client, detach the global client, destroy it, and finally require that testlog reports no
    // leak.
    void cleanupTestCase() {
        signOut();
        _root.reset();
        setBackendClient(nullptr);
        _client.reset();
        QCOMPARE(testlog::leak(), QString());
    }

    // ---- loading -------------------------------------------------------------------
    void loadingSequence_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("reads");   // GETs other than the view lookups
        QTest::addColumn<QString>("viewTable");   // the table whose views rise ("" none)
        // A movie reads only its comments, and its views are raised on the catalogue's movie
        // table.
        QTest::newRow("movie") << "movie" << QStringList{"GET comments/comentarios"} << "catalogue/premium_movies";
        QTest::newRow("series of the comments project")
            << "series" << QStringList{"GET comments/seasons", "GET comments/episodes", "GET comments/comentarios"}
            << "comments/series";
        // A series record that carries its own episodes needs no season or episode requests; the
        // page builds one season from them.
        QTest::newRow("series with embedded episodes") << "embedded" << QStringList{"GET comments/comentarios"}
                                                       << "catalogue/premium_series";
        // The list record's own id ("42") is not an anime_id: its view finds nothing.
        QTest::newRow("anime by slug") << "anime-slug"
                                       << QStringList{"GET anime/anime", "GET anime/episodes", "GET comments/comentarios"}
                                       << "";
        // Looked up by its id "kaze", the anime is found and its views are raised.
        QTest::newRow("anime by id") << "anime-id"
                                     << QStringList{"GET anime/anime", "GET anime/episodes", "GET comments/comentarios"}
                                     << "anime/anime";
        // A list record whose episode has a number is used as it is: no anime lookup and no
        // episode fetch, only comments.
        QTest::newRow("anime with a numbered episode") << "anime-numbered" << QStringList{"GET comments/comentarios"}
                                                       << "anime/anime";
        // Without an id the page makes no REST request at all.
        QTest::newRow("no id") << "no-id" << QStringList{} << "";
    }
    // Each row opens its kind of title with initial season 2. It waits for a view-count PATCH when
    // one is expected, then classifies every logged REST call.
    void loadingSequence() {
        QFETCH(QString, kind);
        QFETCH(QStringList, reads);
        QFETCH(QString, viewTable);
        MoviePtr m;
        // An episode with a title but no number. Carried by the slug row, it does not stop the
        // anime and its episodes from being fetched.
        Episode zero;
        zero.title = QStringLiteral("cero");
        if (kind == "movie")
            m = Movie::create({.id = _movieId, .titulo = QStringLiteral("Coco"), .type = QStringLiteral("movie")});
        else if (kind == "series")
            m = Movie::create({.id = _oldSeriesId, .titulo = QStringLiteral("Vieja"), .type = QStringLiteral("series")});
        else if (kind == "embedded") {
            Episode e;
            e.number = 1;
            e.seasonNumber = 1;
            m = Movie::create({.id = _premiumSeriesId, .titulo = QStringLiteral("Dark"), .episodes = {e},
                               .type = QStringLiteral("series")});
        } else if (kind == "anime-slug")
            m = Movie::create({.id = QStringLiteral("42"), .titulo = QStringLiteral("Kaze"), .episodes = {zero},
                               .type = QStringLiteral("anime"), .slug = QStringLiteral("kaze")});
        else if (kind == "anime-id")
            m = Movie::create({.id = QStringLiteral("kaze"), .titulo = QStringLiteral("Kaze"),
                               .type = QStringLiteral("anime")});
        else if (kind == "anime-numbered") {
            Episode e;
            e.number = 4;
            m = Movie::create({.id = QStringLiteral("kaze"), .titulo = QStringLiteral("Kaze"), .episodes = {e},
                               .type = QStringLiteral("anime")});
        } else
            m = Movie::create({.titulo = QStringLiteral("Sin id"), .type = QStringLiteral("movie")});

        // Season 2 is passed for every row, but only the series rows have seasons to choose from.
        auto* page = openLoaded(m, 1280, 2);
        // True once any PATCH is logged, that is, once the view counter has been written.
        const auto patched = [&] {
            for (const LoggedRequest& r : b().requestLog())
                if (r.method == "PATCH") return true;
            return false;
        };
        if (!viewTable.isEmpty()) QTRY_VERIFY(patched());
        // A further 150 ms lets late requests reach the log. For rows with no PATCH this is the
        // only wait before the log is read.
        QTest::qWait(150);

        QStringList gets, views, patches;
        // Sorts each REST call into one of three lists: PATCH calls give the written table, GETs
        // selecting "id,vistas" are view lookups, and all other calls are reads. Dropping the
        // method turns "PATCH anime/anime" into "anime/anime".
        for (const LoggedRequest& r : b().requestLog()) {
            const QStringList one = restPaths({r});
            if (one.isEmpty()) continue;
            if (r.method == "PATCH") patches << one.first().section(' ', 1);
            else if (r.queryValue("select") == QLatin1String("id,vistas")) views << one.first().section(' ', 1);
            else gets << one.first();
        }
        // The episodes and the comments are both started without waiting: their order varies.
        gets.sort();
        reads.sort();
        // Compared as sorted lists, so every expected read happened once and nothing else was
        // read.
        QCOMPARE(gets, reads);
        // At most one table has its views written, and none for a title that was not found or has
        // no id.
        QCOMPARE(patches, viewTable.isEmpty() ? QStringList{} : QStringList{viewTable});
        // Only the tables of the title's kind are looked at.
        for (const QString& v : views) {
            // Series rows may look only at series tables, movie rows only at movie tables, and
            // anime rows only at "anime/anime".
            const bool sameKind = (kind == "series" || kind == "embedded") ? v.contains("series")
                                  : kind == "movie" ? (v.contains("premium_movies") || v.contains("peliculas"))
                                                    : v == "anime/anime";
            QVERIFY2(sameKind, qPrintable(v));
        }
        // The slug and id rows end with the two fetched episodes. The anime is asked for by "kaze"
        // in both rows, and comments are keyed by "kaze" too, even though the slug row's list id
        // is "42".
        if (kind.startsWith("anime-") && kind != "anime-numbered") {
            QCOMPARE(page->currentMovie()->episodes().size(), 2);
            QString asked;
            for (const LoggedRequest& r : b().requestsTo("/anime/rest/v1/anime"))
                if (r.queryValue("select") == QLatin1String("*")) asked = r.queryValue("anime_id");
            QCOMPARE(asked, QStringLiteral("eq.kaze"));
            // From then on the fetched record's id serves.
            QCOMPARE(b().requestsTo("/comments/rest/v1/comentarios").first().queryValue("pelicula_id"),
                     QStringLiteral("eq.kaze"));
        }
        if (kind == "series") {
            // initialSeason 2 selects the second row, whose rows show sorted.
            QCOMPARE(page->selectedSeasonId(), std::optional<qint64>(_season2));
            // The headings come back in number order although the rows were inserted as 3, 1, 2.
            QTRY_COMPARE(headings(page), (QStringList{"Episodio 1", "Episodio 2", "Episodio 3"}));
        }
        // The embedded row's single episode makes one synthesized season, named "Temporada 1".
        if (kind == "embedded") {
            QCOMPARE(page->seasons().size(), 1);
            QCOMPARE(page->seasons()[0].value("season_name").toString(), QStringLiteral("Temporada 1"));
        }
    }

    // Series 777 has no fifth season, so the page falls back to the first row, season 1, whose
    // only episode is unnumbered. The episodes of each season are then requested once: one request
    // for season 1 when the page opens, one for season 2. Returning to season 1 and again to
    // season 2 makes no further request, so the total is 2.
    void initialSeasonFallsBackToTheFirstRow() {
        auto* page = openLoaded(Movie::create({.id = _oldSeriesId, .titulo = QStringLiteral("Vieja"),
                                               .type = QStringLiteral("series")}),
                                800, 5);
        QCOMPARE(page->selectedSeasonId(), std::optional<qint64>(_season1));
        QTRY_COMPARE(headings(page), QStringList{"Episodio ??"});
        // Choosing a season loads it once.
        page->selectSeason(_season2);
        QTRY_COMPARE(headings(page).size(), 3);
        page->selectSeason(_season1);
        page->selectSeason(_season2);
        // A short wait lets any extra request arrive before the count is taken.
        QTest::qWait(100);
        QCOMPARE(b().requestsTo("/comments/rest/v1/episodes").size(), 2);
    }

    // ---- layouts ---------------------------------------------------------------------
    void layoutSwitchKeepsState() {
        auto* page = openLoaded(Movie::create({.id = _oldSeriesId, .titulo = QStringLiteral("Vieja"),
                                               .type = QStringLiteral("series")}),
                                900);
        QVERIFY(!page->isWideLayout());
        page->toggleCommentForm();
        QVERIFY(page->commentField()->isVisibleTo(page));
        page->commentField()->setPlainText(QStringLiteral("a medio escribir"));
        page->nameField()->setText(QStringLiteral("Ana"));
        // A rating other than the default 5, so that keeping it is observable.
        page->setRating(2);
        page->selectSeason(_season2);
        QTRY_COMPARE(headings(page).size(), 3);

        _root->resize(901, 900);
        QTRY_VERIFY(page->isWideLayout());
        QCOMPARE(page->selectedSeasonId(), std::optional<qint64>(_season2));
        QCOMPARE(headings(page).size(), 3);
        // The wide layout does not show the comments section.
        QVERIFY(visible<QWidget>(page, "commentsSection").isEmpty());
        _root->resize(900, 900);
        QTRY_VERIFY(!page->isWideLayout());
        QCOMPARE(page->commentField()->toPlainText(), QStringLiteral("a medio escribir"));
        QCOMPARE(page->nameField()->text(), QStringLiteral("Ana"));
        QCOMPARE(page->rating(), 2);
        // After switching back, the form is open again as it was left.
        QVERIFY(page->commentField()->isVisibleTo(page));
    }

    // What happens while the viewer types a comment with the page scrolled:
    // a catalogue notification (the same lists, a recommended title added,
    // removed or renamed), a season chosen by keyboard, a star pressed, the
    // favourites store changing. Only the part concerned changes; the
    // other parts keep their widgets, the field its text, cursor and focus.
    void notificationsKeepThePlace_data() {
        QTest::addColumn<Event>("event");
        QTest::newRow("catalogue: the same lists") << Event::SameCatalogue;
        QTest::newRow("catalogue: the same titles anew") << Event::SameTitlesAnew;
        QTest::newRow("catalogue: a recommended title added") << Event::RecommendedAdded;
        QTest::newRow("catalogue: a recommended title removed") << Event::RecommendedRemoved;
        QTest::newRow("catalogue: a recommended title renamed") << Event::RecommendedRenamed;
        QTest::newRow("a season chosen by keyboard") << Event::SeasonByKeyboard;
        QTest::newRow("a star pressed") << Event::StarPressed;
        QTest::newRow("the favourites changed") << Event::FavouritesChanged;
    }
    // Replaces the catalogue with eight Drama titles so the recommendations are known: six cards
    // show, the first six of movieList. The saved lists are put back at the end so later tests see
    // the real catalogue.
    void notificationsKeepThePlace() {
        QFETCH(Event, event);
        MoviesProvider& store = _root->moviesProvider();
        const auto saved = std::tuple{store.movieList, store.animeList, store.seriesList};
        QList<MoviePtr> recommended;
        for (int i = 1; i <= 8; ++i)
            recommended << Movie::create({.id = QStringLiteral("r%1").arg(i), .titulo = QStringLiteral("Rec %1").arg(i),
                                          .generos = QStringList{"Drama"}, .type = QStringLiteral("movie")});
        store.movieList = recommended;
        // Only the eight movies can be recommended.
        store.animeList.clear();
        store.seriesList.clear();
        const MoviePtr title = Movie::create({.id = _oldSeriesId, .titulo = QStringLiteral("Vieja"),
                                              .generos = QStringList{"Drama"}, .type = QStringLiteral("series")});
        // Narrow layout with season 2, so three episode rows show.
        auto* page = openLoaded(title, 800, 2);
        QTRY_COMPARE(headings(page).size(), 3);
        page->toggleCommentForm();
        QPlainTextEdit* field = page->commentField();
        QWidget* fieldParent = field->parentWidget();
        auto* scroll = page->findChild<QScrollArea*>();
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("a medio escribir"));
        QTextCursor cursor = field->textCursor();
        // Puts the cursor at 5 inside the 16-character text, so the check tells a kept cursor from
        // one reset to the end or the start.
        cursor.setPosition(5);
        field->setTextCursor(cursor);
        // Lets the layout settle so the scroll range includes the open form before scrolling.
        QCoreApplication::processEvents();
        scroll->verticalScrollBar()->setValue(300);
        // The value actually reached, since setValue clamps to the scroll range.
        const int scrolled = scroll->verticalScrollBar()->value();
        QVERIFY(scrolled > 0);
        // Guarded: a part built anew deletes what was there.
        QPointer<QWidget> facts = page->findChild<QLabel*>("titleLabel");
        QPointer<QWidget> episodeArea = page->findChild<QWidget*>("episodeArea");
        // value(0) is null when no button shows; the QVERIFY after the event catches that.
        QPointer<QPushButton> favourite = visible<QPushButton>(page, "favoriteButton").value(0);
        QList<QPointer<QWidget>> stars;
        // The five rating stars, star0 to star4.
        for (int i = 0; i < 5; ++i) stars << page->findChild<QWidget*>(QStringLiteral("star%1").arg(i));
        QHash<QString, QPointer<QWidget>> cards;
        // Cards keyed by the titleId property, to check afterwards that each stayed the same
        // widget.
        for (QWidget* c : visible<QWidget>(page, "recommendationCard")) cards.insert(c->property("titleId").toString(), c);
        QCOMPARE(cards.size(), 6);
        QPointer<QWidget> chip;
        // The clickable chip is the label's parent, so focus and the key press go to the parent.
        for (QLabel* l : visible<QLabel>(page, "seasonChip"))
            if (l->text() == QStringLiteral("Temp 1")) chip = l->parentWidget();
        QVERIFY(chip);

        // Focus should stay in the comment field for every event except the keyboard season
        // choice, which leaves it on the chip.
        QPointer<QWidget> focusAfter = field;
        switch (event) {
        case Event::SameCatalogue: emit store.changed(); break;
        // New Movie objects with identical fields: the cards must still be kept, so the page
        // cannot rely on the objects being the same ones.
        case Event::SameTitlesAnew: {
            QList<MoviePtr> anew;
            for (const MoviePtr& m : recommended) anew << Movie::create(m->fields());
            store.movieList = anew;
            emit store.changed();
            break;
        }
        // Inserting at index 1 pushes r6 out of the first six. The row becomes r1, r0, r2, r3, r4,
        // r5: five cards kept, one new.
        case Event::RecommendedAdded:
            store.movieList.insert(1, Movie::create({.id = QStringLiteral("r0"), .titulo = QStringLiteral("Rec nueva"),
                                                     .generos = QStringList{"Drama"}, .type = QStringLiteral("movie")}));
            emit store.changed();
            break;
        // Index 2 is r3; removing it brings r7 into the first six.
        case Event::RecommendedRemoved:
            store.movieList.removeAt(2);
            emit store.changed();
            break;
        // Index 2 is r3. Its card must be replaced, since cards showing the same are kept only
        // while their title shows the same.
        case Event::RecommendedRenamed: {
            MovieFields f = store.movieList[2]->fields();
            f.titulo = QStringLiteral("Rec 3 cambiada");
            store.movieList[2] = Movie::create(std::move(f));
            emit store.changed();
            break;
        }
        case Event::SeasonByKeyboard:
            chip->setFocus(Qt::TabFocusReason);
            // Return on the "Temp 1" chip chooses season 1, whose single unnumbered episode heads
            // the list.
            QTest::keyClick(chip, Qt::Key_Return);
            QTRY_COMPARE(headings(page), QStringList{"Episodio ??"});
            focusAfter = chip;
            break;
        // Star 2 sets the rating to 3; the default is 5.
        case Event::StarPressed: static_cast<QPushButton*>(stars[2].data())->click(); break;
        // Toggled through the store, not the button, so the page must react to the store's
        // notification.
        case Event::FavouritesChanged: QVERIFY(testasync::wait(_root->favoritesProvider().toggleFavorite(title))); break;
        }
        // A short wait for any queued rebuilds to run before checking.
        QTest::qWait(20);

        QVERIFY(focusAfter);
        // The window's focus widget (the test's window need not be the active one).
        QCOMPARE(_root->focusWidget(), focusAfter.data());
        QCOMPARE(field->toPlainText(), QStringLiteral("a medio escribir"));
        QCOMPARE(field->textCursor().position(), 5);
        QCOMPARE(field->parentWidget(), fieldParent);
        QVERIFY(field->isVisible());
        // The scroll position must not move, even when a part of the page changes.
        QCOMPARE(scroll->verticalScrollBar()->value(), scrolled);
        // The parts no event here is about are the widgets they were.
        QVERIFY(facts && episodeArea && favourite);
        // Same pointers after the event: these parts were not built anew.
        QCOMPARE(page->findChild<QLabel*>("titleLabel"), facts.data());
        QCOMPARE(page->findChild<QWidget*>("episodeArea"), episodeArea.data());
        QCOMPARE(visible<QPushButton>(page, "favoriteButton").value(0), favourite.data());
        for (int i = 0; i < 5; ++i) {
            QVERIFY(stars[i]);
            QCOMPARE(page->findChild<QWidget*>(QStringLiteral("star%1").arg(i)), stars[i].data());
        }
        QCOMPARE(page->rating(), event == Event::StarPressed ? 3 : 5);
        // A star is filled exactly when its index is below the rating. With rating 3, stars 0, 1
        // and 2 are filled.
        for (int i = 0; i < 5; ++i) QCOMPARE(stars[i]->property("filled").toBool(), i < page->rating());
        QCOMPARE(favourite->text(), event == Event::FavouritesChanged ? QStringLiteral("En Mi Lista") : QStringLiteral("Mi Lista"));
        // The recommendations: a card per title, the same card while its title shows the same.
        QStringList shownIds, expectedIds;
        QList<QWidget*> inRow = visible<QWidget>(page, "recommendationCard");
        // Sorted by x to get the on-screen order, since findChildren order need not match it.
        std::sort(inRow.begin(), inRow.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
        for (QWidget* c : inRow) {
            const QString id = c->property("titleId").toString();
            shownIds << id;
            const bool renamed = event == Event::RecommendedRenamed && id == QStringLiteral("r3");
            // A card must be the same widget exactly when its id was shown before and was not
            // renamed. A newly added id has no entry, so value() gives null and the comparison is
            // false.
            QCOMPARE(cards.value(id).data() == c, !renamed && cards.contains(id));
            if (renamed) QCOMPARE(c->accessibleName(), QStringLiteral("Rec 3 cambiada"));
        }
        // What should show now: the first six ids of the changed list.
        for (const MoviePtr& m : store.movieList.mid(0, 6)) expectedIds << *m->id();
        QCOMPARE(shownIds, expectedIds);

        // Undoes the toggle so the account's favourites are unchanged for later tests.
        if (event == Event::FavouritesChanged) testasync::wait(_root->favoritesProvider().toggleFavorite(title));
        std::tie(store.movieList, store.animeList, store.seriesList) = saved;
        emit store.changed();
    }

    // ---- favourites --------------------------------------------------------------------
    void favoritesSignedOutOpensSignIn() {
        signOut();
        auto* page = open(Movie::create({.id = _movieId, .titulo = QStringLiteral("Coco"), .type = QStringLiteral("movie")}));
        const int before = int(_root->favoritesProvider().favoriteItems().size());
        click(visible<QPushButton>(page, "favoriteButton").value(0));
        QTRY_VERIFY(authPageOnTop(page));
        QCOMPARE(int(_root->favoritesProvider().favoriteItems().size()), before);
    }

    void favoritesSignedIn_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("snack");
        // Success shows a snack only in the narrow layout; a refusal shows the error snack in both
        // layouts.
        QTest::newRow("narrow") << 800 << false << "Añadido a Mi Lista";
        QTest::newRow("wide: no snack") << 1280 << false << "";
        QTest::newRow("narrow, refused") << 800 << true << "No se pudo actualizar Mi Lista";
        QTest::newRow("wide, refused") << 1280 << true << "No se pudo actualizar Mi Lista";
    }
    void favoritesSignedIn() {
        QFETCH(int, width);
        QFETCH(bool, refused);
        QFETCH(QString, snack);
        signIn();
        const MoviePtr m = Movie::create({.id = _movieId, .titulo = QStringLiteral("Coco"), .type = QStringLiteral("movie")});
        // Starts from "not a favourite" so the button reads "Mi Lista" and a press adds.
        if (_root->favoritesProvider().isFavorite(*m)) testasync::wait(_root->favoritesProvider().toggleFavorite(m));
        // Dismisses a leftover snack; the one still current is recorded below, so only a snack
        // shown after the press counts.
        if (auto* s = ui::currentSnackBar(_root.get())) s->dismiss();
        auto* page = open(m, width);
        // Only POSTs to the favourites table fail with 500; the reads made while loading are not
        // affected.
        if (refused) b().setFault("/catalogue/rest/v1/user_favorites", Fault::withStatus(500), -1, "POST");
        QSignalSpy toggled(page, &DetailsScreen::favoriteToggled);
        ui::SnackBar* earlier = ui::currentSnackBar(page);
        QPushButton* button = visible<QPushButton>(page, "favoriteButton").value(0);
        QVERIFY(button);
        QCOMPARE(button->text(), QStringLiteral("Mi Lista"));
        click(button);
        QVERIFY(toggled.wait(5000));
        // The signal's argument is true when the toggle was stored and false when it was refused.
        QCOMPARE(toggled.first().first().toBool(), !refused);
        ui::SnackBar* shown = ui::currentSnackBar(page);
        // An empty expected text means no new snack bar appeared.
        QCOMPARE(shown && shown != earlier ? shown->text() : QString(), snack);
        if (refused) QCOMPARE(ui::currentSnackBar(page)->kind(), ui::SnackKind::Error);
        // A refusal leaves the button as it was.
        QCOMPARE(visible<QPushButton>(page, "favoriteButton").value(0)->text(),
                 refused ? QStringLiteral("Mi Lista") : QStringLiteral("En Mi Lista"));
        b().clearFaults();
        // Removes the favourite again so the next row starts from the same state.
        if (_root->favoritesProvider().isFavorite(*m)) testasync::wait(_root->favoritesProvider().toggleFavorite(m));
    }

    // ---- episodes and players -----------------------------------------------------------
    void seasonRowsOpenPlayers() {
        auto* page = openLoaded(Movie::create({.id = _oldSeriesId, .titulo = QStringLiteral("Vieja"),
                                               .type = QStringLiteral("series")}),
                                1280, 2);
        QTRY_COMPARE(headings(page).size(), 3);
        const QList<QWidget*> rows = visible<QWidget>(page, "episodeRow");
        click(rows.value(1));
        QCOMPARE(_played.size(), 1);
        // takeFirst empties the list, so the next click's request is at index 0.
        const PlayerRequest r = _played.takeFirst();
        QCOMPARE(r.player, PlayerRequest::Player::WebView);
        QCOMPARE(r.videoUrl, QStringLiteral("https://h/embed/2"));
        QCOMPARE(r.title, QStringLiteral("Episodio 2"));
        QCOMPARE(r.initialIndex, 1);
        QCOMPARE(r.playlist.size(), 3);
        QCOMPARE(r.playlist[0].value("url"), QStringLiteral("https://h/v1.m3u8"));
        QCOMPARE(r.movieId, std::optional<QString>(_oldSeriesId + "_ep_2_s2"));
        QCOMPARE(r.seasonNumber, std::optional<int>(2));
        QCOMPARE(r.episodeNumber, std::optional<int>(2));
        click(rows.value(0));
        // Episode 1's stream address opens the native player.
        QCOMPARE(_played.value(0).player, PlayerRequest::Player::Native);

        // A row without a number and without an address.
        page->selectSeason(_season1);
        QTRY_COMPARE(headings(page), QStringList{"Episodio ??"});
        // Without a number or an address nothing is played (the count stays at 1) and a snack says
        // so.
        click(visible<QWidget>(page, "episodeRow").value(0));
        QCOMPARE(_played.size(), 1);
        QCOMPARE(snackText(page), QStringLiteral("No hay video disponible"));
    }

    // An anime with its own numbered episodes: headings read "Capítulo", not "Episodio". A title
    // with episodes shows no title download button. One server with a stream address plays
    // natively. One embed server plays in the web view. Three servers open the chooser instead of
    // playing.
    void ownEpisodesOpenPlayersAndTheChooser() {
        const auto episode = [](int n, QList<VideoIframe> servers) {
            Episode e;
            e.number = n;
            e.title = QStringLiteral("Ep%1").arg(n);
            e.videoIframes = std::move(servers);
            return e;
        };
        const MoviePtr m = Movie::create(
            {.id = QStringLiteral("kaze"), .titulo = QStringLiteral("Kaze"),
             .episodes = {episode(1, {{QStringLiteral("HLS"), QStringLiteral("https://h/a.m3u8")}}),
                          episode(2, {{QStringLiteral("Pag"), QStringLiteral("https://h/embed/a2")}}),
                          episode(3, {{QStringLiteral("A"), QStringLiteral("https://h/embed/x")},
                                      {QStringLiteral(""), QStringLiteral("https://h/embed/y")},
                                      {QStringLiteral("C"), QStringLiteral("https://h/embed/z")}})},
             .type = QStringLiteral("anime")});
        auto* page = openLoaded(m, 1280);
        QCOMPARE(headings(page), (QStringList{"Capítulo 1", "Capítulo 2", "Capítulo 3"}));
        // No title button for a title with episodes.
        QVERIFY(visible<QWidget>(page, "downloadButton").isEmpty());
        const QList<QWidget*> rows = visible<QWidget>(page, "episodeRow");
        click(rows[0]);
        QCOMPARE(_played.value(0).player, PlayerRequest::Player::Native);
        // The native request carries the whole three-episode list.
        QCOMPARE(_played.value(0).playlist.size(), 3);
        // Ids have no season suffix when the episode has no season.
        QCOMPARE(_played.value(0).movieId, std::optional<QString>("kaze_ep_1"));
        click(rows[1]);
        QCOMPARE(_played.value(1).player, PlayerRequest::Player::WebView);
        QCOMPARE(_played.value(1).servers.size(), 1);
        QCOMPARE(_played.size(), 2);

        click(rows[2]);
        // The third row opens the chooser and sends no request.
        QCOMPARE(_played.size(), 2);
        auto* chooser = _root->findChild<QWidget*>("serverChooser");
        QVERIFY(chooser);
        QList<QWidget*> tiles = chooser->findChildren<QWidget*>("serverTile");
        QCOMPARE(tiles.size(), 3);
        // A server without a name shows an empty label.
        QCOMPARE(chooser->findChildren<QLabel*>("serverName").value(1)->text(), QString());
        QTest::qWait(400);
        // Tile 2 is server "C". The request carries all three servers, the title id rather than an
        // episode id, and no season.
        click(tiles[2]);
        QCOMPARE(_played.size(), 3);
        const PlayerRequest r = _played[2];
        QCOMPARE(r.videoUrl, QStringLiteral("https://h/embed/z"));
        QCOMPARE(r.servers.size(), 3);
        QCOMPARE(r.movieId, std::optional<QString>("kaze"));
        QCOMPARE(r.seasonNumber, std::optional<int>());
        QCOMPARE(r.title, QStringLiteral("Capítulo 3"));
    }

    // ---- downloads -------------------------------------------------------------------------
    void downloadGatesAndStarts() {
        signOut();
        const MoviePtr m = Movie::create(
            {.id = _movieId, .titulo = QStringLiteral("Coco"), .iframeUrl = mediaUrl(), .type = QStringLiteral("movie")});
        // Narrow, signed out: the sign-in page, nothing started.
        auto* page = open(m, 800);
        click(visible<QWidget>(page, "downloadButton").value(0));
        QTRY_VERIFY(authPageOnTop(page));
        QVERIFY(!_downloads->getById(_movieId));
        // Resets navigation before the next phase, which pushes a new page.
        init();

        // Wide, signed out: it starts, with the fixed text.
        page = open(m, 1280);
        // A slow body keeps the transfer running, so the second press finds it in progress.
        b().setFault("/media/*", Fault::slowBody(4000));
        click(visible<QWidget>(page, "downloadButton").value(0));
        QCOMPARE(snackText(page), QStringLiteral("Descarga iniciada"));
        QVERIFY(_downloads->getById(_movieId));
        auto* button = qobject_cast<TitleDownloadButton*>(visible<QWidget>(page, "downloadButton").value(0));
        QVERIFY(button);
        QCOMPARE(button->state(), downloads_view::State::Downloading);
        // Pressing a running download cancels it.
        click(button);
        // Cancelling removes the record at once.
        QVERIFY(!_downloads->getById(_movieId));
        QCOMPARE(button->state(), downloads_view::State::Idle);
        b().clearFaults();
        // Waits for the delayed removal after a cancel to pass before the next phase starts a new
        // download of the same id.
        QTest::qWait(DownloadProvider::kCancelDeleteDelayMs + 100);

        // Narrow, signed in: starts, completes, and then plays from its file.
        signIn();
        init();
        page = open(m, 800);
        click(visible<QWidget>(page, "downloadButton").value(0));
        // Signed in, the snack names the title.
        QCOMPARE(snackText(page), QStringLiteral("Descarga de 'Coco' iniciada"));
        QTRY_VERIFY_WITH_TIMEOUT(_downloads->getById(_movieId) && _downloads->getById(_movieId)->isCompleted, 10000);
        // Once the file is complete the button shows a single label, "Descargado".
        QTRY_COMPARE(visible<TitleDownloadButton>(page, "downloadButton").value(0)->texts(), QStringList{"Descargado"});
        click(visible<QPushButton>(page, "playButton").value(0));
        QCOMPARE(_played.size(), 1);
        QVERIFY(_played[0].isOffline);
        // The completed download is played from its local path, marked offline.
        QCOMPARE(_played[0].videoUrl, _downloads->getById(_movieId)->localPath);
        // Removes the file so later tests start with no download of this id.
        testasync::wait(_downloads->deleteDownload(_movieId));
    }

    // The media address answers 404: the snack is an error, and no record is left for the id.
    void failingTransferShowsRedSnack() {
        signIn();
        const MoviePtr m = Movie::create(
            {.id = _movieId, .titulo = QStringLiteral("Coco"), .iframeUrl = mediaUrl(), .type = QStringLiteral("movie")});
        b().setFault("/media/*", Fault::withStatus(404));
        auto* page = open(m, 800);
        click(visible<QWidget>(page, "downloadButton").value(0));
        QTRY_COMPARE(snackText(page), QStringLiteral("Error en la descarga"));
        QCOMPARE(ui::currentSnackBar(page)->kind(), ui::SnackKind::Error);
        QVERIFY(!_downloads->getById(_movieId));
    }

    // An episode gets an indicator only with a downloadable address and a title id. Episode 2 is
    // on a "streamhost" address, which initTestCase marks as not downloadable, so one indicator
    // shows, under "kaze_ep_1".
    void episodeIndicatorsNeedAnIdAndAnAddress() {
        signOut();
        Episode a, c;
        a.number = 1;
        a.videoIframes = {{QStringLiteral("S"), QStringLiteral("https://h/e1.mp4")}};
        c.number = 2;
        c.videoIframes = {{QStringLiteral("S"), QStringLiteral("https://streamhost.io/e2")}};
        auto* page = openLoaded(Movie::create({.id = QStringLiteral("kaze"), .titulo = QStringLiteral("K"),
                                               .iframeUrl = QStringLiteral("https://h/t.mp4"), .episodes = {a, c},
                                               .type = QStringLiteral("anime")}),
                                800);
        const auto indicators = visible<EpisodeDownloadIndicator>(page, "episodeDownload");
        QCOMPARE(indicators.size(), 1);
        QCOMPARE(indicators[0]->downloadId(), QStringLiteral("kaze_ep_1"));
        // The episode gate: signed out opens the sign-in page.
        click(indicators[0]);
        // The episode indicator also opens sign-in when signed out, and nothing is started.
        QTRY_VERIFY(authPageOnTop(page));
        QVERIFY(!_downloads->getById(QStringLiteral("kaze_ep_1")));
        init();

        auto* idless = openLoaded(Movie::create({.titulo = QStringLiteral("Sin id"),
                                                 .iframeUrl = QStringLiteral("https://h/t.mp4"), .episodes = {a},
                                                 .type = QStringLiteral("anime")}),
                                  800);
        // Without a title id, no episode offers a download.
        QVERIFY(visible<QWidget>(idless, "episodeDownload").isEmpty());
        init();
        auto* idlessMovie = open(Movie::create({.titulo = QStringLiteral("Sin id"), .iframeUrl = QStringLiteral("https://h/t.mp4")}), 800);
        QVERIFY(visible<QWidget>(idlessMovie, "downloadButton").isEmpty());
        // A title without an id can still be played, just not downloaded.
        QVERIFY(!visible<QWidget>(idlessMovie, "playButton").isEmpty());
        // An id without a letter or digit is no id to download under.
        for (const QString& id : {QString(), QStringLiteral(" "), QStringLiteral("--")}) {
            // Each id is tried as a movie in the wide layout and as an anime with an episode in
            // the narrow layout.
            init();
            auto* blank = openLoaded(Movie::create({.id = id, .titulo = QStringLiteral("Vacío"),
                                                    .iframeUrl = QStringLiteral("https://h/t.mp4"),
                                                    .type = QStringLiteral("movie")}),
                                     1280);
            QVERIFY2(visible<QWidget>(blank, "downloadButton").isEmpty(), qPrintable(id));
            init();
            blank = openLoaded(Movie::create({.id = id, .titulo = QStringLiteral("Vacío"), .episodes = {a},
                                              .type = QStringLiteral("anime")}),
                               800);
            QVERIFY2(visible<QWidget>(blank, "episodeDownload").isEmpty(), qPrintable(id));
        }
    }

    // Season 1's episode 1 downloaded: Season 2's episode 1 still offers its
    // own download, plays its own address, and downloads under its own id.
    void episodesOfEachSeasonHaveTheirOwnDownload() {
        signIn();
        const MoviePtr m = Movie::create({.id = _threeSeasonsId, .titulo = QStringLiteral("Tres"),
                                          .type = QStringLiteral("series")});
        auto* page = openLoaded(m, 1280, 1);
        QTRY_COMPARE(headings(page), QStringList{"Episodio 1"});
        auto indicator = [&] { return visible<EpisodeDownloadIndicator>(page, "episodeDownload").value(0); };
        auto firstTitle = [&] {
            QLabel* l = visible<QLabel>(page, "episodeTitle").value(0);
            return l ? l->text() : QString();
        };
        QCOMPARE(indicator()->downloadId(), _threeSeasonsId + "_ep_1");
        click(indicator());
        QCOMPARE(snackText(page), QStringLiteral("Descarga de 'Tres - Ep 1' iniciada"));
        QTRY_VERIFY_WITH_TIMEOUT(_downloads->getById(_threeSeasonsId + "_ep_1") &&
                                     _downloads->getById(_threeSeasonsId + "_ep_1")->isCompleted,
                                 10000);
        const QString s1File = _downloads->getById(_threeSeasonsId + "_ep_1")->localPath;
        QTRY_COMPARE(indicator()->state(), downloads_view::State::Completed);

        // Chosen by season row id; index 1 is season 2.
        page->selectSeason(_threeSeasons[1]);
        QTRY_COMPARE(firstTitle(), QStringLiteral("Uno T2"));
        // Season 1's finished download does not mark season 2's episode 1.
        QCOMPARE(indicator()->state(), downloads_view::State::Idle);
        QCOMPARE(indicator()->accessibleName(), QStringLiteral("Descargar Ep 1"));
        QCOMPARE(indicator()->downloadId(), _threeSeasonsId + "_ep_1_s2");
        // Season 2's address, without the "?s=3" that only season 3 carries.
        const QString s2Address = b().mediaUrl(QStringLiteral("hls/index.m3u8")).toString();
        click(visible<QWidget>(page, "episodeRow").value(0));
        QCOMPARE(_played.size(), 1);
        QVERIFY(!_played[0].isOffline);
        QCOMPARE(_played[0].videoUrl, s2Address);
        QCOMPARE(_played[0].movieId, std::optional<QString>(_threeSeasonsId + "_ep_1_s2"));
        QCOMPARE(_played[0].seasonNumber, std::optional<int>(2));

        // Its own download, named with its season, beside Season 1's.
        click(indicator());
        QCOMPARE(snackText(page), QStringLiteral("Descarga de 'Tres - T2 Ep 1' iniciada"));
        QTRY_COMPARE_WITH_TIMEOUT(indicator()->state(), downloads_view::State::Completed, 10000);
        const std::optional<DownloadItem> s2 = _downloads->getById(_threeSeasonsId + "_ep_1_s2");
        QVERIFY(s2 && s2->isCompleted);
        // Two separate files.
        QVERIFY(s2->localPath != s1File);
        click(visible<QWidget>(page, "episodeRow").value(0));
        QCOMPARE(_played.value(1).videoUrl, s2->localPath);
        QVERIFY(_played.value(1).isOffline);

        // Season 1's row still plays Season 1's file.
        page->selectSeason(_threeSeasons[0]);
        QTRY_COMPARE(firstTitle(), QStringLiteral("Uno T1"));
        click(visible<QWidget>(page, "episodeRow").value(0));
        // Back in season 1, the row plays season 1's file under the id without a suffix.
        QCOMPARE(_played.value(2).videoUrl, s1File);
        QCOMPARE(_played.value(2).movieId, std::optional<QString>(_threeSeasonsId + "_ep_1"));
        // Removes both files so later tests start with no downloads of this series.
        for (const QString& id : {_threeSeasonsId + "_ep_1", _threeSeasonsId + "_ep_1_s2"})
            testasync::wait(_downloads->deleteDownload(id));
    }

    // A movie and a series share an id: playing the series' episode from the
    // server chooser (which records under the title id) never plays the
    // movie's downloaded file.
    void chooserNeverPlaysAMovieOfTheSameId() {
        signIn();
        const MoviePtr movie = Movie::create(
            {.id = _movieId, .titulo = QStringLiteral("Coco"), .iframeUrl = mediaUrl(), .type = QStringLiteral("movie")});
        // Started directly on the store, so the page plays no part in making the file.
        testasync::wait(_downloads->startDownload(_movieId, {}, QStringLiteral("Coco"), mediaUrl()));
        QVERIFY(_downloads->getById(_movieId) && _downloads->getById(_movieId)->isCompleted);
        Episode e;
        e.number = 1;
        e.videoIframes = {{QStringLiteral("A"), QStringLiteral("https://h/embed/a")},
                          {QStringLiteral("B"), QStringLiteral("https://h/embed/b")}};
        auto* page = openLoaded(Movie::create({.id = _premiumSeriesId, .titulo = QStringLiteral("Dark"),
                                               .episodes = {e}, .type = QStringLiteral("premium_series")}),
                                1280);
        click(visible<QWidget>(page, "episodeRow").value(0));
        auto* chooser = _root->findChild<QWidget*>("serverChooser");
        QVERIFY(chooser);
        QTest::qWait(400);
        // Tile 1 is server "B".
        click(chooser->findChildren<QWidget*>("serverTile").value(1));
        QCOMPARE(_played.size(), 1);
        QVERIFY(!_played[0].isOffline);
        QCOMPARE(_played[0].videoUrl, QStringLiteral("https://h/embed/b"));
        QCOMPARE(_played[0].movieId, std::optional<QString>(_premiumSeriesId));
        init();
        // The movie itself still plays its file.
        page = open(movie, 1280);
        // The movie's own play button still uses the file.
        click(visible<QPushButton>(page, "playButton").value(0));
        QVERIFY(_played.value(0).isOffline);
        testasync::wait(_downloads->deleteDownload(_movieId));
    }

    // The title's download button, in both layouts, is a focus frame of the
    // catalogue (1.05) and acts on each activation key once per press.
    void downloadButtonFollowsTheFocusRule() {
        signOut();
        const MoviePtr m = Movie::create(
            {.id = _movieId, .titulo = QStringLiteral("Coco"), .iframeUrl = mediaUrl(), .type = QStringLiteral("movie")});
        const auto pressKey = [](QWidget* w, int key, Qt::KeyboardModifiers mods, quint32 keysym) {
            // The same key in three events: a first press, a repeat and a release.
            for (const auto& [type, repeat] : {std::pair{QEvent::KeyPress, false}, {QEvent::KeyPress, true},
                                               {QEvent::KeyRelease, false}}) {
                QKeyEvent e(type, key, mods, 0, keysym, 0, QString(), repeat);
                QCoreApplication::sendEvent(w, &e);
            }
        };
        // The wide layout starts and cancels; the narrow signed-out layout opens sign-in.
        for (int width : {1280, 800}) {
            init();
            auto* page = open(m, width);
            auto* button = visible<TitleDownloadButton>(page, "downloadButton").value(0);
            QVERIFY(button);
            auto* frame = qobject_cast<TVFocusable*>(button->parentWidget());
            QVERIFY2(frame, "the button is wrapped in the focus frame");
            QCOMPARE(frame->scale(), 1.05);
            // The button takes no focus; keyboard focus goes to the frame around it.
            QCOMPARE(button->focusPolicy(), Qt::NoFocus);
            QCOMPARE(frame->accessibleName(), QStringLiteral("Descargar"));
            // Activates the window so the frame can take focus and show its focused look.
            _root->activateWindow();
            frame->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(frame->isFocusedLook());
            if (width == 800) {
                // Narrow and signed out: the sign-in page, once.
                pressKey(frame, Qt::Key_Return, Qt::NoModifier, 0);
                QTRY_VERIFY(authPageOnTop(page));
                const auto routes = _root->navigator()->routes();
                // The press and its repeat open sign-in only once: exactly one auth route.
                QCOMPARE(std::count_if(routes.begin(), routes.end(),
                                       [](ui::Route* r) { return r->page() && r->page()->inherits("AuthScreen"); }),
                         1);
                QVERIFY(!_downloads->getById(_movieId));
                continue;
            }
            // Wide: each press starts or cancels, once.
            b().setFault("/media/*", Fault::slowBody(4000));
            // The last key is a press with key code 0 that carries only a native key symbol.
            struct Key {
                int key;
                Qt::KeyboardModifiers mods;
                quint32 keysym;
            };
            // Each key toggles: Return starts, keypad Enter cancels, Space starts again, the last
            // key cancels. The loop therefore ends idle, after which the cancel delay is waited
            // out.
            bool running = false;
            for (const Key k : {Key{Qt::Key_Return, Qt::NoModifier, 0}, Key{Qt::Key_Enter, Qt::KeypadModifier, 0},
                                Key{Qt::Key_Space, Qt::NoModifier, 0}, Key{0, Qt::NoModifier, 0xff60}}) {
                pressKey(frame, k.key, k.mods, k.keysym);
                running = !running;
                QCOMPARE(bool(_downloads->getById(_movieId)), running);
                QCOMPARE(button->state(), running ? downloads_view::State::Downloading : downloads_view::State::Idle);
                // The frame's accessible name follows the state.
                QVERIFY(frame->accessibleName().startsWith(running ? "Descargando" : "Descargar"));
            }
            b().clearFaults();
            QTest::qWait(DownloadProvider::kCancelDeleteDelayMs + 100);
        }
    }

    // Episode names and the narrow genre line end in "…" where they are
    // too long, cut anew whenever the width changes.
    void longTextsEndInAnEllipsis() {
        const QString longName = QStringLiteral("Un capítulo con un nombre tan largo que ninguna fila de episodios "
                                                "podría mostrarlo entero sin cortarlo en algún punto");
        QStringList genres;
        for (int i = 0; i < 30; ++i) genres << QStringLiteral("Género %1").arg(i);
        Episode e;
        e.number = 1;
        e.title = longName;
        auto* page = open(Movie::create({.id = QStringLiteral("largo"), .titulo = QStringLiteral("Largo"),
                                          .generos = genres, .episodes = {e}, .type = QStringLiteral("anime")}),
                          800);
        auto* genreLine = qobject_cast<ui::ElidedLabel*>(visible<QLabel>(page, "genresLabel").value(0));
        QVERIFY(genreLine);
        QTRY_VERIFY(genreLine->isElided());
        QVERIFY(genreLine->text().endsWith(QChar(0x2026)));
        // The elided label keeps the full text apart from what it shows.
        QCOMPARE(genreLine->fullText(), genres.join(", "));
        auto* sub = qobject_cast<ui::ElidedLabel*>(visible<QLabel>(page, "episodeTitle").value(0));
        QVERIFY(sub);
        QTRY_VERIFY(sub->isElided());
        QVERIFY(sub->text().endsWith(QChar(0x2026)));
        // The tooltip carries the whole name as plain text.
        QCOMPARE(sub->toolTip(), ui::plainToolTip(longName));
        const QString wider = genreLine->text();
        const QString widerSub = sub->text();
        _root->resize(600, 900);
        QTRY_VERIFY(genreLine->text().size() < wider.size());
        QVERIFY(genreLine->text().endsWith(QChar(0x2026)));
        QTRY_VERIFY(sub->text().size() < widerSub.size());
        _root->resize(880, 900);
        QTRY_VERIFY(genreLine->text().size() > wider.size());
        // Restores the default width for later tests.
        _root->resize(1280, 900);
    }

    // A comment typed while the last one is sending is not lost when the
    // sending succeeds: only what was sent leaves the field.
    void textTypedWhileSendingStays() {
        const QString id = QStringLiteral("t-%1").arg(QDateTime::currentMSecsSinceEpoch());
        auto* page = openLoaded(Movie::create({.id = id, .titulo = QStringLiteral("Coco")}), 800);
        page->toggleCommentForm();
        page->commentField()->setPlainText(QStringLiteral("Primera"));
        page->nameField()->setText(QStringLiteral("Ana"));
        // Only the first POST to the comments table is delayed.
        b().setFault("/comments/rest/v1/comentarios", Fault::delay(400), 1, "POST");
        QSignalSpy posted(page, &DetailsScreen::commentPosted);
        auto sending = page->_postComment();
        // The send is in progress when text is added.
        QVERIFY(page->isPosting());
        QTextCursor end(page->commentField()->document());
        end.movePosition(QTextCursor::End);
        end.insertText(QStringLiteral(" y otra más"));
        QVERIFY(posted.wait(5000));
        QCOMPARE(posted.first().first().toBool(), true);
        QCOMPARE(snackText(page), QStringLiteral("Comentario enviado con éxito"));
        QCOMPARE(page->commentField()->toPlainText(), QStringLiteral(" y otra más"));
        // The form stays open because text remains, unlike postingComments, where an empty field
        // after success hides it.
        QVERIFY(page->isCommentFormShown());
        // The name is cleared as after any successful send.
        QCOMPARE(page->nameField()->text(), QString());
        QList<LoggedRequest> posts = b().requestsTo("/comments/rest/v1/comentarios");
        posts.removeIf([](const LoggedRequest& r) { return r.method != "POST"; });
        QCOMPARE(posts.size(), 1);
        // The body holds only the text as it was when sending began.
        QVERIFY2(posts[0].body.contains("\"comentario\":\"Primera\""), posts[0].body.constData());
        // Dismisses the snack so it does not carry over into the next test.
        if (auto* shown = ui::currentSnackBar(page)) shown->dismiss();
    }

    // The server chooser's sheet belongs to the navigator: a tile pressed
    // after its page has gone does nothing.
    void chooserOutlivingItsPage() {
        Episode e;
        e.number = 1;
        e.videoIframes = {{QStringLiteral("A"), QStringLiteral("https://h/embed/a")},
                          {QStringLiteral("B"), QStringLiteral("https://h/embed/b")}};
        QPointer<DetailsScreen> page = openLoaded(
            Movie::create({.id = QStringLiteral("kaze"), .titulo = QStringLiteral("Kaze"), .episodes = {e},
                           .type = QStringLiteral("anime")}),
            1280);
        click(visible<QWidget>(page, "episodeRow").value(0));
        // Tile 0 of the chooser the row just opened.
        QPointer<QWidget> tile = _root->findChild<QWidget*>("serverChooser")->findChildren<QWidget*>("serverTile").value(0);
        QVERIFY(tile);
        delete page.data();
        QVERIFY(page.isNull());
        QVERIFY(tile);
        QTest::qWait(400);
        click(tile);
        QVERIFY(_played.isEmpty());
        while (ui::ModalLayer* modal = _root->navigator()->topModal()) delete modal;
    }

    // The recommendations row is 180 px high.
    void recommendationsRowHeight() {
        auto* page = openLoaded(Movie::create({.id = QStringLiteral("zz9"), .titulo = QStringLiteral("Otra"),
                                               .generos = QStringList{"Animación"}}),
                                1280);
        auto* section = visible<QWidget>(page, "recommendations").value(0);
        QVERIFY(section);
        auto* row = section->findChild<ui::HorizontalStrip*>();
        QVERIFY(row);
        QCOMPARE(row->height(), 180);
        QVERIFY(!row->findChildren<QWidget*>("recommendationCard").isEmpty());
    }

    // Pulling the page beyond its top with the wheel enlarges the header's
    // poster from its bottom centre; it springs back. A page scrolled down
    // scrolls as before.
    void pullingBeyondTheTopStretchesThePoster() {
        auto* page = openLoaded(Movie::create({.id = QStringLiteral("zz"), .titulo = QStringLiteral("Estirar")}), 1280);
        auto* poster = page->findChild<ui::NetworkImage*>("headerPoster");
        auto* stretch = page->findChild<ui::OverscrollStretch*>();
        QVERIFY(stretch);
        QCOMPARE(stretch->scale(), 1.0);
        const auto wheel = [&](int notches) {
            const QPointF at(poster->width() / 2.0, 100);
            // Where the poster's events arrive when they pass on to the page.
            QWidget* viewport = page->findChild<QScrollArea*>()->viewport();
            // The pixel delta is empty; only the angle delta carries the notches.
            QWheelEvent e(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewport, &e);
        };
        wheel(2);
        QVERIFY(stretch->scale() > 1.0);
        auto* effect = qobject_cast<ui::TransformEffect*>(poster->graphicsEffect());
        QVERIFY(effect);
        // The scale is anchored at the poster's bottom centre, (0.5, 1.0) as fractions of its
        // size.
        QCOMPARE(effect->origin(), QPointF(0.5, 1.0));
        // The effect always shows the stretch's current scale.
        QCOMPARE(effect->scale(), stretch->scale());
        const qreal pulled = stretch->scale();
        wheel(1);
        QVERIFY(stretch->scale() > pulled);
        // While stretching, the page itself does not scroll.
        QCOMPARE(page->findChild<QScrollArea*>()->verticalScrollBar()->value(), 0);
        // Let go: back to rest, with no effect left.
        QTRY_VERIFY_WITH_TIMEOUT(stretch->isSpringing(), 1000);
        QTRY_COMPARE_WITH_TIMEOUT(stretch->scale(), 1.0, 2000);
        // At rest the effect is removed, not merely set to 1.
        QCOMPARE(poster->graphicsEffect(), nullptr);
        // A drag downwards from the top stretches it too, until let go.
        QWidget* viewport = page->findChild<QScrollArea*>()->viewport();
        const auto mouse = [&](QEvent::Type type, int y, Qt::MouseButtons buttons) {
            const QPointF at(300, y);
            // A move carries no button of its own, only the held buttons.
            QMouseEvent e(type, at, viewport->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
            QApplication::sendEvent(viewport, &e);
        };
        mouse(QEvent::MouseButtonPress, 100, Qt::LeftButton);
        mouse(QEvent::MouseMove, 180, Qt::LeftButton);
        QVERIFY(stretch->scale() > 1.0);
        // Waiting past the release delay shows that a held drag keeps its stretch.
        QTest::qWait(ui::OverscrollStretch::kReleaseMs + 100);
        QVERIFY(stretch->scale() > 1.0);  // held
        mouse(QEvent::MouseButtonRelease, 180, Qt::NoButton);
        QTRY_COMPARE_WITH_TIMEOUT(stretch->scale(), 1.0, 2000);
        // Scrolled down, the wheel up scrolls back and stretches nothing.
        QScrollBar* bar = page->findChild<QScrollArea*>()->verticalScrollBar();
        // There must be room to scroll 100 px for this part to test anything.
        QVERIFY(bar->maximum() > 100);
        bar->setValue(100);
        wheel(1);
        QVERIFY(bar->value() < 100);
        QCOMPARE(stretch->scale(), 1.0);
    }

    // ---- comments --------------------------------------------------------------------------
    void postingComments() {
        const QString id = QStringLiteral("c-%1").arg(QDateTime::currentMSecsSinceEpoch());
        auto* page = openLoaded(Movie::create({.id = id, .titulo = QStringLiteral("Coco")}), 800);
        QVERIFY(!visible<QLabel>(page, "noComments").isEmpty());
        page->toggleCommentForm();
        // Blanks: nothing is sent.
        page->commentField()->setPlainText(QStringLiteral("   \n "));
        b().clearRequestLog();
        testasync::wait(page->_postComment());
        QVERIFY(b().requestsTo("/comments/rest/v1/comentarios").isEmpty());
        // Some other snack, or none, may be up; only the success text is ruled out.
        QVERIFY(snackText(page) != QStringLiteral("Comentario enviado con éxito"));

        // A refused send keeps everything.
        page->commentField()->setPlainText(QStringLiteral("  Muy buena  "));
        page->nameField()->setText(QStringLiteral("   "));
        page->setRating(3);
        // Only the next POST fails, so the following send succeeds.
        b().setFault("/comments/rest/v1/comentarios", Fault::withStatus(400), 1, "POST");
        testasync::wait(page->_postComment());
        QCOMPARE(snackText(page), QStringLiteral("Error al enviar el comentario"));
        // After a refusal the text is kept untrimmed.
        QCOMPARE(page->commentField()->toPlainText(), QStringLiteral("  Muy buena  "));
        QCOMPARE(page->rating(), 3);
        QVERIFY(page->isCommentFormShown());
        QVERIFY(!page->isPosting());

        // Success: the body, the reset and the reloaded list.
        b().clearRequestLog();
        QSignalSpy reloaded(page, &DetailsScreen::commentsLoaded);
        testasync::wait(page->_postComment());
        QCOMPARE(snackText(page), QStringLiteral("Comentario enviado con éxito"));
        const auto posts = b().requestsTo("/comments/rest/v1/comentarios");
        QVERIFY(!posts.isEmpty());
        QCOMPARE(posts.first().method, QByteArray("POST"));
        // A name of only spaces is sent as "Anónimo", the text is trimmed to "Muy buena", and the
        // rating 3 and the title id go with it.
        QCOMPARE(posts.first().body, QByteArray("{\"usuario\":\"Anónimo\",\"comentario\":\"Muy buena\",\"calificacion\":3,"
                                                "\"pelicula_id\":\"") + id.toUtf8() + "\",\"visible\":true}");
        QCOMPARE(page->commentField()->toPlainText(), QString());
        // The rating returns to its default of 5 after a successful send.
        QCOMPARE(page->rating(), 5);
        QVERIFY(!page->isCommentFormShown());
        QVERIFY(reloaded.wait(5000));
        QCOMPARE(page->comments().size(), 1);
        QCOMPARE(page->comments()[0].usuario, QStringLiteral("Anónimo"));
        QTRY_COMPARE(visible<QWidget>(page, "commentRow").size(), 1);
        // A new comment's date shows as today in "dd/MM/yyyy".
        QCOMPARE(visible<QLabel>(page, "commentDate").value(0)->text(),
                 QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy")));
        // Rating 3 shows three filled stars.
        QCOMPARE(visible<QLabel>(page, "commentStarFilled").size(), 3);
    }

    // One GET returns three rows. The middle one has a date that cannot be read: it is skipped and
    // logged, and the other two keep their order.
    void unreadableCommentIsSkipped() {
        // The answer as a deployment might give it, one row with a date that
        // does not read.
        const QByteArray answer = R"([
            {"id":3,"pelicula_id":"x","usuario":"C","comentario":"tres","calificacion":4,"fecha":"2024-05-03T10:00:00+00:00","visible":true},
            {"id":2,"pelicula_id":"x","usuario":"B","comentario":"dos","calificacion":null,"fecha":"ayer","visible":true},
            {"id":1,"pelicula_id":"x","usuario":"A","comentario":"uno","calificacion":null,"fecha":"2024-05-01T23:30:00.123456+00:00","visible":true}
        ])";
        b().setFault("/comments/rest/v1/comentarios", Fault::withStatus(200, answer), 1, "GET");
        auto* page = openLoaded(Movie::create({.id = QStringLiteral("x"), .titulo = QStringLiteral("X")}), 800);
        QStringList who;
        for (const Comment& c : page->comments()) who << c.usuario;
        QCOMPARE(who, (QStringList{"C", "A"}));
        QVERIFY(testlog::lines().join('\n').contains("Skipping unreadable comment: "));
        QTRY_COMPARE(visible<QWidget>(page, "commentRow").size(), 2);
        // The expected text drops the digits past milliseconds, converts to local time and formats
        // the day. This matches how the page reads the longer fraction.
        QCOMPARE(visible<QLabel>(page, "commentDate").value(1)->text(),
                 QDateTime::fromString("2024-05-01T23:30:00.123+00:00", Qt::ISODateWithMs).toLocalTime().toString("dd/MM/yyyy"));
        // Stars only on the rated comment.
        QCOMPARE(visible<QLabel>(page, "commentStarFilled").size(), 4);
        // Rating 4 shows four filled stars and one empty star, five in all; the unrated comment
        // shows none.
        QCOMPARE(visible<QLabel>(page, "commentStar").size(), 1);
    }

    // Markup in the title, synopsis, comment author and comment text is shown literally, and each
    // label is set to plain text so the markup is not rendered.
    void hostileTextIsPlain() {
        const QString id = QStringLiteral("h-%1").arg(QDateTime::currentMSecsSinceEpoch());
        b().insertRow("comments", "comentarios",
                      {{"pelicula_id", id}, {"usuario", "<b>yo</b>"}, {"comentario", "<img src=x onerror=alert(1)>"}});
        const QString title = QStringLiteral("<h1>Grande</h1><a href='x'>y</a>");
        const QString synopsis = QStringLiteral("<script>alert(1)</script><i>cursiva</i>");
        auto* page = openLoaded(Movie::create({.id = id, .titulo = title, .descripcion = synopsis,
                                               .generos = QStringList{"<u>g</u>"}}),
                                800);
        QTRY_COMPARE(visible<QWidget>(page, "commentRow").size(), 1);
        const auto plain = [&](const QString& name, const QString& expected) {
            QLabel* l = visible<QLabel>(page, name).value(0);
            QVERIFY2(l, qPrintable(name));
            QCOMPARE(l->text(), expected);
            QCOMPARE(l->textFormat(), Qt::PlainText);
        };
        plain("titleLabel", title);
        plain("synopsisLabel", synopsis);
        plain("commentAuthor", "<b>yo</b>");
        plain("commentText", "<img src=x onerror=alert(1)>");
    }

    // Missing facts fall back. A missing title shows "Sin Título" and a missing synopsis a fixed
    // sentence. With no year there is no year label. The narrow page with an empty genre list
    // shows an empty genre line and no recommendations. The wide page, with no genres given, shows
    // "Varios", the year, and the side poster.
    void factsDefaults() {
        auto* page = open(Movie::create({.id = QStringLiteral("zz"), .generos = QStringList{}}), 800);
        QCOMPARE(visible<QLabel>(page, "titleLabel").value(0)->text(), QStringLiteral("Sin Título"));
        QCOMPARE(visible<QLabel>(page, "genresLabel").value(0)->text(), QString());
        QCOMPARE(visible<QLabel>(page, "synopsisLabel").value(0)->text(), QStringLiteral("No hay descripción disponible."));
        QVERIFY(visible<QLabel>(page, "yearLabel").isEmpty());
        QVERIFY(visible<QWidget>(page, "recommendations").isEmpty());
        init();
        page = open(Movie::create({.id = QStringLiteral("zz"), .anio = 1999}), 1280);
        QCOMPARE(visible<QLabel>(page, "genresLabel").value(0)->text(), QStringLiteral("Varios"));
        QCOMPARE(visible<QLabel>(page, "yearLabel").value(0)->text(), QStringLiteral("1999"));
        QVERIFY(!visible<QWidget>(page, "sidePoster").isEmpty());
    }

    // ---- screenshots and timing ---------------------------------------------------------------
    void screenshots() {
        const QString out = buildpaths::binaryDir() + QStringLiteral("/details-shots");
        QDir().mkpath(out);
        const MoviePtr m = Movie::create({.id = _oldSeriesId, .titulo = QStringLiteral("Vieja serie"),
                                          .descripcion = QStringLiteral("Una familia descubre un secreto."),
                                          .anio = 2021, .generos = QStringList{"Drama", "Misterio"},
                                          .type = QStringLiteral("series")});
        for (int width : {800, 1280}) {
            init();
            auto* page = openLoaded(m, width, 2);
            QTRY_COMPARE(headings(page).size(), 3);
            if (auto* s = ui::currentSnackBar(page)) s->dismiss();
            // A pause before grabbing lets pending painting and images finish.
            QTest::qWait(600);
            QVERIFY(_root->grab().save(out + QStringLiteral("/details-%1.png").arg(width)));
        }
    }

    // A title of the sample catalogue, with its poster, in both layouts.
    void sampleTitleScreenshots() {
        const QString out = buildpaths::binaryDir() + QStringLiteral("/details-shots");
        // Its posters are served by a backend of its own, seeded with the sample catalogue.
        testbackend::TestBackend sample;
        QVERIFY(sample.start());
        const QJsonArray found = sample.rows("catalogue", "premium_movies", "select=*&imagen_url=not.is.null&limit=1");
        QCOMPARE(found.size(), 1);
        // The record is read as a list record would be, then given the premium movie type.
        const MoviePtr m = Movie::fromJson(found[0].toObject());
        QVERIFY(m);
        m->setType(QStringLiteral("premium_movie"));
        for (int width : {800, 1280}) {
            init();
            auto* page = openLoaded(m, width);
            auto* poster = page->findChild<ui::NetworkImage*>("headerPoster");
            QVERIFY(poster);
            QTRY_VERIFY_WITH_TIMEOUT(poster->state() == ui::NetworkImage::State::Loaded ||
                                         poster->state() == ui::NetworkImage::State::Failed,
                                     10000);
            QCOMPARE(poster->state(), ui::NetworkImage::State::Loaded);
            QTest::qWait(600);
            QVERIFY(_root->grab().save(out + QStringLiteral("/sample-%1.png").arg(width)));
        }
    }

    // The tapped card's poster flies into the page header, from a Top 10
    // card (a tagged widget) and from a grid's cell (an item view's area),
    // and back when the page closes. A frame from the middle of the flight
    // is kept as details-shots/flight-mid.png.
    void posterFliesFromTheTappedCard() {
        const QString out = buildpaths::binaryDir() + QStringLiteral("/details-shots");
        QDir().mkpath(out);
        testbackend::TestBackend sample;
        QVERIFY(sample.start());
        const QJsonArray found = sample.rows("catalogue", "premium_movies", "select=*&imagen_url=not.is.null&limit=1");
        QCOMPARE(found.size(), 1);
        const MoviePtr m = Movie::fromJson(found[0].toObject());
        QVERIFY(m);
        m->setType(QStringLiteral("premium_movie"));
        const QString id = m->id().value_or(QString());
        ui::Navigator* nav = _root->navigator();
        _root->resize(1280, 800);

        // A shelf as the home page shows it: a Top 10 card and a grid.
        auto* shelf = new QWidget;
        shelf->setObjectName(QStringLiteral("shelf"));
        shelf->setAutoFillBackground(true);
        QPalette pal = shelf->palette();
        pal.setColor(QPalette::Window, Qt::black);
        shelf->setPalette(pal);
        // A rank-3 card, which puts "_3" at the end of the tag.
        auto* card = new Top10Card(m, 3, shelf);
        card->move(80, 420);
        auto* model = new TitleListModel(shelf);
        model->setTitles({m});
        auto* delegate = new PosterDelegate(PosterStyle{});
        auto* grid = new PosterGridView(delegate, true, shelf);
        grid->setModel(model);
        grid->setColumns(4);
        grid->setGeometry(500, 360, 600, 400);
        poster::sharePosters(grid, delegate, QStringLiteral("movies_"));
        // As the catalogue grids open a title.
        connect(grid, &PosterGridView::titleActivated, grid,
                [grid, m, id] { details_opener::open(grid, m, QStringLiteral("movies_") + id); });
        nav->push(shelf, ui::Transition::None);
        nav->finishTransition();
        // Waits for the card's poster to load so there is a picture to fly.
        QTRY_VERIFY_WITH_TIMEOUT(card->poster()->state() == ui::NetworkImage::State::Loaded, 10000);

        // The Top 10 card: its poster flies from where it stands.
        const QRect cardPoster(card->poster()->mapTo(nav, QPoint(0, 0)), card->poster()->size());
        click(card->findChild<TVFocusable*>());
        ui::HeroFlight* flight = nav->heroFlight();
        QVERIFY(flight);
        QCOMPARE(flight->tag(), QStringLiteral("top10_") + id + QStringLiteral("_3"));
        QCOMPARE(flight->startRect(), QRectF(cardPoster));
        auto* page = qobject_cast<DetailsScreen*>(nav->top()->page());
        QVERIFY(page);
        auto* header = page->findChild<ui::NetworkImage*>("headerPoster");
        // The header carries an effect while the flight is under way.
        QVERIFY(header->graphicsEffect());
        QPointer<ui::HeroFlight> watched(flight);
        // Waits until roughly the middle of the flight, or until the flight has already ended,
        // which the next check rejects.
        QTRY_VERIFY_WITH_TIMEOUT(!watched || watched->progress() >= 0.45, 2000);
        QVERIFY(watched);
        const QRectF middle = watched->currentRect();
        QVERIFY(_root->grab().save(out + QStringLiteral("/flight-mid.png")));
        qInfo("mid-flight at %.2f: %.0f,%.0f %.0fx%.0f (from %d,%d %dx%d to the header)", watched->progress(),
              middle.x(), middle.y(), middle.width(), middle.height(), cardPoster.x(), cardPoster.y(),
              cardPoster.width(), cardPoster.height());
        // The flight deletes itself when it lands, and the header's effect is removed.
        QTRY_VERIFY_WITH_TIMEOUT(watched.isNull(), 2000);
        QCOMPARE(header->graphicsEffect(), nullptr);
        QVERIFY(middle.width() > cardPoster.width() && middle.top() < cardPoster.top());
        const QRect headerRect(header->mapTo(nav, QPoint(0, 0)), header->size());
        // The header fills the page's width except for the vertical scroll bar.
        QCOMPARE(headerRect.width(), page->width() - page->findChild<QScrollArea*>()->verticalScrollBar()->width());
        // Closing the page: back to the card.
        QVERIFY(nav->pop());

        flight = nav->heroFlight();
        QVERIFY(flight);
        QCOMPARE(flight->startRect(), QRectF(headerRect));
        QPointer<ui::HeroFlight> back(flight);
        QRectF landing;
        // The end rectangle is captured on every move, because the flight is gone once it lands.
        connect(flight, &ui::HeroFlight::moved, flight, [&] { landing = back->endRect(); });
        QTRY_VERIFY_WITH_TIMEOUT(back.isNull(), 2000);
        QCOMPARE(landing, QRectF(cardPoster));

        // A grid's cell: the poster part of the cell.
        const QRect cell = grid->visualRect(model->index(0, 0));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        flight = nav->heroFlight();
        QVERIFY(flight);
        QCOMPARE(flight->tag(), QStringLiteral("movies_") + id);
        const QSize size = delegate->cellSize();
        // A cell's poster is the cell minus its text area: the cell size less textHeight of the
        // delegate's style, measured from the cell's top-left corner.
        QCOMPARE(flight->startRect(),
                 QRectF(QRect(grid->viewport()->mapTo(nav, cell.topLeft()),
                              QSize(size.width(), size.height() - poster::textHeight(delegate->style())))));
        nav->finishTransition();
        // Finishing the transition ends the flight at once.
        QCOMPARE(nav->heroFlight(), nullptr);
        init();
    }

    // Building and painting the page for a tap (the answers come later), with
    // recommendations that look through the whole catalogue.
    void firstFrameCost() {
        MoviesProvider& store = _root->moviesProvider();
        const auto saved = std::tuple{store.movieList, store.animeList, store.seriesList};
        for (int large : {0, 1}) {
            if (large) {
                QList<MoviePtr> many[3];
                for (int k = 0; k < 3; ++k)
                    for (int i = 0; i < 10000; ++i)
                        many[k] << Movie::create({.id = QStringLiteral("%1-%2").arg(k).arg(i),
                                                  .titulo = QStringLiteral("T%1").arg(i),
                                                  .generos = QStringList{k == 2 && i >= 9997 ? "Acción" : "Drama", "Otro"}});
                store.movieList = many[0];
                store.animeList = many[1];
                store.seriesList = many[2];
            }
            QList<qint64> times;
            for (int run = 0; run < 9; ++run) {
                init();
                const MoviePtr m = Movie::create({.id = _movieId, .titulo = QStringLiteral("Coco"),
                                                  .iframeUrl = QStringLiteral("https://h/v.mp4"),
                                                  .generos = QStringList{"Acción"}, .type = QStringLiteral("movie")});
                QElapsedTimer t;
                t.start();
                // Built without an opener and without waiting for answers; only building, pushing
                // and one grab are timed.
                auto* page = new DetailsScreen(m);
                _root->navigator()->push(page, ui::Transition::None);
                _root->navigator()->finishTransition();
                page->grab();
                times << t.elapsed();
                QVERIFY(!visible<QPushButton>(page, "favoriteButton").isEmpty());
            }
            std::sort(times.begin(), times.end());
            qInfo("details first frame (%s catalogue): median %lld ms", large ? "10,000 of each kind" : "test",
                  times[times.size() / 2]);
            QVERIFY(times[times.size() / 2] < 100);
        }
        // Puts the real catalogue back before the second measurement.
        std::tie(store.movieList, store.animeList, store.seriesList) = saved;

        // A tap on a Top 10 card, as the home page shows it: the page pushed
        // with its fade, the poster's flight set off (its picture taken,
        // the header found), and the first frame of the window painted.
        QList<qint64> times;
        for (int run = 0; run < 9; ++run) {
            init();
            auto* shelf = new QWidget;
            auto* card = new Top10Card(Movie::create({.id = _movieId, .titulo = QStringLiteral("Coco"),
                                                      .iframeUrl = QStringLiteral("https://h/v.mp4"),
                                                      .generos = QStringList{"Acción"},
                                                      .type = QStringLiteral("movie")}),
                                       1, shelf);
            card->move(40, 300);
            _root->navigator()->push(shelf, ui::Transition::None);
            _root->navigator()->finishTransition();
            // Waits until the card's hero is registered, so the press can start a flight.
            QTRY_VERIFY(ui::findHero(shelf, card->heroTag()));
            QElapsedTimer t;
            t.start();
            // The press pushes the page and starts the flight; the check that a flight started is
            // kept outside the timed span.
            card->focusable()->accessiblePress();
            const bool flies = _root->navigator()->heroFlight() != nullptr;
            _root->grab();
            times << t.elapsed();
            QVERIFY(flies);
            _root->navigator()->finishTransition();
        }
        std::sort(times.begin(), times.end());
        qInfo("details first frame from a Top 10 card, flight started: median %lld ms", times[times.size() / 2]);
        QVERIFY(times[times.size() / 2] < 100);
    }
};

REELVANE_TEST_MAIN(tst_details_screen, TestDetailsScreen)
#include "tst_details_screen.moc"
