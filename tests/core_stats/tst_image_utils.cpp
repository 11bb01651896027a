// Image address rules and the television test.
#include <QTest>
#include <optional>

#include "app/config/app_config.h"
#include "app/utils/hardware_utils.h"
#include "app/utils/image_utils.h"
#include "testbackend/build_paths.h"
#include "tests/support/test_main.h"

Q_DECLARE_METATYPE(std::optional<int>)

namespace {
const QString kPlaceholder = QStringLiteral("http://127.0.0.1:9/site/placeholder/1280x720.png?text=x");
const QString kTmdb = QStringLiteral("https://image.tmdb.org/t/p/");
const QString kUser = QStringLiteral("https://lh3.googleusercontent.com/a/");
}  // namespace

class TstImageUtils : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        AppConfig config;
        config.placeholderImageUrl = kPlaceholder;
        config.movieDbImageHost = QStringLiteral("image.tmdb.org");
        config.userContentImageHost = QStringLiteral("googleusercontent.com");
        AppConfig::setCurrent(config);
    }

    void highResAddress_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<std::optional<int>>("width");
        QTest::addColumn<QString>("expected");
        const std::optional<int> none;

        QTest::newRow("null, no width") << QString() << none << kPlaceholder;
        QTest::newRow("empty, width 1000") << QStringLiteral("") << std::optional<int>(1000) << kPlaceholder;
        QTest::newRow("empty, width 0") << QStringLiteral("") << std::optional<int>(0) << kPlaceholder;

        const QString w500 = kTmdb + QStringLiteral("w500/poster.jpg");
        QTest::newRow("tmdb no width") << w500 << none << kTmdb + QStringLiteral("w780/poster.jpg");
        QTest::newRow("tmdb 300") << w500 << std::optional<int>(300) << kTmdb + QStringLiteral("w342/poster.jpg");
        QTest::newRow("tmdb 301") << w500 << std::optional<int>(301) << kTmdb + QStringLiteral("w780/poster.jpg");
        QTest::newRow("tmdb 800") << w500 << std::optional<int>(800) << kTmdb + QStringLiteral("w780/poster.jpg");
        QTest::newRow("tmdb 801") << w500 << std::optional<int>(801) << kTmdb + QStringLiteral("w1280/poster.jpg");
        QTest::newRow("tmdb original size") << kTmdb + QStringLiteral("original/p.jpg") << std::optional<int>(801)
                                            << kTmdb + QStringLiteral("original/p.jpg");
        QTest::newRow("tmdb size without closing slash") << kTmdb + QStringLiteral("w500") << none
                                                         << kTmdb + QStringLiteral("w500");
        QTest::newRow("tmdb only the first segment")
            << kTmdb + QStringLiteral("w92/w500/p.jpg") << std::optional<int>(100)
            << kTmdb + QStringLiteral("w342/w500/p.jpg");

        QTest::newRow("user content, no '=', no width") << kUser + QStringLiteral("pic") << none
                                                        << kUser + QStringLiteral("pic=s800");
        QTest::newRow("user content, no '=', 400") << kUser + QStringLiteral("pic") << std::optional<int>(400)
                                                   << kUser + QStringLiteral("pic=s400");
        QTest::newRow("user content =s96-c at 400") << kUser + QStringLiteral("pic=s96-c") << std::optional<int>(400)
                                                    << kUser + QStringLiteral("pic=s400-c");
        QTest::newRow("user content =s96 no width") << kUser + QStringLiteral("pic=s96") << none
                                                    << kUser + QStringLiteral("pic=s800");
        QTest::newRow("user content '=' without size") << kUser + QStringLiteral("pic=w96-h96")
                                                       << std::optional<int>(400)
                                                       << kUser + QStringLiteral("pic=w96-h96");

        QTest::newRow("other host") << QStringLiteral("https://cdn.example.org/w500/p.jpg=s96")
                                    << std::optional<int>(400) << QStringLiteral("https://cdn.example.org/w500/p.jpg=s96");
        QTest::newRow("local file path") << QStringLiteral("/site/posters/1.png") << none
                                         << QStringLiteral("/site/posters/1.png");
    }

    void highResAddress() {
        QFETCH(QString, url);
        QFETCH(std::optional<int>, width);
        QFETCH(QString, expected);
        QCOMPARE(ImageUtils::getHighResImage(url, width), expected);
    }

    // The shipped configuration names the services whose addresses carry a
    // size: user-content posters are resized, other hosts' addresses kept.
    void shippedImageHosts() {
        const AppConfig before = AppConfig::current();
        QString error;
        const auto shipped = AppConfig::load(buildpaths::sourceDir() + QStringLiteral("/config/config.json"), &error);
        QVERIFY2(shipped, qPrintable(error));
        AppConfig::setCurrent(*shipped);
        const QString user = ImageUtils::getHighResImage(kUser + QStringLiteral("pic=s96-c"), 400);
        const QString other = ImageUtils::getHighResImage(QStringLiteral("https://images.unsplash.com/photo-1"), 400);
        const QString tmdb = ImageUtils::getHighResImage(kTmdb + QStringLiteral("w500/p.jpg"), 300);
        AppConfig::setCurrent(before);
        QCOMPARE(user, kUser + QStringLiteral("pic=s400-c"));
        QCOMPARE(other, QStringLiteral("https://images.unsplash.com/photo-1"));
        QCOMPARE(tmdb, kTmdb + QStringLiteral("w342/p.jpg"));
    }

    void televisionModeIsOff() {
        QVERIFY(!HardwareUtils::isTV(nullptr));
        QVERIFY(!HardwareUtils::isTV(nullptr));
    }
};

REELVANE_TEST_GUILESS_MAIN(tst_image_utils, TstImageUtils)
#include "tst_image_utils.moc"
