#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QTest>

#include "app/config/app_config.h"
#include "testbackend/build_paths.h"
#include "tests/support/test_main.h"

namespace {
QByteArray shipped() {
    QFile f(buildpaths::sourceDir() + QStringLiteral("/config/config.json"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The shipped file with one value replaced; `path` is dotted, `[n]` indexes.
QByteArray withValue(const QString& path, const QJsonValue& value, bool remove = false) {
    QJsonObject root = QJsonDocument::fromJson(shipped()).object();
    std::function<QJsonValue(QJsonValue, QStringList)> edit = [&](QJsonValue node, QStringList keys) -> QJsonValue {
        const QString key = keys.takeFirst();
        if (node.isArray()) {
            QJsonArray a = node.toArray();
            const int i = key.toInt();
            a[i] = keys.isEmpty() ? value : edit(a[i], keys);
            return a;
        }
        QJsonObject o = node.toObject();
        if (keys.isEmpty()) {
            if (remove) o.remove(key);
            else o[key] = value;
        } else {
            o[key] = edit(o[key], keys);
        }
        return o;
    };
    root = edit(root, path.split(QLatin1Char('.'))).toObject();
    return QJsonDocument(root).toJson();
}
}  // namespace

class AppConfigTest : public QObject {
    Q_OBJECT
private slots:
    void shippedConfigurationLoads() {
        QString error;
        const auto c = AppConfig::load(buildpaths::sourceDir() + QStringLiteral("/config/config.json"), &error);
        QVERIFY2(c, qPrintable(error));
        QCOMPARE(c->catalogueProject.baseUrl, QStringLiteral("http://127.0.0.1:54321/catalogue"));
        QVERIFY(!c->commentsProject.key.isEmpty());
        QCOMPARE(c->fallbackChannelAddresses.size(), std::size_t(4));
        QCOMPARE(c->fallbackChannelAddresses[1].id, QStringLiteral("red-bull-tv-hd"));
        QCOMPARE(c->nonDownloadableHostFragments.size(), 5);
        QVERIFY(!c->socialLinks.telegram.handle.isEmpty());
    }

    void trailingSlashesAreDropped() {
        QString error;
        const auto c = AppConfig::fromJson(withValue(QStringLiteral("siteBaseUrl"), QStringLiteral("https://a.example//")),
                                           QStringLiteral("c.json"), &error);
        QVERIFY2(c, qPrintable(error));
        QCOMPARE(c->siteBaseUrl, QStringLiteral("https://a.example"));
    }

    void faults_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected");
        QTest::newRow("not JSON") << QByteArray("{\"a\": ") << "c.json: is not valid JSON";
        QTest::newRow("not an object") << QByteArray("[1, 2]") << "c.json: must hold a JSON object";
        QTest::newRow("missing project key")
            << withValue("catalogueProject.key", {}, true) << "c.json: key \"catalogueProject.key\" is missing";
        QTest::newRow("project not an object")
            << withValue("animeProject", QStringLiteral("x")) << "c.json: key \"animeProject\" must be an object";
        QTest::newRow("empty key") << withValue("commentsProject.key", QStringLiteral(""))
                                   << "c.json: key \"commentsProject.key\" must not be empty";
        QTest::newRow("address without scheme")
            << withValue("webBackendBaseUrl", QStringLiteral("ftp://x")) << "c.json: key \"webBackendBaseUrl\" must be an http or https address";
        QTest::newRow("number for text") << withValue("movieDbImageHost", 3) << "c.json: key \"movieDbImageHost\" must be a string";
        QTest::newRow("list expected") << withValue("directStreamHostFragments", QStringLiteral("a"))
                                       << "c.json: key \"directStreamHostFragments\" must be a list";
        QTest::newRow("list item mistyped") << withValue("nonDownloadableHostFragments.2", 5)
                                            << "c.json: key \"nonDownloadableHostFragments[2]\" must be a non-empty string";
        QTest::newRow("channel field missing") << withValue("fallbackChannelAddresses.3.streamUrl", {}, true)
                                               << "c.json: key \"fallbackChannelAddresses[3].streamUrl\" is missing";
        QTest::newRow("social handle missing") << withValue("socialLinks.instagram.handle", {}, true)
                                               << "c.json: key \"socialLinks.instagram.handle\" is missing";
        QTest::newRow("empty script integrity") << withValue("hlsScriptIntegrity", QStringLiteral(""))
                                                << "c.json: key \"hlsScriptIntegrity\" must not be empty";
        QTest::newRow("development list not a web address")
            << withValue("channelListDevUrl", QStringLiteral("file:///tmp/channels.json"))
            << "c.json: key \"channelListDevUrl\" must be an http or https address";
        QTest::newRow("font addresses missing") << withValue("fontUrls", {}, true) << "c.json: key \"fontUrls\" is missing";
        QTest::newRow("font address not http") << withValue("fontUrls.1", QStringLiteral("file:///x.ttf"))
                                               << "c.json: key \"fontUrls[1]\" must be an http or https address";
    }
    void faults() {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        QString error;
        QVERIFY(!AppConfig::fromJson(json, QStringLiteral("c.json"), &error));
        QVERIFY2(error.startsWith(expected), qPrintable(error));
        QVERIFY(!error.contains(QLatin1Char('\n')));
    }

    // No development server is asked when its address is empty.
    void emptyDevelopmentListIsAllowed() {
        QString error;
        const auto c = AppConfig::fromJson(withValue(QStringLiteral("channelListDevUrl"), QStringLiteral("")),
                                           QStringLiteral("c.json"), &error);
        QVERIFY2(c, qPrintable(error));
        QVERIFY(c->channelListDevUrl.isEmpty());
    }

    void missingFileNamesIt() {
        QString error;
        QVERIFY(!AppConfig::load(QStringLiteral("/nonexistent/config.json"), &error));
        QVERIFY2(error.startsWith(QStringLiteral("/nonexistent/config.json: cannot be read")), qPrintable(error));
    }
};

REELVANE_TEST_APPLESS_MAIN(tst_app_config, AppConfigTest)
#include "tst_app_config.moc"
