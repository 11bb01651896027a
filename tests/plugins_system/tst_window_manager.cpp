#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <QTest>

#include "app/utils/desktop_setup.h"
#include "engine/engine.h"
#include "engine/services/window_manager.h"
#include "tests/support/test_main.h"

extern "C" void reelvane_register_window_manager(engine::PluginRegistrar* registrar);

namespace {

// The host's arrangement: a top-level window holding the engine's view.
struct Host {
    QWidget window;
    engine::EngineView* view = new engine::EngineView(&window);
    engine::Engine engine{engine::EngineProject::fromExecutableDir(QDir::tempPath()), view};

    Host() {
        window.setWindowTitle(QStringLiteral("Reelvane"));
        window.move(10, 10);
        window.resize(640, 480);
        engine.setTopLevelWindow(&window);
    }
    engine::WindowManager* registerPlugin() {
        reelvane_register_window_manager(engine.registrarFor(QStringLiteral("window_manager")));
        return engine.services().get<engine::WindowManager>();
    }
};

QPoint centredOrigin(const QWidget& window, QSize size) {
    QRect r(QPoint(0, 0), size);
    r.moveCenter(window.screen()->availableGeometry().center());
    return r.topLeft();
}

// The window as the application wants it at every start.
void verifySetUp(QWidget& window) {
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.size(), QSize(1280, 720));
    QCOMPARE(window.minimumSize(), QSize(800, 600));
    QCOMPARE(window.windowTitle(), QStringLiteral("Reel Vane Desktop"));
    QCOMPARE(window.pos(), centredOrigin(window, QSize(1280, 720)));
    QVERIFY(!(window.windowFlags() & Qt::FramelessWindowHint));
    QCOMPARE(window.windowType(), Qt::Window);
}

}  // namespace

class TestWindowManager : public QObject {
    Q_OBJECT
private slots:
    void actsOnTheTopLevelWindow();
    void desktopSetupThroughTheService();
    void desktopSetupWithoutTheService();
    void titleBarStyleAndTaskbar();
};

void TestWindowManager::actsOnTheTopLevelWindow() {
    Host host;
    auto* wm = host.registerPlugin();
    QVERIFY(wm);
    wm->setSize(QSize(900, 650));
    wm->setMinimumSize(QSize(800, 600));
    wm->center();
    wm->setTitle(QStringLiteral("Título"));
    wm->show();
    wm->focus();
    QVERIFY(QTest::qWaitForWindowExposed(&host.window));

    // The top-level window, not the view inside it.
    QCOMPARE(host.window.size(), QSize(900, 650));
    QCOMPARE(host.window.minimumSize(), QSize(800, 600));
    QCOMPARE(host.window.windowTitle(), QStringLiteral("Título"));
    QCOMPARE(host.window.pos(), centredOrigin(host.window, QSize(900, 650)));
    QCOMPARE(wm->size(), QSize(900, 650));
    QCOMPARE(wm->title(), QStringLiteral("Título"));
    QVERIFY(wm->isVisible());

    // Below the minimum is not possible.
    wm->setSize(QSize(400, 300));
    QCOMPARE(host.window.size(), QSize(800, 600));
}

void TestWindowManager::desktopSetupThroughTheService() {
    Host host;
    QVERIFY(host.registerPlugin());
    DesktopSetup::init(host.engine);
    verifySetUp(host.window);
    if (QTest::currentTestFailed()) return;

    // Again, as the window already is: the native window stays the same one.
    const WId native = host.window.winId();
    host.window.move(0, 0);
    DesktopSetup::init(host.engine);
    QCOMPARE(host.window.winId(), native);
    QVERIFY(host.window.isVisible());
    QTRY_COMPARE(host.window.pos(), centredOrigin(host.window, QSize(1280, 720)));
}

void TestWindowManager::desktopSetupWithoutTheService() {
    Host host;
    QVERIFY(!host.engine.services().get<engine::WindowManager>());
    DesktopSetup::init(host.engine);
    verifySetUp(host.window);
}

void TestWindowManager::titleBarStyleAndTaskbar() {
    Host host;
    auto* wm = host.registerPlugin();
    wm->show();
    QVERIFY(QTest::qWaitForWindowExposed(&host.window));
    const WId native = host.window.winId();
    wm->setTitleBarStyle(engine::WindowManager::TitleBarStyle::Normal);
    wm->setSkipTaskbar(false);
    QCOMPARE(host.window.winId(), native);

    wm->setTitleBarStyle(engine::WindowManager::TitleBarStyle::Hidden);
    QVERIFY(host.window.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(host.window.isVisible());
    wm->setSkipTaskbar(true);
    QCOMPARE(host.window.windowType(), Qt::Tool);
    QVERIFY(host.window.windowFlags() & Qt::FramelessWindowHint);
    wm->setSkipTaskbar(false);
    wm->setTitleBarStyle(engine::WindowManager::TitleBarStyle::Normal);
    QCOMPARE(host.window.windowType(), Qt::Window);
    QVERIFY(!(host.window.windowFlags() & Qt::FramelessWindowHint));
    QVERIFY(host.window.isVisible());

    // A transparent background leaves the window opaque; a colour is used.
    const QColor before = host.window.palette().color(QPalette::Window);
    wm->setBackgroundColor(Qt::transparent);
    QCOMPARE(host.window.palette().color(QPalette::Window), before);
    wm->setBackgroundColor(QColor(10, 20, 30, 100));
    QCOMPARE(host.window.palette().color(QPalette::Window), QColor(10, 20, 30));
}

REELVANE_TEST_MAIN(tst_plugins_window_manager, TestWindowManager)
#include "tst_window_manager.moc"
