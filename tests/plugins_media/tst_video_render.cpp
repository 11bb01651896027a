// The video player plugin drawing real frames through mpv's render API into
// its OpenGL widget, on a real X display (Xvfb, software GL).

#include <QLabel>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "engine/services/video_player.h"
#include "tests/plugins_media/media_test_support.h"
#include "testbackend/build_paths.h"

using engine::VideoPlayerWidget;

class TestVideoRender : public QObject {
    Q_OBJECT

    mediatest::PluginHarness m_harness;
    engine::VideoPlayerFactory* m_factory = nullptr;

    // A window filled by a player that draws its picture (and plays no sound:
    // the test machine has no sound server).
    VideoPlayerWidget* playerInWindow(QWidget* window, QSize size) {
        window->resize(size);
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        engine::VideoPlayerOptions options;
        options.playAudio = false;
        VideoPlayerWidget* player = m_factory->create(window, options);
        layout->addWidget(player);
        return player;
    }

private slots:
    void initTestCase() {
        QString error;
        m_factory = m_harness.registerFor<engine::VideoPlayerFactory>(QStringLiteral("video_player"), &error);
        QVERIFY2(m_factory, qPrintable(error));
    }

    // The picture reaches the screen, whether the player was shown before the
    // media was opened or only once it was prepared (a screen that shows a
    // spinner until then), and the app's controls drawn above it stay on top.
    // Both pictures: OpenGL, and mpv's software renderer (what the player
    // picks where OpenGL runs on the CPU, as here).
    void drawsFrames_data() {
        QTest::addColumn<bool>("shownBeforeOpen");
        QTest::addColumn<QByteArray>("output");
        for (const char* output : {"gl", "software"}) {
            QTest::addRow("%s, shown, then opened", output) << true << QByteArray(output);
            QTest::addRow("%s, opened while hidden", output) << false << QByteArray(output);
        }
    }
    void drawsFrames() {
        QFETCH(bool, shownBeforeOpen);
        QFETCH(QByteArray, output);
        qputenv("REELVANE_VIDEO_OUTPUT", output);
        const auto restore = qScopeGuard([] { qunsetenv("REELVANE_VIDEO_OUTPUT"); });
        QWidget window;
        VideoPlayerWidget* player = playerInWindow(&window, QSize(320, 180));
        // A control of the app's own, laid over the picture.
        auto* control = new QLabel(player);
        control->setAutoFillBackground(true);
        control->setStyleSheet(QStringLiteral("background: rgb(255, 0, 255);"));
        control->setGeometry(0, 0, 40, 40);
        control->raise();

        QSignalSpy prepared(player, &VideoPlayerWidget::prepared);
        QSignalSpy errors(player, &VideoPlayerWidget::errorOccurred);
        if (shownBeforeOpen) {
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
        }
        player->openFile(buildpaths::mediaDir() + QStringLiteral("/sample_10s.mp4"));
        QVERIFY2(prepared.wait(10000), qPrintable(errors.value(0).value(0).toString()));
        if (!shownBeforeOpen) {
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
        }
        player->play();
        QTRY_VERIFY_WITH_TIMEOUT(player->position() >= 1.0, 5000);
        QCOMPARE(player->videoSize(), QSize(320, 180));

        // The test picture is colourful almost everywhere; black means no
        // frame got drawn.
        QImage frame;
        QTRY_VERIFY_WITH_TIMEOUT(
            (frame = player->grab().toImage(), mediatest::nonBlackShare(frame) > 0.5), 5000);
        const QPoint under(20, 20);
        QCOMPARE(QColor(frame.pixel(under * frame.devicePixelRatio())), QColor(255, 0, 255));
        QVERIFY2(errors.isEmpty(), qPrintable(errors.value(0).value(0).toString()));
    }

    // Behind a hidden surface playback keeps its pace (frames are taken
    // without being drawn), and the picture is there once shown.
    void playsWhileHidden() {
        QWidget window;
        VideoPlayerWidget* player = playerInWindow(&window, QSize(320, 180));
        QSignalSpy prepared(player, &VideoPlayerWidget::prepared);
        player->openFile(buildpaths::mediaDir() + QStringLiteral("/sample_10s.mp4"));
        QVERIFY(prepared.wait(10000));
        player->play();
        QTRY_VERIFY_WITH_TIMEOUT(player->position() >= 0.2, 5000);
        const double start = player->position();
        QElapsedTimer clock;
        clock.start();
        QTest::qWait(1500);
        const double mediaSeconds = player->position() - start;
        const double wallSeconds = clock.elapsed() / 1000.0;
        QVERIFY2(mediaSeconds > 0.8 * wallSeconds,
                 qPrintable(QStringLiteral("%1 s of media in %2 s").arg(mediaSeconds).arg(wallSeconds)));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY_WITH_TIMEOUT(mediatest::nonBlackShare(player->grab().toImage()) > 0.5, 5000);
    }

    // A player closed while it draws frees its renderer cleanly, and another
    // one can be made and draw right after.
    void closesWhilePlaying() {
        for (int round = 0; round < 2; ++round) {
            QWidget window;
            VideoPlayerWidget* player = playerInWindow(&window, QSize(160, 90));
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QSignalSpy prepared(player, &VideoPlayerWidget::prepared);
            player->openFile(buildpaths::mediaDir() + QStringLiteral("/hls/index.m3u8"));
            QVERIFY(prepared.wait(10000));
            player->play();
            QTRY_VERIFY_WITH_TIMEOUT(mediatest::nonBlackShare(player->grab().toImage()) > 0.5, 5000);
            delete player;
        }
    }
};

REELVANE_MEDIA_TEST_MAIN(tst_video_render, TestVideoRender)
#include "tst_video_render.moc"
