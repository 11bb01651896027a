#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <pulse/volume.h>

#include "plugins/system_volume/pulse_volume.h"
#include "tests/support/test_main.h"

namespace {

// A real PulseAudio server with one silent output, private to the test.
class SoundServer {
public:
    bool start(QString* error) {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        if (program.isEmpty()) {
            *error = QStringLiteral("pulseaudio is not installed (scripts/deps installs it)");
            return false;
        }
        m_socket = m_dir.filePath(QStringLiteral("native"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_dir.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.path());
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(program, {
            QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
            QStringLiteral("--use-pid-file=no"), QStringLiteral("--disable-shm=yes"),
            QStringLiteral("--log-target=stderr"), QStringLiteral("-F"), QStringLiteral("/dev/null"),
            QStringLiteral("--load=module-null-sink sink_name=speakers channels=2"),
            QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") + m_socket,
        });
        if (!m_process.waitForStarted(5000)) {
            *error = m_process.errorString();
            return false;
        }
        // Ready once a client can read the output's volume.
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            if (pactl({QStringLiteral("get-sink-volume"), QStringLiteral("speakers")}).contains("front-left"))
                return true;
            if (m_process.state() == QProcess::NotRunning) break;
            QTest::qWait(100);
        }
        *error = QString::fromLocal8Bit(m_process.readAll());
        return false;
    }
    void stop() {
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) m_process.kill();
        m_process.waitForFinished(3000);
    }
    ~SoundServer() {
        if (m_process.state() != QProcess::NotRunning) stop();
    }
    QString address() const { return QStringLiteral("unix:") + m_socket; }

    QByteArray pactl(const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PULSE_SERVER"), address());
        env.insert(QStringLiteral("HOME"), m_dir.path());
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("pactl"), args);
        p.waitForFinished(5000);
        return p.readAllStandardOutput();
    }
    // The raw volume steps of each channel of the test output.
    QList<uint> channelVolumes() {
        const QByteArray out = pactl({QStringLiteral("get-sink-volume"), QStringLiteral("speakers")});
        QList<uint> steps;
        static const QRegularExpression re(QStringLiteral(R"(:\s*(\d+)\s*/)"));
        auto it = re.globalMatch(QString::fromLatin1(out));
        while (it.hasNext()) steps << it.next().captured(1).toUInt();
        return steps;
    }

private:
    QTemporaryDir m_dir;
    QString m_socket;
    QProcess m_process;
};

}  // namespace

class TestSystemVolume : public QObject {
    Q_OBJECT
private slots:
    void mapping_data();
    void mapping();
    void noSoundServerFailsToRead();
    void readsAndSetsTheDefaultOutput();
    void keepsTheBalance();
    void comesBackAfterTheServerRestarts();
};

void TestSystemVolume::mapping_data() {
    QTest::addColumn<double>("level");
    QTest::addColumn<uint>("steps");
    QTest::addColumn<double>("readBack");
    QTest::newRow("silent") << 0.0 << uint(PA_VOLUME_MUTED) << 0.0;
    QTest::newRow("full") << 1.0 << uint(PA_VOLUME_NORM) << 1.0;
    QTest::newRow("half") << 0.5 << uint(PA_VOLUME_NORM / 2) << 0.5;
    QTest::newRow("above 1 clamps") << 1.7 << uint(PA_VOLUME_NORM) << 1.0;
    QTest::newRow("below 0 clamps") << -0.3 << uint(PA_VOLUME_MUTED) << 0.0;
    QTest::newRow("not a number") << std::nan("") << uint(PA_VOLUME_MUTED) << 0.0;
}

void TestSystemVolume::mapping() {
    QFETCH(double, level);
    QFETCH(uint, steps);
    QFETCH(double, readBack);
    QCOMPARE(plugins::pulseFromVolume(level), steps);
    QCOMPARE(plugins::volumeFromPulse(steps), readBack);
    // Boosted output (above 100 %) reads as full.
    QCOMPARE(plugins::volumeFromPulse(PA_VOLUME_NORM * 3 / 2), 1.0);
}

void TestSystemVolume::noSoundServerFailsToRead() {
    QTemporaryDir dir;
    plugins::PulseVolume volume(QStringLiteral("unix:") + dir.filePath(QStringLiteral("no-server")));
    QElapsedTimer timer;
    timer.start();
    QString error;
    QVERIFY(!volume.volume(&error).has_value());
    QVERIFY(!error.isEmpty());
    QVERIFY(!volume.setVolume(0.5));
    QVERIFY(timer.elapsed() < 3000);
}

void TestSystemVolume::readsAndSetsTheDefaultOutput() {
    SoundServer server;
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));
    plugins::PulseVolume volume(server.address());

    auto level = volume.volume(&error);
    QVERIFY2(level, qPrintable(error));
    QCOMPARE(*level, 1.0);

    QVERIFY(volume.setVolume(0.25));
    QCOMPARE(server.channelVolumes(), (QList<uint>{PA_VOLUME_NORM / 4, PA_VOLUME_NORM / 4}));
    QCOMPARE(*volume.volume(), 0.25);

    QVERIFY(volume.setVolume(1.4));
    QCOMPARE(server.channelVolumes(), (QList<uint>{PA_VOLUME_NORM, PA_VOLUME_NORM}));
    QVERIFY(volume.setVolume(-1));
    QCOMPARE(server.channelVolumes(), (QList<uint>{0, 0}));
    // Up again from silence: every channel follows.
    QVERIFY(volume.setVolume(0.5));
    QCOMPARE(server.channelVolumes(), (QList<uint>{PA_VOLUME_NORM / 2, PA_VOLUME_NORM / 2}));

    // A change made elsewhere (the desktop's slider) is what the next read sees.
    server.pactl({QStringLiteral("set-sink-volume"), QStringLiteral("speakers"), QStringLiteral("80%")});
    const QList<uint> set = server.channelVolumes();
    QCOMPARE(set.size(), 2);
    QVERIFY(set[0] > PA_VOLUME_NORM * 79 / 100 && set[0] < PA_VOLUME_NORM * 81 / 100);
    QCOMPARE(*volume.volume(), double(set[0]) / PA_VOLUME_NORM);
}

void TestSystemVolume::keepsTheBalance() {
    SoundServer server;
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));
    server.pactl({QStringLiteral("set-sink-volume"), QStringLiteral("speakers"),
                  QString::number(PA_VOLUME_NORM * 2 / 5), QString::number(PA_VOLUME_NORM * 4 / 5)});
    plugins::PulseVolume volume(server.address());
    // The louder channel is the level.
    QCOMPARE(*volume.volume(), double(PA_VOLUME_NORM * 4 / 5) / PA_VOLUME_NORM);
    QVERIFY(volume.setVolume(0.4));
    const QList<uint> steps = server.channelVolumes();
    QCOMPARE(steps.size(), 2);
    QVERIFY2(qAbs(int(steps[0]) - int(PA_VOLUME_NORM / 5)) <= 1, qPrintable(QString::number(steps[0])));
    QVERIFY2(qAbs(int(steps[1]) - int(PA_VOLUME_NORM * 2 / 5)) <= 1, qPrintable(QString::number(steps[1])));
}

void TestSystemVolume::comesBackAfterTheServerRestarts() {
    SoundServer server;
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));
    plugins::PulseVolume volume(server.address());
    QVERIFY(volume.volume());
    server.stop();
    QVERIFY(!volume.volume(&error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!volume.setVolume(0.3));
    // The same server again: the connection is made anew.
    QVERIFY2(server.start(&error), qPrintable(error));
    QVERIFY(volume.setVolume(0.3));
    QCOMPARE(*volume.volume(), double(std::lround(0.3 * PA_VOLUME_NORM)) / PA_VOLUME_NORM);
}

REELVANE_TEST_GUILESS_MAIN(tst_plugins_system_volume, TestSystemVolume)
#include "tst_system_volume.moc"
