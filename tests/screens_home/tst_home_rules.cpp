// The home screens' pure rules, as tables: version comparison and update
// information, the splash's routing, the avatar address, the title id, the
// home page's derived rows and texts, the carousel's pages, the resume
// playlists and the stop-audio hook's owner check.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "app/screens/home_screen.h"
#include "app/screens/splash_screen.h"
#include "app/utils/avatar_url.h"
#include "app/utils/episode_utils.h"
#include "app/utils/history_resume.h"
#include "app/utils/stop_audio_hook.h"
#include "tests/screens_home/home_test_support.h"

namespace {

MoviePtr movie(const QString& id, qint64 views = 0, std::optional<int> year = std::nullopt,
               std::optional<QStringList> genres = std::nullopt, const QString& type = QStringLiteral("movie")) {
    return Movie::create({.id = id, .titulo = QStringLiteral("T") + id, .anio = year, .vistas = views,
                          .generos = genres, .type = type});
}

Episode episode(int number, std::optional<int> season, const QString& url = {}) {
    Episode e;
    e.number = number;
    e.seasonNumber = season;
    if (!url.isEmpty()) e.videoIframes = {VideoIframe{QStringLiteral("Principal"), url}};
    return e;
}

}  // namespace

class TestHomeRules : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { hometest::captureLog(); }

    void updateAvailable_data() {
        QTest::addColumn<QString>("installed");
        QTest::addColumn<QString>("latest");
        QTest::addColumn<bool>("available");
        QTest::newRow("build number ignored, patch newer") << "1.2.3+45" << "1.2.4" << true;
        QTest::newRow("numbers, not text") << "1.10.0" << "1.9.9" << false;
        QTest::newRow("missing piece is 0") << "1.2" << "1.2.0" << false;
        QTest::newRow("fourth piece not compared") << "1.2.3" << "1.2.3.1" << false;
        QTest::newRow("unreadable piece is 0") << "1.0.4" << "1.x.5" << true;
        QTest::newRow("blanks trimmed") << " 1.2.3 " << "1.2.3" << false;
        QTest::newRow("major newer") << "1.9.9" << "2.0.0" << true;
        QTest::newRow("installed newer") << "2.0.0" << "1.99.99" << false;
        QTest::newRow("server build only") << "1.2.3" << "1.2.3+99" << false;
        QTest::newRow("empty latest") << "1.0.0" << "" << false;
    }
    void updateAvailable() {
        QFETCH(QString, installed);
        QFETCH(QString, latest);
        QFETCH(bool, available);
        QCOMPARE(SplashScreen::_isUpdateAvailable(installed, latest), available);
        QVERIFY(testlog::contains(QStringLiteral("🚀 [UpdateCheck] Comparando - Local: ") + installed.section('+', 0, 0).trimmed() +
                                  QStringLiteral(" vs Servidor: ") + latest.section('+', 0, 0).trimmed()));
    }

    void updateInfo() {
        // Missing keys: the defaults; a version of at least 1.0.0 gets no dialog.
        const SplashScreen::UpdateOffer none = SplashScreen::readUpdateInfo(QJsonObject{});
        QCOMPARE(none.latestVersion, QStringLiteral("1.0.0"));
        QCOMPARE(none.url, QString());
        QCOMPARE(none.forceUpdate, false);
        QVERIFY(!SplashScreen::_isUpdateAvailable(QStringLiteral("1.0.0"), none.latestVersion));

        const auto full = SplashScreen::readUpdateInfo(
            {{"latest_version", "2.0.0"}, {"url", "https://example.org/get"}, {"force_update", true}});
        QCOMPARE(full.latestVersion, QStringLiteral("2.0.0"));
        QCOMPARE(full.url, QStringLiteral("https://example.org/get"));
        QVERIFY(full.forceUpdate);

        for (const QJsonObject& bad : {QJsonObject{{"force_update", "yes"}}, QJsonObject{{"force_update", 1}},
                                       QJsonObject{{"latest_version", 2}}, QJsonObject{{"url", QJsonArray{}}}}) {
            bool threw = false;
            try {
                SplashScreen::readUpdateInfo(bad);
            } catch (const std::runtime_error&) {
                threw = true;
            }
            QVERIFY2(threw, qPrintable(QJsonDocument(bad).toJson(QJsonDocument::Compact)));
        }
    }

    void routing() {
        using D = SplashScreen::Destination;
        QCOMPARE(SplashScreen::destinationFor(false, false), D::Home);
        QCOMPARE(SplashScreen::destinationFor(true, false), D::ProfileSelection);
        QCOMPARE(SplashScreen::destinationFor(true, true), D::Home);
    }

    void avatarUrl_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("expected");
        const QString web = QStringLiteral("http://127.0.0.1:54321/web");
        QTest::newRow("empty: default") << "" << web << web + "/avatars/red.png";
        QTest::newRow("path appended") << "/avatars/blue.png" << web << web + "/avatars/blue.png";
        QTest::newRow("absolute https kept") << "https://cdn.example.org/a.png" << web << "https://cdn.example.org/a.png";
        QTest::newRow("absolute http kept") << "http://x.example/b.png" << web << "http://x.example/b.png";
        QTest::newRow("host move refused") << "@other.host/x.png" << "http://web.example" << "http://web.example/avatars/red.png";
        QTest::newRow("script refused") << "javascript:x" << web << web + "/avatars/red.png";
        QTest::newRow("leaving the prefix refused") << "/../avatars/x.png" << web << web + "/avatars/red.png";
        QTest::newRow("prefix without slash refused") << "avatars/x.png" << web << web + "/avatars/red.png";
        QTest::newRow("http prefix that is no address") << "httpfoo" << web << web + "/avatars/red.png";
        QTest::newRow("base without path keeps the host") << "/avatars/green.png" << "http://web.example"
                                                          << "http://web.example/avatars/green.png";
    }
    void avatarUrl() {
        QFETCH(QString, value);
        QFETCH(QString, base);
        QFETCH(QString, expected);
        QCOMPARE(getAvatarUrl(value, base), expected);
    }

    void titleId_data() {
        QTest::addColumn<QString>("movieId");
        QTest::addColumn<QString>("titleId");
        QTest::newRow("episode") << "57_ep_3" << "57";
        QTest::newRow("plain") << "abc" << "abc";
        QTest::newRow("first marker") << "a_ep_b_ep_c" << "a";
        QTest::newRow("tutorial") << "tutorial_0" << "tutorial_0";
        QTest::newRow("empty") << "" << "";
    }
    void titleId() {
        QFETCH(QString, movieId);
        QFETCH(QString, titleId);
        QCOMPARE(episodes::titleIdOf(movieId), titleId);
    }

    void bodyState_data() {
        QTest::addColumn<bool>("loading");
        QTest::addColumn<bool>("error");
        QTest::addColumn<bool>("empty");
        QTest::addColumn<int>("state");
        using S = HomeTab::BodyState;
        QTest::newRow("loading, empty") << true << false << true << int(S::Skeleton);
        QTest::newRow("loading, empty, error set") << true << true << true << int(S::Skeleton);
        QTest::newRow("error, empty") << false << true << true << int(S::Error);
        QTest::newRow("error, content") << false << true << false << int(S::Content);
        QTest::newRow("loading, content") << true << false << false << int(S::Content);
        QTest::newRow("settled, empty") << false << false << true << int(S::Content);
    }
    void bodyState() {
        QFETCH(bool, loading);
        QFETCH(bool, error);
        QFETCH(bool, empty);
        QFETCH(int, state);
        QCOMPARE(int(HomeTab::bodyStateFor(loading, error, empty)), state);
    }

    void populares() {
        QList<MoviePtr> trending;
        for (int i = 0; i < 10; ++i) trending << movie(QString::number(i), 5);
        trending.insert(3, movie(QStringLiteral("z"), 0));
        QVERIFY(HomeTab::popularItems(trending).isEmpty());
        trending << movie(QStringLiteral("a"), 1) << movie(QStringLiteral("b"), 0) << movie(QStringLiteral("c"), 2);
        const QList<MoviePtr> row = HomeTab::popularItems(trending);
        QCOMPARE(row.size(), 2);
        QCOMPARE(*row[0]->id(), QStringLiteral("a"));
        QCOMPARE(*row[1]->id(), QStringLiteral("c"));
    }

    void ageText_data() {
        QTest::addColumn<int>("hoursAgo");  // -1: no creation time
        QTest::addColumn<QString>("text");
        QTest::newRow("absent") << -1 << "Reciente";
        QTest::newRow("5 h") << 5 << "Hoy";
        QTest::newRow("30 h") << 30 << "Ayer";
        QTest::newRow("47 h") << 47 << "Ayer";
        QTest::newRow("49 h") << 49 << "Hace 2 días";
        QTest::newRow("ten days") << 240 << "Hace 10 días";
        QTest::newRow("in the future") << -30 << "Hoy";
    }
    void ageText() {
        QFETCH(int, hoursAgo);
        QFETCH(QString, text);
        const QDateTime now = QDateTime::fromString(QStringLiteral("2026-03-10T12:00:00Z"), Qt::ISODate);
        std::optional<QDateTime> created;
        if (hoursAgo != -1) created = now.addSecs(-qint64(hoursAgo) * 3600);
        QCOMPARE(HomeTab::ageText(created, now), text);
    }

    void kindChips() {
        QCOMPARE(HomeTab::kindChipText(QStringLiteral("series")), QStringLiteral("Serie"));
        QCOMPARE(HomeTab::kindChipText(QStringLiteral("anime")), QStringLiteral("Anime"));
        QCOMPARE(HomeTab::kindChipText(QStringLiteral("premium_series")), QStringLiteral("Película"));
        QCOMPARE(HomeTab::kindChipText(QString()), QStringLiteral("Película"));
    }

    void carouselIndex_data() {
        QTest::addColumn<qint64>("page");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("index");
        QTest::newRow("4 of 3") << qint64(4) << 3 << 1;
        QTest::newRow("4 of a new list of 2") << qint64(4) << 2 << 0;
        QTest::newRow("0") << qint64(0) << 6 << 0;
        QTest::newRow("past 10000 pages") << qint64(12345) << 6 << 3;
        QTest::newRow("no items") << qint64(7) << 0 << 0;
    }
    void carouselIndex() {
        QFETCH(qint64, page);
        QFETCH(int, count);
        QFETCH(int, index);
        QCOMPARE(DynamicCarousel::itemIndexFor(page, count), index);
    }

    void carouselSubtitle_data() {
        QTest::addColumn<std::optional<int>>("year");
        QTest::addColumn<std::optional<QStringList>>("genres");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("no year") << std::optional<int>() << std::optional<QStringList>(QStringList{"Drama"}) << "N/A • Drama";
        QTest::newRow("empty genres") << std::optional<int>(2020) << std::optional<QStringList>(QStringList{}) << "2020 • ";
        QTest::newRow("no genre list") << std::optional<int>(2020) << std::optional<QStringList>() << "2020 • Varios";
        QTest::newRow("four genres") << std::optional<int>(1999)
                                     << std::optional<QStringList>(QStringList{"Acción", "Drama", "Terror", "Comedia"})
                                     << "1999 • Acción, Drama";
    }
    void carouselSubtitle() {
        QFETCH(std::optional<int>, year);
        QFETCH(std::optional<QStringList>, genres);
        QFETCH(QString, subtitle);
        QCOMPARE(DynamicCarousel::subtitleFor(*movie(QStringLiteral("1"), 0, year, genres)), subtitle);
    }

    void historyTexts() {
        WatchHistoryItem item;
        item.lastPosition = 459;
        item.totalDuration = 1000;
        QCOMPARE(progressPercentText(item), QStringLiteral("45%"));
        item.lastPosition = 0;
        QCOMPARE(progressPercentText(item), QStringLiteral("0%"));
        QCOMPARE(episodeBadgeText(item), QString());
        item.episodeNumber = 5;
        item.seasonNumber = 2;
        QCOMPARE(episodeBadgeText(item), QStringLiteral("T2 E5"));
        item.seasonNumber.reset();
        QCOMPARE(episodeBadgeText(item), QStringLiteral("T- E5"));
    }

    void seasonRows() {
        const QList<QJsonObject> seasons{{{"id", 10}, {"season_number", 1}}, {{"id", 11}, {"season_number", 2}},
                                         {{"id", 12}}};
        QCOMPARE(chooseSeasonRow(seasons, 2)->value("id").toInt(), 11);
        QCOMPARE(chooseSeasonRow(seasons, 5)->value("id").toInt(), 10);
        QCOMPARE(chooseSeasonRow(seasons, std::nullopt)->value("id").toInt(), 12);
        QVERIFY(!chooseSeasonRow({}, 1));

        const QList<QJsonObject> rows{{{"episode_number", 3}, {"iframe_url", "u3"}},
                                      {{"episode_number", "1"}, {"iframe_url", "u1"}},
                                      {{"iframe_url", "u0"}},
                                      {{"episode_number", 2}}};
        const ResumePlaylist p = playlistFromEpisodeRows(rows, {{"season_number", 2}}, 3);
        QCOMPARE(p.entries.size(), 4);
        QCOMPARE(p.entries[0].value("url"), QStringLiteral("u0"));
        QCOMPARE(p.entries[0].value("title"), QStringLiteral("Episodio ??"));
        QCOMPARE(p.entries[1].value("episodeNumber"), QStringLiteral("1"));
        QCOMPARE(p.entries[2].value("url"), QString());
        QCOMPARE(p.entries[3].value("title"), QStringLiteral("Episodio 3"));
        QCOMPARE(p.entries[3].value("seasonNumber"), QStringLiteral("2"));
        QCOMPARE(p.index, 3);
        QCOMPARE(playlistFromEpisodeRows(rows, {}, 9).index, 0);
    }

    void ownEpisodes() {
        // Seasons 2 and (absent →) 1; the saved season is chosen and sorted as the details page lists it.
        const MoviePtr seasoned = Movie::create(
            {.id = "s", .episodes = {episode(2, 2, "b2"), episode(1, std::nullopt, "a1"), episode(1, 2, "b1")}});
        ResumePlaylist p = playlistFromOwnEpisodes(*seasoned, 2, 1);
        QCOMPARE(p.entries.size(), 2);
        QCOMPARE(p.entries[0].value("url"), QStringLiteral("b1"));
        QCOMPARE(p.entries[1].value("title"), QStringLiteral("Episodio 2"));
        QCOMPARE(p.entries[0].value("seasonNumber"), QStringLiteral("2"));
        QCOMPARE(p.index, 0);
        p = playlistFromOwnEpisodes(*seasoned, 7, 1);
        QCOMPARE(p.entries.size(), 1);
        QCOMPARE(p.entries[0].value("url"), QStringLiteral("a1"));

        const MoviePtr flat = Movie::create({.id = "f", .episodes = {episode(1, std::nullopt, "f1"), episode(2, std::nullopt)}});
        p = playlistFromOwnEpisodes(*flat, 1, 2);
        QCOMPARE(p.entries.size(), 2);
        QCOMPARE(p.entries[1].value("title"), QStringLiteral("Capítulo 2"));
        QCOMPARE(p.entries[1].value("url"), QString());
        QVERIFY(!p.entries[1].contains("seasonNumber"));
        QCOMPARE(p.index, 1);
    }

    void catalogueLookup() {
        // A movie and a series share the id 7: each entry finds its own kind.
        const QList<MoviePtr> movies{movie("7")};
        const QList<MoviePtr> series{movie("7", 0, {}, {}, "series")};
        WatchHistoryItem entry;
        entry.movieId = QStringLiteral("7_ep_2");
        entry.type = QStringLiteral("series");
        QCOMPARE(catalogueTitleFor(entry, movies, series, {}), series[0]);
        entry.movieId = QStringLiteral("7");
        entry.type = QStringLiteral("movie");
        QCOMPARE(catalogueTitleFor(entry, movies, series, {}), movies[0]);
        entry.type = QStringLiteral("anime");
        QVERIFY(!catalogueTitleFor(entry, movies, series, {}));
        entry.title = QStringLiteral("Guardado");
        entry.imageUrl = QStringLiteral("http://x/p.png");
        const MoviePtr made = titleFromEntry(entry);
        QCOMPARE(made->id(), std::optional<QString>("7"));
        QCOMPARE(made->titulo(), std::optional<QString>("Guardado"));
        QCOMPARE(made->type(), std::optional<QString>("anime"));
        QCOMPARE(made->vistas(), 0);
    }

    void stopAudioOwners() {
        int a = 0, b = 0;
        int ownerA = 0, ownerB = 0;
        setStopAudioHook(&ownerA, [&a] { ++a; });
        setStopAudioHook(&ownerB, [&b] { ++b; });
        // The earlier page goes: the newer one's hook stays.
        QVERIFY(!clearStopAudioHook(&ownerA));
        QVERIFY(stopAudioHook());
        stopAudioHook()();
        QCOMPARE(b, 1);
        QCOMPARE(a, 0);
        QVERIFY(clearStopAudioHook(&ownerB));
        QVERIFY(!stopAudioHook());
        QVERIFY(!clearStopAudioHook(&ownerB));
    }
};

static hometest::Register<TestHomeRules> registeredTestHomeRules;

#include "tst_home_rules.moc"
