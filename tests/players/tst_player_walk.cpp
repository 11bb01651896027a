// From a details page of the local backend's sample catalogue to the players,
// the way a user gets there: the application root, its stores, the route
// table and the real plugins. The play control of a title with a direct
// stream opens the native player, which shows its first frame, records the
// title in the watch history and, opened again, goes on from where it was
// paused; a title whose address is a server page opens the web-view player,
// which plays it and records it.

#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app/app_root.h"
#include "app/config/app_config.h"
#include "app/providers/download_provider.h"
#include "app/providers/movies_provider.h"
#include "app/providers/watch_history_provider.h"
#include "app/screens/details_screen.h"
#include "app/screens/player_screen.h"
#include "app/screens/windows_webview_player_screen.h"
#include "app/services/backend_client.h"
#include "app/services/platform_services.h"
#include "app/services/preferences.h"
#include "app/widgets/player_controls.h"
#include "engine/services/video_player.h"
#include "engine/services/web_view.h"
#include "tests/backend/server_fixture.h"
#include "tests/plugins_media/media_test_support.h"
#include "ui/navigator.h"

namespace {

constexpr int kPlayTimeoutMs = 30000;

template <class Page>
Page* topPage(ui::Navigator* navigator) {
    ui::Route* top = navigator->top();
    return top ? qobject_cast<Page*>(top->page()) : nullptr;
}

}  // namespace

class TstPlayerWalk : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void directStreamPlaysRecordsAndResumes();
    void serverPageOpensTheWebPlayer();
    void cleanupTestCase();

private:
    // Opens the details page of catalogue movie `id` and taps its play control.
    void play(const QString& id);
    ui::Navigator* navigator() { return m_root->navigator(); }

    QTemporaryDir m_dir;
    testbackend::TestBackend m_backend;  // with the sample catalogue
    mediatest::PluginHarness m_plugins;
    std::unique_ptr<backend::Client> m_client;
    std::unique_ptr<WatchHistoryProvider> m_history;
    std::unique_ptr<DownloadProvider> m_downloads;
    std::unique_ptr<MyApp> m_root;
};

void TstPlayerWalk::initTestCase() {
    QVERIFY(m_dir.isValid());
    Preferences::setStorePath(m_dir.filePath(QStringLiteral("prefs.ini")));
    Preferences::resetInstance();
    QString error;
    QVERIFY2(m_backend.start(&error), qPrintable(error));
    QVERIFY2(m_plugins.registerFor<engine::VideoPlayerFactory>(QStringLiteral("video_player"), &error), qPrintable(error));
    QVERIFY2(m_plugins.registerFor<engine::WebViewFactory>(QStringLiteral("web_view"), &error), qPrintable(error));
    platform::setServices(&m_plugins.services());

    AppConfig config;
    for (auto [project, name] : {std::pair{&config.catalogueProject, "catalogue"},
                                 std::pair{&config.commentsProject, "comments"},
                                 std::pair{&config.animeProject, "anime"}}) {
        project->baseUrl = m_backend.projectUrl(QString::fromLatin1(name)).toString();
        project->key = m_backend.anonKey(QString::fromLatin1(name));
    }
    config.siteBaseUrl = m_backend.siteUrl().toString();
    AppConfig::setCurrent(config);
    m_client = std::make_unique<backend::Client>(m_backend.projectUrl(QStringLiteral("catalogue")),
                                                 m_backend.anonKey(QStringLiteral("catalogue")),
                                                 testserver::fastOptions());
    setBackendClient(m_client.get());

    m_history = std::make_unique<WatchHistoryProvider>();
    m_downloads = std::make_unique<DownloadProvider>(m_dir.filePath(QStringLiteral("downloads")));
    m_root = std::make_unique<MyApp>(*m_history, *m_downloads);
    m_root->resize(1280, 800);
    m_root->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_root.get()));
    testasync::wait(m_root->moviesProvider().fetchMovies());
}

void TstPlayerWalk::play(const QString& id) {
    MoviePtr movie;
    for (const MoviePtr& m : m_root->moviesProvider().movieList)
        if (m->id() == id) movie = m;
    QVERIFY2(movie, "the sample catalogue has no such movie");
    auto* details = new DetailsScreen(movie);
    navigator()->push(details, ui::Transition::None);
    navigator()->finishTransition();
    QPushButton* control = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (QPushButton* b : details->findChildren<QPushButton*>(QStringLiteral("playButton")))
                if (b->isVisible()) control = b;
            return control != nullptr;
        }(),
        10000);
    QTest::mouseClick(control, Qt::LeftButton);
    navigator()->finishTransition();
}

void TstPlayerWalk::directStreamPlaysRecordsAndResumes() {
    // Movie 1 of the sample catalogue plays the backend's sample MP4.
    play(QStringLiteral("1"));
    auto* player = topPage<PlayerScreen>(navigator());
    QVERIFY2(player, "the play control did not open the native player");
    QTRY_VERIFY_WITH_TIMEOUT(player->videoController(), 5000);
    QSignalSpy firstFrame(player->videoController(), &engine::VideoPlayerWidget::firstFrameRendered);
    QTRY_VERIFY_WITH_TIMEOUT(player->controlsController() || player->hasError(), kPlayTimeoutMs);
    QVERIFY2(!player->hasError(), qPrintable(player->videoController()->errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(!firstFrame.isEmpty(), kPlayTimeoutMs);
    // Recorded at the opening.
    QVERIFY(m_history->getProgress(QStringLiteral("1")));
    QCOMPARE(m_history->history().first().videoUrl,
             std::optional<QString>(m_backend.mediaUrl(QStringLiteral("sample_10s.mp4")).toString()));

    // Paused, then moved past the resume threshold (a point of its own, not
    // one the clock happens to reach); the history timer keeps that point.
    QTRY_VERIFY_WITH_TIMEOUT(player->videoController()->position() >= 1.0, kPlayTimeoutMs);
    player->controlsController()->togglePlayPause();
    QTRY_VERIFY_WITH_TIMEOUT(player->videoController()->isPaused(), 5000);
    QSignalSpy landed(player->videoController(), &engine::VideoPlayerWidget::seekFinished);
    player->videoController()->seek(7.2);
    QVERIFY(landed.wait(kPlayTimeoutMs));
    QVERIFY(player->videoController()->isPaused());
    const int pausedAt = int(player->videoController()->position());
    QVERIFY2(pausedAt >= 6 && pausedAt < 9, qPrintable(QString::number(player->videoController()->position())));
    QTRY_COMPARE_WITH_TIMEOUT(m_history->getProgress(QStringLiteral("1"))->lastPosition, pausedAt, 20000);
    navigator()->pop();  // the player
    navigator()->finishTransition();
    navigator()->pop();  // the details page
    navigator()->finishTransition();
    QTRY_VERIFY(navigator()->routes().size() == 1);

    // Opened again from its details page: it goes on from the paused point.
    play(QStringLiteral("1"));
    player = topPage<PlayerScreen>(navigator());
    QVERIFY(player);
    QTRY_VERIFY_WITH_TIMEOUT(player->controlsController() || player->hasError(), kPlayTimeoutMs);
    QVERIFY(!player->hasError());
    QVERIFY2(player->videoController()->position() >= pausedAt - 0.1,
             qPrintable(QString::number(player->videoController()->position())));
    navigator()->pop();
    navigator()->finishTransition();
    navigator()->pop();
    navigator()->finishTransition();
}

void TstPlayerWalk::serverPageOpensTheWebPlayer() {
    // Movie 2 of the sample catalogue is a server page of the backend.
    play(QStringLiteral("2"));
    auto* player = topPage<WindowsWebviewPlayerScreen>(navigator());
    QVERIFY2(player, "the play control did not open the web-view player");
    QTRY_VERIFY_WITH_TIMEOUT(player->isInitialized() && !player->isLoading(), kPlayTimeoutMs);
    QCOMPARE(player->webView()->url(), m_backend.mediaUrl(QStringLiteral("embed/plays")));
    // The page's video plays.
    bool playing = false;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            bool done = false;
            player->webView()->runScript(QStringLiteral("document.getElementById('player').currentTime > 0.5"),
                                         engine::WebViewWidget::ScriptWorld::Page, [&](const QVariant& v) {
                                             playing = v.toBool();
                                             done = true;
                                         });
            QTest::qWaitFor([&] { return done; }, 5000);
            return playing;
        }(),
        kPlayTimeoutMs);
    // Its history timer records the title (every 10 s of playing).
    QTRY_VERIFY_WITH_TIMEOUT(m_history->getProgress(QStringLiteral("2")), 25000);
    QCOMPARE(m_history->getProgress(QStringLiteral("2"))->totalDuration, 1440);
    navigator()->pop();
    navigator()->finishTransition();
    navigator()->pop();
    navigator()->finishTransition();
}

void TstPlayerWalk::cleanupTestCase() {
    m_root.reset();
    setBackendClient(nullptr);
    m_client.reset();
    platform::setServices(nullptr);
}

int runPlayerWalk(int argc, char** argv) {
    TstPlayerWalk test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_player_walk.moc"
