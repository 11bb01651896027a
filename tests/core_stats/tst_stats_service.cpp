// The device identity and the heartbeat against the local test backend.
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUuid>
#include <QTest>

#include "app/config/app_config.h"
#include "app/services/preference_keys.h"
#include "app/services/preferences.h"
#include "app/services/stats_service.h"
#include "testbackend/test_backend.h"
#include "tests/support/test_main.h"

using testbackend::Fault;
using testbackend::TestBackend;

namespace {

TestBackend::Options emptyBackend() {
    TestBackend::Options options;
    options.sampleData = false;
    return options;
}

const QString kHeartbeatPath = QStringLiteral("/anime/rest/v1/dispositivos_online");
const QString kSuccessLine = QStringLiteral("Heartbeat enviado exitosamente a la base de datos de analíticas");

// Debug lines of the heartbeat's logging category, in order.
QMutex logMutex;
QStringList statsLines;
QtMessageHandler previousHandler = nullptr;

void recordMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (context.category && qstrcmp(context.category, "reelvane.stats") == 0) {
        QMutexLocker lock(&logMutex);
        statsLines.append(message);
    }
    if (previousHandler) previousHandler(type, context, message);
}

QStringList takeLines() {
    QMutexLocker lock(&logMutex);
    return std::exchange(statsLines, {});
}

QStringList lines() {
    QMutexLocker lock(&logMutex);
    return statsLines;
}

}  // namespace

class TstStatsService : public QObject {
    Q_OBJECT
    TestBackend backend{emptyBackend()};
    QTemporaryDir dir;
    QString prefsPath;

    void useAnimeProject(const QString& baseUrl) {
        AppConfig config;
        config.animeProject = {baseUrl, backend.anonKey(QStringLiteral("anime"))};
        config.catalogueProject = {backend.projectUrl(QStringLiteral("catalogue")).toString(),
                                   backend.anonKey(QStringLiteral("catalogue"))};
        AppConfig::setCurrent(config);
    }

    // As a new process would start: no UUID in memory, the store reopened.
    void restart() {
        StatsService::reset();
        Preferences::resetInstance();
    }

    QList<testbackend::LoggedRequest> heartbeats() const { return backend.requestsTo(kHeartbeatPath); }

private slots:
    void initTestCase() {
        previousHandler = qInstallMessageHandler(recordMessage);
        QVERIFY(backend.start());
        QVERIFY(dir.isValid());
    }

    void init() {
        prefsPath = dir.filePath(QStringLiteral("%1.ini").arg(QTest::currentTestFunction()));
        QFile::remove(prefsPath);
        Preferences::setStorePath(prefsPath);
        restart();
        StatsService::setHeartbeatInterval(StatsService::defaultHeartbeatInterval);
        useAnimeProject(backend.projectUrl(QStringLiteral("anime")).toString());
        backend.clearFaults();
        backend.clearRequestLog();
        takeLines();
    }

    // Heartbeats still under way would log into the next test.
    void cleanup() {
        restart();
        QTRY_VERIFY_WITH_TIMEOUT(lines().size() >= heartbeats().size(), 5000);
    }

    void cleanupTestCase() { qInstallMessageHandler(previousHandler); }

    void heartbeatRequestShape() {
        const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
        StatsService::init();
        const QString uuid = StatsService::deviceUuid();
        QCOMPARE(uuid.size(), 36);
        QCOMPARE(QUuid::fromString(uuid).version(), QUuid::Random);

        QTRY_COMPARE(lines(), QStringList{kSuccessLine});
        const QDateTime after = QDateTime::currentDateTimeUtc();
        const auto sent = heartbeats();
        QCOMPARE(sent.size(), 1);
        const auto& request = sent.first();
        QCOMPARE(request.method, QByteArray("POST"));
        QVERIFY(request.rawQuery.isEmpty());
        const QByteArray key = backend.anonKey(QStringLiteral("anime")).toUtf8();
        QCOMPARE(request.header("apikey"), key);
        QCOMPARE(request.header("Authorization"), "Bearer " + key);
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(request.header("Prefer"), QByteArray("resolution=merge-duplicates"));
        QVERIFY(request.header("x-device-uuid").isEmpty());

        // The row's keys in their fixed order, then their values.
        const QByteArray body = request.body;
        const QList<QByteArray> keys = {"\"device_uuid\"", "\"tipo\"", "\"modelo\"", "\"ultima_conexion\"",
                                        "\"version_app\""};
        qsizetype at = -1;
        for (const QByteArray& k : keys) {
            const qsizetype next = body.indexOf(k);
            QVERIFY2(next > at, body.constData());
            at = next;
        }
        const QJsonObject row = QJsonDocument::fromJson(body).object();
        QCOMPARE(row.size(), 5);
        QCOMPARE(row.value("device_uuid").toString(), uuid);
        QCOMPARE(row.value("tipo").toString(), QStringLiteral("Móvil"));
        QCOMPARE(row.value("modelo").toString(), QStringLiteral("Unknown"));
        QCOMPARE(row.value("version_app").toString(), QStringLiteral("1.1.0"));
        const QString sentAt = row.value("ultima_conexion").toString();
        QVERIFY2(sentAt.endsWith(QLatin1Char('Z')), qPrintable(sentAt));
        const QDateTime when = QDateTime::fromString(sentAt, Qt::ISODateWithMs);
        QVERIFY2(when >= before && when <= after, qPrintable(sentAt));

        // The backend holds the row under the installation's UUID.
        const QJsonArray stored = backend.rows(QStringLiteral("anime"), QStringLiteral("dispositivos_online"));
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().toObject().value("device_uuid").toString(), uuid);
    }

    void statusLines_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("line");
        QTest::newRow("201 created") << 201 << QByteArray("") << kSuccessLine;
        QTest::newRow("200") << 200 << QByteArray("[]") << kSuccessLine;
        QTest::newRow("409 conflict") << 409 << QByteArray("{\"code\":\"23505\",\"message\":\"duplicate key\"}")
                                      << QStringLiteral(
                                             "Error enviando heartbeat (409): {\"code\":\"23505\",\"message\":\"duplicate key\"}");
        QTest::newRow("500 with placeholders in the body")
            << 500 << QByteArray("{\"message\":\"%1 %2\"}")
            << QStringLiteral("Error enviando heartbeat (500): {\"message\":\"%1 %2\"}");
        QTest::newRow("401 empty body") << 401 << QByteArray("") << QStringLiteral("Error enviando heartbeat (401): ");
    }

    void statusLines() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, line);
        backend.setFault(kHeartbeatPath, Fault::withStatus(status, body));
        StatsService::init();
        QTRY_COMPARE(lines(), QStringList{line});
        const QStringList logged = lines();
        QVERIFY(!logged.join(QLatin1Char('\n')).contains(backend.anonKey(QStringLiteral("anime"))));
    }

    void noAnswerIsLogged() {
        // A port that nobody listens on any more.
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        const quint16 port = server.serverPort();
        server.close();
        useAnimeProject(QStringLiteral("http://127.0.0.1:%1/anime").arg(port));
        StatsService::init();
        QTRY_COMPARE(lines().size(), 1);
        QVERIFY2(lines().first().startsWith(QStringLiteral("Error sending heartbeat: ")), qPrintable(lines().first()));
        QVERIFY(lines().first().size() > QStringLiteral("Error sending heartbeat: ").size());
    }

    void uuidKeptAcrossRestarts() {
        StatsService::init();
        const QString first = StatsService::deviceUuid();
        QCOMPARE(Preferences(prefsPath).getString(prefkeys::deviceUuid), std::optional<QString>(first));

        restart();
        QVERIFY(StatsService::deviceUuid().isEmpty());
        StatsService::init();
        QCOMPARE(StatsService::deviceUuid(), first);

        QTRY_COMPARE(heartbeats().size(), 2);
        for (const auto& request : heartbeats())
            QCOMPARE(QJsonDocument::fromJson(request.body).object().value("device_uuid").toString(), first);
        // Merged into one row, not added twice.
        QTRY_COMPARE(lines().size(), 2);
        QCOMPARE(backend.rows(QStringLiteral("anime"), QStringLiteral("dispositivos_online"),
                              QStringLiteral("select=*&device_uuid=eq.") + first)
                     .size(),
                 1);

        // Removing the entry gives the next start a new identity, which is kept.
        restart();
        QVERIFY(Preferences(prefsPath).remove(prefkeys::deviceUuid));
        StatsService::init();
        const QString second = StatsService::deviceUuid();
        QVERIFY(second != first);
        QCOMPARE(Preferences(prefsPath).getString(prefkeys::deviceUuid), std::optional<QString>(second));
        QTRY_COMPARE(lines().size(), 3);
    }

    void unusableStoredValueIsReplaced_data() {
        QTest::addColumn<QString>("stored");
        QTest::newRow("empty") << QString();
        QTest::newRow("not a uuid") << QStringLiteral("abc");
        QTest::newRow("braced") << QStringLiteral("{2f0c6a2e-8d55-4bb5-9c4e-0a1b2c3d4e5f}");
    }

    void unusableStoredValueIsReplaced() {
        QFETCH(QString, stored);
        QVERIFY(Preferences(prefsPath).setString(prefkeys::deviceUuid, stored));
        StatsService::init();
        const QString uuid = StatsService::deviceUuid();
        QCOMPARE(uuid.size(), 36);
        QVERIFY(!QUuid::fromString(uuid).isNull());
        QCOMPARE(Preferences(prefsPath).getString(prefkeys::deviceUuid), std::optional<QString>(uuid));
        QTRY_COMPARE(lines(), QStringList{kSuccessLine});
    }

    void storeFailureStopsInitBeforeAnyHeartbeat_data() {
        QTest::addColumn<QString>("storePath");
        QTest::addColumn<QString>("blocker");  // a file made where the store's folder would be
        QTest::newRow("store cannot be written") << QStringLiteral("blocked/prefs.ini") << QStringLiteral("blocked");
        QTest::newRow("store is a folder") << QStringLiteral("folder.ini") << QString();
    }

    void storeFailureStopsInitBeforeAnyHeartbeat() {
        QFETCH(QString, storePath);
        QFETCH(QString, blocker);
        QTemporaryDir broken;
        if (!blocker.isEmpty()) {
            QFile file(broken.filePath(blocker));
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else {
            QVERIFY(QDir(broken.path()).mkpath(storePath));
        }
        Preferences::setStorePath(broken.filePath(storePath));
        Preferences::resetInstance();

        bool failed = false;
        try {
            StatsService::init();
        } catch (const StatsError& e) {
            failed = true;
            QVERIFY(!e.message().isEmpty());
        }
        QVERIFY(failed);
        QVERIFY(StatsService::deviceUuid().isEmpty());
        QTest::qWait(300);
        QCOMPARE(heartbeats().size(), 0);
        QCOMPARE(lines(), QStringList{});
    }

    void heartbeatRepeatsOnOneTimer() {
        StatsService::setHeartbeatInterval(std::chrono::milliseconds(200));
        StatsService::init();
        // A second start cancels the first timer rather than adding another.
        StatsService::init();
        QTest::qWait(1100);
        const qsizetype count = heartbeats().size();
        // Two sent at once and about five ticks; two timers would give about twelve.
        QVERIFY2(count >= 4 && count <= 9, qPrintable(QString::number(count)));
        for (const auto& request : heartbeats())
            QCOMPARE(request.header("Prefer"), QByteArray("resolution=merge-duplicates"));
        // Each tick carries its own sending time.
        const auto sent = heartbeats();
        const QString firstAt = QJsonDocument::fromJson(sent.first().body).object().value("ultima_conexion").toString();
        const QString lastAt = QJsonDocument::fromJson(sent.last().body).object().value("ultima_conexion").toString();
        QVERIFY(QDateTime::fromString(lastAt, Qt::ISODateWithMs) > QDateTime::fromString(firstAt, Qt::ISODateWithMs));
    }
};

REELVANE_TEST_GUILESS_MAIN(tst_stats_service, TstStatsService)
#include "tst_stats_service.moc"
