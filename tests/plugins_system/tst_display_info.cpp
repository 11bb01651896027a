#include <QApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

#include "engine/engine.h"
#include "engine/services/display_info.h"
#include "tests/support/test_main.h"

extern "C" void reelvane_register_display_info(engine::PluginRegistrar* registrar);

class TestDisplayInfo : public QObject {
    Q_OBJECT
private slots:
    void describesEveryDisplay();
    void followsChanges();
};

void TestDisplayInfo::describesEveryDisplay() {
    engine::EngineView view;
    engine::Engine eng(engine::EngineProject::fromExecutableDir(QDir::tempPath()), &view);
    reelvane_register_display_info(eng.registrarFor(QStringLiteral("display_info")));
    auto* info = eng.services().get<engine::DisplayInfo>();
    QVERIFY(info);

    const QList<engine::Display> displays = info->displays();
    QCOMPARE(displays.size(), 2);
    QCOMPARE(displays[0].name, QStringLiteral("left"));
    QVERIFY(displays[0].primary);
    QCOMPARE(displays[0].geometry, QRect(0, 0, 1920, 1080));
    QCOMPARE(displays[0].scaleFactor, 1.0);
    QCOMPARE(displays[1].name, QStringLiteral("right"));
    QVERIFY(!displays[1].primary);
    QCOMPARE(displays[1].scaleFactor, 2.0);
    // Logical pixels: a 2560 x 1440 panel at scale 2.
    QCOMPARE(displays[1].geometry, QRect(1920, 0, 1280, 720));
    QCOMPARE(displays[1].availableGeometry, QRect(1920, 0, 1280, 720));
    QCOMPARE(displays[1].logicalDpi, 96.0);
    QCOMPARE(info->primaryDisplay().name, QStringLiteral("left"));
}

void TestDisplayInfo::followsChanges() {
    engine::EngineView view;
    engine::Engine eng(engine::EngineProject::fromExecutableDir(QDir::tempPath()), &view);
    reelvane_register_display_info(eng.registrarFor(QStringLiteral("display_info")));
    auto* info = eng.services().get<engine::DisplayInfo>();
    QSignalSpy changed(info, &engine::DisplayInfo::displaysChanged);
    // What the windowing system reports when a display is rearranged.
    QScreen* right = QGuiApplication::screens().at(1);
    emit right->geometryChanged(QRect(1920, 0, 1280, 720));
    QCOMPARE(changed.size(), 1);
    emit right->logicalDotsPerInchChanged(144);
    QCOMPARE(changed.size(), 2);
}

REELVANE_TEST_PROGRAM(tst_plugins_display_info) {
    // Two displays side by side, the second at scale 2.
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    QFile file(config);
    file.open(QIODevice::WriteOnly);
    file.write(R"({"screens": [
        {"name": "left", "x": 0, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "dpr": 1},
        {"name": "right", "x": 1920, "y": 0, "width": 1280, "height": 720, "logicalDpi": 96, "dpr": 2}
    ]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toLocal8Bit());
    QApplication app(argc, argv);
    TestDisplayInfo test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_display_info.moc"
