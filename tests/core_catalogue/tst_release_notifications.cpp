// Release notifications: texts and ids, the service's set-up and shows on
// this build's facility, the tap hand-over, and the background check against
// the local test backend over real HTTP with a real preference file.

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "app/services/background_check_service.h"
#include "app/services/notification_service.h"
#include "app/services/preference_keys.h"
#include "app/services/preferences.h"
#include "testbackend/test_backend.h"
#include "tests/backend/async_support.h"
#include "tests/backend/log_capture.h"
#include "tests/core_catalogue/core_test_support.h"
#include "tests/support/test_main.h"

namespace {


// A facility that shows: it records what it was asked to show, and can be
// told to fail its set-up.
class RecordingFacility : public NotificationFacility {
public:
    bool failInitialize = false;
    int initializeCalls = 0;
    bool lastInitHadTapHandler = false;
    QList<LocalNotification> shown;

    bool initialize(TapHandler onTap, QString* error) override {
        ++initializeCalls;
        lastInitHadTapHandler = bool(onTap);
        if (failInitialize) {
            *error = QStringLiteral("facility refused");
            return false;
        }
        return true;
    }
    bool createChannel(const NotificationChannel&, QString*) override { return true; }
    bool show(const LocalNotification& n, QString*) override {
        shown << n;
        return true;
    }
    bool hasChannels() const override { return true; }
};


QJsonObject movieRow(int id, const QString& title, const QDateTime& created) {
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("titulo"), title},
                       {QStringLiteral("type"), QStringLiteral("movie")},
                       {QStringLiteral("created_at"), created.toUTC().toString(Qt::ISODateWithMs)}};
}

}  // namespace

class TestReleaseNotifications : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    testbackend::TestBackend _backend{coretest::emptyBackend()};

    BackgroundCheckService::Options options(NotificationFacility* facility) {
        BackgroundCheckService::Options o;
        o.project.baseUrl = _backend.projectUrl(QStringLiteral("catalogue")).toString();
        o.project.key = _backend.anonKey(QStringLiteral("catalogue"));
        o.facility = facility;
        o.timeout = std::chrono::milliseconds(400);
        return o;
    }
    Preferences& prefs() { return *Preferences::instance(); }

private slots:
    void initTestCase() {
        testlog::install();
        QVERIFY(_dir.isValid());
        Preferences::setStorePath(_dir.filePath(QStringLiteral("prefs.ini")));
        Preferences::resetInstance();
        QVERIFY(_backend.start());
        testlog::secret(_backend.anonKey(QStringLiteral("catalogue")));
    }
    void init() {
        _backend.clearData();
        _backend.clearFaults();
        _backend.clearRequestLog();
        QVERIFY(prefs().remove(prefkeys::backgroundLastCheck));
    }
    void cleanupTestCase() { QCOMPARE(testlog::leak(), QString()); }

    void body_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("series") << "series" << "Dark" << "Ya está disponible la serie 'Dark'. ¡Míralo ahora!";
        QTest::newRow("anime") << "anime" << "Naruto" << "Ya está disponible el anime 'Naruto'. ¡Míralo ahora!";
        QTest::newRow("movie") << "movie" << "Coco" << "Ya está disponible la película 'Coco'. ¡Míralo ahora!";
        QTest::newRow("premium_series") << "premium_series" << "Dark"
                                        << "Ya está disponible la película 'Dark'. ¡Míralo ahora!";
        QTest::newRow("no type") << "" << "X" << "Ya está disponible la película 'X'. ¡Míralo ahora!";
    }
    void body() {
        QFETCH(QString, type);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(NotificationService::releaseBody(type, name), expected);
    }

    // The same id text gives the same number in every process (a seeded hash
    // would not), and distinct ids differ.
    void notificationIdIsStable_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("expected");
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("short") << "abc" << 96354;
        QTest::newRow("wraps") << "premium-movie-0042" << -717914575;
        QTest::newRow("accented") << "Título" << -1667672483;
    }
    void notificationIdIsStable() {
        QFETCH(QString, id);
        QFETCH(int, expected);
        QCOMPARE(NotificationService::notificationIdFor(id), expected);
    }

    void initializeOnceAndShowFailsOnThisBuild() {
        auto& service = NotificationService::instance();
        service.setFacility(std::make_unique<InertNotificationFacility>());
        const int before = coretest::countLines(QStringLiteral("NotificationService initialized successfully"));
        service.initialize();
        service.initialize();
        QVERIFY(service.isInitialized());
        QCOMPARE(coretest::countLines(QStringLiteral("NotificationService initialized successfully")), before + 1);

        const int failedBefore = coretest::countLines(QStringLiteral("Failed to show notification: "));
        service.showNotification(NotificationService::releaseBody(QStringLiteral("movie"), QStringLiteral("Coco")), 7);
        QCOMPARE(coretest::countLines(QStringLiteral("Failed to show notification: ")), failedBefore + 1);
    }

    void failedInitializeStaysUnsetAndShowRetriesIt() {
        auto& service = NotificationService::instance();
        auto owned = std::make_unique<RecordingFacility>();
        RecordingFacility* facility = owned.get();
        facility->failInitialize = true;
        service.setFacility(std::move(owned));
        service.initialize();
        QVERIFY(!service.isInitialized());
        QVERIFY(testlog::contains(QStringLiteral("Failed to initialize NotificationService: facility refused")));
        QVERIFY(facility->lastInitHadTapHandler);

        facility->failInitialize = false;
        service.showNotification(QStringLiteral("cuerpo"), 42);
        QVERIFY(service.isInitialized());
        QCOMPARE(facility->initializeCalls, 2);
        QCOMPARE(facility->shown.size(), 1);
        QCOMPARE(facility->shown[0].id, 42);
        QCOMPARE(facility->shown[0].title, QStringLiteral("¡Nuevo Estreno en Reelvane! 🍿"));
        QCOMPARE(facility->shown[0].payload, QString());
        QCOMPARE(facility->shown[0].channel.id, QStringLiteral("reelvane_estrenos"));
        QCOMPARE(facility->shown[0].channel.description,
                 QStringLiteral("Notificaciones sobre nuevos estrenos en la app"));
        service.setFacility(nullptr);
    }

    void tapPayload_data() {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<bool>("delivered");
        QTest::newRow("object") << R"({"content_id":"12","content_type":"series","content_title":"Dark"})" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("not json") << "{content_id" << false;
        QTest::newRow("array") << R"(["12"])" << false;
        QTest::newRow("string") << R"("12")" << false;
    }
    void tapPayload() {
        QFETCH(QString, payload);
        QFETCH(bool, delivered);
        std::optional<QVariantMap> received;
        NotificationService::onNotificationTap = [&](const QVariantMap& m) { received = m; };
        NotificationService::handleTap(payload);
        QCOMPARE(received.has_value(), delivered);
        if (delivered) {
            QCOMPARE(received->value(QStringLiteral("content_id")).toString(), QStringLiteral("12"));
            QCOMPARE(received->value(QStringLiteral("content_type")).toString(), QStringLiteral("series"));
        }
        // A callback that throws is contained.
        NotificationService::onNotificationTap = [](const QVariantMap&) { throw std::runtime_error("boom"); };
        NotificationService::handleTap(payload);
        NotificationService::onNotificationTap = nullptr;
        NotificationService::handleTap(payload);
    }

    // Newest first, three at most, with their payload; the filter goes out as
    // UTC with "Z" (this executable runs five hours west of UTC); only the
    // key's headers; the time of the answer is stored.
    void backgroundCheckAnnouncesNewestThree() {
        const QDateTime now = QDateTime::currentDateTime();
        const QDateTime since = now.addSecs(-3600);
        QVERIFY2(since.offsetFromUtc() != 0, "run west of UTC (TZ=<-05>5) so that local and UTC texts differ");
        QVERIFY(prefs().setString(prefkeys::backgroundLastCheck, releaseCheckTimeText(since)));
        QJsonArray rows;
        for (int i = 1; i <= 4; ++i)
            rows << movieRow(100 + i, QStringLiteral("Estreno %1").arg(i), now.addSecs(-60 * i));
        rows << movieRow(200, QStringLiteral("Antigua"), now.addSecs(-7200));
        QString error;
        _backend.insertRows(QStringLiteral("catalogue"), QStringLiteral("premium_movies"), rows, &error);
        QCOMPARE(error, QString());

        RecordingFacility facility;
        testasync::wait(BackgroundCheckService::checkAndNotifyNewReleases(options(&facility)));

        QCOMPARE(facility.shown.size(), 3);
        QVERIFY(!facility.lastInitHadTapHandler);
        for (int i = 0; i < 3; ++i) {
            const LocalNotification& n = facility.shown[i];
            const QString id = QString::number(101 + i);
            QCOMPARE(n.id, NotificationService::notificationIdFor(id));
            QCOMPARE(n.body, NotificationService::releaseBody(QStringLiteral("movie"), QStringLiteral("Estreno %1").arg(i + 1)));
            QCOMPARE(n.channel.description, QStringLiteral("Notificaciones sobre nuevos estrenos"));
            const QJsonObject payload = QJsonDocument::fromJson(n.payload.toUtf8()).object();
            QCOMPARE(payload.value(QStringLiteral("content_id")).toString(), id);
            QCOMPARE(payload.value(QStringLiteral("content_type")).toString(), QStringLiteral("movie"));
            QCOMPARE(payload.value(QStringLiteral("content_title")).toString(), QStringLiteral("Estreno %1").arg(i + 1));
        }

        const auto requests = _backend.requestsTo(QStringLiteral("/catalogue/rest/v1/premium_movies"));
        QCOMPARE(requests.size(), 1);
        const auto& r = requests[0];
        QCOMPARE(r.queryValue(QStringLiteral("select")), QStringLiteral("id,titulo,type,poster"));
        QCOMPARE(r.queryValue(QStringLiteral("created_at")),
                 QStringLiteral("gt.") + since.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")));
        QVERIFY(r.rawQuery.contains("Z"));
        QVERIFY(!r.rawQuery.contains(':'));  // encoded
        QCOMPARE(r.queryValue(QStringLiteral("order")), QStringLiteral("created_at.desc"));
        QCOMPARE(r.queryValue(QStringLiteral("limit")), QStringLiteral("5"));
        QCOMPARE(r.header("apikey"), _backend.anonKey(QStringLiteral("catalogue")).toUtf8());
        QCOMPARE(r.header("authorization"), "Bearer " + _backend.anonKey(QStringLiteral("catalogue")).toUtf8());
        QVERIFY(r.header("x-device-uuid").isEmpty());

        const QDateTime stored = parseReleaseCheckTime(prefs().getString(prefkeys::backgroundLastCheck).value_or(QString()));
        QVERIFY(stored.isValid());
        QVERIFY(qAbs(stored.secsTo(QDateTime::currentDateTime())) < 30);
    }

    // Without an earlier check the last day is asked for.
    void backgroundCheckFirstLooksBackOneDay() {
        RecordingFacility facility;
        testasync::wait(BackgroundCheckService::checkAndNotifyNewReleases(options(&facility)));
        const auto requests = _backend.requestsTo(QStringLiteral("/catalogue/rest/v1/premium_movies"));
        QCOMPARE(requests.size(), 1);
        const QString filter = requests[0].queryValue(QStringLiteral("created_at"));
        QVERIFY(filter.startsWith(QLatin1String("gt.")));
        const QDateTime sent = QDateTime::fromString(filter.mid(3), Qt::ISODateWithMs);
        QVERIFY(sent.isValid());
        QCOMPARE(sent.timeSpec(), Qt::UTC);
        QVERIFY(qAbs(sent.secsTo(QDateTime::currentDateTimeUtc().addSecs(-86400))) < 30);
        QVERIFY(facility.shown.isEmpty());
        QVERIFY(prefs().getString(prefkeys::backgroundLastCheck).has_value());
    }

    // Crafted answers: rows without a name or type, other statuses, broken
    // bodies. `stored`: whether the check time is written.
    void backgroundCheckAnswers_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QStringList>("bodies");
        QTest::addColumn<QString>("logged");
        QTest::newRow("no titulo, no type") << 200 << QByteArray(R"([{"id":17,"titulo":null}])") << true
                                            << QStringList{"Ya está disponible la película 'Nuevo contenido'. ¡Míralo ahora!"}
                                            << QString();
        QTest::newRow("series row") << 200 << QByteArray(R"([{"id":"s1","titulo":"Dark","type":"series"}])") << true
                                    << QStringList{"Ya está disponible la serie 'Dark'. ¡Míralo ahora!"} << QString();
        QTest::newRow("empty list") << 200 << QByteArray("[]") << true << QStringList{} << QString();
        QTest::newRow("status 500") << 500 << QByteArray(R"({"message":"x"})") << true << QStringList{} << QString();
        QTest::newRow("not a list") << 200 << QByteArray(R"({"id":1})") << true << QStringList{}
                                    << "BackgroundCheckService error: ";
    }
    void backgroundCheckAnswers() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, stored);
        QFETCH(QStringList, bodies);
        QFETCH(QString, logged);
        _backend.setFault(QStringLiteral("/catalogue/rest/v1/premium_movies"), testbackend::Fault::withStatus(status, body));
        const int errorsBefore = coretest::countLines(QStringLiteral("BackgroundCheckService error: "));
        RecordingFacility facility;
        testasync::wait(BackgroundCheckService::checkAndNotifyNewReleases(options(&facility)));
        QStringList shown;
        for (const auto& n : facility.shown) shown << n.body;
        QCOMPARE(shown, bodies);
        if (!bodies.isEmpty())
            QCOMPARE(QJsonDocument::fromJson(facility.shown[0].payload.toUtf8()).object().value(QStringLiteral("content_id")).toString(),
                     QString::fromUtf8(body).contains(QLatin1String("17")) ? QStringLiteral("17") : QStringLiteral("s1"));
        QCOMPARE(prefs().getString(prefkeys::backgroundLastCheck).has_value(), stored);
        QCOMPARE(coretest::countLines(QStringLiteral("BackgroundCheckService error: ")), errorsBefore + (logged.isEmpty() ? 0 : 1));
    }

    // No answer in time, or none at all: logged, and the last check stays.
    void backgroundCheckWithoutAnswer_data() {
        QTest::addColumn<bool>("timeout");
        QTest::newRow("time-out") << true;
        QTest::newRow("backend down") << false;
    }
    void backgroundCheckWithoutAnswer() {
        QFETCH(bool, timeout);
        const QString earlier = releaseCheckTimeText(QDateTime::currentDateTime().addSecs(-600));
        QVERIFY(prefs().setString(prefkeys::backgroundLastCheck, earlier));
        auto o = options(nullptr);
        if (timeout)
            _backend.setFault(QStringLiteral("/catalogue/rest/v1/premium_movies"), testbackend::Fault::neverAnswer());
        else
            o.project.baseUrl = QStringLiteral("http://127.0.0.1:1/catalogue");
        const int before = coretest::countLines(QStringLiteral("BackgroundCheckService error: "));
        testasync::wait(BackgroundCheckService::checkAndNotifyNewReleases(o));
        QCOMPARE(coretest::countLines(QStringLiteral("BackgroundCheckService error: ")), before + 1);
        QCOMPARE(prefs().getString(prefkeys::backgroundLastCheck), std::optional<QString>(earlier));
    }

    // This build's facility refuses the first show, which ends the check.
    void backgroundCheckOnThisBuildEndsAtFirstShow() {
        _backend.insertRows(QStringLiteral("catalogue"), QStringLiteral("premium_movies"),
                            QJsonArray{movieRow(1, QStringLiteral("A"), QDateTime::currentDateTime()),
                                       movieRow(2, QStringLiteral("B"), QDateTime::currentDateTime())});
        InertNotificationFacility facility;
        const int before = coretest::countLines(QStringLiteral("BackgroundCheckService error: "));
        testasync::wait(BackgroundCheckService::checkAndNotifyNewReleases(options(&facility)));
        QCOMPARE(coretest::countLines(QStringLiteral("BackgroundCheckService error: ")), before + 1);
    }

    void dispatcherRunsOnlyItsTask() {
        AppConfig config;
        config.catalogueProject = options(nullptr).project;
        AppConfig::setCurrent(config);
        auto handler = BackgroundCheckService::callbackDispatcher();
        QVERIFY(testasync::wait(handler(QStringLiteral("other_task"))));
        QCOMPARE(_backend.requestsTo(QStringLiteral("/catalogue/rest/v1/premium_movies")).size(), 0);
        QVERIFY(testasync::wait(handler(QString::fromLatin1(BackgroundCheckService::kTaskName))));
        QCOMPARE(_backend.requestsTo(QStringLiteral("/catalogue/rest/v1/premium_movies")).size(), 1);
    }
};

REELVANE_TEST_GUILESS_MAIN(core_release_notifications, TestReleaseNotifications)
#include "tst_release_notifications.moc"
