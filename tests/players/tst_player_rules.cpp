/*
 * Checks the player's pure decision helpers one table at a time. The tables cover how a native
 * address is classified against the download list and folder, and how an episode id is rewritten
 * for another playlist entry. They also cover how numbers and server lists are read from entries,
 * which web-player addresses are loaded, when playback counts as ending short, and how NowPlaying
 * steps through a playlist and builds a progress record. Each *_data function fills rows that its
 * matching test fetches by column name, so the names and types must agree between the two.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "app/providers/download_provider.h"
#include "app/utils/now_playing.h"
#include "app/utils/player_rules.h"

using player_rules::NativeSource;
// QTest::addColumn and QFETCH need a metatype for every column type, so these two types must be
// declared before any table can use them.
Q_DECLARE_METATYPE(player_rules::NativeSource)
Q_DECLARE_METATYPE(std::optional<int>)

class TstPlayerRules : public QObject {
    Q_OBJECT

private slots:
    void nativeAddresses_data();
    void nativeAddresses();
    void episodeIds_data();
    void episodeIds();
    void entryNumbers();
    void webPlayerAddresses_data();
    void webPlayerAddresses();
    void startServers();
    void entryServerLists();
    void endsShort_data();
    void endsShort();
    void nowPlayingSteps();
};

// The rows expect any http or https address with a host to count as Network, even with a trailing
// blank, a bar in the query or no media ending. Other schemes, a missing host and bare paths are
// Refused. Rows beginning with @ are keys that nativeAddresses resolves to files it creates. Of
// those, only the completed download inside the folder gives LocalFile.
void TstPlayerRules::nativeAddresses_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<NativeSource>("expected");
    QTest::newRow("mp4") << "https://h/x.mp4" << NativeSource::Network;
    QTest::newRow("hls") << "http://h/live/index.m3u8" << NativeSource::Network;
    QTest::newRow("no media ending") << "https://h/stream?id=4" << NativeSource::Network;
    QTest::newRow("trailing blank") << "https://h/x.mp4 " << NativeSource::Network;
    QTest::newRow("bar in the query") << "https://h/stream?id=4|5" << NativeSource::Network;
    QTest::newRow("frame markup") << "<iframe src=\"https://h/e/1\"></iframe>" << NativeSource::WebContent;
    QTest::newRow("file scheme") << "file:///etc/passwd" << NativeSource::Refused;
    QTest::newRow("script") << "javascript:x" << NativeSource::Refused;
    QTest::newRow("lookalike scheme") << "httpx://h/x.mp4" << NativeSource::Refused;
    QTest::newRow("no host") << "http:///x.mp4" << NativeSource::Refused;
    QTest::newRow("local path, not a download") << "/home/u/x.mp4" << NativeSource::Refused;
    QTest::newRow("mpv protocol") << "edl://x" << NativeSource::Refused;
    QTest::newRow("completed download") << "@done" << NativeSource::LocalFile;
    QTest::newRow("running download") << "@running" << NativeSource::Refused;
    QTest::newRow("listed, outside the folder") << "@outside" << NativeSource::Refused;
    QTest::newRow("listed, climbs out") << "@climb" << NativeSource::Refused;
    QTest::newRow("listed link out of the folder") << "@link" << NativeSource::Refused;
}

// Each row builds a fresh temporary tree. It holds a Documents folder with one completed and one
// unfinished download, a file beside the folder, a path that climbs out with .., and a symbolic
// link inside the folder that points out. All five are listed as downloads, so refusing the last
// three must come from the path checks and not from the list.
void TstPlayerRules::nativeAddresses() {
    QFETCH(QString, address);
    QFETCH(NativeSource, expected);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Documents"));
    QDir().mkpath(folder);
    // QVERIFY inside the lambda returns only from the lambda. A failed open marks the test failed,
    // but the row goes on.
    const auto touch = [](const QString& path) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
    };
    const QString done = folder + QStringLiteral("/1_ep_2_1.mp4");
    const QString running = folder + QStringLiteral("/9_2.mp4");
    const QString outside = dir.filePath(QStringLiteral("secret.mp4"));
    const QString climb = folder + QStringLiteral("/../secret.mp4");
    const QString link = folder + QStringLiteral("/link.mp4");
    touch(done);
    touch(running);
    touch(outside);
    // The link's own path lies inside the folder while its target lies outside, so the classifier
    // has to follow the link to refuse it.
    QVERIFY(QFile::link(outside, link));
    QList<DownloadItem> downloads;
    for (const QString& path : {done, running, outside, climb, link}) {
        DownloadItem item;
        // baseName cuts at the first dot, so the ids come out as "1_ep_2_1", "9_2", "secret",
        // "secret" and "link". The climbing path and the outside file share one id.
        item.id = QFileInfo(path).baseName();
        item.localPath = path;
        // Only the file under the running path is unfinished. The entries that point outside the
        // folder are all marked completed.
        item.isCompleted = path != running;
        downloads << item;
    }
    const QHash<QString, QString> named{{"@done", done}, {"@running", running}, {"@outside", outside},
                                        {"@climb", climb}, {"@link", link}};
    // value(address, address) turns an @ key into its path and passes every other address through
    // unchanged.
    QCOMPARE(player_rules::classifyNativeAddress(named.value(address, address), downloads, folder), expected);
}

void TstPlayerRules::episodeIds_data() {
    QTest::addColumn<QString>("movieId");
    QTest::addColumn<std::optional<int>>("episode");
    QTest::addColumn<std::optional<int>>("season");  // the next entry's season
    QTest::addColumn<QString>("expected");
    // One empty optional serves for every missing episode or season.
    const std::optional<int> none;
    QTest::newRow("next episode") << "57_ep_3" << std::optional<int>(4) << none << "57_ep_4";
    QTest::newRow("no number") << "57_ep_3" << none << none << "57_ep_??";
    QTest::newRow("from ??") << "57_ep_??" << std::optional<int>(2) << none << "57_ep_2";
    QTest::newRow("title id") << "57" << std::optional<int>(4) << std::optional<int>(2) << "57";
    QTest::newRow("first marker counts") << "a_ep_b_ep_3" << std::optional<int>(5) << none << "a_ep_5";
    QTest::newRow("tutorial") << "tutorial_0" << std::optional<int>(1) << none << "tutorial_0";
    // Episodes of another season keep their season in the id.
    QTest::newRow("within season 2") << "57_ep_3_s2" << std::optional<int>(4) << std::optional<int>(2) << "57_ep_4_s2";
    QTest::newRow("season kept without one in the entry") << "57_ep_3_s2" << std::optional<int>(4) << none
                                                          << "57_ep_4_s2";
    QTest::newRow("season 1 keeps the plain form") << "57_ep_3" << std::optional<int>(4) << std::optional<int>(1)
                                                   << "57_ep_4";
    QTest::newRow("an old id in a season-2 list") << "57_ep_3" << std::optional<int>(4) << std::optional<int>(2)
                                                  << "57_ep_4_s2";
    QTest::newRow("a season without a number") << "57_ep_3_sid9" << std::optional<int>(4) << none << "57_ep_4_sid9";
}

void TstPlayerRules::episodeIds() {
    QFETCH(QString, movieId);
    QFETCH(std::optional<int>, episode);
    QFETCH(std::optional<int>, season);
    QFETCH(QString, expected);
    QCOMPARE(player_rules::episodeMovieId(movieId, episode, season), expected);
}

// entryNumber is expected to accept only whole-number text. "7" gives 7, while "x", an empty
// value, an absent key and "2.5" all give nullopt.
void TstPlayerRules::entryNumbers() {
    const PlaylistEntry e{{"episodeNumber", "7"}, {"seasonNumber", "x"}, {"title", ""}};
    QCOMPARE(player_rules::entryNumber(e, "episodeNumber"), std::optional<int>(7));
    QCOMPARE(player_rules::entryNumber(e, "seasonNumber"), std::nullopt);
    QCOMPARE(player_rules::entryNumber(e, "title"), std::nullopt);
    QCOMPARE(player_rules::entryNumber(e, "missing"), std::nullopt);
    QCOMPARE(player_rules::entryNumber({{"n", "2.5"}}, "n"), std::nullopt);
}

// The rows expect surrounding blanks to be trimmed and a scheme-relative "//h/x" to take https.
// Inner spaces are expected to survive. Bare hosts, other schemes and empty text yield no address.
void TstPlayerRules::webPlayerAddresses_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("expected");  // empty: not loaded
    QTest::newRow("scheme-relative") << "//h/x" << "https://h/x";
    QTest::newRow("http") << "http://a/e/1" << "http://a/e/1";
    QTest::newRow("https") << "https://a/e/1" << "https://a/e/1";
    QTest::newRow("blanks around") << " https://a/e/1 " << "https://a/e/1";
    QTest::newRow("space in the path") << "https://a/e/1 2" << "https://a/e/1 2";
    QTest::newRow("bare host") << "h.example/e/1" << "";
    QTest::newRow("script") << "javascript:alert(1)" << "";
    QTest::newRow("lookalike") << "httpx://h/e" << "";
    QTest::newRow("empty") << "" << "";
}

void TstPlayerRules::webPlayerAddresses() {
    QFETCH(QString, address);
    QFETCH(QString, expected);
    const auto url = player_rules::webPlayerAddress(address);
    // An empty optional is compared as an empty string, which is what the expected column uses for
    // "not loaded".
    QCOMPARE(url ? url->toString() : QString(), expected);
}

// The second server has no "server" name, so its label is built from its position. Index 1 gives
// "Servidor 2".
void TstPlayerRules::startServers() {
    const QList<ServerEntry> servers{{{"server", "Uno"}, {"url", "https://s1/e"}},
                                     {{"url", "https://s2/e"}},
                                     {{"server", "Tres"}, {"url", "https://s3/e"}}};
    // A matching url selects its own position, here index 2. An unknown url falls back to index 0
    // and that server's url.
    auto start = player_rules::startServer(servers, "https://s3/e");
    QCOMPARE(start.index, 2);
    QCOMPARE(start.url, QString("https://s3/e"));
    start = player_rules::startServer(servers, "https://elsewhere/e");
    QCOMPARE(start.index, 0);
    QCOMPARE(start.url, QString("https://s1/e"));
    // When the first server has no url, index 0 is still chosen, but the address passed in is kept
    // as the url.
    start = player_rules::startServer({{{"server", "Sin url"}}, {{"url", "https://s2/e"}}}, "https://v/e");
    QCOMPARE(start.index, 0);
    QCOMPARE(start.url, QString("https://v/e"));
    QCOMPARE(player_rules::serverLabel(servers, 0), QString("Uno"));
    QCOMPARE(player_rules::serverLabel(servers, 1), QString("Servidor 2"));
}

// servers_json is expected to become one ServerEntry per object, carrying its "server" and "url"
// fields.
void TstPlayerRules::entryServerLists() {
    PlaylistEntry e{{"url", "https://a/1"},
                    {"servers_json", R"([{"server":"A","url":"https://a/1"},{"server":"B","url":"https://b/1"}])"}};
    QList<ServerEntry> servers = player_rules::entryServers(e);
    QCOMPARE(servers.size(), 2);
    QCOMPARE(servers[1].value("url"), QString("https://b/1"));
    QCOMPARE(servers[1].value("server"), QString("B"));
    // A backslash carried over unescaped makes the text unreadable.
    e["servers_json"] = R"([{"server":"A\x","url":"https://a/1"}])";
    servers = player_rules::entryServers(e);
    QCOMPARE(servers.size(), 1);
    QCOMPARE(servers[0].value("url"), QString("https://a/1"));
    e.remove("servers_json");
    QCOMPARE(player_rules::entryServers(e).size(), 1);
}

// Returns QTest::qExec's result, which is zero only when every test function passed.
int runPlayerRules(int argc, char** argv) {
    TstPlayerRules test;
    return QTest::qExec(&test, argc, argv);
}


// The rows expect endedShort to be true only when a known length is clearly not reached. 9.96 of
// 10 s still counts as the end, and a duration of 0 means unknown, so it never counts as short.
void TstPlayerRules::endsShort_data() {
    QTest::addColumn<double>("position");
    QTest::addColumn<double>("duration");
    QTest::addColumn<bool>("expected");
    QTest::newRow("stopped at 2 of 10 s") << 2.0 << 10.0 << true;
    QTest::newRow("the last frame before the length") << 9.96 << 10.0 << false;
    QTest::newRow("at the length") << 10.0 << 10.0 << false;
    QTest::newRow("length unknown") << 3.0 << 0.0 << false;
    QTest::newRow("a long film cut in the middle") << 3600.0 << 7200.0 << true;
}

void TstPlayerRules::endsShort() {
    QFETCH(double, position);
    QFETCH(double, duration);
    QFETCH(bool, expected);
    QCOMPARE(player_rules::endedShort(position, duration), expected);
}

// The request starts on playlist index 0. The second entry has no season, and the third has
// neither an episode nor a season, so these test how the id is derived from the current one.
void TstPlayerRules::nowPlayingSteps() {
    PlayerRequest request;
    request.videoUrl = "https://v/1";
    request.title = "Uno";
    request.movieId = "57_ep_1_s2";  // season 2, episode 1
    request.episodeNumber = 1;
    request.seasonNumber = 2;
    request.type = "series";
    request.imageUrl = "https://i/p.png";
    request.playlist = {{{"url", "https://v/1"}, {"title", "Uno"}, {"episodeNumber", "1"}, {"seasonNumber", "2"}},
                        {{"url", "https://v/2"}, {"title", "Dos"}, {"episodeNumber", "2"}},
                        {{"url", "https://v/x"}, {"title", "Extra"}}};
    const NowPlaying first = NowPlaying::start(request);
    // The NowPlaying values are, in order, url, title, index, episode, season and id.
    QCOMPARE(first, (NowPlaying{"https://v/1", "Uno", 0, 1, 2, QString("57_ep_1_s2")}));
    // Stepping by -1 from the first entry, or by 3 in a list of three, leaves the playlist and
    // gives nullopt.
    QCOMPARE(first.stepped(request.playlist, -1), std::nullopt);
    QCOMPARE(first.stepped(request.playlist, 3), std::nullopt);
    const NowPlaying second = *first.stepped(request.playlist, +1);
    // The entry's season is empty, yet the id keeps "_s2" from the id it was derived from.
    QCOMPARE(second, (NowPlaying{"https://v/2", "Dos", 1, 2, std::nullopt, QString("57_ep_2_s2")}));
    QCOMPARE(*second.stepped(request.playlist, +1), (NowPlaying{"https://v/x", "Extra", 2, std::nullopt, std::nullopt,
                                                                 QString("57_ep_??_s2")}));
    QCOMPARE(*second.stepped(request.playlist, -1), (NowPlaying{"https://v/1", "Uno", 0, 1, 2, QString("57_ep_1_s2")}));

    WatchProgress record = second.record(request, 30, 2700);
    QCOMPARE(record.movieId, QString("57_ep_2_s2"));
    // The record takes its title, image and season fields as the assertions below show. The title
    // comes from the request, the episode title, url and numbers come from the current item, and
    // position and duration come from the arguments.
    QCOMPARE(record.title, QString("Uno"));  // the title's, not the episode's
    QCOMPARE(record.episodeTitle, std::optional<QString>("Dos"));
    QCOMPARE(record.videoUrl, std::optional<QString>("https://v/2"));
    QCOMPARE(record.episodeNumber, std::optional<int>(2));
    QCOMPARE(record.seasonNumber, std::nullopt);
    QCOMPARE(record.imageUrl, QString("https://i/p.png"));
    QCOMPARE((QList<int>{record.position, record.duration}), (QList<int>{30, 2700}));
    // Without an id nothing moves to an episode's; the record's id is empty.
    request.movieId.reset();
    // With no id at the start, stepping yields no id either, and the record falls back to an empty
    // string.
    const NowPlaying anonymous = *NowPlaying::start(request).stepped(request.playlist, +1);
    QCOMPARE(anonymous.movieId, std::nullopt);
    QCOMPARE(anonymous.record(request, 10, 1440).movieId, QString());
}

#include "tst_player_rules.moc"
