// The details page's shared rules on their own: season grouping and
// selection, episode ids, the two playlists, the direct-stream and
// downloadable tests, the player routing, recommendations, and how a
// download shows on the page's controls.

#include <QJsonArray>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "app/providers/download_provider.h"
#include "app/utils/download_display.h"
#include "app/utils/download_key.h"
#include "app/utils/episode_utils.h"
#include "app/utils/player_routing.h"
#include "app/utils/player_rules.h"
#include "app/utils/stream_address.h"
#include "app/utils/title_recommendations.h"
#include "app/widgets/download_buttons.h"
#include "tests/support/test_main.h"
#include "ui/label.h"

using namespace episodes;

namespace {

Episode ep(int number, std::optional<int> season, QList<VideoIframe> servers = {}, std::optional<QString> image = {}) {
    Episode e;
    e.number = number;
    e.title = QStringLiteral("E%1").arg(number);
    e.seasonNumber = season;
    e.videoIframes = std::move(servers);
    e.image = std::move(image);
    return e;
}

MoviePtr titleWith(QList<Episode> list) {
    return Movie::create(MovieFields{.id = QStringLiteral("abc"), .titulo = QStringLiteral("T"),
                                     .imagenUrl = QStringLiteral("https://img.example/p.jpg"), .episodes = list});
}

QList<QJsonObject> rows(const QJsonArray& array) {
    QList<QJsonObject> out;
    for (const QJsonValue& v : array) out << v.toObject();
    return out;
}

MoviePtr titled(const QString& id, QStringList genres) {
    return Movie::create(MovieFields{.id = id, .titulo = id, .generos = std::move(genres)});
}

QStringList ids(const QList<MoviePtr>& list) {
    QStringList out;
    for (const MoviePtr& m : list) out << m->id().value_or(QStringLiteral("-"));
    return out;
}

DownloadItem item(double progress, qint64 done, qint64 total, double speed, bool completed = false) {
    DownloadItem d;
    d.id = QStringLiteral("x");
    d.progress = progress;
    d.downloadedBytes = done;
    d.totalBytes = total;
    d.speed = speed;
    d.isCompleted = completed;
    return d;
}

}  // namespace

Q_DECLARE_METATYPE(std::optional<int>)

class TestDetailsRules : public QObject {
    Q_OBJECT

private slots:
    // ---- seasons --------------------------------------------------------------
    void groupingFoldsMissingSeasonsIntoTheFirst() {
        const MoviePtr t = titleWith({ep(1, 2), ep(5, std::nullopt), ep(2, 1), ep(3, 2)});
        const auto groups = groupIntoSeasons(*t);
        QVERIFY(groups);
        QCOMPARE(groups->seasons.size(), 2);
        QCOMPARE(groups->seasons[0].value("season_name").toString(), QStringLiteral("Temporada 1"));
        QCOMPARE(groups->seasons[1].value("season_name").toString(), QStringLiteral("Temporada 2"));
        QCOMPARE(groups->seasons[1].value("id").toInteger(), 2);
        const auto numbers = [&](qint64 s) {
            QList<int> out;
            for (const QJsonObject& r : groups->episodesBySeason.value(s)) out << r.value("episode_number").toInt();
            return out;
        };
        // The title's order within a season, not the numbers' order.
        QCOMPARE(numbers(1), (QList<int>{5, 2}));
        QCOMPARE(numbers(2), (QList<int>{1, 3}));
    }

    void noSeasonNumberMeansNoSeasons() {
        QVERIFY(!groupIntoSeasons(*titleWith({ep(1, std::nullopt), ep(2, std::nullopt)})));
        QVERIFY(!groupIntoSeasons(*titleWith({})));
    }

    void episodeRecordFields() {
        const Episode withServers = ep(4, 1, {{QStringLiteral("A"), QStringLiteral("https://a/4")},
                                              {QStringLiteral("B"), QStringLiteral("https://b/4")}});
        const QJsonObject r = episodeRecord(withServers, 1, QStringLiteral("https://img.example/p.jpg"));
        QCOMPARE(r.value("img_url").toString(), QStringLiteral("https://img.example/p.jpg"));
        QVERIFY(r.value("thumbnail_url").isNull());
        QCOMPARE(r.value("iframe_url").toString(), QStringLiteral("https://a/4"));
        QCOMPARE(r.value("video_iframes").toArray().size(), 2);
        QCOMPARE(r.value("video_iframes").toArray()[1].toObject().value("iframe_url").toString(),
                 QStringLiteral("https://b/4"));
        const QJsonObject bare = episodeRecord(ep(5, 1, {}, QStringLiteral("https://img.example/e5.jpg")), 1, {});
        QCOMPARE(bare.value("iframe_url").toString(), QString());
        QCOMPARE(bare.value("img_url").toString(), QStringLiteral("https://img.example/e5.jpg"));
    }

    void fetchedSeasonSelection_data() {
        QTest::addColumn<QJsonArray>("seasons");
        QTest::addColumn<std::optional<int>>("initial");
        QTest::addColumn<int>("expected");  // -1: none
        const QJsonArray two{QJsonObject{{"id", 10}, {"season_number", 1}}, QJsonObject{{"id", 11}, {"season_number", 2}}};
        QTest::newRow("initial 2 picks the second") << two << std::optional<int>(2) << 1;
        QTest::newRow("initial 5 falls back to the first") << two << std::optional<int>(5) << 0;
        QTest::newRow("no initial season") << two << std::optional<int>() << 0;
        QTest::newRow("number as text") << QJsonArray{QJsonObject{{"id", 1}, {"season_number", "1"}},
                                                      QJsonObject{{"id", 2}, {"season_number", "02"}}}
                                        << std::optional<int>(2) << 1;
        QTest::newRow("no rows") << QJsonArray{} << std::optional<int>(1) << -1;
    }
    void fetchedSeasonSelection() {
        QFETCH(QJsonArray, seasons);
        QFETCH(std::optional<int>, initial);
        QFETCH(int, expected);
        const auto chosen = selectFetchedSeason(rows(seasons), initial);
        QCOMPARE(chosen ? int(*chosen) : -1, expected);
    }

    void groupedSeasonSelection() {
        const auto groups = groupIntoSeasons(*titleWith({ep(1, 3), ep(1, 2), ep(1, 4)}));
        QVERIFY(groups);
        QCOMPARE(selectGroupedSeason(groups->seasons, 4), std::optional<qint64>(4));
        QCOMPARE(selectGroupedSeason(groups->seasons, 5), std::optional<qint64>(2));
        QCOMPARE(selectGroupedSeason(groups->seasons, std::nullopt), std::optional<qint64>(2));
        QCOMPARE(selectGroupedSeason({}, 1), std::optional<qint64>());
    }

    // ---- episode ids and playlists -------------------------------------------------
    // An episode's id names its season, keeps the old form for season 1, and
    // never names two episodes of one title alike.
    void seasonEpisodeIds_data() {
        QTest::addColumn<QJsonObject>("season");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("expected");
        QTest::newRow("S1E1 keeps its form") << QJsonObject{{"id", 40}, {"season_number", 1}} << "1" << "215_ep_1";
        QTest::newRow("S2E1 names its season") << QJsonObject{{"id", 41}, {"season_number", 2}} << "1" << "215_ep_1_s2";
        QTest::newRow("S1E11") << QJsonObject{{"id", 40}, {"season_number", 1}} << "11" << "215_ep_11";
        QTest::newRow("S11E1") << QJsonObject{{"id", 50}, {"season_number", "11"}} << "1" << "215_ep_1_s11";
        QTest::newRow("season 0") << QJsonObject{{"id", 39}, {"season_number", 0}} << "3" << "215_ep_3_s0";
        QTest::newRow("season without a number") << QJsonObject{{"id", 77}} << "2" << "215_ep_2_sid77";
        QTest::newRow("row without a number") << QJsonObject{{"id", 41}, {"season_number", 2}} << "??" << "215_ep_??_s2";
    }
    void seasonEpisodeIds() {
        QFETCH(QJsonObject, season);
        QFETCH(QString, number);
        QFETCH(QString, expected);
        const QString id = episodeId(QStringLiteral("215"), number, seasonPart(season));
        QCOMPARE(id, expected);
        QCOMPARE(titleIdOf(id), QStringLiteral("215"));
        QCOMPARE(seasonPartOf(id), seasonPart(season));
    }

    void episodeIdsNeverCollide() {
        QSet<QString> seen;
        for (int season = 0; season <= 12; ++season)
            for (int number = 1; number <= 12; ++number) {
                const QString id = episodeId(QStringLiteral("215"), number, seasonPart(season));
                QVERIFY2(!seen.contains(id), qPrintable(id));
                seen.insert(id);
                // What download file names keep unchanged.
                QVERIFY2(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]+$")).match(id).hasMatch(), qPrintable(id));
            }
        // Episodes of a title without seasons keep the plain form.
        QCOMPARE(episodeId(QStringLiteral("215"), 4, seasonPart(std::nullopt)), QStringLiteral("215_ep_4"));
        QCOMPARE(seasonPartOf(QStringLiteral("215")), QString());
    }

    void episodeIds() {
        QCOMPARE(episodeId(QStringLiteral("abc"), 7), QStringLiteral("abc_ep_7"));
        QCOMPARE(episodeId(std::nullopt, 3), QStringLiteral("_ep_3"));
        QCOMPARE(episodeId(QStringLiteral("abc"), episodeLabelNumber(QJsonObject{})), QStringLiteral("abc_ep_??"));
        QCOMPARE(titleIdOf(QStringLiteral("57_ep_3")), QStringLiteral("57"));
        QCOMPARE(titleIdOf(QStringLiteral("57")), QStringLiteral("57"));
        QCOMPARE(titleIdOf(QStringLiteral("a_ep_b_ep_c")), QStringLiteral("a"));
    }

    // Which stored download stands for a title or an episode.
    void downloadLookup_data() {
        QTest::addColumn<QStringList>("stored");   // "<id>@<originalUrl>" each
        QTest::addColumn<QString>("key");          // "title:<id>", "episode:<id>", "season:<id>|<legacy>|<address>"
        QTest::addColumn<QString>("found");        // the id of the record found, "" none
        QTest::addColumn<QString>("startId");      // the id a new download starts under
        const QStringList s1e1{"215_ep_1@https://h/s1e1.mp4"};
        QTest::newRow("S1E1 downloaded: S1E1 has it")
            << s1e1 << "season:215_ep_1|215_ep_1|https://h/s1e1.mp4" << "215_ep_1" << "215_ep_1";
        QTest::newRow("S1E1 downloaded: S2E1 has none and downloads under its own id")
            << s1e1 << "season:215_ep_1_s2|215_ep_1|https://h/s2e1.mp4" << "" << "215_ep_1_s2";
        QTest::newRow("both downloaded")
            << QStringList{"215_ep_1@https://h/s1e1.mp4", "215_ep_1_s2@https://h/s2e1.mp4"}
            << "season:215_ep_1_s2|215_ep_1|https://h/s2e1.mp4" << "215_ep_1_s2" << "215_ep_1_s2";
        QTest::newRow("a season's own record whatever its address is now")
            << QStringList{"215_ep_1_s2@https://h/old.mp4"} << "season:215_ep_1_s2|215_ep_1|https://h/s2e1.mp4"
            << "215_ep_1_s2" << "215_ep_1_s2";
        // Stored before ids named seasons, from Season 2's episode 1.
        const QStringList old{"215_ep_1@https://h/s2e1.mp4 "};
        QTest::newRow("old form: stands for the episode it came from")
            << old << "season:215_ep_1_s2|215_ep_1|https://h/s2e1.mp4" << "215_ep_1" << "215_ep_1_s2";
        QTest::newRow("old form: never for Season 1's episode of that number")
            << old << "season:215_ep_1|215_ep_1|https://h/s1e1.mp4" << "" << "215_ep_1_s1";
        QTest::newRow("old form taken: Season 1 downloads beside it")
            << QStringList{"215_ep_1@https://h/s2e1.mp4", "215_ep_1_s1@https://h/s1e1.mp4"}
            << "season:215_ep_1|215_ep_1|https://h/s1e1.mp4" << "215_ep_1_s1" << "215_ep_1_s1";
        QTest::newRow("a title without seasons: by id alone")
            << QStringList{"kaze_ep_1@https://h/old.mp4"} << "episode:kaze_ep_1" << "kaze_ep_1" << "kaze_ep_1";
        // A movie and a series of the same id: the series' episode played from
        // the chooser records under the title id, yet never takes the movie's file.
        const QStringList movie{"215@https://h/movie.mp4"};
        QTest::newRow("movie: its own file") << movie << "title:215" << "215" << "215";
        QTest::newRow("series' episode: not the movie's file") << movie << "episode:215" << "" << "215";
        QTest::newRow("nothing stored") << QStringList{} << "title:215" << "" << "215";
    }
    void downloadLookup() {
        QFETCH(QStringList, stored);
        QFETCH(QString, key);
        QFETCH(QString, found);
        QFETCH(QString, startId);
        QHash<QString, DownloadItem> store;
        for (const QString& record : stored) {
            DownloadItem d;
            d.id = record.section('@', 0, 0);
            d.originalUrl = record.section('@', 1);
            d.isCompleted = true;
            store.insert(d.id, d);
        }
        const DownloadLookup byId = [&](const QString& id) -> std::optional<DownloadItem> {
            if (!store.contains(id)) return std::nullopt;
            return store.value(id);
        };
        const QString kind = key.section(':', 0, 0);
        const QStringList parts = key.section(':', 1).split('|');
        const DownloadKey k = kind == "title"     ? DownloadKey::title(parts[0])
                              : kind == "episode" ? DownloadKey::episode(parts[0])
                                                  : DownloadKey::seasonEpisode(parts[0], parts[1], parts[2]);
        const std::optional<DownloadItem> item = downloadFor(k, byId);
        QCOMPARE(item ? item->id : QString(), found);
        QCOMPARE(downloadIdToStart(k, byId), startId);
    }

    void downloadIdsNeedALetterOrDigit_data() {
        QTest::addColumn<QString>("id");  // "-": none
        QTest::addColumn<bool>("usable");
        QTest::newRow("none") << "-" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("blanks") << "   " << false;
        QTest::newRow("signs only") << "-_-" << false;
        QTest::newRow("digits") << "215" << true;
        QTest::newRow("letter beyond ascii") << "ñ" << true;
    }
    void downloadIdsNeedALetterOrDigit() {
        QFETCH(QString, id);
        QFETCH(bool, usable);
        QCOMPARE(isDownloadId(id == "-" ? std::nullopt : std::optional<QString>(id)), usable);
    }

    void seasonRowsAreSortedAndPlaylisted() {
        const QList<QJsonObject> input = rows(QJsonArray{
            QJsonObject{{"episode_number", 3}, {"iframe_url", "https://v/3"}},
            QJsonObject{{"episode_number", "1"}, {"iframe_url", "https://v/1"}},
            QJsonObject{{"title", "sin número"}},
            QJsonObject{{"episode_number", 2}, {"iframe_url", "https://v/2"}},
        });
        const QList<QJsonObject> sorted = sortedByEpisodeNumber(input);
        QStringList order;
        for (const QJsonObject& r : sorted) order << episodeLabelNumber(r);
        QCOMPARE(order, (QStringList{"??", "1", "2", "3"}));
        QCOMPARE(episodeNumberOf(sorted[0]), std::optional<int>());
        QCOMPARE(episodeNumberOf(sorted[1]), std::optional<int>(1));

        const QList<PlaylistEntry> list = seasonPlaylist(sorted, QJsonObject{{"id", 9}, {"season_number", 2}});
        QCOMPARE(list.size(), 4);
        QCOMPARE(list[0], (PlaylistEntry{{"url", ""}, {"title", "Episodio ??"}, {"episodeNumber", ""}, {"seasonNumber", "2"}}));
        QCOMPARE(list[2], (PlaylistEntry{{"url", "https://v/2"}, {"title", "Episodio 2"}, {"episodeNumber", "2"},
                                         {"seasonNumber", "2"}}));
        QCOMPARE(seasonPlaylist(sorted, QJsonObject{{"id", 9}})[1].value("seasonNumber"), QString());
    }

    void ownEpisodePlaylistAndServers() {
        const QList<Episode> list{
            ep(1, std::nullopt, {{QStringLiteral("Uno \"HD\""), QStringLiteral("https://a/\"1\"")},
                                 {QStringLiteral("Dos\\"), QStringLiteral("https://b/1")}}),
            ep(2, std::nullopt),
        };
        const QList<PlaylistEntry> p = ownEpisodePlaylist(list);
        QCOMPARE(p[0].value("url"), QStringLiteral("https://a/\"1\""));
        QCOMPARE(p[0].value("title"), QStringLiteral("Capítulo 1"));
        QCOMPARE(p[0].value("episodeNumber"), QStringLiteral("1"));
        QVERIFY(!p[0].contains("seasonNumber"));
        // Quotes removed, backslash kept as it is, "server" before "url", no spaces.
        QCOMPARE(p[0].value("servers_json"),
                 QStringLiteral("[{\"server\":\"Uno HD\",\"url\":\"https://a/1\"},{\"server\":\"Dos\\\",\"url\":\"https://b/1\"}]"));
        QCOMPARE(p[1].value("servers_json"), QStringLiteral("[]"));
        QCOMPARE(p[1].value("url"), QString());
        QVERIFY(!ownEpisodePlaylist(list, false)[0].contains("servers_json"));
        const QList<ServerEntry> servers = serverEntries(list[0]);
        QCOMPARE(servers.size(), 2);
        QCOMPARE(servers[1], (ServerEntry{{"server", "Dos\\"}, {"url", "https://b/1"}}));
        QCOMPARE(serverLabel(servers[0], 0), QStringLiteral("Uno \"HD\""));
        QCOMPARE(serverLabel(ServerEntry{{"url", "https://c/1"}}, 1), QStringLiteral("Opción 2"));
        QCOMPARE(serverLabel(ServerEntry{{"server", ""}}, 2), QString());
    }

    // ---- address tests ----------------------------------------------------------------
    void directStream_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("direct");
        QTest::newRow("mp4") << "https://h/v.mp4" << true;
        QTest::newRow("m3u8") << "https://h/list.m3u8" << true;
        QTest::newRow("listed host") << "https://cdn.example-media.net/watch/9" << true;
        QTest::newRow("capital extension") << "https://h/v.MP4" << false;
        QTest::newRow("query after extension") << "https://h/v.mp4?x=1" << false;
        QTest::newRow("server page") << "https://h/embed/9" << false;
        QTest::newRow("empty") << "" << false;
    }
    void directStream() {
        QFETCH(QString, address);
        QFETCH(bool, direct);
        QCOMPARE(streams::isDirectStream(address, {QStringLiteral("cdn.example-media.net")}), direct);
    }

    // One rule for what may reach a player, the web view, the downloader and
    // the system opener: addresses as users and the backend write them pass,
    // anything that is not an http(s) address with a host does not.
    void webAddresses_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("parsed");  // the address sent, fully encoded; "" refused
        QTest::newRow("plain") << "https://h.example/v.mp4" << "https://h.example/v.mp4";
        QTest::newRow("trailing blank") << "https://h.example/embed/9 " << "https://h.example/embed/9";
        QTest::newRow("blanks and a line break around") << "\t https://h.example/v.mp4\n" << "https://h.example/v.mp4";
        QTest::newRow("space in the path") << "https://h.example/embed/a b" << "https://h.example/embed/a%20b";
        QTest::newRow("bar in the query") << "https://h.example/e?s=a|b" << "https://h.example/e?s=a%7Cb";
        QTest::newRow("capital scheme") << "HTTP://h.example/x" << "http://h.example/x";
        QTest::newRow("port") << "http://127.0.0.1:54321/media/x.mp4" << "http://127.0.0.1:54321/media/x.mp4";
        QTest::newRow("javascript") << "javascript:alert(1)" << "";
        QTest::newRow("javascript after blanks") << "  javascript:alert(1)" << "";
        QTest::newRow("file") << "file:///etc/passwd" << "";
        QTest::newRow("data") << "data:text/html,<script>alert(1)</script>" << "";
        QTest::newRow("lookalike scheme") << "httpx://h.example/x.mp4" << "";
        QTest::newRow("ftp") << "ftp://h.example/x.mp4" << "";
        QTest::newRow("no host") << "http:///x.mp4" << "";
        QTest::newRow("scheme alone") << "https://" << "";
        QTest::newRow("bare path") << "/x.mp4" << "";
        QTest::newRow("scheme-relative") << "//h.example/x" << "";
        QTest::newRow("space in the host") << "http://h exa.mple/x" << "";
        QTest::newRow("empty") << "" << "";
    }
    void webAddresses() {
        QFETCH(QString, address);
        QFETCH(QString, parsed);
        const std::optional<QUrl> url = streams::webUrl(address);
        QCOMPARE(url ? url->toString(QUrl::FullyEncoded) : QString(), parsed);
        QCOMPARE(streams::isWebAddress(address), !parsed.isEmpty());
        // The players take the same addresses.
        const std::optional<QUrl> native = player_rules::webAddress(address);
        QCOMPARE(native ? native->toString(QUrl::FullyEncoded) : QString(), parsed);
        if (!parsed.isEmpty()) {
            const std::optional<QUrl> web = player_rules::webPlayerAddress(address);
            QCOMPARE(web ? web->toString(QUrl::FullyEncoded) : QString(), parsed);
        }
    }

    void downloadable_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("downloadable");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("iframe in capitals") << "https://h/IFRAME/9" << false;
        QTest::newRow("listed host, mixed case") << "https://www.StreamHost.io/v/1.mp4" << false;
        QTest::newRow("plain file") << "https://h/v.mp4" << true;
        QTest::newRow("a page elsewhere") << "https://h/watch?v=1" << true;
    }
    void downloadable() {
        QFETCH(QString, address);
        QFETCH(bool, downloadable);
        QCOMPARE(streams::isDownloadable(address, {QStringLiteral("streamhost"), QStringLiteral("other.tv")}),
                 downloadable);
    }

    // ---- routing ----------------------------------------------------------------------
    void routing_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("titleId");       // "-": none
        QTest::addColumn<QString>("override");      // "-": none
        QTest::addColumn<QString>("key");           // the download asked for: "title:<id>", "episode:<id>", "" none
        QTest::addColumn<QString>("stored");        // "<id>:done", "<id>:partial", "<id>:outside", "" nothing
        QTest::addColumn<bool>("lookups");          // false: the continue-watching row
        QTest::addColumn<QString>("expected");      // "none", "native", "offline", "web"
        QTest::addColumn<QString>("movieId");       // expected recording id ("-": none)
        QTest::newRow("empty address") << "" << "m1" << "-" << "title:m1" << "" << true << "none" << "-";
        QTest::newRow("completed download") << "https://h/page" << "m1" << "-" << "title:m1" << "m1:done" << true
                                            << "offline" << "m1";
        QTest::newRow("completed download of the episode id")
            << "https://h/v.mp4" << "abc" << "abc_ep_7" << "episode:abc_ep_7" << "abc_ep_7:done" << true << "offline"
            << "abc_ep_7";
        // The server chooser records under the title id; a movie of that id
        // has a file, which is not this episode's.
        QTest::newRow("chooser: a title's file of the same id is not the episode's")
            << "https://h/embed/1" << "m1" << "-" << "episode:m1_ep_7" << "m1:done" << true << "web" << "m1";
        QTest::newRow("download outside the folder") << "https://h/v.mp4" << "m1" << "-" << "title:m1" << "m1:outside"
                                                     << true << "none" << "-";
        QTest::newRow("incomplete download ignored") << "https://h/v.mp4" << "m1" << "-" << "title:m1" << "m1:partial"
                                                     << true << "native" << "m1";
        QTest::newRow("direct") << "https://h/v.m3u8" << "m1" << "-" << "title:m1" << "" << true << "native" << "m1";
        QTest::newRow("server page") << "https://h/embed/1" << "m1" << "-" << "title:m1" << "" << true << "web" << "m1";
        QTest::newRow("web view without id") << "https://h/embed/1" << "-" << "-" << "" << "" << true << "web" << "";
        // Addresses as users and the backend write them.
        QTest::newRow("trailing blank") << "https://h/v.mp4 " << "m1" << "-" << "" << "" << true << "native" << "m1";
        QTest::newRow("leading blank") << "  https://h/embed/1" << "m1" << "-" << "" << "" << true << "web" << "m1";
        QTest::newRow("space in the path") << "https://h/embed/a b" << "m1" << "-" << "" << "" << true << "web" << "m1";
        QTest::newRow("bar in the query") << "https://h/embed/1?s=a|b" << "m1" << "-" << "" << "" << true << "web" << "m1";
        QTest::newRow("file scheme") << "file:///etc/passwd.mp4" << "m1" << "-" << "" << "" << true << "none" << "-";
        QTest::newRow("javascript") << "javascript:alert(1)" << "m1" << "-" << "" << "" << true << "none" << "-";
        QTest::newRow("ftp mp4") << "ftp://h/v.mp4" << "m1" << "-" << "" << "" << true << "none" << "-";
        QTest::newRow("bare path") << "/tmp/v.mp4" << "m1" << "-" << "" << "" << true << "none" << "-";
        QTest::newRow("no host") << "http:///v.mp4" << "m1" << "-" << "" << "" << true << "none" << "-";
        QTest::newRow("continue watching: no lookup, stored id")
            << "https://h/v.mp4" << "57" << "57_ep_3" << "episode:57_ep_3" << "57_ep_3:done" << false << "native"
            << "57_ep_3";
    }
    void routing() {
        QFETCH(QString, address);
        QFETCH(QString, titleId);
        QFETCH(QString, override);
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(bool, lookups);
        QFETCH(QString, expected);
        QFETCH(QString, movieId);
        QTemporaryDir folder;
        QTemporaryDir elsewhere;
        const auto opt = [](const QString& v) { return v == "-" ? std::nullopt : std::optional<QString>(v); };

        routing::PlayArgs args;
        args.address = address;
        args.title = QStringLiteral("T");
        args.playlist = {PlaylistEntry{{"url", "a"}}, PlaylistEntry{{"url", "b"}}};
        args.index = 1;
        args.episodeNumber = 7;
        args.seasonNumber = 2;
        args.movieIdOverride = opt(override);
        if (key.startsWith("title:")) args.download = DownloadKey::title(key.mid(6));
        if (key.startsWith("episode:")) args.download = DownloadKey::episode(key.mid(8));
        args.servers = {ServerEntry{{"server", "S"}, {"url", "https://h/embed/1"}}};
        routing::Environment env;
        env.downloadsFolder = folder.path();
        env.directStreamHostFragments = {QStringLiteral("cdn.example-media.net")};
        const QString state = stored.section(':', 1);
        const QString localPath =
            (state == "outside" ? elsewhere.path() : folder.path()) + QStringLiteral("/video.mp4");
        QStringList asked;
        if (lookups) {
            env.download = [&](const QString& id) -> std::optional<DownloadItem> {
                asked << id;
                if (stored.isEmpty() || id != stored.section(':', 0, 0)) return std::nullopt;
                DownloadItem d;
                d.id = id;
                d.localPath = localPath;
                d.isCompleted = state != "partial";
                return d;
            };
        }
        const routing::TitleFacts facts{opt(titleId), QStringLiteral("https://img/p.jpg"), std::nullopt};
        const std::optional<PlayerRequest> r = routing::routePlayer(args, facts, env);

        if (expected == "none") {
            QVERIFY(!r);
            return;
        }
        QVERIFY(r);
        QCOMPARE(r->movieId, opt(movieId));
        QCOMPARE(r->title, QStringLiteral("T"));
        QCOMPARE(r->episodeNumber, std::optional<int>(7));
        QCOMPARE(r->seasonNumber, std::optional<int>(2));
        QCOMPARE(r->imageUrl, QStringLiteral("https://img/p.jpg"));
        if (!lookups) QVERIFY(asked.isEmpty());
        if (expected == "offline") {
            QCOMPARE(r->player, PlayerRequest::Player::Native);
            QVERIFY(r->isOffline);
            QCOMPARE(r->videoUrl, localPath);
            QVERIFY(r->playlist.isEmpty());
            QCOMPARE(r->initialIndex, 0);
        } else if (expected == "native") {
            QCOMPARE(r->player, PlayerRequest::Player::Native);
            QVERIFY(!r->isOffline);
            QCOMPARE(r->videoUrl, address);
            QCOMPARE(r->playlist.size(), 2);
            QCOMPARE(r->initialIndex, 1);
            QVERIFY(r->servers.isEmpty());
        } else {
            QCOMPARE(r->player, PlayerRequest::Player::WebView);
            QVERIFY(!r->isOffline);
            QCOMPARE(r->videoUrl, address);
            QCOMPARE(r->type, QStringLiteral("movie"));
            QCOMPARE(r->initialIndex, 1);
            QCOMPARE(r->servers.size(), 1);
        }
    }

    // ---- recommendations --------------------------------------------------------------
    void recommendations_data() {
        QTest::addColumn<QStringList>("genres");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("first genre, folded; movies, then anime, then series; not itself; six at most")
            << QStringList{" Acción", "Drama"} << QStringList{"m1", "m3", "a1", "s1", "s2", "s3"};
        QTest::newRow("second genre does not count") << QStringList{"Terror", "Acción"} << QStringList{"a2"};
        QTest::newRow("empty genre list") << QStringList{} << QStringList{};
    }
    void recommendations() {
        QFETCH(QStringList, genres);
        QFETCH(QStringList, expected);
        const QList<MoviePtr> movies{titled("self", {"accion"}), titled("m1", {"Drama", "ACCIÓN"}),
                                     titled("m2", {"Comedia"}), titled("m3", {"acción"})};
        const QList<MoviePtr> anime{titled("a1", {"Accion "}), titled("a2", {"terror"})};
        const QList<MoviePtr> series{titled("s1", {"acción"}), titled("s2", {"acción"}), titled("s3", {"acción"}),
                                     titled("s4", {"acción"})};
        const MoviePtr self = titled("self", genres);
        QCOMPARE(ids(titleRecommendations(*self, movies, anime, series)), expected);
        const MoviePtr noGenres = Movie::create(MovieFields{.id = QStringLiteral("x")});
        QVERIFY(titleRecommendations(*noGenres, movies, anime, series).isEmpty());
    }

    // ---- download display --------------------------------------------------------------
    void percentAndColour_data() {
        QTest::addColumn<double>("progress");
        QTest::addColumn<QString>("percent");
        QTest::addColumn<QString>("colour");
        QTest::newRow("0.004") << 0.004 << "0%" << "#f44336";
        QTest::newRow("0.49") << 0.49 << "49%" << "#f44336";
        QTest::newRow("0.5") << 0.5 << "50%" << "#ff9800";
        QTest::newRow("0.79") << 0.79 << "79%" << "#ff9800";
        QTest::newRow("0.8") << 0.8 << "80%" << "#4caf50";
        QTest::newRow("0.996") << 0.996 << "100%" << "#4caf50";
    }
    void percentAndColour() {
        QFETCH(double, progress);
        QFETCH(QString, percent);
        QFETCH(QString, colour);
        QCOMPARE(downloads_view::percentText(progress), percent);
        QCOMPARE(downloads_view::progressColor(progress).name(), colour);
    }

    void displayState() {
        using downloads_view::State;
        QCOMPARE(downloads_view::stateOf(std::nullopt), State::Idle);
        QCOMPARE(downloads_view::stateOf(item(0.3, 3, 10, 1)), State::Downloading);
        QCOMPARE(downloads_view::stateOf(item(1, 10, 10, 0, true)), State::Completed);
    }

    void narrowButtonTexts() {
        TitleDownloadButton b(nullptr, DownloadKey::title(QStringLiteral("x")), TitleDownloadButton::Form::Narrow);
        QCOMPARE(b.texts(), QStringList{"Descargar"});
        b.showItem(item(0.25, 2560, 10240, 2048));
        QCOMPARE(b.texts().value(0), QStringLiteral("Descargando 25%"));
        QCOMPARE(b.texts().value(1), formatSpeed(2048));
        QCOMPARE(b.texts().value(2), formatBytes(2560) + " / " + formatBytes(10240));
        QCOMPARE(b.texts().value(3), formatEta(2560, 10240, 2048));
        QCOMPARE(b.bar()->maximum(), 1000);
        QCOMPARE(b.bar()->property("barColor").value<QColor>().name(), QStringLiteral("#f44336"));
        // Unknown size, no speed: "?" total, the cancel hint, a bar without a value.
        b.showItem(item(0, 4096, 0, 0));
        QCOMPARE(b.texts(), (QStringList{"Descargando 0%", formatBytes(4096) + " / ?", "Toca para cancelar"}));
        QCOMPARE(b.bar()->maximum(), 0);
        b.showItem(item(1, 10, 10, 0, true));
        QCOMPARE(b.texts(), QStringList{"Descargado"});
    }

    void wideButtonTexts() {
        TitleDownloadButton b(nullptr, DownloadKey::title(QStringLiteral("x")), TitleDownloadButton::Form::Wide);
        b.showItem(item(0.6, 6144, 10240, 1024));
        QCOMPARE(b.texts(), (QStringList{"60% • " + formatSpeed(1024), formatBytes(6144) + " / " + formatBytes(10240),
                                         "Toca para cancelar"}));
        QCOMPARE(b.bar()->property("barColor").value<QColor>().name(), QStringLiteral("#f44336"));
        b.showItem(item(0, 10, 0, 0));
        QCOMPARE(b.texts(), (QStringList{"0%", "Toca para cancelar"}));
        QCOMPARE(b.bar()->maximum(), 0);
    }

    void pressesFollowTheState() {
        TitleDownloadButton b(nullptr, DownloadKey::title(QStringLiteral("x")), TitleDownloadButton::Form::Narrow);
        int starts = 0, cancels = 0;
        connect(&b, &DownloadControl::startRequested, this, [&] { ++starts; });
        connect(&b, &DownloadControl::cancelRequested, this, [&] { ++cancels; });
        b.resize(300, 60);
        QTest::mouseClick(&b, Qt::LeftButton);
        QCOMPARE(starts, 1);
        b.showItem(item(0.2, 2, 10, 1));
        QTest::mouseClick(&b, Qt::LeftButton);
        QCOMPARE(cancels, 1);
        b.showItem(item(1, 10, 10, 0, true));
        QTest::mouseClick(&b, Qt::LeftButton);
        QCOMPARE(starts + cancels, 2);
    }

    void episodeIndicatorStates() {
        EpisodeDownloadIndicator i(nullptr, DownloadKey::episode(QStringLiteral("abc_ep_3")), QStringLiteral("Cap 3"));
        QCOMPARE(i.accessibleName(), QStringLiteral("Descargar Cap 3"));
        QCOMPARE(i.toolTip(), ui::plainToolTip(i.accessibleName()));
        i.showItem(item(0.42, 4200, 10000, 100));
        QCOMPARE(i.accessibleName(), "Descargando 42% • " + formatBytes(4200) + " • Toca para cancelar");
        QVERIFY(!i.ring()->spins());
        QCOMPARE(i.ring()->text(), QStringLiteral("42%"));
        i.showItem(item(0, 4200, 0, 100));
        QVERIFY(i.ring()->spins());
        i.showItem(item(1, 10000, 10000, 0, true));
        QCOMPARE(i.accessibleName(), "Descargado • " + formatBytes(10000));
        i.showItem(item(1, 10000, 0, 0, true));
        QCOMPARE(i.accessibleName(), QStringLiteral("Descargado • "));
    }
};

REELVANE_TEST_MAIN(tst_details_rules, TestDetailsRules)
#include "tst_details_rules.moc"
