// Opening a title from a notification payload, against the local test
// backend over real HTTP: which payloads look a title up and how, what is
// pushed, and what is logged. The details page is a test page here.

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include "app/app_root.h"
#include "app/config/app_config.h"
#include "app/providers/download_provider.h"
#include "app/providers/watch_history_provider.h"
#include "app/services/notification_service.h"
#include "app/services/preferences.h"
#include "testbackend/test_backend.h"
#include "tests/backend/async_support.h"
#include "tests/backend/log_capture.h"
#include "tests/core_catalogue/core_test_support.h"
#include "ui/navigator.h"
#include "tests/support/test_main.h"

class TestNavigateToContent : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    testbackend::TestBackend _backend{coretest::emptyBackend()};
    std::unique_ptr<WatchHistoryProvider> _history;
    std::unique_ptr<DownloadProvider> _downloads;
    std::unique_ptr<MyApp> _root;
    QString _movieId, _seriesId;
    QList<MoviePtr> _opened;

private slots:
    void initTestCase() {
        testlog::install();
        QVERIFY(_dir.isValid());
        Preferences::setStorePath(_dir.filePath(QStringLiteral("prefs.ini")));
        Preferences::resetInstance();
        QVERIFY(_backend.start());
        coretest::useBackend(_backend);

        const QJsonObject movie = _backend.insertRow(QStringLiteral("catalogue"), QStringLiteral("premium_movies"),
                                                     QJsonObject{{QStringLiteral("titulo"), QStringLiteral("Coco")}});
        _movieId = QString::number(movie.value(QStringLiteral("id")).toInteger());
        const QJsonObject series = _backend.insertRow(QStringLiteral("catalogue"), QStringLiteral("premium_series"),
                                                      QJsonObject{{QStringLiteral("titulo"), QStringLiteral("Dark")}});
        _seriesId = QString::number(series.value(QStringLiteral("id")).toInteger());
        QVERIFY(!_movieId.isEmpty() && _movieId != QLatin1String("0"));

        _history = std::make_unique<WatchHistoryProvider>();
        _downloads = std::make_unique<DownloadProvider>(_dir.filePath(QStringLiteral("downloads")));
        _root = std::make_unique<MyApp>(*_history, *_downloads);
    }
    void init() {
        _backend.clearRequestLog();
        _opened.clear();
        while (_root->navigator()->canPop()) _root->navigator()->pop();
        _root->navigator()->finishTransition();
        MyApp::setDetailsPageBuilder([this](const MoviePtr& movie, const QString&, std::optional<int>) {
            _opened << movie;
            return new QLabel(movie->titulo().value_or(QString()));
        });
    }
    void cleanupTestCase() {
        _root.reset();
        MyApp::setDetailsPageBuilder(nullptr);
        QCOMPARE(testlog::leak(), QString());
    }

    // `table`: the table looked up in ("" when nothing is asked);
    // `opens`: the title pushed ("" when none).
    void payloads_data() {
        QTest::addColumn<QVariantMap>("payload");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("opens");
        QTest::newRow("no content_id") << QVariantMap{{"content_type", "movie"}} << "" << "";
        QTest::newRow("empty content_id") << QVariantMap{{"content_id", ""}} << "" << "";
        QTest::newRow("no type: a movie") << QVariantMap{{"content_id", "MOVIE"}} << "premium_movies" << "Coco";
        QTest::newRow("series") << QVariantMap{{"content_id", "SERIES"}, {"content_type", "series"}}
                                << "premium_series" << "Dark";
        QTest::newRow("not found") << QVariantMap{{"content_id", "987654"}, {"content_type", "movie"}}
                                   << "premium_movies" << "";
    }
    void payloads() {
        QFETCH(QVariantMap, payload);
        QFETCH(QString, table);
        QFETCH(QString, opens);
        if (payload.value("content_id").toString() == QLatin1String("MOVIE")) payload["content_id"] = _movieId;
        if (payload.value("content_id").toString() == QLatin1String("SERIES")) payload["content_id"] = _seriesId;
        const int errors = coretest::countLines(QStringLiteral("Error navigating to content from notification: "));

        testasync::wait(navigateToContent(payload));

        const auto requests = _backend.requestsTo(QStringLiteral("/catalogue/rest/v1/*"));
        if (table.isEmpty()) {
            QCOMPARE(requests.size(), 0);
        } else {
            QVERIFY(!requests.isEmpty());
            QCOMPARE(requests.first().path, QStringLiteral("/catalogue/rest/v1/") + table);
            QCOMPARE(requests.first().queryValue(QStringLiteral("id")),
                     QStringLiteral("eq.") + payload.value("content_id").toString());
        }
        if (opens.isEmpty()) {
            QVERIFY(_opened.isEmpty());
            QCOMPARE(_root->navigator()->depth(), 1);
        } else {
            QCOMPARE(_opened.size(), 1);
            QCOMPARE(_opened[0]->titulo(), std::optional<QString>(opens));
            QCOMPARE(_root->navigator()->depth(), 2);
            auto* page = qobject_cast<QLabel*>(_root->navigator()->top()->page());
            QVERIFY(page);
            QCOMPARE(page->text(), opens);
        }
        QCOMPARE(coretest::countLines(QStringLiteral("Error navigating to content from notification: ")), errors);
    }

    // A page that cannot be built is logged and nothing is pushed; so is a
    // missing details page.
    void failingPageIsLogged() {
        MyApp::setDetailsPageBuilder([](const MoviePtr&, const QString&, std::optional<int>) -> QWidget* { throw std::runtime_error("sin página"); });
        testasync::wait(navigateToContent({{"content_id", _movieId}}));
        QVERIFY(testlog::contains(QStringLiteral("Error navigating to content from notification: sin página")));
        MyApp::setDetailsPageBuilder(nullptr);
        const int errors = coretest::countLines(QStringLiteral("Error navigating to content from notification: "));
        testasync::wait(navigateToContent({{"content_id", _movieId}}));
        QCOMPARE(coretest::countLines(QStringLiteral("Error navigating to content from notification: ")), errors + 1);
        QCOMPARE(_root->navigator()->depth(), 1);
    }

    // The root installs the hand-over: a tapped notification's payload
    // opens its title.
    void tapOpensTheTitle() {
        QVERIFY(NotificationService::onNotificationTap);
        NotificationService::handleTap(QStringLiteral(R"({"content_id":"%1","content_type":"movie","content_title":"Coco"})")
                                           .arg(_movieId));
        QVERIFY(testasync::until([&] { return !_opened.isEmpty(); }));
        QCOMPARE(_opened[0]->id(), std::optional<QString>(_movieId));
        QCOMPARE(_root->navigator()->depth(), 2);
    }
};

REELVANE_TEST_MAIN(core_navigate_to_content, TestNavigateToContent)
#include "tst_navigate_to_content.moc"
