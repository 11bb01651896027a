// The title bar follows the desktop's light or dark preference: decoding the
// portal's answer, asking a fake portal on the private session bus, and the
// X11 property read back from the X server.
#include <QSignalSpy>
#include <QTest>
#include <QtDBus>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <iostream>

#include "host/system_theme.h"
#include "host/top_level_window.h"
#include "tests/support/test_main.h"

using Mode = host::SystemTheme::Mode;

// ---------------------------------------------------------------- fake portal
// Run as `tst_system_theme --fake-portal <type> <value>`; prints READY once
// it owns the portal's name; a line "change <n>" on stdin emits SettingChanged.
class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    QVariant value;
public slots:
    QDBusVariant Read(const QString& ns, const QString& key) {
        if (ns != QLatin1String("org.freedesktop.appearance") || key != QLatin1String("color-scheme")) {
            return QDBusVariant(QVariant());
        }
        // The portal wraps the value in a second variant.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(value)));
    }
signals:
    void SettingChanged(const QString& ns, const QString& key, const QDBusVariant& value);
};

static int runFakePortal(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 4) return 2;
    FakePortal portal;
    const QByteArray type = argv[2];
    if (type == "uint") portal.value = QVariant::fromValue(uint(QByteArray(argv[3]).toUInt()));
    else portal.value = QString::fromUtf8(argv[3]);
    auto bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals))
        return 3;
    if (!bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"))) return 4;
    std::cout << "READY" << std::endl;
    QSocketNotifier in(0, QSocketNotifier::Read);
    QObject::connect(&in, &QSocketNotifier::activated, [&] {
        std::string line;
        if (!std::getline(std::cin, line)) { app.quit(); return; }
        if (line.rfind("change ", 0) == 0) {
            emit portal.SettingChanged(QStringLiteral("org.freedesktop.appearance"),
                                       QStringLiteral("color-scheme"),
                                       QDBusVariant(QVariant::fromValue(uint(std::stoul(line.substr(7))))));
        }
    });
    return app.exec();
}

// ---------------------------------------------------------------- helpers
namespace {

struct PortalProcess {
    QProcess process;
    bool start(const QString& type, const QString& value) {
        process.start(QCoreApplication::applicationFilePath(),
                      {QString::fromLatin1(testmain::currentName()), QStringLiteral("--fake-portal"), type, value});
        if (!process.waitForStarted(5000)) return false;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 5000) {
            if (process.waitForReadyRead(100) && process.readAll().contains("READY")) return true;
            if (process.state() != QProcess::Running) return false;
        }
        return false;
    }
    void send(const QByteArray& line) { process.write(line + '\n'); process.waitForBytesWritten(); }
    ~PortalProcess() {
        process.kill();
        process.waitForFinished(2000);
    }
};

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, strlen(name), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(r);
    return a;
}

// The window's _GTK_THEME_VARIANT as the X server holds it ("" when absent).
QByteArray themeVariant(QWidget* w) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11->connection();
    xcb_flush(c);
    auto* r = xcb_get_property_reply(
        c, xcb_get_property(c, 0, xcb_window_t(w->winId()), atom(c, "_GTK_THEME_VARIANT"),
                            atom(c, "UTF8_STRING"), 0, 64), nullptr);
    if (!r) return {};
    const QByteArray v(static_cast<const char*>(xcb_get_property_value(r)), xcb_get_property_value_length(r));
    free(r);
    return v;
}

bool onX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }
bool haveBus() { return QDBusConnection::sessionBus().isConnected(); }

}  // namespace

// ---------------------------------------------------------------- tests
class SystemThemeTest : public QObject {
    Q_OBJECT
private slots:
    // First, so that the process-wide instance meets this test's portal.
    void windowFollowsThePortalWhileRunning() {
        if (!onX11() || !haveBus()) QSKIP("needs X11 and a session bus");
        PortalProcess portal;
        QVERIFY(portal.start(QStringLiteral("uint"), QStringLiteral("1")));
        host::TopLevelWindow w;
        QVERIFY(w.createNativeWindow(QStringLiteral("theme"), {10, 10}, {320, 200}));
        QTRY_COMPARE(themeVariant(&w), QByteArray("dark"));
        portal.send("change 2");
        QTRY_COMPARE(themeVariant(&w), QByteArray("light"));
        portal.send("change 1");
        QTRY_COMPARE(themeVariant(&w), QByteArray("dark"));
    }

    void decode_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<Mode>("expected");
        QTest::newRow("1 prefers dark") << QVariant::fromValue(1u) << Mode::Dark;
        QTest::newRow("0 no preference") << QVariant::fromValue(0u) << Mode::Light;
        QTest::newRow("2 prefers light") << QVariant::fromValue(2u) << Mode::Light;
        QTest::newRow("3 unknown value") << QVariant::fromValue(3u) << Mode::Unknown;
        QTest::newRow("wrapped twice") << QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant::fromValue(1u)))))
                                       << Mode::Dark;
        QTest::newRow("text is another type") << QVariant(QStringLiteral("dark")) << Mode::Unknown;
        QTest::newRow("nothing") << QVariant() << Mode::Unknown;
    }
    void decode() {
        QFETCH(QVariant, value);
        QFETCH(Mode, expected);
        QCOMPARE(host::SystemTheme::decode(value), expected);
    }

    void portalAnswerSetsTheProperty_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("dark") << "uint" << "1" << QByteArray("dark");
        QTest::newRow("light") << "uint" << "2" << QByteArray("light");
        QTest::newRow("no preference") << "uint" << "0" << QByteArray("light");
        QTest::newRow("wrong type changes nothing") << "string" << "dark" << QByteArray();
        QTest::newRow("no portal changes nothing") << "" << "" << QByteArray();
    }
    void portalAnswerSetsTheProperty() {
        if (!onX11() || !haveBus()) QSKIP("needs X11 and a session bus");
        QFETCH(QString, type);
        QFETCH(QString, value);
        QFETCH(QByteArray, expected);
        PortalProcess portal;
        if (!type.isEmpty()) QVERIFY(portal.start(type, value));
        host::SystemTheme theme;
        QSignalSpy changed(&theme, &host::SystemTheme::modeChanged);
        theme.refresh();
        if (!expected.isEmpty()) QVERIFY(changed.wait(3000));
        else QTest::qWait(300);
        QWidget w;
        w.winId();
        host::SystemTheme::applyToWindow(&w, theme.mode());
        QCOMPARE(themeVariant(&w), expected);
    }
};

REELVANE_TEST_PROGRAM(tst_system_theme) {
    if (argc > 1 && qstrcmp(argv[1], "--fake-portal") == 0) return runFakePortal(argc, argv);
    QApplication app(argc, argv);
    SystemThemeTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_system_theme.moc"
