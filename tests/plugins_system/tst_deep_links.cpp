#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>

#include "engine/services/deep_links.h"
#include "plugins/deep_links/deep_links_service.h"
#include "testbackend/build_paths.h"
#include "tests/support/test_main.h"

namespace {

const QByteArray kCallback = "io.supabase.quorrel://login-callback?code=one-time-7f3a&state=s1";

// One start of the program (the probe), with its own output.
class Probe {
public:
    Probe(const QString& runtimeDir, const QStringList& args, int lifetimeMs = 15000) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
        env.insert(QStringLiteral("PROBE_LIFETIME_MS"), QString::number(lifetimeMs));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_process.setProcessEnvironment(env);
        m_process.start(buildpaths::testProgramDir() + QStringLiteral("/deep_links_probe"), args);
    }
    ~Probe() {
        if (m_process.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_process.processId()), SIGCONT);
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }

    QByteArrayList lines() {
        m_out += m_process.readAllStandardOutput();
        QByteArrayList out = m_out.split('\n');
        out.removeAll(QByteArray());
        return out;
    }
    QByteArrayList linesStartingWith(const QByteArray& prefix) {
        QByteArrayList found;
        for (const QByteArray& l : lines())
            if (l.startsWith(prefix)) found << l;
        return found;
    }
    // Waits until a line with `prefix` has been printed.
    bool waitForLine(const QByteArray& prefix, int timeoutMs = 5000) {
        QDeadlineTimer deadline(timeoutMs);
        while (linesStartingWith(prefix).isEmpty()) {
            if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning) {
                return !linesStartingWith(prefix).isEmpty();
            }
            m_process.waitForReadyRead(50);
        }
        return true;
    }
    QByteArray errors() {
        m_err += m_process.readAllStandardError();
        return m_err;
    }
    QProcess& process() { return m_process; }

private:
    QProcess m_process;
    QByteArray m_out;
    QByteArray m_err;
};

// A private runtime folder, as the user's own (mode 0700) is.
std::unique_ptr<QTemporaryDir> makeRuntimeDir() {
    auto dir = std::make_unique<QTemporaryDir>();
    QFile::setPermissions(dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return dir;
}

}  // namespace

class TestDeepLinks : public QObject {
    Q_OBJECT
private slots:
    void acceptsOnlyTheSignInCallback_data();
    void acceptsOnlyTheSignInCallback();
    void argumentsGiveTheFirstCallback();
    void secondStartHandsTheLinkToTheFirst();
    void firstStartReadsItsOwnLink();
    void otherLinksAreDroppedWithoutBeingLogged_data();
    void otherLinksAreDroppedWithoutBeingLogged();
    void theRunningInstanceChecksWhatItIsSent_data();
    void theRunningInstanceChecksWhatItIsSent();
    void plainSecondStartRunsByItself();
    void stuckFirstInstanceDoesNotHangASecondStart();
    void staleSocketIsTakenOver();
};

void TestDeepLinks::acceptsOnlyTheSignInCallback_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("callback with code") << QString::fromLatin1(kCallback) << true;
    QTest::newRow("bare callback") << "io.supabase.quorrel://login-callback" << true;
    QTest::newRow("upper-case scheme and host") << "IO.SUPABASE.QUORREL://LOGIN-CALLBACK?code=1" << true;
    QTest::newRow("error answer") << "io.supabase.quorrel://login-callback?error=access_denied" << true;
    QTest::newRow("other host") << "io.supabase.quorrel://logout?code=1" << false;
    QTest::newRow("host that only starts alike") << "io.supabase.quorrel://login-callback.evil.example/?code=1" << false;
    QTest::newRow("callback as a path") << "io.supabase.quorrel:login-callback?code=1" << false;
    QTest::newRow("web address") << "https://login-callback/?code=1" << false;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("scheme that only ends alike") << "xio.supabase.quorrel://login-callback?code=1" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("too long")
        << QStringLiteral("io.supabase.quorrel://login-callback?code=") + QString(9000, QLatin1Char('a'))
        << false;
}

void TestDeepLinks::acceptsOnlyTheSignInCallback() {
    QFETCH(QString, link);
    QFETCH(bool, accepted);
    QCOMPARE(engine::DeepLinks::isSignInCallback(QUrl(link, QUrl::StrictMode)), accepted);
}

void TestDeepLinks::argumentsGiveTheFirstCallback() {
    using plugins::DeepLinksService;
    // Qt's own options are still among the arguments the host passes on.
    const auto link = DeepLinksService::callbackLinkFromArguments(
        {"-platform", "offscreen", "https://example.org/?code=x", kCallback.toStdString(),
         "io.supabase.quorrel://login-callback?code=second"});
    QVERIFY(link.has_value());
    QCOMPARE(link->toEncoded(), kCallback);
    QVERIFY(!DeepLinksService::callbackLinkFromArguments({"-platform", "offscreen", "C:/x"}));
    QVERIFY(!DeepLinksService::callbackLinkFromArguments({}));
}

void TestDeepLinks::secondStartHandsTheLinkToTheFirst() {
    auto runtime = makeRuntimeDir();
    Probe first(runtime->path(), {});
    QVERIFY2(first.waitForLine("READY"), first.errors().constData());
    QCOMPARE(first.linesStartingWith("READY"), QByteArrayList{"READY primary=1"});

    // Only this user may reach the socket.
    const QFileInfo socket(QDir(runtime->path()).absoluteFilePath(QStringLiteral("reelvane-links")));
    QVERIFY(socket.exists());
    QCOMPARE(socket.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther |
                                     QFile::WriteOther | QFile::ExeGroup | QFile::ExeOther),
             QFile::Permissions());

    Probe second(runtime->path(), {QString::fromLatin1(kCallback)});
    QVERIFY(second.process().waitForFinished(5000));
    QCOMPARE(second.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.process().exitCode(), 0);
    QCOMPARE(second.lines(), QByteArrayList{"EXIT 0"});

    QVERIFY(first.waitForLine("LINK"));
    // Once, not again.
    QTest::qWait(300);
    QCOMPARE(first.linesStartingWith("LINK"), QByteArrayList{"LINK " + kCallback});
    QVERIFY(!first.errors().contains("one-time-7f3a"));
    QVERIFY(!second.errors().contains("one-time-7f3a"));
}

void TestDeepLinks::firstStartReadsItsOwnLink() {
    auto runtime = makeRuntimeDir();
    Probe first(runtime->path(), {QStringLiteral("--verbose"), QString::fromLatin1(kCallback)});
    QVERIFY2(first.waitForLine("LINK"), first.errors().constData());
    QTest::qWait(200);
    // Connected after registration, the receiver still gets the link, once.
    QCOMPARE(first.linesStartingWith("LINK"), QByteArrayList{"LINK " + kCallback});
    QCOMPARE(first.linesStartingWith("READY"), QByteArrayList{"READY primary=1"});
}

void TestDeepLinks::otherLinksAreDroppedWithoutBeingLogged_data() {
    QTest::addColumn<QString>("link");
    QTest::newRow("web address") << "https://login-callback/?code=secret-a1";
    QTest::newRow("other host") << "io.supabase.quorrel://evil.example/?code=secret-b2";
    QTest::newRow("lookalike host") << "io.supabase.quorrel://login-callback.evil.example/?code=secret-c3";
    QTest::newRow("file") << "file:///tmp/secret-d4";
}

void TestDeepLinks::otherLinksAreDroppedWithoutBeingLogged() {
    QFETCH(QString, link);
    const QByteArray secret = link.right(9).toLatin1();
    auto runtime = makeRuntimeDir();
    Probe first(runtime->path(), {});
    QVERIFY(first.waitForLine("READY"));

    // Not a callback: this start is a program of its own, and hands nothing on.
    Probe second(runtime->path(), {link});
    QVERIFY2(second.waitForLine("READY"), second.errors().constData());
    QCOMPARE(second.linesStartingWith("READY"), QByteArrayList{"READY primary=0"});
    QTest::qWait(300);
    QVERIFY(first.linesStartingWith("LINK").isEmpty());
    QVERIFY(second.linesStartingWith("LINK").isEmpty());
    QVERIFY(second.errors().contains("Dropped an incoming link"));
    QVERIFY(!second.errors().contains(secret));
}

void TestDeepLinks::theRunningInstanceChecksWhatItIsSent_data() {
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<bool>("answered");
    QTest::newRow("other scheme") << QByteArray("https://login-callback/?code=secret-e5\n") << true;
    QTest::newRow("not a link") << QByteArray("secret-f6 \x01\x02\n") << true;
    QTest::newRow("over the size limit")
        << QByteArray("io.supabase.quorrel://login-callback?code=secret-g7") + QByteArray(10000, 'a')
        << false;
}

void TestDeepLinks::theRunningInstanceChecksWhatItIsSent() {
    // Any program of the user can reach the socket, not only our own starts.
    QFETCH(QByteArray, message);
    QFETCH(bool, answered);
    auto runtime = makeRuntimeDir();
    Probe first(runtime->path(), {});
    QVERIFY(first.waitForLine("READY"));

    QLocalSocket peer;
    peer.connectToServer(QDir(runtime->path()).absoluteFilePath(QStringLiteral("reelvane-links")));
    QVERIFY(peer.waitForConnected(2000));
    peer.write(message);
    QVERIFY(peer.waitForBytesWritten(2000));
    QByteArray reply;
    QDeadlineTimer deadline(3000);
    while (peer.state() == QLocalSocket::ConnectedState && !reply.contains('\n') &&
           !deadline.hasExpired()) {
        peer.waitForReadyRead(100);
        reply += peer.readAll();
    }
    reply += peer.readAll();
    QCOMPARE(reply == "ok\n", answered);
    QTest::qWait(200);
    QVERIFY(first.linesStartingWith("LINK").isEmpty());
    QVERIFY(first.errors().contains("Dropped an incoming link"));
    QVERIFY(!first.errors().contains("secret-"));
}

void TestDeepLinks::plainSecondStartRunsByItself() {
    auto runtime = makeRuntimeDir();
    Probe first(runtime->path(), {});
    QVERIFY(first.waitForLine("READY"));
    QElapsedTimer timer;
    timer.start();
    Probe second(runtime->path(), {QStringLiteral("--some-option")});
    QVERIFY(second.waitForLine("READY", 3000));
    QVERIFY2(timer.elapsed() < 3000, "a plain second start waited on the first one");
    QCOMPARE(second.linesStartingWith("READY"), QByteArrayList{"READY primary=0"});
    QCOMPARE(second.process().state(), QProcess::Running);
    QTest::qWait(200);
    QVERIFY(first.linesStartingWith("LINK").isEmpty());
    // The first instance still takes callbacks afterwards.
    Probe third(runtime->path(), {QString::fromLatin1(kCallback)});
    QVERIFY(third.process().waitForFinished(5000));
    QCOMPARE(third.process().exitCode(), 0);
    QVERIFY(first.waitForLine("LINK"));
}

void TestDeepLinks::stuckFirstInstanceDoesNotHangASecondStart() {
    auto runtime = makeRuntimeDir();
    Probe first(runtime->path(), {});
    QVERIFY(first.waitForLine("READY"));
    ::kill(pid_t(first.process().processId()), SIGSTOP);

    QElapsedTimer timer;
    timer.start();
    Probe second(runtime->path(), {QString::fromLatin1(kCallback)});
    // It gives up on the stuck one and takes the link itself.
    QVERIFY2(second.waitForLine("LINK", 8000), second.errors().constData());
    QVERIFY(timer.elapsed() < 8000);
    QCOMPARE(second.linesStartingWith("LINK"), QByteArrayList{"LINK " + kCallback});
    QCOMPARE(second.process().state(), QProcess::Running);
    ::kill(pid_t(first.process().processId()), SIGCONT);
}

void TestDeepLinks::staleSocketIsTakenOver() {
    auto runtime = makeRuntimeDir();
    {
        Probe crashed(runtime->path(), {});
        QVERIFY(crashed.waitForLine("READY"));
        crashed.process().kill();  // leaves its socket file behind
        QVERIFY(crashed.process().waitForFinished(3000));
    }
    QVERIFY(QFileInfo::exists(QDir(runtime->path()).absoluteFilePath(QStringLiteral("reelvane-links"))));
    Probe first(runtime->path(), {});
    QVERIFY(first.waitForLine("READY"));
    QCOMPARE(first.linesStartingWith("READY"), QByteArrayList{"READY primary=1"});
    Probe second(runtime->path(), {QString::fromLatin1(kCallback)});
    QVERIFY(second.process().waitForFinished(5000));
    QCOMPARE(second.process().exitCode(), 0);
    QVERIFY(first.waitForLine("LINK"));
}

REELVANE_TEST_GUILESS_MAIN(tst_plugins_deep_links, TestDeepLinks)
#include "tst_deep_links.moc"
