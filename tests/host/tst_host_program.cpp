// The program as a user starts it: a bundle of its own in a temporary
// folder, started from another current folder, its exit code and the one
// line it prints on failure.
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include "testbackend/build_paths.h"
#include "tests/host/host_fakes.h"
#include "tests/support/test_main.h"

namespace {

using hosttest::hostFakesDir;

const QString kBundle = buildpaths::bundleDir();
const QString kFakes = hostFakesDir();

struct Bundle {
    QTemporaryDir dir;
    QString root() const { return dir.path() + QStringLiteral("/bundle"); }
    QString exe() const { return root() + QStringLiteral("/reelvane"); }
    QString data() const { return root() + QStringLiteral("/data"); }

    // module: path of the app module to place as data/app.so ("" for none);
    // plugins: folder of plugin libraries to link as plugins/ ("" for none).
    bool assemble(const QString& module, const QString& plugins, const QByteArray& config) {
        QDir().mkpath(data());
        if (!QFile::copy(kBundle + QStringLiteral("/reelvane"), exe())) return false;
        if (!QFile::link(kBundle + QStringLiteral("/lib"), root() + QStringLiteral("/lib")))
            return false;
        if (!module.isEmpty() && !QFile::copy(module, data() + QStringLiteral("/app.so")))
            return false;
        if (!plugins.isEmpty() && !QFile::link(plugins, root() + QStringLiteral("/plugins")))
            return false;
        if (!config.isNull()) {
            QFile f(data() + QStringLiteral("/config.json"));
            if (!f.open(QIODevice::WriteOnly)) return false;
            f.write(config);
        }
        return true;
    }
};

QByteArray shippedConfig() {
    QFile f(buildpaths::sourceDir() + QStringLiteral("/config/config.json"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    bool finished = false;
};

// Private XDG folders per run, so that runs never share settings, caches or
// the single-instance socket.
QProcessEnvironment isolatedEnvironment(const QString& home, const QString& platform) {
    auto env = QProcessEnvironment::systemEnvironment();
    for (const char* sub : {"runtime", "config", "cache", "data"}) QDir().mkpath(home + '/' + sub);
    QFile::setPermissions(home + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    return env;
}

// Waits for a started program and collects what it left.
Run collect(QProcess& p, int timeoutMs) {
    Run r;
    if (!p.waitForStarted(5000)) return r;
    r.finished = p.waitForFinished(timeoutMs);
    if (!r.finished) {
        p.kill();
        p.waitForFinished(2000);
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// The program without arguments, in the environment given.
Run runWith(const Bundle& b, const QProcessEnvironment& env, int timeoutMs = 20000) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(QStringLiteral("/"));
    p.start(b.exe(), {});
    return collect(p, timeoutMs);
}

Run runProgram(const Bundle& b, const QStringList& shellArgs, int timeoutMs = 20000,
               const QString& platform = QStringLiteral("offscreen")) {
    QProcess p;
    QTemporaryDir home;
    p.setProcessEnvironment(isolatedEnvironment(home.path(), platform));
    p.setWorkingDirectory(QStringLiteral("/"));  // never the bundle's folder
    // Through the shell, so that arguments can hold bytes that are not UTF-8.
    p.start(QStringLiteral("/bin/sh"),
            QStringList{QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$@\""), b.exe()} + shellArgs);
    return collect(p, timeoutMs);
}

// The errors a user sees: lines of ours (the platform's own chatter aside).
QByteArrayList ownLines(const QByteArray& err) {
    QByteArrayList out;
    for (const QByteArray& line : err.split('\n'))
        if (line.startsWith("reelvane:")) out << line;
    return out;
}

}  // namespace

class HostProgram : public QObject {
    Q_OBJECT
private slots:
    void startsFromAnotherFolderAndEndsWithZero() {
        Bundle b;
        QVERIFY(b.assemble(kFakes + QStringLiteral("/modules/autoclose/app.so"),
                           kFakes + QStringLiteral("/plugins"), shippedConfig()));
        const Run r = runProgram(b, {QStringLiteral("a"), QStringLiteral("b"),
                                     QStringLiteral("-platform"), QStringLiteral("offscreen")});
        QVERIFY2(r.finished, r.err.constData());
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.out.contains("ENTRY_ARGS [\"a\",\"b\",\"-platform\",\"offscreen\"]"), r.out.constData());
        QVERIFY2(r.out.contains("DATA_DIR " + QDir(b.data()).absolutePath().toUtf8()), r.out.constData());
        QVERIFY2(r.out.contains("WINDOW_SHOWN"), r.out.constData());
        // A platform the user chose stays for the programs started from here.
        QVERIFY2(r.out.contains("QPA_ENV offscreen"), r.out.constData());
    }

    // The platform the program picks for itself is its own: the programs the
    // address opener starts do not inherit it.
    void chosenPlatformIsNotPassedOn() {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) QSKIP("needs an X display");
        Bundle b;
        QVERIFY(b.assemble(kFakes + QStringLiteral("/modules/autoclose/app.so"),
                           kFakes + QStringLiteral("/plugins"), shippedConfig()));
        QTemporaryDir home;
        QProcessEnvironment env = isolatedEnvironment(home.path(), QString());
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        const Run r = runWith(b, env);
        QVERIFY2(r.finished, r.err.constData());
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.out.contains("QPA_ENV (unset)"), r.out.constData());
    }

    // Without any display: one line and code 1, never an abort.
    void noDisplay_data() {
        QTest::addColumn<QString>("platform");  // empty: none chosen
        QTest::addColumn<QString>("display");   // empty: none
        QTest::newRow("no display at all") << QString() << QString();
        QTest::newRow("X11 chosen, no display") << QStringLiteral("xcb") << QString();
        QTest::newRow("a display nobody serves") << QString() << QStringLiteral(":97");
    }
    void noDisplay() {
        QFETCH(QString, platform);
        QFETCH(QString, display);
        Bundle b;
        QVERIFY(b.assemble(kFakes + QStringLiteral("/modules/autoclose/app.so"),
                           kFakes + QStringLiteral("/plugins"), shippedConfig()));
        QTemporaryDir home;
        QProcessEnvironment env = isolatedEnvironment(home.path(), platform);
        if (platform.isEmpty()) env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("DISPLAY"));
        if (!display.isEmpty()) env.insert(QStringLiteral("DISPLAY"), display);
        const Run r = runWith(b, env);
        QVERIFY2(r.finished, r.err.constData());
        QCOMPARE(r.exitCode, 1);
        const QByteArrayList lines = ownLines(r.err);
        QVERIFY2(lines.size() == 1, r.err.constData());
        QVERIFY2(lines.first().startsWith("reelvane: cannot start: no display can be opened"), lines.first().constData());
        // Only that line: Qt's own account of the failure is not shown.
        QVERIFY2(r.err.trimmed().split('\n').size() == 1, r.err.constData());
        QVERIFY(!r.out.contains("ENTRY_ARGS"));
    }

    // A second start: a plugin asks to end during registration (the deep-link
    // plugin, having handed its link to the running instance). The program
    // ends with that code, the app module's entry never runs and no window
    // is shown.
    void pluginEndsTheProgramDuringRegistration() {
        Bundle b;
        QVERIFY(b.assemble(kFakes + QStringLiteral("/modules/autoclose/app.so"),
                           kFakes + QStringLiteral("/plugins_exit"), shippedConfig()));
        const Run r = runProgram(b, {});
        QVERIFY2(r.finished, r.err.constData());
        QCOMPARE(r.exitCode, 3);
        QVERIFY2(!r.out.contains("ENTRY_ARGS"), r.out.constData());
        QVERIFY2(!r.out.contains("WINDOW_SHOWN"), r.out.constData());
        QVERIFY2(ownLines(r.err).isEmpty(), r.err.constData());
    }

    void invalidArgumentBecomesEmpty() {
        Bundle b;
        QVERIFY(b.assemble(kFakes + QStringLiteral("/modules/autoclose/app.so"),
                           kFakes + QStringLiteral("/plugins"), shippedConfig()));
        // The byte 0xFF is made by the shell: a QString cannot carry it.
        QProcess p;
        QTemporaryDir home;
        p.setProcessEnvironment(isolatedEnvironment(home.path(), QStringLiteral("offscreen")));
        p.setWorkingDirectory(QStringLiteral("/"));
        p.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QStringLiteral("exec \"$0\" x \"$(printf 'bad\\377')\" y"), b.exe()});
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitCode(), 0);
        const QByteArray out = p.readAllStandardOutput();
        QVERIFY2(out.contains("ENTRY_ARGS [\"x\",\"\",\"y\"]"), out.constData());
    }

    void startFailures_data() {
        QTest::addColumn<QString>("module");
        QTest::addColumn<QString>("plugins");
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QByteArray>("expected");
        const QString realModule = kBundle + QStringLiteral("/data/app.so");
        const QString fakePlugins = kFakes + QStringLiteral("/plugins");
        QByteArray missingKey = shippedConfig();
        missingKey.replace("\"siteBaseUrl\"", "\"siteBaseUrlX\"");
        QByteArray wrongType = shippedConfig();
        wrongType.replace("\"siteDisplayHost\": \"reelvane.app\"", "\"siteDisplayHost\": 7");

        QTest::newRow("no app module") << QString() << fakePlugins << shippedConfig()
                                       << QByteArray("app module not found");
        QTest::newRow("no entry point") << kFakes + QStringLiteral("/modules/noentry/app.so")
                                        << fakePlugins << shippedConfig()
                                        << QByteArray("has no entry point reelvane_app_main");
        QTest::newRow("no plugins") << realModule << QString() << shippedConfig()
                                    << QByteArray("native plugin not found");
        QTest::newRow("no configuration") << realModule << fakePlugins << QByteArray()
                                          << QByteArray("config.json: cannot be read");
        QTest::newRow("configuration not JSON") << realModule << fakePlugins
                                                << QByteArray("{\"catalogueProject\": ")
                                                << QByteArray("config.json: is not valid JSON");
        QTest::newRow("configuration key missing") << realModule << fakePlugins << missingKey
                                                   << QByteArray("config.json: key \"siteBaseUrl\" is missing");
        QTest::newRow("configuration key mistyped") << realModule << fakePlugins << wrongType
                                                    << QByteArray("config.json: key \"siteDisplayHost\" must be a string");
    }
    void startFailures() {
        QFETCH(QString, module);
        QFETCH(QString, plugins);
        QFETCH(QByteArray, config);
        QFETCH(QByteArray, expected);
        Bundle b;
        QVERIFY(b.assemble(module, plugins, config));
        const Run r = runProgram(b, {});
        QVERIFY2(r.finished, r.err.constData());
        QCOMPARE(r.exitCode, 1);
        const QByteArrayList lines = ownLines(r.err);
        QVERIFY2(lines.size() == 1, r.err.constData());
        QVERIFY2(lines.first().contains(expected), lines.first().constData());
        // No key of the configuration reaches the output.
        QVERIFY(!r.err.contains("anon"));
        QVERIFY(r.out.isEmpty());
    }

    // The shipped program under a real X server: one 1280x720 window titled
    // "Reel Vane Desktop", centred, showing the splash on its black page,
    // without having loaded the OpenGL driver (the web view and the video
    // surface bring it) or the TLS library (the first secure connection does).
    void opensTheMainWindowOnX11() {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) QSKIP("needs an X display");
        Bundle b;
        QVERIFY(b.assemble(kBundle + QStringLiteral("/data/app.so"),
                           kBundle + QStringLiteral("/plugins"), shippedConfig()));
        QProcess p;
        QTemporaryDir home;
        p.setProcessEnvironment(isolatedEnvironment(home.path(), QStringLiteral("xcb")));
        p.setWorkingDirectory(QStringLiteral("/"));
        p.start(b.exe(), {});
        QVERIFY(p.waitForStarted());
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        xcb_connection_t* c = x11->connection();
        QRect geometry;
        QTRY_VERIFY_WITH_TIMEOUT((geometry = findWindow(c, QByteArrayLiteral("Reel Vane Desktop"))).isValid(),
                                 20000);
        QCOMPARE(geometry.size(), QSize(1280, 720));
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QVERIFY2(qAbs(geometry.center().x() - screen.center().x()) <= 40, qPrintable(QString::number(geometry.x())));
        QVERIFY2(qAbs(geometry.center().y() - screen.center().y()) <= 60, qPrintable(QString::number(geometry.y())));
        // Wait until something is painted: the page around the splash's logo
        // is black.
        QImage shot;
        QTRY_VERIFY_WITH_TIMEOUT(
            (shot = QGuiApplication::primaryScreen()->grabWindow(0, geometry.x(), geometry.y(),
                                                               geometry.width(), geometry.height())
                        .toImage(),
             shot.pixelColor(8, shot.height() - 8) == QColor(Qt::black) &&
                 shot.pixelColor(shot.width() - 8, 8) == QColor(Qt::black)),
            20000);
        shot.save(QDir::tempPath() + QStringLiteral("/reelvane-main-window.png"));
        QFile maps(QStringLiteral("/proc/%1/maps").arg(p.processId()));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QByteArray mapped = maps.readAll();
        for (const char* library : {"libGLX_", "libssl.so"})
            QVERIFY2(!mapped.contains(library), library);
        p.terminate();
        QVERIFY(p.waitForFinished(10000));
    }

private:
    // A mapped top-level window whose WM_NAME or _NET_WM_NAME equals `title`,
    // in root coordinates.
    static QRect findWindow(xcb_connection_t* c, const QByteArray& title) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        auto atom = [c](const char* n) {
            auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, strlen(n), n), nullptr);
            const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
            free(r);
            return a;
        };
        const xcb_atom_t netName = atom("_NET_WM_NAME");
        const xcb_atom_t utf8 = atom("UTF8_STRING");
        auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr);
        if (!tree) return {};
        QRect found;
        const xcb_window_t* kids = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && !found.isValid(); ++i) {
            for (auto [prop, type] : {std::pair{netName, utf8}, std::pair{xcb_atom_t(XCB_ATOM_WM_NAME), xcb_atom_t(XCB_ATOM_STRING)}}) {
                auto* pr = xcb_get_property_reply(
                    c, xcb_get_property(c, 0, kids[i], prop, type, 0, 256), nullptr);
                if (!pr) continue;
                const QByteArray name(static_cast<const char*>(xcb_get_property_value(pr)),
                                      xcb_get_property_value_length(pr));
                free(pr);
                if (name != title) continue;
                auto* attrs = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, kids[i]), nullptr);
                const bool mapped = attrs && attrs->map_state == XCB_MAP_STATE_VIEWABLE;
                free(attrs);
                auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, kids[i]), nullptr);
                if (g && mapped) found = QRect(g->x, g->y, g->width, g->height);
                free(g);
                break;
            }
        }
        free(tree);
        return found;
    }
};

REELVANE_TEST_MAIN(tst_host_program, HostProgram)
#include "tst_host_program.moc"
