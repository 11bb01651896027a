// The web view plugin on real QtWebEngine under Xvfb, with its pages served
// on loopback: scripts and their results, the host channel, and the
// hardening for third-party pages.

#include <QDesktopServices>
#include <QDir>
#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QSignalSpy>
#include <QTest>
#include <csignal>
#include <memory>
#include <optional>

#include "engine/services/web_view.h"
#include "engine/texture_composition.h"
#include "plugins/web_view/web_engine_environment.h"
#include "tests/plugins_media/media_test_support.h"
#include "tests/support/static_file_server.h"
#include "testbackend/build_paths.h"

using engine::WebViewWidget;
using World = engine::WebViewWidget::ScriptWorld;

namespace {

constexpr int kLoadTimeoutMs = 15000;
constexpr const char* kTestScheme = "reelvane-test";

QByteArray page(const QByteArray& title, const QByteArray& body) {
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title +
           "</title></head><body>" + body + "</body></html>";
}

// Whether a process is gone (or only a zombie waiting to be reaped).
bool processEnded(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray line = stat.readAll();
    const int close = line.lastIndexOf(')');
    return close > 0 && line.mid(close + 2, 1) == "Z";
}

// The command lines of this process's descendants that hold `fragment`.
QStringList descendants(const QByteArray& fragment) {
    QStringList found;
    QList<qint64> pids{QCoreApplication::applicationPid()};
    for (qsizetype i = 0; i < pids.size(); ++i) {
        const QDir tasks(QStringLiteral("/proc/%1/task").arg(pids.at(i)));
        for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile children(tasks.filePath(task + QStringLiteral("/children")));
            if (!children.open(QIODevice::ReadOnly)) continue;
            for (const QByteArray& child : children.readAll().split(' '))
                if (!child.trimmed().isEmpty()) pids << child.trimmed().toLongLong();
        }
        if (i == 0) continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pids.at(i)));
        if (!cmdline.open(QIODevice::ReadOnly) || processEnded(pids.at(i))) continue;
        const QByteArray line = cmdline.readAll().replace('\0', ' ');
        if (line.contains(fragment)) found << QString::fromLocal8Bit(line);
    }
    return found;
}

}  // namespace

class TestWebView : public QObject {
    Q_OBJECT

public slots:
    // Stands in for the desktop's opener of the test scheme: any call means
    // the page handed an address to the desktop.
    void openedByDesktop(const QUrl& url) { m_desktopOpened << url; }

private:
    struct Shown {
        std::unique_ptr<QWidget> window;
        WebViewWidget* view = nullptr;
    };

    Shown makeView() {
        Shown shown;
        shown.window = std::make_unique<QWidget>();
        shown.window->resize(400, 300);
        shown.view = m_factory->create(shown.window.get());
        shown.view->setGeometry(0, 0, 400, 300);
        shown.window->show();
        return shown;
    }

    static bool loadAndWait(WebViewWidget* view, const QUrl& url) {
        QSignalSpy finished(view, &WebViewWidget::loadFinished);
        view->load(url);
        if (!finished.wait(kLoadTimeoutMs)) return false;
        return finished.last().first().toBool();
    }

    static bool setHtmlAndWait(WebViewWidget* view, const QString& html) {
        QSignalSpy finished(view, &WebViewWidget::loadFinished);
        view->setHtml(html);
        return finished.wait(kLoadTimeoutMs) && finished.last().first().toBool();
    }

    // Runs a script and waits for its result; none when no result came.
    static std::optional<QVariant> run(WebViewWidget* view, const QString& script,
                                       World world = World::Page, int timeoutMs = 5000) {
        std::optional<QVariant> result;
        view->runScript(script, world, [&result](const QVariant& value) { result = value; });
        QElapsedTimer clock;
        clock.start();
        while (!result && clock.elapsed() < timeoutMs) QTest::qWait(20);
        return result;
    }

    // Polls a page-world expression until its text is no longer `unwanted`.
    static QString waitForText(WebViewWidget* view, const QString& expression,
                               const QString& unwanted, int timeoutMs = 5000) {
        QElapsedTimer clock;
        clock.start();
        QString value;
        do {
            value = run(view, expression).value_or(QVariant()).toString();
            if (value != unwanted) return value;
            QTest::qWait(50);
        } while (clock.elapsed() < timeoutMs);
        return value;
    }

    static QWebEnginePage* enginePage(WebViewWidget* view) {
        auto* engineView = view->findChild<QWebEngineView*>();
        return engineView ? engineView->page() : nullptr;
    }

    mediatest::PluginHarness m_harness;
    engine::WebViewFactory* m_factory = nullptr;
    std::unique_ptr<testsupport::StaticFileServer> m_server;
    QTemporaryDir m_tmp;
    QList<QUrl> m_desktopOpened;

private slots:
    // The web engine refuses to run as root with its sandbox: the plugin
    // switches it off for root only, unless the environment already did.
    void sandboxChoice_data() {
        QTest::addColumn<unsigned>("user");
        QTest::addColumn<QByteArray>("disableSandbox");
        QTest::addColumn<QByteArray>("flags");
        QTest::addColumn<bool>("switchOff");
        QTest::newRow("root") << 0u << QByteArray() << QByteArray("--disable-gpu") << true;
        QTest::newRow("root, already off by the variable") << 0u << QByteArray("1") << QByteArray() << false;
        QTest::newRow("root, already off by a flag")
            << 0u << QByteArray() << QByteArray("--disable-gpu --no-sandbox") << false;
        QTest::newRow("root, a flag that only looks like it") << 0u << QByteArray() << QByteArray("--no-sandboxes") << true;
        QTest::newRow("another user") << 1000u << QByteArray() << QByteArray() << false;
    }
    void sandboxChoice() {
        QFETCH(unsigned, user);
        QFETCH(QByteArray, disableSandbox);
        QFETCH(QByteArray, flags);
        QFETCH(bool, switchOff);
        QCOMPARE(web_view::chooseSandbox(user, disableSandbox, flags).switchOff, switchOff);
    }

    // The engine's helper processes: the flags that keep them to those that
    // work are added to what the environment gives, never twice; what the
    // environment says of them stays, and a list of features it disables is
    // added to (of a repeated switch, the engine reads only the last).
    void helperProcessFlags_data() {
        QTest::addColumn<QByteArray>("given");
        QTest::addColumn<QByteArray>("wanted");
        const QByteArray zygote = "--no-unsandboxed-zygote";
        const QByteArray audio = "--disable-features=AudioServiceOutOfProcess";
        QTest::newRow("none given") << QByteArray() << zygote + ' ' + audio;
        QTest::newRow("others given, spaced")
            << QByteArray("  --disable-gpu   --no-first-run ") << "--disable-gpu --no-first-run " + zygote + ' ' + audio;
        QTest::newRow("a list of disabled features")
            << QByteArray("--disable-features=WebUSB --no-first-run")
            << "--disable-features=WebUSB,AudioServiceOutOfProcess --no-first-run " + zygote;
        QTest::newRow("two lists: the last one is read")
            << QByteArray("--disable-features=A --disable-features=B")
            << "--disable-features=A --disable-features=B,AudioServiceOutOfProcess " + zygote;
        QTest::newRow("the audio service asked out of process")
            << QByteArray("--enable-features=Foo,AudioServiceOutOfProcess")
            << "--enable-features=Foo,AudioServiceOutOfProcess " + zygote;
        QTest::newRow("both given") << zygote + ' ' + audio << zygote + ' ' + audio;
        QTest::newRow("flags that only look like them")
            << QByteArray("--no-unsandboxed-zygotes --disable-features=AudioServiceOutOfProcessKillAtHang")
            << "--no-unsandboxed-zygotes --disable-features=AudioServiceOutOfProcessKillAtHang,"
               "AudioServiceOutOfProcess " + zygote;
    }
    void helperProcessFlags() {
        QFETCH(QByteArray, given);
        QFETCH(QByteArray, wanted);
        QCOMPARE(web_view::withHelperProcessFlags(given), wanted);
    }

    void initTestCase() {
        QString error;
        m_factory = m_harness.registerFor<engine::WebViewFactory>(QStringLiteral("web_view"), &error);
        QVERIFY2(m_factory, qPrintable(error));
        QVERIFY(m_tmp.isValid());
        QDesktopServices::setUrlHandler(QString::fromLatin1(kTestScheme), this, "openedByDesktop");

        m_server = std::make_unique<testsupport::StaticFileServer>(buildpaths::mediaDir());
        QVERIFY(m_server->start());
        m_server->addRoute(QStringLiteral("/page.html"),
                           page("Origin", "<p id=\"marker\">origin page</p>"
                                          "<script>window.pageVar = 42;</script>"));
        m_server->addRoute(QStringLiteral("/popup.html"), page("Popup", "popup"));
        m_server->addRoute(QStringLiteral("/next.html"), page("Next", "next"));
        // Two links, each filling one half of the view.
        m_server->addRoute(
            QStringLiteral("/links.html"),
            page("Links",
                 "<style>a{position:fixed;top:0;height:100vh;width:50vw;display:block}</style>"
                 "<a id=\"blank\" href=\"/popup.html\" target=\"_blank\" style=\"left:0\">new</a>"
                 "<a id=\"same\" href=\"/next.html\" style=\"left:50vw\">same</a>"));
        m_server->addRoute(QStringLiteral("/video_error.html"),
                           page("Player", "<div>Video no disponible</div>"));
        // The page's own scripts reaching for the host channel.
        m_server->addRoute(
            QStringLiteral("/page_posts.html"),
            page("pending",
                 "<script>var tried = [];"
                 "try { window.reelvane.postMessage('from page'); tried.push('reelvane'); }"
                 " catch (e) { tried.push('no reelvane'); }"
                 "try { qt.webChannelTransport.send('{\"type\":6,\"object\":\"host\","
                 "\"method\":\"postMessage\",\"args\":[\"from page\"],\"id\":1}');"
                 " tried.push('transport'); } catch (e) { tried.push('no transport'); }"
                 "document.title = tried.join(',');</script>"));
        m_server->addRoute(QStringLiteral("/dialogs.html"),
                           page("pending",
                                "<script>alert('a'); var c = confirm('b'); var p = prompt('c', 'd');"
                                "document.title = 'after dialogs ' + c + ' ' + p;</script>"));
        m_server->addRoute(QStringLiteral("/download.bin"), QByteArray(4096, 'x'),
                           "application/octet-stream");
        m_server->addRoute(QStringLiteral("/frame_unknown.html"),
                           page("Framed", "<iframe src=\"reelvane-test://frame\"></iframe>"));
        m_server->addStall(QStringLiteral("/stall"));
        m_server->addRoute(QStringLiteral("/shared.txt"), "shared text", "text/plain");
        m_server->addRoute(
            QStringLiteral("/autoplay.html"),
            page("pending",
                 "<video id=\"v\" src=\"/sample_10s.mp4\"></video><script>"
                 "document.getElementById('v').play().then("
                 "function () { document.title = 'playing'; },"
                 "function (e) { document.title = 'refused ' + e.name; });</script>"));
    }

    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QString::fromLatin1(kTestScheme)); }

    void init() { m_desktopOpened.clear(); }

    // A script's completion value comes back, from the world it ran in; the
    // two worlds share the document but not their variables.
    void scriptResults_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("hostWorld");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("number") << "1 + 2" << false << QVariant(3);
        QTest::newRow("page title") << "document.title" << false << QVariant("Origin");
        QTest::newRow("document from host world")
            << "document.getElementById('marker').textContent" << true << QVariant("origin page");
        QTest::newRow("page variable") << "window.pageVar" << false << QVariant(42);
        QTest::newRow("page variable from host world")
            << "typeof window.pageVar" << true << QVariant("undefined");
        QTest::newRow("host channel in host world")
            << "typeof window.reelvane.postMessage" << true << QVariant("function");
        QTest::newRow("no host channel in page world")
            << "typeof window.reelvane + ' ' + typeof qt" << false << QVariant("undefined undefined");
        QTest::newRow("object")
            << "({kind: 'x', n: 2})" << false << QVariant(QVariantMap{{"kind", "x"}, {"n", 2}});
        QTest::newRow("thrown") << "throw new Error('no')" << false << QVariant();
    }
    void scriptResults() {
        QFETCH(QString, script);
        QFETCH(bool, hostWorld);
        QFETCH(QVariant, expected);
        Shown shown = makeView();
        QVERIFY(loadAndWait(shown.view, m_server->url(QStringLiteral("/page.html"))));
        const auto result = run(shown.view, script, hostWorld ? World::Host : World::Page);
        QVERIFY2(result.has_value(), "no result came back");
        QCOMPARE(*result, expected);
    }

    // What a host-world script posts arrives, once; what the page itself
    // tries to post never does.
    void hostChannel() {
        Shown shown = makeView();
        QSignalSpy messages(shown.view, &WebViewWidget::messageReceived);
        QVERIFY(loadAndWait(shown.view, m_server->url(QStringLiteral("/page_posts.html"))));
        QCOMPARE(waitForText(shown.view, QStringLiteral("document.title"), QStringLiteral("pending")),
                 QStringLiteral("no reelvane,no transport"));

        // The way the player's page check reports: it reads the page and posts.
        shown.view->runScript(
            QStringLiteral("window.reelvane.postMessage(document.title.indexOf('no') === 0 ?"
                           " 'video_error' : 'other')"),
            World::Host);
        QVERIFY(messages.wait(5000));
        QTest::qWait(300);
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.first().first().toString(), QStringLiteral("video_error"));

        // A message posted right as a new document starts is kept until the
        // channel is connected.
        messages.clear();
        QVERIFY(loadAndWait(shown.view, m_server->url(QStringLiteral("/video_error.html"))));
        shown.view->runScript(
            QStringLiteral("setTimeout(function () {"
                           " if (document.body.innerText.toLowerCase().indexOf('video no disponible') >= 0)"
                           " window.reelvane.postMessage('\"video_error\"'); }, 0)"),
            World::Host);
        QVERIFY(messages.wait(5000));
        QCOMPARE(messages.first().first().toString(), QStringLiteral("\"video_error\""));
    }

    // window.open gives nothing, and a link to a new window opens none; a
    // plain link still navigates, so the clicks do reach the page.
    void popUpsOpenNothing() {
        Shown shown = makeView();
        QVERIFY(loadAndWait(shown.view, m_server->url(QStringLiteral("/links.html"))));
        QCOMPARE(run(shown.view, QStringLiteral("window.open('/popup.html') === null")),
                 std::optional<QVariant>(true));

        QWidget* input = shown.view->findChild<QWebEngineView*>()->focusProxy();
        QVERIFY(input);
        const QList<QWidget*> before = QApplication::topLevelWidgets();
        QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(100, 150));
        QTest::mouseClick(input, Qt::MiddleButton, {}, QPoint(100, 150));
        QTest::qWait(1000);
        QVERIFY(!m_server->wasRequested(QStringLiteral("/popup.html")));
        QCOMPARE(QApplication::topLevelWidgets(), before);
        QCOMPARE(shown.view->url().path(), QStringLiteral("/links.html"));

        QSignalSpy finished(shown.view, &WebViewWidget::loadFinished);
        QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(300, 150));
        QVERIFY(finished.wait(kLoadTimeoutMs));
        QCOMPARE(shown.view->url().path(), QStringLiteral("/next.html"));
        QVERIFY(!m_server->wasRequested(QStringLiteral("/popup.html")));
    }

    // The top document never leaves http and https, whether the page or the
    // app asks, and no address goes to the desktop's opener. Chromium itself
    // stops a web page's move to a local file or an unknown scheme before
    // our check sees it; the rest are refused by ours and reported.
    void refusedNavigations_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("byPage");
        QTest::addColumn<bool>("reported");
        const QString file = QUrl::fromLocalFile(buildpaths::mediaDir() + QStringLiteral("/not_video.mp4")).toString();
        QTest::newRow("page to file") << file << true << false;
        QTest::newRow("page to unknown scheme") << QStringLiteral("reelvane-test://open/x") << true << false;
        QTest::newRow("page to qrc") << QStringLiteral("qrc:/qtwebchannel/qwebchannel.js") << true << true;
        QTest::newRow("app loads file") << file << false << true;
        QTest::newRow("app loads unknown scheme") << QStringLiteral("reelvane-test://open/y") << false << true;
        QTest::newRow("app loads data") << QStringLiteral("data:text/html,<title>data</title>") << false << true;
    }
    void refusedNavigations() {
        QFETCH(QString, target);
        QFETCH(bool, byPage);
        QFETCH(bool, reported);
        Shown shown = makeView();
        QVERIFY(loadAndWait(shown.view, m_server->url(QStringLiteral("/page.html"))));
        QSignalSpy blocked(shown.view, &WebViewWidget::navigationBlocked);
        QSignalSpy finished(shown.view, &WebViewWidget::loadFinished);

        if (byPage) {
            const QString literal = QString::fromUtf8(
                QJsonDocument(QJsonArray{target}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
            shown.view->runScript(QStringLiteral("location.href = ") + literal, World::Page);
        } else {
            shown.view->load(QUrl(target));
        }
        if (reported) {
            QVERIFY(blocked.wait(5000));
            QCOMPARE(blocked.first().first().toUrl(), QUrl(target));
        } else {
            blocked.wait(1000);
        }
        if (!byPage) {
            QTRY_COMPARE(finished.count(), 1);
            QCOMPARE(finished.first().first().toBool(), false);
        }
        QTest::qWait(300);
        QCOMPARE(shown.view->url().path(), QStringLiteral("/page.html"));
        QCOMPARE(run(shown.view, QStringLiteral("document.title")), std::optional<QVariant>("Origin"));
        QVERIFY(m_desktopOpened.isEmpty());
    }

    // A frame of an unknown scheme inside a page is not handed out either.
    void unknownSchemeFrameStaysInside() {
        Shown shown = makeView();
        QVERIFY(loadAndWait(shown.view, m_server->url(QStringLiteral("/frame_unknown.html"))));
        QTest::qWait(1000);
        QVERIFY(m_desktopOpened.isEmpty());
    }

    // An HTML text shown by setHtml cannot read local files; it can still
    // read a network resource by absolute address (the control).
    void htmlTextCannotReadFiles_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("expected");
        QFile secret(m_tmp.filePath(QStringLiteral("secret.txt")));
        QVERIFY(secret.open(QIODevice::WriteOnly));
        secret.write("secret text");
        secret.close();
        const QString fileUrl = QUrl::fromLocalFile(secret.fileName()).toString();
        QTest::newRow("fetch file") << QStringLiteral("fetch:") + fileUrl << QStringLiteral("blocked");
        QTest::newRow("xhr file") << QStringLiteral("xhr:") + fileUrl << QStringLiteral("blocked");
        QTest::newRow("frame file") << QStringLiteral("frame:") + fileUrl << QStringLiteral("blocked");
        QTest::newRow("fetch network")
            << QStringLiteral("fetch:") + m_server->url(QStringLiteral("/shared.txt")).toString()
            << QStringLiteral("read shared text");
    }
    void htmlTextCannotReadFiles() {
        QFETCH(QString, target);
        QFETCH(QString, expected);
        const QString how = target.section(QLatin1Char(':'), 0, 0);
        const QString address = target.section(QLatin1Char(':'), 1);
        const QString html = QStringLiteral(R"(<!DOCTYPE html><html><head><title>pending</title></head><body>
<script>
var target = '%1';
function done(text) { document.title = text; }
function got(text) { done(text && text.length ? 'read ' + text : 'blocked'); }
try {
  if ('%2' === 'fetch') {
    fetch(target).then(function (r) { return r.text(); }).then(got, function () { done('blocked'); });
  } else if ('%2' === 'xhr') {
    var x = new XMLHttpRequest();
    x.onload = function () { got(x.responseText); };
    x.onerror = function () { done('blocked'); };
    x.open('GET', target); x.send();
  } else {
    var f = document.createElement('iframe');
    f.onload = function () {
      try { got(f.contentDocument && f.contentDocument.body ? f.contentDocument.body.innerText : ''); }
      catch (e) { done('blocked'); }
    };
    f.src = target; document.body.appendChild(f);
  }
} catch (e) { done('blocked'); }
</script></body></html>)")
                                 .arg(address, how);
        Shown shown = makeView();
        QVERIFY(setHtmlAndWait(shown.view, html));
        QCOMPARE(waitForText(shown.view, QStringLiteral("document.title"), QStringLiteral("pending")),
                 expected);
    }

    // Page dialogs never appear and never block the page.
    void pageDialogsAreSuppressed() {
        Shown shown = makeView();
        QVERIFY(loadAndWait(shown.view, m_server->url(QStringLiteral("/dialogs.html"))));
        QCOMPARE(waitForText(shown.view, QStringLiteral("document.title"), QStringLiteral("pending")),
                 QStringLiteral("after dialogs false null"));
        for (QWidget* w : QApplication::topLevelWidgets()) QVERIFY(!qobject_cast<QDialog*>(w));
    }

    // Every permission is denied without asking.
    void permissionsAreDenied_data() {
        QTest::addColumn<QString>("script");
        QTest::newRow("notifications")
            << "Notification.requestPermission().then(function (p) { document.title = p; })";
        QTest::newRow("location")
            << "navigator.geolocation.getCurrentPosition(function () { document.title = 'granted'; },"
               " function (e) { document.title = e.code === e.PERMISSION_DENIED ? 'denied' : 'error ' + e.code; })";
    }
    void permissionsAreDenied() {
        QFETCH(QString, script);
        Shown shown = makeView();
        QVERIFY(loadAndWait(shown.view, m_server->url(QStringLiteral("/page.html"))));
        QVERIFY(run(shown.view, QStringLiteral("document.title = 'pending'")));
        shown.view->runScript(script, World::Page);
        QCOMPARE(waitForText(shown.view, QStringLiteral("document.title"), QStringLiteral("pending")),
                 QStringLiteral("denied"));
    }

    // A download a page starts is cancelled before anything is written.
    void downloadsAreCancelled() {
        Shown shown = makeView();
        QVERIFY(loadAndWait(shown.view, m_server->url(QStringLiteral("/page.html"))));
        QWebEngineProfile* profile = enginePage(shown.view)->profile();
        QVERIFY(profile->isOffTheRecord());
        QList<QWebEngineDownloadRequest::DownloadState> states;
        connect(profile, &QWebEngineProfile::downloadRequested, this,
                [&states](QWebEngineDownloadRequest* d) { states << d->state(); });
        shown.view->runScript(QStringLiteral("location.href = '/download.bin'"), World::Page);
        QTRY_COMPARE_WITH_TIMEOUT(states.size(), 1, 5000);
        QCOMPARE(states.first(), QWebEngineDownloadRequest::DownloadCancelled);
        QTest::qWait(300);
        QVERIFY(!QFileInfo::exists(QDir(profile->downloadPath()).filePath(QStringLiteral("download.bin"))));
    }

    // Media starts without a click, sound on.
    void mediaPlaysWithoutGesture() {
        Shown shown = makeView();
        QVERIFY(loadAndWait(shown.view, m_server->url(QStringLiteral("/autoplay.html"))));
        QCOMPARE(waitForText(shown.view, QStringLiteral("document.title"), QStringLiteral("pending"), 10000),
                 QStringLiteral("playing"));
    }

    // Load outcomes: a page, an error status, and a server that is not there.
    void loadOutcomes_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("ok");
        QTest::newRow("page") << m_server->url(QStringLiteral("/page.html")).toString() << true;
        QTest::newRow("404 page") << m_server->url(QStringLiteral("/missing.html")).toString() << false;
        QTest::newRow("connection refused") << QStringLiteral("http://127.0.0.1:1/") << false;
    }
    void loadOutcomes() {
        QFETCH(QString, address);
        QFETCH(bool, ok);
        Shown shown = makeView();
        QSignalSpy started(shown.view, &WebViewWidget::loadStarted);
        QSignalSpy finished(shown.view, &WebViewWidget::loadFinished);
        shown.view->load(QUrl(address));
        QVERIFY(finished.wait(kLoadTimeoutMs));
        QCOMPARE(started.count(), 1);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toBool(), ok);
        QVERIFY(!shown.view->isLoading());
    }

    // A renderer that dies is reported, and nothing waits on it for ever: a
    // script that was running gets an invalid result, a load that was under
    // way reports one failure. The view loads again afterwards.
    void rendererCrashIsReported_data() {
        QTest::addColumn<bool>("whileLoading");
        QTest::newRow("while a script runs") << false;
        QTest::newRow("while a page loads") << true;
    }
    void rendererCrashIsReported() {
        QFETCH(bool, whileLoading);
        Shown shown = makeView();
        QVERIFY(loadAndWait(shown.view, m_server->url(QStringLiteral("/page.html"))));
        const qint64 pid = enginePage(shown.view)->renderProcessPid();
        QVERIFY(pid > 0);
        QSignalSpy failed(shown.view, &WebViewWidget::renderProcessFailed);
        QSignalSpy finished(shown.view, &WebViewWidget::loadFinished);

        std::optional<QVariant> result;
        if (whileLoading) {
            shown.view->runScript(QStringLiteral("location.href = '/stall'"), World::Page);
            QTRY_VERIFY(shown.view->isLoading());
        } else {
            shown.view->runScript(QStringLiteral("while (true) {}"), World::Page,
                                  [&result](const QVariant& value) { result = value; });
        }
        QTest::qWait(200);
        QVERIFY(!result);
        QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
        QVERIFY(failed.wait(10000));
        QCOMPARE(failed.count(), 1);
        QVERIFY(!failed.first().first().toString().isEmpty());
        if (whileLoading) {
            QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 5000);
            QCOMPARE(finished.first().first().toBool(), false);
            QVERIFY(!shown.view->isLoading());
            QTest::qWait(500);
            QCOMPARE(finished.count(), 1);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 5000);
            QVERIFY(!result->isValid());
        }

        QVERIFY(loadAndWait(shown.view, m_server->url(QStringLiteral("/next.html"))));
        QCOMPARE(run(shown.view, QStringLiteral("document.title")), std::optional<QVariant>("Next"));
    }

    // A page that is not shown: frozen, nothing in it runs (its video stands
    // still, where merely hidden it plays on); discarded, its
    // renderer process ends; made Active, it loads anew, with the host
    // channel, the sound setting and the background it had. Asked while the
    // page shows, a freeze waits until it is hidden.
    void lifecycleOfAHiddenPage() {
        using Lifecycle = WebViewWidget::Lifecycle;
        using State = QWebEnginePage::LifecycleState;
        Shown shown = makeView();
        QWebEnginePage* engine = enginePage(shown.view);
        shown.view->setAudioMuted(true);
        shown.view->setBackgroundColor(Qt::black);
        QVERIFY(loadAndWait(shown.view, m_server->url(QStringLiteral("/autoplay.html"))));
        QCOMPARE(waitForText(shown.view, QStringLiteral("document.title"), QStringLiteral("pending"), 10000),
                 QStringLiteral("playing"));
        const auto position = [&] { return run(shown.view, QStringLiteral("document.getElementById('v').currentTime"))
                                               .value_or(QVariant(-1)).toDouble(); };

        shown.view->setLifecycle(Lifecycle::Frozen);
        QTest::qWait(200);
        QCOMPARE(engine->lifecycleState(), State::Active);
        shown.view->setLifecycle(Lifecycle::Active);

        // Hidden only: it plays on.
        shown.window->hide();
        const double hiddenFrom = position();
        QTest::qWait(1500);
        QVERIFY2(position() > hiddenFrom + 0.7, "a hidden page that is not frozen plays on");
        // Frozen: it stands still until it is active again.
        shown.view->setLifecycle(Lifecycle::Frozen);
        QTRY_COMPARE(engine->lifecycleState(), State::Frozen);
        QCOMPARE(shown.view->lifecycle(), Lifecycle::Frozen);
        const double frozenFrom = position();
        QTest::qWait(1500);
        const double frozenTo = position();
        QVERIFY2(frozenTo < frozenFrom + 0.3, qPrintable(QStringLiteral("the video moved on while frozen: %1 to %2")
                                                             .arg(frozenFrom).arg(frozenTo)));
        // Active again, the page runs (its media stay paused: the web
        // engine pauses them as it freezes).
        shown.view->setLifecycle(Lifecycle::Active);
        QTRY_COMPARE(engine->lifecycleState(), State::Active);

        // Discarded: the renderer process ends.
        const qint64 pid = engine->renderProcessPid();
        QVERIFY(pid > 0);
        shown.view->setLifecycle(Lifecycle::Discarded);
        QTRY_COMPARE(engine->lifecycleState(), State::Discarded);
        QTRY_VERIFY_WITH_TIMEOUT(processEnded(pid), 10000);

        // Made active (here by the next page), the page has what the old one had.
        QSignalSpy messages(shown.view, &WebViewWidget::messageReceived);
        QVERIFY(loadAndWait(shown.view, m_server->url(QStringLiteral("/page.html"))));
        QCOMPARE(shown.view->lifecycle(), Lifecycle::Active);
        QCOMPARE(engine->lifecycleState(), State::Active);
        shown.view->runScript(QStringLiteral("window.reelvane.postMessage('again')"), World::Host);
        QVERIFY(messages.wait(5000));
        QCOMPARE(messages.first().first().toString(), QStringLiteral("again"));
        QVERIFY(engine->isAudioMuted());
        QCOMPARE(engine->backgroundColor(), QColor(Qt::black));
        shown.window->show();
        QCOMPARE(run(shown.view, QStringLiteral("document.title")), std::optional<QVariant>("Origin"));
    }

    // A window composes itself with OpenGL only while it holds a web view:
    // once the last one is gone its repaints reach the screen by the plain
    // flush again, and a web view added later is composed and shows.
    void windowComposesOnlyWhileItHoldsAView() {
        QWidget window;
        window.resize(400, 300);
        auto* strip = new QWidget(&window);
        strip->setGeometry(0, 0, 400, 100);
        strip->setAutoFillBackground(true);
        const auto paintStrip = [strip](QColor color) {
            QPalette palette = strip->palette();
            palette.setColor(QPalette::Window, color);
            strip->setPalette(palette);
        };
        paintStrip(Qt::yellow);
        const auto addView = [&](const char* colour) {
            WebViewWidget* view = m_factory->create(&window);
            view->setGeometry(0, 100, 400, 200);
            view->show();
            return setHtmlAndWait(view, QStringLiteral("<body style='margin:0;background:%1'></body>")
                                            .arg(QLatin1String(colour)))
                       ? view
                       : nullptr;
        };
        // What the X server shows at a point of the window.
        const auto onScreen = [&window](int x, int y) {
            return window.screen()->grabWindow(window.winId(), x, y, 1, 1).toImage().pixelColor(0, 0);
        };
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!engine::composesTextures(&window));

        WebViewWidget* view = addView("#ff0000");
        QVERIFY(view);
        QTRY_COMPARE_WITH_TIMEOUT(onScreen(200, 200), QColor(Qt::red), 10000);
        QVERIFY(engine::composesTextures(&window));

        delete view;
        QTRY_VERIFY(!engine::composesTextures(&window));
        paintStrip(Qt::blue);
        QTRY_COMPARE(onScreen(200, 50), QColor(Qt::blue));

        view = addView("#00ff00");
        QVERIFY(view);
        QTRY_COMPARE_WITH_TIMEOUT(onScreen(200, 200), QColor(Qt::green), 10000);
        QVERIFY(engine::composesTextures(&window));
        QCOMPARE(onScreen(200, 50), QColor(Qt::blue));
    }

    // Besides the renderers the engine starts only their zygote: a page that
    // plays sound starts no audio helper (the audio service runs in this
    // process), and no zygote waits for helpers that run without the
    // sandbox. A page that plays sound still plays.
    void onlyTheRenderersZygoteBesideTheRenderers() {
        Shown shown = makeView();
        QVERIFY(loadAndWait(shown.view, m_server->url(QStringLiteral("/autoplay.html"))));
        QCOMPARE(waitForText(shown.view, QStringLiteral("document.title"), QStringLiteral("pending"), 10000),
                 QStringLiteral("playing"));
        const auto position = [&] {
            return run(shown.view, QStringLiteral("document.getElementById('v').currentTime")).value_or(-1).toDouble();
        };
        QTRY_VERIFY_WITH_TIMEOUT(position() > 0.5, 10000);
        QStringList others;
        for (const QString& helper : descendants(""))
            if (!helper.contains(QLatin1String("--type=zygote")) && !helper.contains(QLatin1String("--type=renderer")))
                others << helper;
        QVERIFY2(others.isEmpty(), qPrintable(others.join(QLatin1Char('\n'))));
        QCOMPARE(descendants("--no-zygote-sandbox"), QStringList());
        QVERIFY(!descendants("--type=zygote").isEmpty());
    }

    // Deleting the widget ends its page's renderer process.
    void deletingTheViewEndsItsRenderer() {
        Shown shown = makeView();
        QVERIFY(loadAndWait(shown.view, m_server->url(QStringLiteral("/page.html"))));
        const qint64 pid = enginePage(shown.view)->renderProcessPid();
        QVERIFY(pid > 0);
        QVERIFY(!processEnded(pid));
        bool called = false;
        shown.view->runScript(QStringLiteral("1"), World::Page, [&called](const QVariant&) { called = true; });
        delete shown.view;
        QTRY_VERIFY_WITH_TIMEOUT(processEnded(pid), 10000);
        QTest::qWait(100);
        QVERIFY(!called);
    }
};

REELVANE_MEDIA_TEST_MAIN(tst_web_view, TestWebView)
#include "tst_web_view.moc"
