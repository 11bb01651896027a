// The video player plugin on real libmpv, headless (no picture, no sound),
// playing the build-time sample media from a file and over loopback HTTP.

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <memory>

#include "engine/services/video_player.h"
#include "plugins/video_player/decoder_threads.h"
#include "tests/plugins_media/media_test_support.h"
#include "tests/support/static_file_server.h"
#include "testbackend/build_paths.h"

using engine::VideoPlayerWidget;

namespace {

const QString kMediaDir = buildpaths::mediaDir();
constexpr int kPrepareTimeoutMs = 10000;

}  // namespace

class TestVideoPlayer : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<VideoPlayerWidget> makePlayer() {
        return std::unique_ptr<VideoPlayerWidget>(
            m_factory->create(nullptr, engine::VideoPlayerOptions::headless()));
    }

    // Opens a source described by a test row: "url:<path on the server>",
    // "file:<absolute path>" or "rawurl:<address>".
    void open(VideoPlayerWidget* player, const QString& source) {
        if (source.startsWith(QLatin1String("url:"))) {
            player->openUrl(m_server->url(source.mid(4)));
        } else if (source.startsWith(QLatin1String("rawurl:"))) {
            player->openUrl(QUrl(source.mid(7)));
        } else {
            player->openFile(source.mid(5));
        }
    }

    mediatest::PluginHarness m_harness;
    engine::VideoPlayerFactory* m_factory = nullptr;
    std::unique_ptr<testsupport::StaticFileServer> m_server;
    QTemporaryDir m_tmp;

private slots:
    // The decoder's threads follow the picture's size, within the cores.
    void decoderThreads_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("cores");
        QTest::addColumn<int>("threads");
        QTest::newRow("size unknown: the decoder chooses") << 0 << 1080 << 8 << 0;
        QTest::newRow("SD") << 640 << 360 << 8 << 2;
        QTest::newRow("720p") << 1280 << 720 << 8 << 2;
        QTest::newRow("1080p") << 1920 << 1080 << 8 << 3;
        QTest::newRow("1080p on one core") << 1920 << 1080 << 1 << 2;
        QTest::newRow("1440p") << 2560 << 1440 << 8 << 5;
        QTest::newRow("4K, as many as the cores") << 3840 << 2160 << 8 << 8;
        QTest::newRow("4K on many cores") << 3840 << 2160 << 32 << 12;
        QTest::newRow("8K, never more than 16") << 7680 << 4320 << 64 << 16;
    }
    void decoderThreads() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, cores);
        QFETCH(int, threads);
        QCOMPARE(video_player::decoderThreadsFor(width, height, cores), threads);
    }

    void initTestCase() {
        QString error;
        m_factory = m_harness.registerFor<engine::VideoPlayerFactory>(QStringLiteral("video_player"), &error);
        QVERIFY2(m_factory, qPrintable(error));
        QVERIFY(QFileInfo::exists(kMediaDir + QStringLiteral("/sample_10s.mp4")));
        QVERIFY(m_tmp.isValid());

        m_server = std::make_unique<testsupport::StaticFileServer>(kMediaDir);
        QVERIFY(m_server->start());

        // A network playlist whose segments are files on this computer, and a
        // local playlist whose segments are on the network: both must stay
        // unplayable, whatever the playlist format allows.
        QByteArray toLocal = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n"
                             "#EXT-X-PLAYLIST-TYPE:VOD\n";
        QByteArray toNetwork = toLocal;
        for (int i = 0; i < 5; ++i) {
            const QString segment = QStringLiteral("/hls/seg_%1.ts").arg(i, 3, 10, QLatin1Char('0'));
            toLocal += "#EXTINF:2.0,\n" + QUrl::fromLocalFile(kMediaDir + segment).toEncoded() + '\n';
            toNetwork += "#EXTINF:2.0,\n" + m_server->url(segment).toEncoded() + '\n';
        }
        toLocal += "#EXT-X-ENDLIST\n";
        toNetwork += "#EXT-X-ENDLIST\n";
        // A stream whose third segment never arrives.
        QByteArray stalling = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n"
                              "#EXT-X-PLAYLIST-TYPE:VOD\n";
        for (const char* segment : {"/hls/seg_000.ts", "/hls/seg_001.ts", "/stall.ts", "/hls/seg_003.ts"}) {
            stalling += "#EXTINF:2.0,\n" + m_server->url(QString::fromLatin1(segment)).toEncoded() + '\n';
        }
        stalling += "#EXT-X-ENDLIST\n";
        m_server->addRoute(QStringLiteral("/stalling.m3u8"), stalling, "application/vnd.apple.mpegurl");
        m_server->addStall(QStringLiteral("/stall.ts"));
        m_server->addRoute(QStringLiteral("/remote_to_local.m3u8"), toLocal,
                           "application/vnd.apple.mpegurl");
        QFile local(m_tmp.filePath(QStringLiteral("local_to_network.m3u8")));
        QVERIFY(local.open(QIODevice::WriteOnly));
        local.write(toNetwork);
        local.close();
        // A network address that redirects to a local file.
        m_server->addRedirect(QStringLiteral("/redirect_to_file.mp4"),
                              QUrl::fromLocalFile(kMediaDir + QStringLiteral("/sample_10s.mp4"))
                                  .toEncoded());
        m_server->addRedirect(QStringLiteral("/redirect_to_http.mp4"),
                              m_server->url(QStringLiteral("/sample_10s.mp4")).toEncoded());
    }

    // Prepared paused with its duration, plays on play(), seeks where it is
    // told, and reports the end.
    void playsThrough_data() {
        QTest::addColumn<QString>("source");
        QTest::newRow("mp4 over http") << QStringLiteral("url:/sample_10s.mp4");
        QTest::newRow("hls over http") << QStringLiteral("url:/hls/index.m3u8");
        QTest::newRow("mp4 over http, redirected") << QStringLiteral("url:/redirect_to_http.mp4");
        QTest::newRow("local mp4") << QStringLiteral("file:") + kMediaDir + QStringLiteral("/sample_10s.mp4");
        QTest::newRow("local hls") << QStringLiteral("file:") + kMediaDir + QStringLiteral("/hls/index.m3u8");
    }
    void playsThrough() {
        QFETCH(QString, source);
        auto player = makePlayer();
        QSignalSpy prepared(player.get(), &VideoPlayerWidget::prepared);
        QSignalSpy errors(player.get(), &VideoPlayerWidget::errorOccurred);
        QSignalSpy positions(player.get(), &VideoPlayerWidget::positionChanged);
        QSignalSpy seeks(player.get(), &VideoPlayerWidget::seekFinished);
        QSignalSpy ended(player.get(), &VideoPlayerWidget::ended);

        // Chosen for the sample's 320x180 picture once the file is open.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("decoder threads: 2 for 320x180$")));
        open(player.get(), source);
        QVERIFY2(prepared.wait(kPrepareTimeoutMs), qPrintable(player->errorString()));
        QCOMPARE(prepared.count(), 1);
        QVERIFY2(qAbs(prepared.first().first().toDouble() - 10.0) < 0.3,
                 qPrintable(QString::number(prepared.first().first().toDouble())));
        QVERIFY(player->isPrepared());
        QVERIFY(player->isPaused());

        // Opened paused: time stands still until play().
        QTest::qWait(300);
        QVERIFY2(player->position() < 0.2, qPrintable(QString::number(player->position())));

        player->play();
        QTRY_VERIFY_WITH_TIMEOUT(player->position() >= 0.5, 5000);
        QVERIFY(!player->isPaused());
        QVERIFY(!positions.isEmpty());

        player->seek(8.8);
        QVERIFY(seeks.wait(5000));
        const double landed = seeks.first().first().toDouble();
        QVERIFY2(landed >= 8.3 && landed <= 9.4, qPrintable(QString::number(landed)));
        QVERIFY(!player->hasEnded());

        QVERIFY(ended.wait(5000));
        QCOMPARE(ended.count(), 1);
        QVERIFY(player->hasEnded());
        QVERIFY2(player->position() >= 9.5, qPrintable(QString::number(player->position())));
        QVERIFY2(errors.isEmpty(), qPrintable(player->errorString()));
    }

    // A seek made as soon as the media is prepared, by a program too busy to
    // come back at once (the opening's own restart of playback is already
    // on its way), is reported where it landed, not at the start.
    void seekRightAfterPreparedLands_data() {
        QTest::addColumn<QString>("source");
        QTest::newRow("mp4 over http") << QStringLiteral("url:/sample_10s.mp4");
        QTest::newRow("local mp4") << QStringLiteral("file:") + kMediaDir + QStringLiteral("/sample_10s.mp4");
    }
    void seekRightAfterPreparedLands() {
        QFETCH(QString, source);
        auto player = makePlayer();
        QList<double> landings;
        connect(player.get(), &VideoPlayerWidget::prepared, this, [&] {
            QThread::msleep(200);
            player->seek(7.0);
        });
        connect(player.get(), &VideoPlayerWidget::seekFinished, this, [&](double at) {
            landings << at;
            QCOMPARE(player->position(), at);
        });
        open(player.get(), source);
        QTRY_VERIFY_WITH_TIMEOUT(!landings.isEmpty(), kPrepareTimeoutMs);
        QVERIFY2(landings.first() >= 6.5 && landings.first() <= 7.5, qPrintable(QString::number(landings.first())));
        QTest::qWait(200);
        QCOMPARE(landings.size(), 1);
    }

    // The end is reported with how far the source was read and the last
    // position played, and that report stays while the media plays again.
    void endReportsHowFarItGot() {
        auto player = makePlayer();
        QSignalSpy prepared(player.get(), &VideoPlayerWidget::prepared);
        QSignalSpy ended(player.get(), &VideoPlayerWidget::ended);
        player->openUrl(m_server->url(QStringLiteral("/sample_10s.mp4")));
        QVERIFY(prepared.wait(kPrepareTimeoutMs));
        QCOMPARE(player->mediaEnd().duration, 0.0);
        player->seek(8.5);
        player->play();
        QVERIFY(ended.wait(5000));
        const engine::MediaEnd end = player->mediaEnd();
        QVERIFY2(end.readTo >= 9.5 && end.lastPosition >= 9.5, qPrintable(QStringLiteral("%1 %2").arg(end.readTo).arg(end.lastPosition)));
        QVERIFY(qAbs(end.duration - 10.0) < 0.3);
        player->play();
        QTRY_VERIFY_WITH_TIMEOUT(!player->hasEnded() && player->position() < 2.0, 5000);
        QCOMPARE(player->mediaEnd().lastPosition, end.lastPosition);
        QCOMPARE(player->mediaEnd().readTo, end.readTo);
    }

    // After the end, play() starts over; the end is reported again.
    void playAfterEndStartsOver() {
        auto player = makePlayer();
        QSignalSpy prepared(player.get(), &VideoPlayerWidget::prepared);
        QSignalSpy ended(player.get(), &VideoPlayerWidget::ended);
        player->openFile(kMediaDir + QStringLiteral("/sample_10s.mp4"));
        QVERIFY(prepared.wait(kPrepareTimeoutMs));
        player->seek(9.5);
        player->play();
        QVERIFY(ended.wait(5000));

        player->play();
        QTRY_VERIFY_WITH_TIMEOUT(!player->hasEnded() && player->position() < 2.0, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(player->position() >= 0.3, 5000);
        QVERIFY(!player->isPaused());
    }

    // The rate really changes: at 4x, media time runs well ahead of the clock.
    void speedChangesTheRate() {
        auto player = makePlayer();
        QSignalSpy prepared(player.get(), &VideoPlayerWidget::prepared);
        player->openFile(kMediaDir + QStringLiteral("/sample_10s.mp4"));
        QVERIFY(prepared.wait(kPrepareTimeoutMs));
        player->setSpeed(4.0);
        QCOMPARE(player->speed(), 4.0);
        player->play();
        QTRY_VERIFY_WITH_TIMEOUT(player->position() >= 0.2, 5000);
        const double start = player->position();
        QElapsedTimer clock;
        clock.start();
        QTest::qWait(1000);
        const double mediaSeconds = player->position() - start;
        const double wallSeconds = clock.elapsed() / 1000.0;
        QVERIFY2(mediaSeconds > 2.0 * wallSeconds,
                 qPrintable(QStringLiteral("%1 s of media in %2 s").arg(mediaSeconds).arg(wallSeconds)));
    }

    // When the data stops coming, playback waits and says so; closing the
    // player then does not hang on the stalled connection.
    void buffersWhenDataStops() {
        auto player = makePlayer();
        QSignalSpy prepared(player.get(), &VideoPlayerWidget::prepared);
        QSignalSpy buffering(player.get(), &VideoPlayerWidget::bufferingChanged);
        player->openUrl(m_server->url(QStringLiteral("/stalling.m3u8")));
        QVERIFY(prepared.wait(kPrepareTimeoutMs));
        player->setSpeed(4.0);
        player->play();
        QTRY_VERIFY_WITH_TIMEOUT(player->isBuffering() && player->position() > 0.5, 8000);
        QVERIFY(!buffering.isEmpty());
        QCOMPARE(buffering.last().first().toBool(), true);
        // Held up before the missing segment's time, not run to the end.
        QTest::qWait(500);
        QVERIFY(player->isBuffering());
        QVERIFY2(player->position() < 4.5, qPrintable(QString::number(player->position())));
        QVERIFY(!player->hasEnded());

        QElapsedTimer clock;
        clock.start();
        player.reset();
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    }

    // Every failure arrives as errorOccurred with a text, never as prepared
    // followed by playback.
    void failures_data() {
        QTest::addColumn<QString>("source");
        QTest::newRow("missing file") << QStringLiteral("file:/nonexistent/reelvane/clip.mp4");
        QTest::newRow("folder") << QStringLiteral("file:") + kMediaDir;
        QTest::newRow("local file that is no video")
            << QStringLiteral("file:") + kMediaDir + QStringLiteral("/not_video.mp4");
        QTest::newRow("http 404") << QStringLiteral("url:/missing.mp4");
        QTest::newRow("http body that is no video") << QStringLiteral("url:/not_video.mp4");
        QTest::newRow("connection refused") << QStringLiteral("rawurl:http://127.0.0.1:1/clip.mp4");
        QTest::newRow("file address given as network")
            << QStringLiteral("rawurl:") + QUrl::fromLocalFile(kMediaDir + QStringLiteral("/sample_10s.mp4")).toString();
        QTest::newRow("other scheme") << QStringLiteral("rawurl:ftp://127.0.0.1/clip.mp4");
        QTest::newRow("mpv protocol") << QStringLiteral("rawurl:av://lavfi:testsrc");
        QTest::newRow("http redirect to a local file") << QStringLiteral("url:/redirect_to_file.mp4");
        QTest::newRow("network playlist naming local files") << QStringLiteral("url:/remote_to_local.m3u8");
        QTest::newRow("local playlist naming network media")
            << QStringLiteral("file:") + m_tmp.filePath(QStringLiteral("local_to_network.m3u8"));
    }
    void failures() {
        QFETCH(QString, source);
        auto player = makePlayer();
        QSignalSpy errors(player.get(), &VideoPlayerWidget::errorOccurred);
        QSignalSpy ended(player.get(), &VideoPlayerWidget::ended);
        // Whatever gets prepared is played at once, so that a source that
        // should not have opened shows itself by its position.
        connect(player.get(), &VideoPlayerWidget::prepared, player.get(),
                [p = player.get()] { p->play(); });

        open(player.get(), source);
        QVERIFY2(errors.wait(kPrepareTimeoutMs),
                 qPrintable(QStringLiteral("no error; position %1").arg(player->position())));
        QCOMPARE(errors.count(), 1);
        const QString message = errors.first().first().toString();
        QVERIFY(!message.isEmpty());
        QCOMPARE(player->errorString(), message);
        QVERIFY(!player->isPrepared());
        QTest::qWait(200);
        QCOMPARE(errors.count(), 1);
        QVERIFY(ended.isEmpty());
        QVERIFY2(player->position() < 0.1, qPrintable(QString::number(player->position())));
    }

    // A new open supersedes the earlier one: nothing of the earlier media is
    // reported afterwards, neither its failure nor its preparation.
    void reopeningDropsTheEarlierMedia() {
        auto player = makePlayer();
        QSignalSpy prepared(player.get(), &VideoPlayerWidget::prepared);
        QSignalSpy errors(player.get(), &VideoPlayerWidget::errorOccurred);

        player->openUrl(m_server->url(QStringLiteral("/missing.mp4")));
        player->openFile(kMediaDir + QStringLiteral("/sample_10s.mp4"));
        QVERIFY(prepared.wait(kPrepareTimeoutMs));
        QTest::qWait(300);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.value(0).value(0).toString()));
        QCOMPARE(prepared.count(), 1);

        prepared.clear();
        player->openFile(kMediaDir + QStringLiteral("/hls/index.m3u8"));
        player->openFile(QStringLiteral("/nonexistent/reelvane/clip.mp4"));
        QVERIFY(errors.wait(kPrepareTimeoutMs));
        QTest::qWait(300);
        QCOMPARE(errors.count(), 1);
        QVERIFY(prepared.isEmpty());
        QVERIFY(!player->isPrepared());

        // And it plays again after a failure.
        player->openUrl(m_server->url(QStringLiteral("/sample_10s.mp4")));
        QVERIFY(prepared.wait(kPrepareTimeoutMs));
        QVERIFY(player->errorString().isEmpty());
    }

    // The app may close the player from one of its signals.
    void deletedFromItsOwnSignal() {
        auto* player = m_factory->create(nullptr, engine::VideoPlayerOptions::headless());
        QPointer<VideoPlayerWidget> watch(player);
        connect(player, &VideoPlayerWidget::positionChanged, player, [player](double seconds) {
            if (seconds > 0.3) delete player;
        });
        connect(player, &VideoPlayerWidget::prepared, player, [player] { player->play(); });
        player->openFile(kMediaDir + QStringLiteral("/sample_10s.mp4"));
        QTRY_VERIFY_WITH_TIMEOUT(watch.isNull(), 10000);
        QTest::qWait(200);
    }
};

REELVANE_MEDIA_TEST_MAIN(tst_video_player, TestVideoPlayer)
#include "tst_video_player.moc"
