// The video player and web view plugins register without loading libmpv or
// QtWebEngine, nor the OpenGL driver; the first player or view loads them
// (or, for libmpv, a preload on a worker thread),
// the first view with the GL context every GL widget shares. Without the
// implementation library beside them the factories still make widgets,
// which fail every open cleanly.

#include <QDir>
#include <QFile>
#include <QOpenGLContext>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include "testbackend/build_paths.h"
#include "engine/services/video_player.h"
#include "engine/services/web_view.h"
#include "tests/plugins_media/media_test_support.h"

namespace {

bool mapped(const char* fragment) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(fragment);
}

constexpr const char* kMpv = "libmpv.so";
constexpr const char* kWebEngine = "libQt6WebEngineCore.so";
// The vendor library of the OpenGL driver (libGLX_mesa, libGLX_nvidia, ...).
constexpr const char* kGlDriver = "libGLX_";

// The resident kilobytes of the code of the library whose path holds `fragment`.
qint64 residentCodeKb(const char* fragment) {
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly)) return -1;
    qint64 kb = 0;
    bool code = false;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() >= 5 && f.at(0).contains('-') && !f.at(0).endsWith(':'))
            code = f.size() > 5 && f.at(1) == "r-xp" && f.at(5).contains(fragment);
        else if (code && f.at(0) == "Rss:" && f.size() >= 2)
            kb += f.at(1).toLongLong();
    }
    return kb;
}

}  // namespace

class TestLazyMediaPlugins : public QObject {
    Q_OBJECT
private slots:
    void registrationLoadsNeitherLibrary() {
        QVERIFY(!mapped(kMpv));
        QVERIFY(!mapped(kWebEngine));
        mediatest::PluginHarness harness;
        QString error;
        QVERIFY2(harness.registerFor<engine::VideoPlayerFactory>(QStringLiteral("video_player"), &error), qPrintable(error));
        QVERIFY2(harness.registerFor<engine::WebViewFactory>(QStringLiteral("web_view"), &error), qPrintable(error));
        QVERIFY(!mapped(kMpv));
        QVERIFY(!mapped(kWebEngine));
        QVERIFY(!mapped(kGlDriver));
        QVERIFY(!QOpenGLContext::globalShareContext());
    }

    // The thin libraries alone in a folder: a player that reports an error
    // on open, a view whose load fails without an answer.
    void missingImplementation() {
        QTemporaryDir folder;
        for (const char* name : {"libreelvane_video_player.so", "libreelvane_web_view.so"})
            QVERIFY(QFile::copy(buildpaths::bundleDir() + QStringLiteral("/plugins/") + QLatin1String(name), folder.filePath(QLatin1String(name))));
        mediatest::PluginHarness harness;
        QString error;
        auto* players = harness.registerFor<engine::VideoPlayerFactory>(QStringLiteral("video_player"), &error, folder.path());
        auto* views = harness.registerFor<engine::WebViewFactory>(QStringLiteral("web_view"), &error, folder.path());
        QVERIFY2(players && views, qPrintable(error));

        std::unique_ptr<engine::VideoPlayerWidget> player(players->create(nullptr, engine::VideoPlayerOptions::headless()));
        QVERIFY(player);
        QSignalSpy failed(player.get(), &engine::VideoPlayerWidget::errorOccurred);
        player->openUrl(QUrl(QStringLiteral("http://127.0.0.1:9/v.mp4")));
        QCOMPARE(failed.count(), 0);  // never from inside the call
        QVERIFY(failed.wait(2000));
        QVERIFY2(failed.first().first().toString().contains(QLatin1String("libreelvane_video_player_impl.so")),
                 qPrintable(failed.first().first().toString()));
        QVERIFY(!player->isPrepared());

        std::unique_ptr<engine::WebViewWidget> view(views->create(nullptr));
        QVERIFY(view);
        QSignalSpy noAnswer(view.get(), &engine::WebViewWidget::loadFailedWithoutAnswer);
        QSignalSpy finished(view.get(), &engine::WebViewWidget::loadFinished);
        view->load(QUrl(QStringLiteral("http://127.0.0.1:9/")));
        QVERIFY(finished.wait(2000));
        QCOMPARE(noAnswer.count(), 1);
        QCOMPARE(finished.first().first().toBool(), false);
        bool called = false;
        QVariant result = QStringLiteral("unset");
        view->runScript(QStringLiteral("1"), engine::WebViewWidget::ScriptWorld::Page, [&](const QVariant& r) {
            called = true;
            result = r;
        });
        QTRY_VERIFY(called);
        QVERIFY(!result.isValid());
        QVERIFY(!mapped(kMpv));
        QVERIFY(!mapped(kWebEngine));
    }

    // preload(): the implementation and libmpv are loaded on a worker thread
    // while this one goes on, with no player, window or GL context made; the
    // next player is made from them, and they are loaded once.
    void preloadLoadsOnAWorker() {
        mediatest::PluginHarness harness;
        QString error;
        auto* players = harness.registerFor<engine::VideoPlayerFactory>(QStringLiteral("video_player"), &error);
        QVERIFY2(players, qPrintable(error));
        QVERIFY(!mapped(kMpv));
        static QList<QThread*> loadedOn;
        static QtMessageHandler previous = nullptr;
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            if (text.contains(QLatin1String("libreelvane_video_player_impl.so loaded in")))
                loadedOn << QThread::currentThread();
            if (previous) previous(type, context, text);
        });
        // (The earlier cases may have made the shared GL context already.)
        const bool glBefore = mapped(kGlDriver);
        QOpenGLContext* const sharedBefore = QOpenGLContext::globalShareContext();
        const QWidgetList widgetsBefore = QApplication::allWidgets();
        players->preload();
        QTRY_VERIFY(mapped(kMpv));
        QTRY_COMPARE(loadedOn.size(), 1);
        QVERIFY(loadedOn.first() != QThread::currentThread());
        QCOMPARE(mapped(kGlDriver), glBefore);
        QCOMPARE(QOpenGLContext::globalShareContext(), sharedBefore);
        QCOMPARE(QApplication::allWidgets().size(), widgetsBefore.size());

        players->preload();
        std::unique_ptr<engine::VideoPlayerWidget> player(players->create(nullptr, engine::VideoPlayerOptions::headless()));
        QCOMPARE(player->metaObject()->className(), "video_player::MpvPlayer");
        QTest::qWait(100);
        QCOMPARE(loadedOn.size(), 1);
        qInstallMessageHandler(previous);
    }

    void firstUseLoadsTheImplementation() {
        mediatest::PluginHarness harness;
        QString error;
        auto* players = harness.registerFor<engine::VideoPlayerFactory>(QStringLiteral("video_player"), &error);
        auto* views = harness.registerFor<engine::WebViewFactory>(QStringLiteral("web_view"), &error);
        QVERIFY2(players && views, qPrintable(error));

        std::unique_ptr<engine::VideoPlayerWidget> player(players->create(nullptr, engine::VideoPlayerOptions::headless()));
        QVERIFY(mapped(kMpv));
        QCOMPARE(player->metaObject()->className(), "video_player::MpvPlayer");
        QVERIFY(!mapped(kWebEngine));

        std::unique_ptr<engine::WebViewWidget> view(views->create(nullptr));
        QVERIFY(mapped(kWebEngine));
        QVERIFY(view->metaObject() != &engine::WebViewWidget::staticMetaObject);
        // Made on the way, valid, with the attribute the GL widgets read to
        // share with it.
        QOpenGLContext* shared = QOpenGLContext::globalShareContext();
        QVERIFY(shared && shared->isValid());
        QVERIFY(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));
        view.reset();
        player.reset();
    }

    // Once the last view has gone for a few seconds, the pages of the web
    // engine's code go back to the system; the engine works on when a view
    // comes again.
    void engineCodeHandedBackOnceNoViewIsLeft() {
        mediatest::PluginHarness harness;
        QString error;
        auto* views = harness.registerFor<engine::WebViewFactory>(QStringLiteral("web_view"), &error);
        QVERIFY2(views, qPrintable(error));
        const auto loadsAPage = [](engine::WebViewWidget* view) {
            QSignalSpy finished(view, &engine::WebViewWidget::loadFinished);
            view->setHtml(QStringLiteral("<p>page</p>"));
            return finished.wait(15000) && finished.last().first().toBool();
        };
        std::unique_ptr<engine::WebViewWidget> view(views->create(nullptr));
        view->resize(200, 100);
        view->show();
        QVERIFY(loadsAPage(view.get()));
        const qint64 inUse = residentCodeKb(kWebEngine);
        QVERIFY2(inUse > 4096, qPrintable(QString::number(inUse)));
        view.reset();
        // The engine's own threads may use a few pages again meanwhile.
        QTRY_VERIFY_WITH_TIMEOUT(residentCodeKb(kWebEngine) < inUse / 4, 10000);

        view.reset(views->create(nullptr));
        view->resize(200, 100);
        view->show();
        QVERIFY(loadsAPage(view.get()));
        QVERIFY(residentCodeKb(kWebEngine) > 4096);
    }
};

REELVANE_MEDIA_TEST_MAIN(tst_media_plugins_lazy, TestLazyMediaPlugins)
#include "tst_media_plugins_lazy.moc"
