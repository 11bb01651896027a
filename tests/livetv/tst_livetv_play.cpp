// Live TV on the real web view under Xvfb, against the local backend's
// channel list, its generated HLS streams and its copy of hls.js: a channel
// plays, the two-track stream plays its first audio track, zapping changes
// the stream, the capital-letter playlist plays, the full-screen player shows
// and hides. Also measures the zap time against loading the same page
// directly in the same web engine.

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QtTest>
#include <algorithm>

#include "app/config/app_config.h"
#include "app/screens/live_tv_screen.h"
#include "app/utils/hls_player_html.h"
#include "app/screens/live_tv_overlay.h"
#include "engine/services/web_view.h"
#include "testbackend/test_backend.h"
#include "tests/plugins_media/media_test_support.h"
#include "ui/navigator.h"
#include "ui/timing.h"
#include "testbackend/build_paths.h"

using World = engine::WebViewWidget::ScriptWorld;

namespace {

QVariant evaluate(engine::WebViewWidget* view, const QString& script, int timeoutMs = 5000) {
    QVariant result;
    bool done = false;
    view->runScript(script, World::Page, [&](const QVariant& v) {
        result = v;
        done = true;
    });
    QElapsedTimer clock;
    clock.start();
    while (!done && clock.elapsed() < timeoutMs) QTest::qWait(10);
    return result;
}

// Waits until `script` yields true in the page.
bool waitInPage(engine::WebViewWidget* view, const QString& script, int timeoutMs = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        if (evaluate(view, script).toBool()) return true;
        QTest::qWait(50);
    }
    return false;
}

// True once the page playing `address` has shown its first frame.
QString firstFrameOf(const QString& address) {
    return QStringLiteral("typeof source !== 'undefined' && source === %1 && typeof window.firstFrameAt === 'number'")
        .arg(scriptStringLiteral(address));
}

double median(QList<double> v) {
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : (v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2);
}

// Where one load's time went, in ms after its start: the page's own timings
// (navigation, hls.js requested, its playlist requested, first frame) and how
// long the GUI thread, which is also the web engine's, was unable to run
// anything (the gaps over 20 ms between the ticks of a 5 ms timer).
struct LoadPhases {
    static constexpr int kCount = 5;
    double at[kCount] = {};
    static QString names() { return QStringLiteral("page, hls.js, playlist, first frame, GUI stalls"); }
};

class StallProbe {
public:
    StallProbe() {
        m_timer.setInterval(5);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.elapsed();
            if (now - m_last > 20) m_stalled += now - m_last - 5;
            m_last = now;
        });
    }
    void start() {
        m_clock.start();
        m_last = 0;
        m_stalled = 0;
        m_timer.start();
    }
    qint64 stalled() const { return m_stalled; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0, m_stalled = 0;
};

LoadPhases phasesOf(engine::WebViewWidget* view, qint64 start, qint64 stalled) {
    const QVariantList v = evaluate(view, QStringLiteral(
        "(function () { var o = performance.timeOrigin, r = performance.getEntriesByType('resource');"
        "  function first(test) { for (var i = 0; i < r.length; ++i) if (test(r[i].name)) return o + r[i].startTime; return 0; }"
        "  return [o, first(function (n) { return /\\.js$/.test(n); }),"
        "          first(function (n) { return /\\.m3u8$/i.test(n); }), window.firstFrameAt]; })()")).toList();
    LoadPhases p;
    for (int i = 0; i < v.size() && i < 4; ++i) p.at[i] = v[i].toDouble() - double(start);
    p.at[4] = double(stalled);
    return p;
}

QString medians(const QList<LoadPhases>& loads) {
    QStringList out;
    for (int i = 0; i < LoadPhases::kCount; ++i) {
        QList<double> v;
        for (const LoadPhases& p : loads) v << p.at[i];
        out << QString::number(median(v), 'f', 0);
    }
    return out.join(QStringLiteral(", "));
}

}  // namespace

class TestLiveTvPlay : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        ui::timing::setScale(0.0);
        QString error;
        m_factory = m_harness.registerFor<engine::WebViewFactory>(QStringLiteral("web_view"), &error);
        QVERIFY2(m_factory, qPrintable(error));
        QVERIFY2(m_backend.start(&error), qPrintable(error));
        const auto config = AppConfig::load(buildpaths::sourceDir() + QStringLiteral("/config/config.json"), &error);
        QVERIFY2(config, qPrintable(error));
        m_config = *config;

        m_window.resize(1280, 720);
        m_nav = new ui::Navigator(&m_window);
        ui::navigatorKey = m_nav;
        LiveTvOptions o;
        o.endpoints = {m_backend.siteUrl().toString() + QStringLiteral("/api/channels")};
        o.hlsScriptUrl = m_backend.siteUrl().toString() + QStringLiteral("/cdn/hls.min.js");
        o.hlsScriptIntegrity = m_config.hlsScriptIntegrity;  // the shipped value: the file must match it
        o.webViews = m_factory;
        o.fallbackAddresses = m_config.fallbackChannelAddresses;
        m_options = o;
        m_screen = new LiveTvScreen(o);
        m_nav->push(m_screen, ui::Transition::None);
        m_window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
    }

    void firstChannelPlays() {
        QTRY_VERIFY_WITH_TIMEOUT(m_screen->webView() && !m_screen->isTuning(), 20000);
        QVERIFY(m_screen->isFullscreen());
        QCOMPARE(m_screen->currentChannel()->id, QStringLiteral("telemundo-internacional"));
        QVERIFY2(waitInPage(m_screen->webView(), QStringLiteral("typeof hls === 'object' && hls !== null")),
                 "hls.js did not run (integrity or CORS)");
        QVERIFY(advances(m_screen->webView()));
        QVERIFY(!m_screen->webView()->isAudioMuted());
    }

    void twoTrackStreamPlaysTheFirstTrack() {
        tune(QStringLiteral("musica-latina"));
        engine::WebViewWidget* view = m_screen->webView();
        QVERIFY(advances(view));
        QVERIFY(waitInPage(view, QStringLiteral("hls.audioTracks.length === 2")));
        // The second rendition is the stream's default: 0 here was chosen by the page.
        QCOMPARE(evaluate(view, QStringLiteral("hls.audioTracks[1].default")).toBool(), true);
        QVERIFY(waitInPage(view, QStringLiteral("hls.audioTrack === 0"), 5000));
        QCOMPARE(evaluate(view, QStringLiteral("video.muted")).toBool(), false);
    }

    void zappingChangesTheStream() {
        tune(QStringLiteral("red-bull-tv"));
        QVERIFY(advances(m_screen->webView()));
        m_screen->nextChannel();
        QTRY_VERIFY_WITH_TIMEOUT(!m_screen->isTuning(), 10000);
        QCOMPARE(m_screen->currentChannel()->id, QStringLiteral("deportes-max"));
        QCOMPARE(evaluate(m_screen->webView(), QStringLiteral("source")).toString(), m_screen->currentChannel()->streamUrl);
        QVERIFY(advances(m_screen->webView()));
    }

    void capitalPlaylistEndingPlays() {
        tune(QStringLiteral("canal-mayusculas"));
        QVERIFY(m_screen->currentChannel()->streamUrl.endsWith(QLatin1String("INDEX.M3U8")));
        QVERIFY(advances(m_screen->webView()));
    }

    void overlayShowsAndHides() {
        QVERIFY(m_screen->isFullscreen());
        LiveTvOverlay* overlay = m_screen->fullscreenOverlay();
        QVERIFY(overlay && overlay->isVisible());
        QCOMPARE(overlay->geometry(), m_nav->rect());
        QCOMPARE(m_screen->webView()->parentWidget(), overlay->pictureHolder());
        QVERIFY(mediatest::nonBlackShare(m_window.grab().toImage()) > 0.05);
        shoot(QStringLiteral("livetv_fullscreen.png"));
        m_screen->exitFullscreen();
        QCoreApplication::processEvents();
        QTRY_VERIFY(m_nav->overlays().empty());
        QTest::qWait(500);
        shoot(QStringLiteral("livetv_page.png"));
        QVERIFY(m_screen->webView()->isVisible());
        QVERIFY(m_screen->webView()->parentWidget() != nullptr);
        QVERIFY(advances(m_screen->webView()));  // the same page goes on playing on the page
        m_screen->enterFullscreen();
        QVERIFY(m_screen->fullscreenOverlay()->isVisible());
        QVERIFY(advances(m_screen->webView()));
    }

    // Zap time: from tuneChannel to the new stream's first video frame,
    // interleaved with the same page loaded directly into a second view.
    void zapTime() {
        engine::WebViewWidget* direct = m_factory->create(nullptr);
        direct->resize(m_window.size());  // the same picture size as the full-screen player
        direct->show();
        QList<double> zaps, directs;
        QList<LoadPhases> zapPhases, directPhases;
        StallProbe stalls;
        const QList<TvChannel> list = m_screen->filteredChannels();
        for (int i = 0; i < 10; ++i) {
            const TvChannel& c = list[(i + 1) % list.size()];
            stalls.start();
            m_screen->tuneChannel(c);
            if (!waitInPage(m_screen->webView(), firstFrameOf(c.streamUrl))) QFAIL("no frame");
            zapPhases << phasesOf(m_screen->webView(), m_screen->lastTuneStartedAt(), stalls.stalled());
            zaps << zapPhases.last().at[3];

            const TvChannel& d = list[(i + 5) % list.size()];
            stalls.start();
            const qint64 start = QDateTime::currentMSecsSinceEpoch();
            direct->setHtml(buildHlsPlayerHtml(d.streamUrl, m_options.hlsScriptUrl, m_options.hlsScriptIntegrity));
            if (!waitInPage(direct, firstFrameOf(d.streamUrl))) QFAIL("no direct frame");
            directPhases << phasesOf(direct, start, stalls.stalled());
            directs << directPhases.last().at[3];
        }
        delete direct;
        const double z = median(zaps), d = median(directs);
        qInfo("zap time: median %.0f ms over 10 zaps; the same page loaded directly: median %.0f ms; ratio %.2f",
              z, d, d > 0 ? z / d : 0.0);
        qInfo("medians in ms of %s: zap %s; direct %s", qPrintable(LoadPhases::names()), qPrintable(medians(zapPhases)),
              qPrintable(medians(directPhases)));
        QVERIFY(z > 0 && d > 0);
    }

    void cleanupTestCase() {
        delete m_nav;
        m_nav = nullptr;
    }

private:
    // REELVANE_SHOT_DIR set: keeps a picture of the window there.
    void shoot(const QString& name) {
        const QString dir = qEnvironmentVariable("REELVANE_SHOT_DIR");
        if (!dir.isEmpty()) m_window.grab().save(dir + QLatin1Char('/') + name);
    }
    void tune(const QString& id) {
        for (const TvChannel& c : m_screen->channels())
            if (c.id == id) m_screen->tuneChannel(c);
        QCOMPARE(m_screen->currentChannel()->id, id);
        QTRY_VERIFY_WITH_TIMEOUT(!m_screen->isTuning(), 10000);
    }
    // The page's video plays: currentTime moves on.
    bool advances(engine::WebViewWidget* view) {
        if (!waitInPage(view, QStringLiteral("video.currentTime > 0.3"))) return false;
        const double t = evaluate(view, QStringLiteral("video.currentTime")).toDouble();
        return waitInPage(view, QStringLiteral("video.currentTime > %1").arg(t + 0.3), 5000);
    }

    mediatest::PluginHarness m_harness;
    engine::WebViewFactory* m_factory = nullptr;
    testbackend::TestBackend m_backend;
    AppConfig m_config;
    LiveTvOptions m_options;
    QWidget m_window;
    ui::Navigator* m_nav = nullptr;
    LiveTvScreen* m_screen = nullptr;
};

REELVANE_MEDIA_TEST_MAIN(tst_livetv_play, TestLiveTvPlay)
#include "tst_livetv_play.moc"
