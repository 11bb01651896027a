#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "engine/engine.h"
#include "engine/engine_view.h"
#include "engine/view_controller.h"
#include "host/engine_window.h"
#include "host/plugin_registration.h"
#include "testbackend/build_paths.h"
#include "tests/host/host_fakes.h"
#include "tests/support/test_main.h"

namespace {

using hosttest::hostFakesDir;

engine::EngineProject projectFor(const QString& mode) {
    engine::EngineProject p;
    p.dataDir = hostFakesDir() + QStringLiteral("/modules/") + mode;
    p.assetsDir = p.dataDir + QStringLiteral("/assets");
    p.appModulePath = p.dataDir + QStringLiteral("/app.so");
    p.entryArgs = {"a", "b"};
    return p;
}

const QString kFakePlugins = hostFakesDir() + QStringLiteral("/plugins");

QStringList expectedPluginOrder() {
    QStringList names;
    for (const auto& p : host::kNativePlugins) names << QString::fromLatin1(p.registrationName);
    return names;
}

struct Window : host::EngineWindow {
    using host::EngineWindow::EngineWindow;
    int destroyedCalls = 0;
    void onWindowDestroyed() override {
        ++destroyedCalls;
        host::EngineWindow::onWindowDestroyed();
    }
};

}  // namespace

class EngineWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // As the program does: only the main window's close path ends the loop.
        QGuiApplication::setQuitOnLastWindowClosed(false);
    }

    void init() {
        for (const char* p : {"fakePluginOrder", "fakeEntryPluginNames", "fakeEntryArgs",
                              "fakeEntryRuns", "fakeRootDestroyed"})
            qApp->setProperty(p, QVariant());
    }

    void pluginsRegisterInOrderBeforeTheEntryRuns() {
        Window w(projectFor(QStringLiteral("root")));
        w.setPluginDir(kFakePlugins);
        QVERIFY2(w.createNativeWindow(QStringLiteral("Reelvane"), {10, 10}, {1280, 720}),
                 qPrintable(w.errorString()));
        QCOMPARE(qApp->property("fakePluginOrder").toStringList(), expectedPluginOrder());
        // The entry has not run yet: it is queued behind the registration.
        QVERIFY(!qApp->property("fakeEntryRuns").isValid());
        QTRY_COMPARE(qApp->property("fakeEntryRuns").toInt(), 1);
        QCOMPARE(qApp->property("fakeEntryPluginNames").toStringList(), expectedPluginOrder());
        QCOMPARE(qApp->property("fakeEntryArgs").toStringList(), (QStringList{"a", "b"}));
        QCOMPARE(w.viewController()->engine()->topLevelWindow(), &w);
    }

    void hiddenUntilTheRootIsInstalled() {
        Window w(projectFor(QStringLiteral("noroot")));
        w.setPluginDir(kFakePlugins);
        QVERIFY(w.createNativeWindow(QStringLiteral("Reelvane"), {10, 10}, {1280, 720}));
        QVERIFY(w.hasNativeWindow());
        QTRY_COMPARE(qApp->property("fakeEntryRuns").toInt(), 1);
        QTest::qWait(100);
        QVERIFY(!w.isVisible());

        // Once a root is installed the window shows itself, the view fills it.
        auto* view = w.viewController()->view();
        view->installRoot(new QWidget());
        QTRY_VERIFY(w.isVisible());
        QCOMPARE(view->geometry(), w.rect());
        w.resize(1000, 700);
        QCOMPARE(view->geometry(), QRect(0, 0, 1000, 700));
        QCOMPARE(view->root()->geometry(), QRect(0, 0, 1000, 700));
        // Activation hands the focus to the view. What is checked is the
        // window's own focus child, which every platform keeps, rather than
        // the application's focus widget, which only an active window sets
        // (offscreen activates every window, an X server without a window
        // manager does not).
        auto* other = new QWidget(&w);
        other->setFocusPolicy(Qt::StrongFocus);
        other->show();
        other->setFocus();
        QCOMPARE(w.focusWidget(), other);
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(&w, &activate);
        QVERIFY2(w.focusWidget() == view || w.focusWidget() == view->root(),
                 w.focusWidget() ? w.focusWidget()->metaObject()->className() : "none");
        // A control inside the content keeps the focus when the window is
        // activated again (the keyboard comes back where it was).
        auto* field = new QWidget(view->root());
        field->setFocusPolicy(Qt::StrongFocus);
        field->show();
        field->setFocus();
        QCOMPARE(w.focusWidget(), field);
        QApplication::sendEvent(&w, &activate);
        QCOMPARE(w.focusWidget(), field);
        // The view itself is a holder, no Tab stop.
        QCOMPARE(view->focusPolicy(), Qt::NoFocus);
    }

    void creationFailures_data() {
        QTest::addColumn<QString>("dataDir");
        QTest::addColumn<QString>("pluginDir");
        QTest::addColumn<QString>("errorPart");
        QTest::newRow("no app module") << QStringLiteral("/nonexistent/data") << kFakePlugins
                                       << QStringLiteral("app module not found");
        QTest::newRow("no entry point") << hostFakesDir() + QStringLiteral("/modules/noentry")
                                        << kFakePlugins << QStringLiteral("no entry point");
        QTest::newRow("no plugins") << hostFakesDir() + QStringLiteral("/modules/root")
                                    << QStringLiteral("/nonexistent/plugins")
                                    << QStringLiteral("libreelvane_deep_links.so");
    }
    void creationFailures() {
        QFETCH(QString, dataDir);
        QFETCH(QString, pluginDir);
        QFETCH(QString, errorPart);
        engine::EngineProject p;
        p.dataDir = dataDir;
        p.appModulePath = dataDir + QStringLiteral("/app.so");
        Window w(p);
        w.setPluginDir(pluginDir);
        QVERIFY(!w.createNativeWindow(QStringLiteral("Reelvane"), {10, 10}, {1280, 720}));
        QVERIFY2(w.errorString().contains(errorPart), qPrintable(w.errorString()));
        QTest::qWait(50);
        QVERIFY(!w.isVisible());
        QVERIFY(!qApp->property("fakeEntryRuns").isValid());
    }

    void relativeModulePathIsRefused() {
        engine::EngineProject p;
        p.appModulePath = QStringLiteral("data/app.so");
        Window w(p);
        w.setPluginDir(kFakePlugins);
        QVERIFY(!w.createNativeWindow(QStringLiteral("Reelvane"), {10, 10}, {1280, 720}));
        QVERIFY(w.errorString().contains(QStringLiteral("not absolute")));
    }

    void entryFailureEndsWithCodeOne() {
        Window w(projectFor(QStringLiteral("fail")));
        w.setPluginDir(kFakePlugins);
        QVERIFY(w.createNativeWindow(QStringLiteral("Reelvane"), {10, 10}, {1280, 720}));
        QSignalSpy exits(&w, &host::EngineWindow::exitRequested);
        QTRY_COMPARE(exits.count(), 1);
        QCOMPARE(exits.first().first().toInt(), 1);
        QVERIFY(!w.isVisible());
    }

    void closingEndsTheLoopWithZeroAndTearsDownOnce() {
        auto* w = new Window(projectFor(QStringLiteral("root")));
        w->setPluginDir(kFakePlugins);
        QVERIFY(w->createNativeWindow(QStringLiteral("Reelvane"), {10, 10}, {1280, 720}));
        w->setExitOnClose(true);
        QTRY_VERIFY(w->isVisible());
        QPointer<engine::EngineView> view = w->viewController()->view();
        const int destroyedBefore = w->destroyedCalls;
        QTimer::singleShot(0, w, [w] { w->close(); });
        QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(99); });
        const int rc = QCoreApplication::exec();
        QCOMPARE(rc, 0);
        QVERIFY(!w->viewController());
        QVERIFY(view.isNull());
        QVERIFY(!w->hasNativeWindow());
        QCOMPARE(w->destroyedCalls, destroyedBefore + 1);
        QCOMPARE(qApp->property("fakeRootDestroyed").toInt(), 1);

        // A font change after the teardown finds nothing to act on.
        QEvent fontChange(QEvent::ApplicationFontChange);
        QApplication::sendEvent(w, &fontChange);

        const int liveBefore = host::TopLevelWindow::liveWindowCount();
        delete w;
        QCOMPARE(host::TopLevelWindow::liveWindowCount(), liveBefore - 1);
        QCOMPARE(qApp->property("fakeRootDestroyed").toInt(), 1);
    }

    // A plugin's delegate that answers the close event: accepting it closes
    // the window and ends the loop as a plain close does; refusing it keeps
    // the window open. Never a hidden window in a running program.
    void closeEventAnsweredByADelegate_data() {
        QTest::addColumn<bool>("accept");
        QTest::newRow("accepted") << true;
        QTest::newRow("refused") << false;
    }
    void closeEventAnsweredByADelegate() {
        QFETCH(bool, accept);
        Window w(projectFor(QStringLiteral("root")));
        w.setPluginDir(kFakePlugins);
        QVERIFY(w.createNativeWindow(QStringLiteral("Reelvane"), {10, 10}, {1280, 720}));
        w.setExitOnClose(true);
        int closes = 0;
        w.viewController()->engine()->addTopLevelEventDelegate([&closes, accept](QEvent* e) -> std::optional<bool> {
            if (e->type() != QEvent::Close) return std::nullopt;
            ++closes;
            return accept;
        });
        QTRY_VERIFY(w.isVisible());
        QTimer::singleShot(0, &w, [&w] { w.close(); });
        // Owned here, so that it cannot fire into a later test's loop.
        QTimer giveUp;
        giveUp.setSingleShot(true);
        connect(&giveUp, &QTimer::timeout, qApp, [] { QCoreApplication::exit(99); });
        giveUp.start(1500);
        const int rc = QCoreApplication::exec();
        QCOMPARE(closes, 1);
        if (accept) {
            QCOMPARE(rc, 0);
            QVERIFY(!w.hasNativeWindow());
            QVERIFY(!w.viewController());
        } else {
            QCOMPARE(rc, 99);
            QVERIFY(w.isVisible());
            QVERIFY(w.viewController());
        }
    }

    void closingWithoutExitOnCloseKeepsTheLoopRunning() {
        Window w(projectFor(QStringLiteral("root")));
        w.setPluginDir(kFakePlugins);
        QVERIFY(w.createNativeWindow(QStringLiteral("Reelvane"), {10, 10}, {1280, 720}));
        QTRY_VERIFY(w.isVisible());
        QTimer::singleShot(0, &w, [&w] { w.close(); });
        QTimer::singleShot(500, qApp, [] { QCoreApplication::exit(42); });
        QCOMPARE(QCoreApplication::exec(), 42);
        QVERIFY(!w.viewController());
    }

    void recreatingReplacesTheViewController() {
        Window w(projectFor(QStringLiteral("root")));
        w.setPluginDir(kFakePlugins);
        QVERIFY(w.createNativeWindow(QStringLiteral("Reelvane"), {10, 10}, {1280, 720}));
        QPointer<engine::EngineView> first = w.viewController()->view();
        QVERIFY(w.createNativeWindow(QStringLiteral("Reelvane"), {10, 10}, {1280, 720}));
        QVERIFY(first.isNull());
        QVERIFY(w.viewController()->view());
    }
};

REELVANE_TEST_MAIN(tst_engine_window, EngineWindowTest)
#include "tst_engine_window.moc"
