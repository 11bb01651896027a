// The Outfit files the configuration names are served by the local backend
// (as scripts/run starts it) and each registers as the text font.

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "tests/screens_home/home_test_support.h"
#include "ui/fonts.h"
#include "testbackend/build_paths.h"

class TestOutfit : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { hometest::captureLog(); }

    void servedAndRegistered() {
        testbackend::TestBackend::Options options = coretest::emptyBackend();
        options.fontsDir = buildpaths::siteFontsDir();
        testbackend::TestBackend backend(options);
        QVERIFY(backend.start());
        QTemporaryDir cache;
        QString error;
        const auto loaded = AppConfig::load(buildpaths::bundleDir() + QStringLiteral("/data/config.json"), &error);
        QVERIFY2(loaded, qPrintable(error));
        const AppConfig& shipped = *loaded;
        QCOMPARE(shipped.fontUrls.size(), 9);
        for (const QString& address : shipped.fontUrls) {
            // The shipped addresses name the local backend's port; ask this one.
            QUrl url(address);
            url.setPort(backend.port());
            ui::FontLoader loader;
            QSignalSpy done(&loader, &ui::FontLoader::finished);
            loader.load(url, cache.path());
            QVERIFY2(done.wait(10000), qPrintable(address));
            QVERIFY2(done.first().first().toBool(), qPrintable(address));
            QCOMPARE(loader.family(), QStringLiteral("Outfit"));
        }
        QCOMPARE(ui::loadedTextFamily(), QStringLiteral("Outfit"));
    }
};

static hometest::Register<TestOutfit> registeredTestOutfit;

#include "tst_outfit.moc"
