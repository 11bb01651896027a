// Resuming a watch-history entry against the local test backend, with its
// request log: which project is asked for what, the playlist and start index
// handed to the player, and that one resume runs at a time.

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include "app/providers/movies_provider.h"
#include "app/screens/home_screen.h"
#include "app/services/preference_keys.h"
#include "app/services/preferences.h"
#include "tests/screens_home/home_test_support.h"
#include "ui/timing.h"

namespace {

WatchHistoryItem entry(const QString& movieId, const QString& type, std::optional<int> season,
                       std::optional<int> episode, const QString& videoUrl) {
    WatchHistoryItem e;
    e.movieId = movieId;
    e.title = QStringLiteral("Guardado ") + movieId;
    e.imageUrl = QStringLiteral("http://img.example/p.png");
    e.type = type;
    e.seasonNumber = season;
    e.episodeNumber = episode;
    e.videoUrl = videoUrl;
    e.lastPosition = 100;
    e.totalDuration = 1000;
    return e;
}

QStringList urls(const PlayerRequest& r) {
    QStringList out;
    for (const PlaylistEntry& p : r.playlist) out << p.value(QStringLiteral("url"));
    return out;
}

}  // namespace

class TestResume : public QObject {
    Q_OBJECT

    testbackend::TestBackend _backend{coretest::emptyBackend()};
    std::unique_ptr<hometest::Root> _root;
    ContinueWatchingRow* _row = nullptr;
    QList<PlayerRequest> _opened;
    qint64 _seasonOne = 0;

    void insert(const QString& project, const QString& table, const QJsonObject& row) {
        QString error;
        _backend.insertRow(project, table, row, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    int requestsTo(const QString& pattern) const { return int(_backend.requestsTo(pattern).size()); }

private slots:
    void initTestCase() {
        QVERIFY(hometest::startBackend(_backend));

        // The comments project's older series 57: season 1 with episodes 1, 3, 2.
        insert("comments", "series", {{"id", 57}, {"titulo", "Vieja"}});
        const QJsonObject s1 = _backend.insertRow("comments", "seasons", {{"series_id", 57}, {"season_number", 1}});
        _seasonOne = s1.value("id").toInteger();
        insert("comments", "seasons", {{"series_id", 57}, {"season_number", 2}});
        for (int n : {1, 3, 2})
            insert("comments", "episodes", {{"season_id", _seasonOne}, {"episode_number", n},
                                            {"iframe_url", QStringLiteral("http://old.example/e%1").arg(n)}});

        // The catalogue: a movie and a series sharing the id 900 (the series
        // with two seasons of its own), and series 901 with unnumbered seasons.
        insert("catalogue", "premium_movies", {{"id", 900}, {"titulo", "Película 900"}});
        insert("catalogue", "premium_series", {{"id", 900}, {"titulo", "Serie 900"}});
        for (auto [season, number] : {std::pair{1, 1}, std::pair{2, 1}, std::pair{2, 2}})
            insert("catalogue", "premium_episodes", {{"series_id", 900}, {"season_number", season}, {"number", number},
                                                     {"url", QStringLiteral("http://new.example/s%1e%2").arg(season).arg(number)}});
        insert("catalogue", "premium_series", {{"id", 901}, {"titulo", "Plana"}});
        for (int number : {1, 2})
            insert("catalogue", "premium_episodes", {{"series_id", 901}, {"number", number},
                                                     {"url", QStringLiteral("http://flat.example/%1").arg(number)}});

        _root = std::make_unique<hometest::Root>();
        MoviesProvider& catalogue = _root->root->moviesProvider();
        QVERIFY(QTest::qWaitFor([&] { return !catalogue.isLoading && catalogue.seriesList.size() == 2; }, 20000));
        _row = new ContinueWatchingRow(_root->root.get());
        _row->setPlayerOpener([this](const PlayerRequest& r) { _opened << r; });
    }
    void init() {
        _opened.clear();
        _backend.clearFaults();
        _backend.clearRequestLog();
    }
    void cleanupTestCase() {
        _root.reset();
        ui::timing::setScale(1.0);
    }

    // An older series' episode: seasons and episodes from the comments
    // project, sorted, started at the saved episode, saved under the episode id.
    void olderSeries() {
        testasync::wait(_row->resume(entry("57_ep_3", "series", 1, 3, "http://old.example/e3")));
        QCOMPARE(_opened.size(), 1);
        const PlayerRequest& r = _opened[0];
        const auto seasons = _backend.requestsTo("/comments/rest/v1/seasons");
        QCOMPARE(seasons.size(), 1);
        QCOMPARE(seasons[0].queryValue("series_id"), QStringLiteral("eq.57"));
        const auto episodes = _backend.requestsTo("/comments/rest/v1/episodes");
        QCOMPARE(episodes.size(), 1);
        QCOMPARE(episodes[0].queryValue("season_id"), QStringLiteral("eq.%1").arg(_seasonOne));
        QCOMPARE(urls(r), (QStringList{"http://old.example/e1", "http://old.example/e2", "http://old.example/e3"}));
        QCOMPARE(r.playlist[2].value("title"), QStringLiteral("Episodio 3"));
        QCOMPARE(r.playlist[2].value("seasonNumber"), QStringLiteral("1"));
        QCOMPARE(r.initialIndex, 2);
        QCOMPARE(r.movieId, std::optional<QString>("57_ep_3"));
        QCOMPARE(r.player, PlayerRequest::Player::WebView);
        QVERIFY(r.servers.isEmpty());
        QVERIFY(!r.isOffline);
        QCOMPARE(r.videoUrl, QStringLiteral("http://old.example/e3"));
        QCOMPARE(r.seasonNumber, std::optional<int>(1));
        QCOMPARE(r.episodeNumber, std::optional<int>(3));
    }

    // A saved episode missing from its season: index 0, the saved address plays.
    void missingEpisode() {
        testasync::wait(_row->resume(entry("57_ep_9", "series", 1, 9, "http://old.example/e9")));
        QCOMPARE(_opened.size(), 1);
        QCOMPARE(_opened[0].initialIndex, 0);
        QCOMPARE(_opened[0].playlist.size(), 3);
        QCOMPARE(_opened[0].videoUrl, QStringLiteral("http://old.example/e9"));
    }

    // Movies and other kinds ask nothing and get no playlist.
    void noRequests_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("video");
        QTest::addColumn<int>("player");
        QTest::newRow("movie, direct stream") << "movie" << "http://media.example/a.mp4" << int(PlayerRequest::Player::Native);
        QTest::newRow("premium_series, page") << "premium_series" << "http://media.example/page" << int(PlayerRequest::Player::WebView);
    }
    void noRequests() {
        QFETCH(QString, type);
        QFETCH(QString, video);
        QFETCH(int, player);
        testasync::wait(_row->resume(entry("900", type, std::nullopt, std::nullopt, video)));
        QCOMPARE(_opened.size(), 1);
        QVERIFY(_opened[0].playlist.isEmpty());
        QCOMPARE(int(_opened[0].player), player);
        QCOMPARE(requestsTo("/comments/*") + requestsTo("/anime/*") + requestsTo("/catalogue/*"), 0);
    }

    // A series of the catalogue (sharing its id with a movie) rebuilds from
    // its own episodes, at the saved season, without asking the comments project.
    void embeddedEpisodes() {
        testasync::wait(_row->resume(entry("900_ep_2", "series", 2, 2, "http://new.example/s2e2")));
        QCOMPARE(_opened.size(), 1);
        QCOMPARE(urls(_opened[0]), (QStringList{"http://new.example/s2e1", "http://new.example/s2e2"}));
        QCOMPARE(_opened[0].initialIndex, 1);
        QCOMPARE(_opened[0].playlist[1].value("seasonNumber"), QStringLiteral("2"));
        QCOMPARE(requestsTo("/comments/*"), 0);
    }

    // Episodes without season numbers: the flat "Capítulo" list.
    void flatEpisodes() {
        testasync::wait(_row->resume(entry("901_ep_2", "series", 1, 2, "http://flat.example/2")));
        QCOMPARE(_opened.size(), 1);
        QCOMPARE(urls(_opened[0]), (QStringList{"http://flat.example/1", "http://flat.example/2"}));
        QCOMPARE(_opened[0].playlist[0].value("title"), QStringLiteral("Capítulo 1"));
        QCOMPARE(_opened[0].initialIndex, 1);
        QCOMPARE(requestsTo("/comments/*"), 0);
    }

    // A season whose id is no integer: logged, and the player still opens.
    void badSeasonId() {
        _backend.setFault("/comments/rest/v1/seasons",
                          testbackend::Fault::withStatus(200, "[{\"id\":\"s-1\",\"season_number\":1}]"));
        testasync::wait(_row->resume(entry("57_ep_1", "series", 1, 1, "http://old.example/e1")));
        QVERIFY(testlog::contains("Error loading playlist from history: the season id is not an integer"));
        QCOMPARE(_opened.size(), 1);
        QVERIFY(_opened[0].playlist.isEmpty());
        QCOMPARE(requestsTo("/comments/rest/v1/episodes"), 0);
    }

    // A played download resumes from its file in the native player, without
    // the offline flag, while it is a completed download inside the
    // downloads folder; any other local path opens no player.
    void downloadedFile_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("plays");
        QTest::newRow("completed download") << "201_ep_4_1.mp4" << true;
        QTest::newRow("file in the folder, not a download") << "stray.mp4" << false;
        QTest::newRow("download's path as a file: address") << "file://201_ep_4_1.mp4" << false;
        QTest::newRow("outside the folder") << "/etc/passwd" << false;
    }
    void downloadedFile() {
        QFETCH(QString, file);
        QFETCH(bool, plays);
        DownloadProvider& downloads = *_root->downloads;
        const QDir folder(downloads.folder());
        const QString completed = folder.filePath("201_ep_4_1.mp4");
        if (!downloads.getById("201_ep_4")) {
            QVERIFY(QDir().mkpath(folder.path()));
            for (const QString& name : {completed, folder.filePath("stray.mp4")}) {
                QFile f(name);
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write("bytes");
            }
            DownloadItem item;
            item.id = "201_ep_4";
            item.title = "Crónicas - Ep 4";
            item.localPath = completed;
            item.originalUrl = "http://media.example/e4.mp4";
            item.isCompleted = true;
            item.totalBytes = item.downloadedBytes = 5;
            Preferences::instance()->setString(
                prefkeys::downloadsMetadata,
                QString::fromUtf8(QJsonDocument(QJsonArray{item.toJson()}).toJson(QJsonDocument::Compact)));
            testasync::wait(downloads.init());
            QVERIFY(downloads.getById("201_ep_4"));
        }
        const QString address = file.startsWith('/') ? file
                                : file.startsWith("file://") ? "file://" + folder.filePath(file.mid(7))
                                                             : folder.filePath(file);
        testasync::wait(_row->resume(entry("201_ep_4", "movie", std::nullopt, std::nullopt, address)));
        if (!plays) {
            QVERIFY(_opened.isEmpty());
            return;
        }
        QCOMPARE(_opened.size(), 1);
        const PlayerRequest& r = _opened[0];
        QCOMPARE(r.player, PlayerRequest::Player::Native);
        QCOMPARE(r.videoUrl, completed);
        QVERIFY(!r.isOffline);
        QCOMPARE(r.movieId, std::optional<QString>("201_ep_4"));
    }

    // Two quick taps on two cards while the first resume waits: one player.
    void twoQuickTaps() {
        _backend.setFault("/comments/rest/v1/seasons", testbackend::Fault::delay(300));
        auto first = _row->resume(entry("57_ep_1", "series", 1, 1, "http://old.example/e1"));
        QVERIFY(_row->isResuming());
        testasync::wait(_row->resume(entry("57_ep_2", "series", 1, 2, "http://old.example/e2")));
        testasync::wait(std::move(first));
        QTest::qWait(400);
        QCOMPARE(_opened.size(), 1);
        QCOMPARE(_opened[0].movieId, std::optional<QString>("57_ep_1"));
        QVERIFY(!_row->isResuming());
    }
};

static hometest::Register<TestResume> registered;

#include "tst_resume.moc"
