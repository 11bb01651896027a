// Both players end to end: the real video player and web view plugins,
// loaded the way the host loads them, playing what the local backend serves.

#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

#include "app/screens/player_screen.h"
#include "app/screens/windows_webview_player_screen.h"
#include "app/widgets/player_controls.h"
#include "engine/services/video_player.h"
#include "engine/services/web_view.h"
#include "player_fixture.h"
#include "testbackend/test_backend.h"
#include "tests/backend/log_capture.h"
#include "tests/plugins_media/media_test_support.h"
#include "ui/snack_bar.h"
#include "testbackend/build_paths.h"
#include "tests/support/test_main.h"

using playertest::entry;

namespace {

constexpr int kPlayTimeoutMs = 30000;

QString mediaFile(const QString& name) { return buildpaths::mediaDir() + QStringLiteral("/") + name; }

// An address on which nothing listens.
QUrl refusedAddress() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1/embed/1").arg(port));
}

QVariant runPageScript(engine::WebViewWidget* view, const QString& script) {
    QVariant result;
    bool done = false;
    view->runScript(script, engine::WebViewWidget::ScriptWorld::Page, [&](const QVariant& r) {
        result = r;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 10000)) return {};
    return result;
}

}  // namespace

class TstPlayersMedia : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void nativePlaysMp4ResumesAndMovesOnToHls();
    void nativePlaysADownloadedFile();
    void nativeEndOfStream_data();
    void nativeEndOfStream();
    void webPlayerSwitchesPastFailingServers();
    void webPlayerPageScript();

private:
    PlayerContext context(playertest::Stores& stores) {
        PlayerContext c = stores.context();
        c.videoPlayers = m_videoPlayers;
        c.webViews = m_webViews;
        return c;
    }

    testbackend::TestBackend m_backend;
    mediatest::PluginHarness m_plugins;
    engine::VideoPlayerFactory* m_videoPlayers = nullptr;
    engine::WebViewFactory* m_webViews = nullptr;
};

void TstPlayersMedia::initTestCase() {
    testlog::install();
    QString error;
    QVERIFY2(m_backend.start(&error), qPrintable(error));
    m_videoPlayers = m_plugins.registerFor<engine::VideoPlayerFactory>(QStringLiteral("video_player"), &error);
    QVERIFY2(m_videoPlayers, qPrintable(error));
    m_webViews = m_plugins.registerFor<engine::WebViewFactory>(QStringLiteral("web_view"), &error);
    QVERIFY2(m_webViews, qPrintable(error));
}

void TstPlayersMedia::nativePlaysMp4ResumesAndMovesOnToHls() {
    playertest::Stores stores;
    const QString mp4 = m_backend.mediaUrl(QStringLiteral("sample_10s.mp4")).toString();
    const QString hls = m_backend.mediaUrl(QStringLiteral("hls/index.m3u8")).toString();
    stores.saveEntry(QStringLiteral("s1_ep_1"), 6, 7200, 1, 1);

    PlayerRequest request;
    request.player = PlayerRequest::Player::Native;
    request.videoUrl = mp4;
    request.title = QStringLiteral("Serie de prueba");
    request.playlist = {entry(mp4, "Episodio 1", "1"), entry(hls, "Episodio 2", "2")};
    request.movieId = QStringLiteral("s1_ep_1");
    request.type = QStringLiteral("series");
    request.seasonNumber = 1;
    request.episodeNumber = 1;
    PlayerScreen screen(request, context(stores));
    PlayerScreen::Timing timing;
    timing.progressSaveMs = 300;
    timing.countdownTickMs = 150;
    screen.setTiming(timing);
    screen.resize(960, 540);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    QVERIFY(screen.videoController());
    QSignalSpy firstFrame(screen.videoController(), &engine::VideoPlayerWidget::firstFrameRendered);

    QTRY_VERIFY_WITH_TIMEOUT(screen.controlsController(), kPlayTimeoutMs);
    QVERIFY2(!screen.hasError(), qPrintable(screen.videoController()->errorString()));
    // Resumed at the stored point, then playing on.
    QVERIFY(screen.videoController()->position() >= 5.9);
    QTRY_VERIFY_WITH_TIMEOUT(!firstFrame.isEmpty(), kPlayTimeoutMs);
    // The opening save keeps the stored point with the default length; the
    // timer's saves then carry the file's real length.
    QTRY_COMPARE_WITH_TIMEOUT(stores.history->getProgress("s1_ep_1", 1, 1)->totalDuration, 10, kPlayTimeoutMs);
    QVERIFY(stores.history->getProgress("s1_ep_1", 1, 1)->lastPosition >= 6);

    // Ten seconds are all within the last twenty: the card counts down and
    // the HLS episode follows.
    QTRY_VERIFY_WITH_TIMEOUT(screen.showsNextEpisode() || screen.nowPlaying().index == 1, kPlayTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(screen.nowPlaying().index, 1, kPlayTimeoutMs);
    QCOMPARE(stores.history->history().first().movieId, QString("s1_ep_2"));
    QTRY_VERIFY_WITH_TIMEOUT(screen.controlsController(), kPlayTimeoutMs);
    QVERIFY2(!screen.hasError(), qPrintable(screen.videoController()->errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(screen.videoController()->position() > 1.0, kPlayTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(stores.history->getProgress("s1_ep_2", 2, 1)->lastPosition >= 1, kPlayTimeoutMs);
}

void TstPlayersMedia::nativePlaysADownloadedFile() {
    playertest::Stores stores;
    const QString file = stores.addCompletedDownload(QStringLiteral("77"), mediaFile(QStringLiteral("sample_10s.mp4")));
    PlayerRequest request;
    request.player = PlayerRequest::Player::Native;
    request.videoUrl = file;
    request.title = QStringLiteral("Película descargada");
    request.movieId = QStringLiteral("77");
    request.type = QStringLiteral("movie");
    // The continue-watching row reopens a played download without the flag.
    request.isOffline = false;
    PlayerScreen screen(request, context(stores));
    screen.resize(960, 540);
    screen.show();
    QTRY_VERIFY_WITH_TIMEOUT(screen.controlsController(), kPlayTimeoutMs);
    QVERIFY(!screen.hasError());
    QTRY_VERIFY_WITH_TIMEOUT(screen.videoController()->position() > 1.0, kPlayTimeoutMs);
}

void TstPlayersMedia::nativeEndOfStream_data() {
    QTest::addColumn<QString>("after");  // what follows the end
    QTest::addColumn<bool>("cut");       // the connection drops half way, for good
    QTest::newRow("the end of the file") << "" << false;
    QTest::newRow("played again after the end") << "play" << false;
    QTest::newRow("a seek back, then pause, after the end") << "seek" << false;
    QTest::newRow("a stream cut half way") << "" << true;
}

// A stream that was served whole and played to its end is not a lost
// connection, whatever follows its end; one whose data stopped coming half
// way is, and shows the error view.
void TstPlayersMedia::nativeEndOfStream() {
    QFETCH(QString, after);
    QFETCH(bool, cut);
    const QString path = QStringLiteral("/media/sample_10s.mp4");
    m_backend.clearFaults();
    if (cut) {
        // Half the body, then the server refuses every request to go on.
        m_backend.setFault(path, testbackend::Fault::withStatus(503));
        m_backend.setFault(path, testbackend::Fault::cutMidBody(), 1);
    }
    playertest::Stores stores;
    // Resumed near the end, so that it ends soon.
    if (!cut) stores.saveEntry(QStringLiteral("e1"), 7, 2700);
    PlayerRequest request;
    request.player = PlayerRequest::Player::Native;
    request.videoUrl = m_backend.mediaUrl(QStringLiteral("sample_10s.mp4")).toString();
    request.title = QStringLiteral("Hasta el final");
    request.movieId = QStringLiteral("e1");
    request.type = QStringLiteral("movie");
    testlog::clear();
    PlayerScreen screen(request, context(stores));
    screen.resize(960, 540);
    screen.show();
    QTRY_VERIFY_WITH_TIMEOUT(screen.controlsController() || screen.hasError(), kPlayTimeoutMs);
    QVERIFY(!screen.hasError());
    QPointer<engine::VideoPlayerWidget> video = screen.videoController();
    QVERIFY(video);
    if (!cut) QVERIFY(video->position() >= 6.9);

    QTRY_VERIFY_WITH_TIMEOUT(screen.hasError() || (video && video->hasEnded()), kPlayTimeoutMs);
    const QStringList endLines = testlog::messages(QtDebugMsg).filter(QStringLiteral("PlayerScreen: the stream ended at"));
    if (cut) {
        QVERIFY(screen.hasError());
        QCOMPARE(endLines.size(), 1);
        m_backend.clearFaults();
        return;
    }
    QVERIFY2(!screen.hasError(), qPrintable(endLines.join('\n')));
    QVERIFY(video->mediaEnd().lastPosition >= 9.0);

    // The error view drops the video: every wait below ends with it.
    if (after == QLatin1String("play")) {
        screen.controlsController()->togglePlayPause();
        QTRY_VERIFY_WITH_TIMEOUT(!video || (!video->hasEnded() && video->position() > 0.5 && video->position() < 5),
                                 kPlayTimeoutMs);
    } else if (after == QLatin1String("seek")) {
        QSignalSpy landed(video.data(), &engine::VideoPlayerWidget::seekFinished);
        video->seek(2.0);
        video->pause();
        QTRY_VERIFY_WITH_TIMEOUT(!video || (!landed.isEmpty() && !video->hasEnded()), kPlayTimeoutMs);
        QVERIFY(!video || video->isPaused());
    }
    QVERIFY2(!screen.hasError(), qPrintable(testlog::messages(QtDebugMsg).join('\n')));
    QVERIFY(screen.controlsController());
    QVERIFY(testlog::messages(QtDebugMsg).filter(QStringLiteral("PlayerScreen: the stream ended at")).isEmpty());
}

void TstPlayersMedia::webPlayerSwitchesPastFailingServers() {
    playertest::Stores stores;
    PlayerRequest request;
    request.videoUrl = m_backend.mediaUrl(QStringLiteral("embed/broken")).toString();
    request.title = QStringLiteral("Anime de prueba");
    request.movieId = QStringLiteral("a1_ep_1");
    request.type = QStringLiteral("anime");
    request.servers = {
        {{"server", "Roto"}, {"url", m_backend.mediaUrl(QStringLiteral("embed/broken")).toString()}},
        {{"server", "Retirado"}, {"url", m_backend.mediaUrl(QStringLiteral("embed/unavailable")).toString()}},
        {{"server", "Caído"}, {"url", refusedAddress().toString()}},
        {{"server", "Colgado"}, {"url", m_backend.mediaUrl(QStringLiteral("embed/hang")).toString()}},
        {{"server", "Bueno"}, {"url", m_backend.mediaUrl(QStringLiteral("embed/plays")).toString()}},
    };
    WindowsWebviewPlayerScreen screen(request, context(stores));
    WindowsWebviewPlayerScreen::Timing timing;
    timing.loadingTimeoutMs = 5000;
    screen.setTiming(timing);
    screen.resize(960, 540);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    for (int index = 1; index <= 4; ++index) {
        QTRY_COMPARE_WITH_TIMEOUT(screen.serverIndex(), index, 20000);
        QCOMPARE(screen.switchCount(), index);
        // The hanging server's time-out is armed: the good one that follows
        // gets all the time a busy machine needs to load it.
        if (index == 3) screen.setTiming({120000, timing.progressMs});
    }
    QTRY_VERIFY_WITH_TIMEOUT(!screen.isLoading(), 20000);
    // The good server plays and is left alone.
    QTest::qWait(5000);
    QCOMPARE(screen.serverIndex(), 4);
    QCOMPARE(screen.switchCount(), 4);
    QVERIFY(stores.history->getProgress("a1_ep_1"));
    QCOMPARE(stores.history->history().first().videoUrl,
             std::optional<QString>(m_backend.mediaUrl(QStringLiteral("embed/plays")).toString()));
}

void TstPlayersMedia::webPlayerPageScript() {
    playertest::Stores stores;
    PlayerRequest request;
    request.videoUrl = m_backend.mediaUrl(QStringLiteral("embed/popups")).toString();
    request.title = QStringLiteral("Con anuncios");
    WindowsWebviewPlayerScreen screen(request, context(stores));
    screen.resize(960, 540);
    screen.show();
    QTRY_VERIFY_WITH_TIMEOUT(screen.isInitialized() && !screen.isLoading(), 20000);
    const int windowsBefore = int(QApplication::topLevelWidgets().size());
    QTRY_COMPARE_WITH_TIMEOUT(
        runPageScript(screen.webView(), QStringLiteral("getComputedStyle(document.querySelector('.ad-banner')).display")),
        QVariant(QStringLiteral("none")), 10000);
    QCOMPARE(runPageScript(screen.webView(), QStringLiteral("String(window.open('/media/ads/popup.html', '_blank'))")),
             QVariant(QStringLiteral("undefined")));
    QCOMPARE(runPageScript(screen.webView(),
                           QStringLiteral("getComputedStyle(document.querySelector('div[class*=\"overlay\"]')).pointerEvents")),
             QVariant(QStringLiteral("none")));
    QTest::qWait(500);
    QCOMPARE(int(QApplication::topLevelWidgets().size()), windowsBefore);
    QCOMPARE(screen.webView()->url(), m_backend.mediaUrl(QStringLiteral("embed/popups")));
}

int runPlayerWalk(int argc, char** argv);

// The host's start-up as far as these plugins care (see REELVANE_MEDIA_TEST_MAIN),
// then the players on their own and the walk from a details page.
REELVANE_TEST_PROGRAM(tst_players_media) {
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    int failures = 0;
    {
        TstPlayersMedia test;
        QTEST_SET_MAIN_SOURCE_PATH
        failures += QTest::qExec(&test, argc, argv);
    }
    failures += runPlayerWalk(argc, argv);
    return failures == 0 ? 0 : 1;
}

#include "tst_players_media.moc"
