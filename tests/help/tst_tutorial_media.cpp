// The tutorial video in the real native player, as the local backend serves
// it from the anime project's public storage: it plays, records its progress
// under "tutorial_0", and a second opening follows the player's resume rule.

#include <QtTest>

#include "app/config/app_config.h"
#include "app/screens/player_screen.h"
#include "app/screens/tutorials_screen.h"
#include "engine/services/video_player.h"
#include "testbackend/test_backend.h"
#include "tests/backend/log_capture.h"
#include "tests/players/player_fixture.h"
#include "tests/plugins_media/media_test_support.h"
#include "tests/support/test_main.h"

namespace {
constexpr int kPlayTimeoutMs = 30000;
}

class TestTutorialMedia : public QObject {
    Q_OBJECT
    testbackend::TestBackend m_backend;
    mediatest::PluginHarness m_plugins;
    engine::VideoPlayerFactory* m_videoPlayers = nullptr;

    PlayerRequest request() {
        AppConfig config;
        config.animeProject.baseUrl = m_backend.projectUrl(QStringLiteral("anime")).toString();
        return TutorialsScreen::tutorialRequest(config);
    }

private slots:
    void initTestCase() {
        testlog::install();
        QString error;
        QVERIFY2(m_backend.start(&error), qPrintable(error));
        m_videoPlayers = m_plugins.registerFor<engine::VideoPlayerFactory>(QStringLiteral("video_player"), &error);
        QVERIFY2(m_videoPlayers, qPrintable(error));
    }

    void playsAndResumes_data() {
        QTest::addColumn<int>("stopAt");   // seconds played the first time
        QTest::addColumn<bool>("resumes");
        QTest::newRow("past five seconds: resumed") << 6 << true;
        QTest::newRow("five seconds or less: from the start") << 3 << false;
    }
    void playsAndResumes() {
        QFETCH(int, stopAt);
        QFETCH(bool, resumes);
        playertest::Stores stores;
        PlayerContext context = stores.context();
        context.videoPlayers = m_videoPlayers;
        PlayerScreen::Timing timing;
        timing.progressSaveMs = 200;
        {
            PlayerScreen first(request(), context);
            first.setTiming(timing);
            first.resize(960, 540);
            first.show();
            QTRY_VERIFY_WITH_TIMEOUT(first.controlsController(), kPlayTimeoutMs);
            QVERIFY2(!first.hasError(), qPrintable(first.videoController()->errorString()));
            QTRY_VERIFY_WITH_TIMEOUT(stores.history->getProgress("tutorial_0") &&
                                         stores.history->getProgress("tutorial_0")->lastPosition >= stopAt,
                                     kPlayTimeoutMs);
        }
        const WatchHistoryItem saved = *stores.history->getProgress("tutorial_0");
        QCOMPARE(saved.title, QString("Cómo descargar la App"));
        QCOMPARE(saved.imageUrl, QString("assets/quorrel_cover.png"));
        QCOMPARE(saved.totalDuration, 10);
        // Keep the stored point exactly where the case needs it.
        WatchProgress p;
        p.movieId = "tutorial_0";
        p.title = saved.title;
        p.imageUrl = saved.imageUrl;
        p.type = "tutorial";
        p.position = stopAt;
        p.duration = 10;
        stores.history->saveProgress(p);

        PlayerScreen second(request(), context);
        second.resize(960, 540);
        second.show();
        QTRY_VERIFY_WITH_TIMEOUT(second.controlsController(), kPlayTimeoutMs);
        QVERIFY(!second.hasError());
        const double at = second.videoController()->position();
        if (resumes) {
            // The player's seek lands asynchronously.
            QTRY_VERIFY2_WITH_TIMEOUT(second.videoController()->position() >= stopAt - 0.1,
                                      qPrintable(QString::number(second.videoController()->position())), 5000);
        } else {
            QVERIFY2(at < 2.0, qPrintable(QString::number(at)));
        }
    }
};

REELVANE_TEST_MAIN(help_tutorial_media, TestTutorialMedia)
#include "tst_tutorial_media.moc"
