#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDir>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

#include "plugins/screen_brightness/backlight.h"
#include "plugins/screen_brightness/screen_saver_inhibitor.h"
#include "private_bus.h"
#include "tests/support/test_main.h"

// Stands in for logind's session object.
class FakeLogindSession : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
public:
    struct Call {
        QString subsystem;
        QString name;
        uint value;
    };
    QList<Call> calls;
public slots:
    void SetBrightness(const QString& subsystem, const QString& name, uint value) {
        calls.append({subsystem, name, value});
    }
};

// Stands in for the desktop's screen saver. Answers can be held back to
// see what happens while one is on its way.
class FakeScreenSaver : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    QStringList inhibitApps;
    QList<uint> uninhibited;
    QSet<uint> active;
    bool holdAnswers = false;
    QList<QDBusMessage> heldCalls;

    void answerHeld() {
        for (const QDBusMessage& m : std::as_const(heldCalls)) {
            const uint cookie = m_next++;
            active.insert(cookie);
            QDBusConnection(m_busName).send(m.createReply(cookie));
        }
        heldCalls.clear();
    }
    void setBus(const QDBusConnection& bus) { m_busName = bus.name(); }

public slots:
    uint Inhibit(const QString& app, const QString& reason) {
        Q_UNUSED(reason);
        inhibitApps << app;
        if (holdAnswers) {
            setDelayedReply(true);
            heldCalls << message();
            return 0;
        }
        const uint cookie = m_next++;
        active.insert(cookie);
        return cookie;
    }
    void UnInhibit(uint cookie) {
        uninhibited << cookie;
        active.remove(cookie);
    }

private:
    uint m_next = 41;
    QString m_busName;
};

namespace {

// A stand-in published under its well-known name on its own connection for
// as long as it lives, so that a failed check leaves no name taken.
class Published {
public:
    Published(PrivateBus& bus, const QString& service, const QString& path, QObject* object)
        : m_connection(bus.connect()), m_service(service) {
        m_ok = m_connection.registerService(service) &&
               m_connection.registerObject(path, object, QDBusConnection::ExportAllSlots);
    }
    ~Published() {
        m_connection.unregisterService(m_service);
    }
    bool ok() const { return m_ok; }
    const QDBusConnection& connection() const { return m_connection; }

private:
    QDBusConnection m_connection;
    QString m_service;
    bool m_ok = false;
};

const QString kLogind = QStringLiteral("org.freedesktop.login1");
const QString kLogindSession = QStringLiteral("/org/freedesktop/login1/session/auto");
const QString kScreenSaver = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");

void writeFile(const QString& path, const QByteArray& content) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
    f.write(content);
}

void addDevice(const QDir& root, const QString& name, const QByteArray& type, int max, int now) {
    root.mkpath(name);
    const QString dir = root.absoluteFilePath(name);
    writeFile(dir + QStringLiteral("/type"), type + '\n');
    writeFile(dir + QStringLiteral("/max_brightness"), QByteArray::number(max) + '\n');
    writeFile(dir + QStringLiteral("/brightness"), QByteArray::number(now) + '\n');
}

}  // namespace

class TestScreen : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void noBacklightFailsToRead_data();
    void noBacklightFailsToRead();
    void picksTheDeviceADesktopWould();
    void setsThroughLogind_data();
    void setsThroughLogind();

    void oneInhibitionWhileAnyOwnerHoldsIt();
    void anOwnerThatGoesReleases();
    void releaseBeforeTheAnswerStillUninhibits();
    void noScreenSaverIsIgnored();

private:
    PrivateBus m_bus;
};

void TestScreen::initTestCase() { QVERIFY2(m_bus.isUp(), "dbus-daemon did not start"); }

void TestScreen::noBacklightFailsToRead_data() {
    QTest::addColumn<QString>("layout");
    QTest::newRow("no backlight class") << "missing";
    QTest::newRow("empty class") << "empty";
    QTest::newRow("device without steps") << "zero-max";
    QTest::newRow("unreadable values") << "garbage";
}

void TestScreen::noBacklightFailsToRead() {
    QFETCH(QString, layout);
    QTemporaryDir dir;
    QDir root(dir.filePath(QStringLiteral("backlight")));
    if (layout != QLatin1String("missing")) QDir().mkpath(root.path());
    if (layout == QLatin1String("zero-max")) addDevice(root, QStringLiteral("acpi_video0"), "firmware", 0, 0);
    if (layout == QLatin1String("garbage")) {
        addDevice(root, QStringLiteral("acpi_video0"), "firmware", 10, 5);
        writeFile(root.absoluteFilePath(QStringLiteral("acpi_video0/brightness")), "bright\n");
    }
    FakeLogindSession session;
    Published logind(m_bus, kLogind, kLogindSession, &session);
    QVERIFY(logind.ok());

    plugins::Backlight backlight(root.path(), m_bus.connect());
    QString error;
    QVERIFY(!backlight.brightness(&error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!backlight.setBrightness(0.5));
    QTest::qWait(100);
    QVERIFY(session.calls.isEmpty());
}

void TestScreen::picksTheDeviceADesktopWould() {
    QTemporaryDir dir;
    const QDir root(dir.path());
    addDevice(root, QStringLiteral("a_raw"), "raw", 255, 51);
    addDevice(root, QStringLiteral("intel_backlight"), "raw", 1000, 400);
    plugins::Backlight backlight(root.path(), m_bus.connect());
    // Among raw drivers, by name.
    QCOMPARE(backlight.device()->name, QStringLiteral("a_raw"));
    QCOMPARE(*backlight.brightness(), 0.2);
    addDevice(root, QStringLiteral("z_platform"), "platform", 10, 7);
    QCOMPARE(backlight.device()->name, QStringLiteral("z_platform"));
    addDevice(root, QStringLiteral("acpi_video0"), "firmware", 8, 2);
    QCOMPARE(backlight.device()->name, QStringLiteral("acpi_video0"));
    QCOMPARE(*backlight.brightness(), 0.25);
}

void TestScreen::setsThroughLogind_data() {
    QTest::addColumn<double>("level");
    QTest::addColumn<uint>("raw");
    QTest::newRow("quarter") << 0.25 << 250u;
    QTest::newRow("rounds") << 0.3337 << 334u;
    QTest::newRow("full") << 1.0 << 1000u;
    QTest::newRow("above clamps") << 1.5 << 1000u;
    QTest::newRow("darkest is one step") << 0.0 << 1u;
    QTest::newRow("below clamps") << -2.0 << 1u;
}

void TestScreen::setsThroughLogind() {
    QFETCH(double, level);
    QFETCH(uint, raw);
    QTemporaryDir dir;
    addDevice(QDir(dir.path()), QStringLiteral("intel_backlight"), "raw", 1000, 400);
    FakeLogindSession session;
    Published logind(m_bus, kLogind, kLogindSession, &session);
    QVERIFY(logind.ok());

    plugins::Backlight backlight(dir.path(), m_bus.connect());
    QCOMPARE(*backlight.brightness(), 0.4);
    QVERIFY(backlight.setBrightness(level));
    QTRY_COMPARE(session.calls.size(), 1);
    QCOMPARE(session.calls[0].subsystem, QStringLiteral("backlight"));
    QCOMPARE(session.calls[0].name, QStringLiteral("intel_backlight"));
    QCOMPARE(session.calls[0].value, raw);
}

void TestScreen::oneInhibitionWhileAnyOwnerHoldsIt() {
    FakeScreenSaver saver;
    Published published(m_bus, kScreenSaver, kScreenSaverPath, &saver);
    QVERIFY(published.ok());
    saver.setBus(published.connection());
    plugins::ScreenSaverInhibitor keepAwake(m_bus.connect());
    QObject player, liveTv;

    keepAwake.acquire(&player);
    QTRY_VERIFY(keepAwake.cookie().has_value());
    QCOMPARE(saver.inhibitApps, QStringList{QStringLiteral("Reelvane")});
    // The same owner again, and a second owner: still one inhibition.
    keepAwake.acquire(&player);
    keepAwake.acquire(&liveTv);
    QTest::qWait(100);
    QCOMPARE(saver.inhibitApps.size(), 1);
    QVERIFY(keepAwake.isHeldBy(&liveTv));

    keepAwake.release(&liveTv);
    keepAwake.release(&liveTv);
    QTest::qWait(100);
    QVERIFY(saver.uninhibited.isEmpty());
    QVERIFY(keepAwake.isActive());

    const uint cookie = *keepAwake.cookie();
    keepAwake.release(&player);
    QTRY_COMPARE(saver.uninhibited, QList<uint>{cookie});
    QVERIFY(!keepAwake.isActive());
    QVERIFY(saver.active.isEmpty());

    // Taken again later: a new inhibition.
    keepAwake.acquire(&liveTv);
    QTRY_COMPARE(saver.inhibitApps.size(), 2);
    QTRY_VERIFY(keepAwake.cookie().has_value());
    keepAwake.release(&liveTv);
    QTRY_VERIFY(saver.active.isEmpty());
}

void TestScreen::anOwnerThatGoesReleases() {
    FakeScreenSaver saver;
    Published published(m_bus, kScreenSaver, kScreenSaverPath, &saver);
    QVERIFY(published.ok());
    plugins::ScreenSaverInhibitor keepAwake(m_bus.connect());
    auto* screen = new QObject;
    keepAwake.acquire(screen);
    QTRY_VERIFY(keepAwake.cookie().has_value());
    delete screen;
    QVERIFY(!keepAwake.isActive());
    QTRY_COMPARE(saver.uninhibited.size(), 1);
    QVERIFY(saver.active.isEmpty());
}

void TestScreen::releaseBeforeTheAnswerStillUninhibits() {
    FakeScreenSaver saver;
    saver.holdAnswers = true;
    Published published(m_bus, kScreenSaver, kScreenSaverPath, &saver);
    QVERIFY(published.ok());
    saver.setBus(published.connection());
    plugins::ScreenSaverInhibitor keepAwake(m_bus.connect());
    QObject player;
    keepAwake.acquire(&player);
    QTRY_COMPARE(saver.heldCalls.size(), 1);
    keepAwake.release(&player);
    keepAwake.acquire(&player);
    keepAwake.release(&player);
    saver.answerHeld();
    // The inhibition that arrived late is given back at once, and no
    // second one was asked for meanwhile.
    QTRY_COMPARE(saver.uninhibited.size(), 1);
    QVERIFY(saver.active.isEmpty());
    QCOMPARE(saver.inhibitApps.size(), 1);
    QVERIFY(!keepAwake.cookie());
}

void TestScreen::noScreenSaverIsIgnored() {
    plugins::ScreenSaverInhibitor keepAwake(m_bus.connect());
    QSignalSpy answered(&keepAwake, &plugins::ScreenSaverInhibitor::inhibitionChanged);
    QObject player;
    keepAwake.acquire(&player);
    QVERIFY(keepAwake.isActive());
    QTRY_COMPARE(answered.size(), 1);
    QVERIFY(!keepAwake.cookie());
    keepAwake.release(&player);
    QVERIFY(!keepAwake.isActive());
    QTest::qWait(100);
    QCOMPARE(answered.size(), 1);
}

REELVANE_TEST_GUILESS_MAIN(tst_plugins_screen, TestScreen)
#include "tst_screen.moc"
