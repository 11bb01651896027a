#include <QApplication>
#include <QBuffer>
#include <QPainter>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

#include "http_fixture.h"
#include "ui/image_cache.h"
#include "ui/image_loader.h"
#include "ui/network_image.h"
#include "ui/shimmer.h"
#include "ui/timing.h"
#include "tests/support/test_main.h"

using ui::ImageFit;
using ui::ImageLoader;
using ui::ImageMemoryCache;
using ui::NetworkImage;

namespace {

QByteArray png(int w, int h, QColor color = QColor(200, 30, 30)) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(color);
    QPainter p(&img);
    p.fillRect(0, 0, w / 2, h / 2, Qt::blue);  // so the picture is not flat
    p.end();
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

QImage sized(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::red);
    return img;
}

// A shown view of `size` that loads `url` through `loader`.
std::unique_ptr<NetworkImage> view(ImageLoader* loader, const QString& url, QSize size = {100, 150}) {
    auto v = std::make_unique<NetworkImage>();
    v->setLoader(loader);
    v->resize(size);
    v->setUrl(url);
    v->show();
    (void)QTest::qWaitForWindowExposed(v.get());
    v->repaint();  // the first paint starts the load
    return v;
}

}  // namespace

class TestImages : public QObject {
    Q_OBJECT
private slots:
    void init() {
        ui::timing::setScale(0.0);
        QVERIFY(m_disk.isValid());
    }

    void cacheDefaultsAreTheAppLimits();
    void cacheCountLimitEvictsTheOldest();
    void cacheByteLimitEvicts();
    void cacheHitRefreshesRecency();
    void cacheRefusesAnImageLargerThanTheLimit();

    void twoViewsOfOneAddressMakeOneRequest();
    void secondLoadAfterRestartComesFromTheDiskCache();
    void fiftyFirstImageEvictsTheOldestThroughTheLoader();
    void refusedAddressesMakeNoRequest_data();
    void refusedAddressesMakeNoRequest();
    void failedAnswersShowTheErrorView_data();
    void failedAnswersShowTheErrorView();
    void decodesAtTheShownSize_data();
    void decodesAtTheShownSize();
    void cacheHitShowsWithoutWaiting();
    void bundledAssetsLoad();
    void clipsToCornersAndCircle_data();
    void clipsToCornersAndCircle();
    void placeholderClockRunsOnlyWhileShown();
    void shimmerHighlightSweeps();

private:
    QTemporaryDir m_disk;
};

void TestImages::cacheDefaultsAreTheAppLimits() {
    ImageMemoryCache cache;
    QCOMPARE(cache.maximumSize(), 50);
    QCOMPARE(cache.maximumSizeBytes(), qint64(52'428'800));
}

void TestImages::cacheCountLimitEvictsTheOldest() {
    ImageMemoryCache cache;
    for (int i = 1; i <= 50; ++i) cache.insert(QString::number(i), sized(4, 4));
    QCOMPARE(cache.count(), 50);
    QVERIFY(cache.contains("1"));
    cache.insert("51", sized(4, 4));
    QCOMPARE(cache.count(), 50);
    QVERIFY(!cache.contains("1"));
    QVERIFY(cache.contains("2"));
    QVERIFY(cache.contains("51"));
    QCOMPARE(cache.keys().first(), QStringLiteral("51"));
}

void TestImages::cacheByteLimitEvicts() {
    ImageMemoryCache cache;
    // 1000 × 1000 × 4 bytes = 4,000,000 bytes each: 13 of them pass 52,428,800.
    for (int i = 1; i <= 13; ++i) cache.insert(QString::number(i), sized(1000, 1000));
    QCOMPARE(cache.count(), 13);
    QCOMPARE(cache.bytes(), qint64(52'000'000));
    cache.insert("14", sized(1000, 1000));
    QCOMPARE(cache.count(), 13);
    QVERIFY(!cache.contains("1"));
    QVERIFY(cache.bytes() <= cache.maximumSizeBytes());
    // Lowering the limit evicts at once, oldest first.
    cache.setMaximumSizeBytes(8'000'000);
    QCOMPARE(cache.count(), 2);
    QCOMPARE(cache.keys(), (QStringList{"14", "13"}));
    // Replacing an entry does not count it twice.
    cache.insert("14", sized(1000, 1000));
    QCOMPARE(cache.bytes(), qint64(8'000'000));
}

void TestImages::cacheHitRefreshesRecency() {
    ImageMemoryCache cache;
    cache.setMaximumSize(3);
    cache.insert("a", sized(2, 2));
    cache.insert("b", sized(2, 2));
    cache.insert("c", sized(2, 2));
    QVERIFY(cache.get("a"));
    cache.insert("d", sized(2, 2));
    QVERIFY(cache.contains("a"));
    QVERIFY(!cache.contains("b"));
    QVERIFY(!cache.get("b"));
}

void TestImages::cacheRefusesAnImageLargerThanTheLimit() {
    ImageMemoryCache cache;
    cache.insert("small", sized(10, 10));
    cache.insert("huge", sized(4000, 4000));  // 64 MB alone
    QVERIFY(!cache.contains("huge"));
    QVERIFY(cache.contains("small"));  // and nothing else was thrown out for it
}

void TestImages::twoViewsOfOneAddressMakeOneRequest() {
    HttpFixture server;
    server.serve("/poster.png", png(300, 450));
    ImageLoader loader;
    loader.setDiskCacheDirectory(m_disk.filePath("shared"));
    const QString url = server.url("/poster.png").toString();
    auto a = view(&loader, url);
    auto b = view(&loader, url);
    auto c = view(&loader, url, {50, 75});  // another size, same download
    QTRY_COMPARE(a->state(), NetworkImage::State::Loaded);
    QTRY_COMPARE(b->state(), NetworkImage::State::Loaded);
    QTRY_COMPARE(c->state(), NetworkImage::State::Loaded);
    QCOMPARE(server.requests("/poster.png"), 1);
    QCOMPARE(c->image().size(), QSize(50, 75));
    QCOMPARE(loader.downloadsInFlight(), 0);
}

void TestImages::secondLoadAfterRestartComesFromTheDiskCache() {
    HttpFixture server;
    server.serve("/cover.png", png(200, 300));
    const QString url = server.url("/cover.png").toString();
    const QString dir = m_disk.filePath("restart");
    {
        ImageLoader first;
        first.setDiskCacheDirectory(dir);
        auto v = view(&first, url);
        QTRY_COMPARE(v->state(), NetworkImage::State::Loaded);
    }
    QCOMPARE(server.requests("/cover.png"), 1);
    ImageLoader second;  // a new process: empty memory, same disk folder
    second.setDiskCacheDirectory(dir);
    QCOMPARE(second.memoryCache().count(), 0);
    auto v = view(&second, url);
    QTRY_COMPARE(v->state(), NetworkImage::State::Loaded);
    QCOMPARE(server.requests("/cover.png"), 1);
    QCOMPARE(v->image().size(), QSize(100, 150));

    // Another disk folder knows nothing of it: a request again.
    ImageLoader third;
    third.setDiskCacheDirectory(m_disk.filePath("other"));
    auto w = view(&third, url);
    QTRY_COMPARE(w->state(), NetworkImage::State::Loaded);
    QCOMPARE(server.requests("/cover.png"), 2);
}

void TestImages::fiftyFirstImageEvictsTheOldestThroughTheLoader() {
    HttpFixture server;
    const QByteArray body = png(40, 60);
    ImageLoader loader;
    loader.setDiskCacheDirectory(m_disk.filePath("many"));
    QStringList urls;
    for (int i = 1; i <= 51; ++i) {
        const QString path = QStringLiteral("/p%1.png").arg(i);
        server.serve(path, body);
        urls << server.url(path).toString();
    }
    for (int i = 0; i < 51; ++i) {
        auto v = view(&loader, urls[i], {40, 60});
        QTRY_COMPARE(v->state(), NetworkImage::State::Loaded);
    }
    QCOMPARE(loader.memoryCache().count(), 50);
    QVERIFY(!loader.cached(urls[0], {40, 60}, ImageFit::Cover));
    QVERIFY(loader.cached(urls[1], {40, 60}, ImageFit::Cover));
    QVERIFY(loader.cached(urls[50], {40, 60}, ImageFit::Cover));
}

void TestImages::refusedAddressesMakeNoRequest_data() {
    QTest::addColumn<QString>("address");
    // A real image on disk, so a file: address would load if it were allowed.
    static QTemporaryDir local;
    const QString file = local.filePath("local.png");
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    f.write(png(10, 10));
    f.close();
    QTest::newRow("empty") << "";
    QTest::newRow("file") << QUrl::fromLocalFile(file).toString();
    QTest::newRow("bare path") << file;
    QTest::newRow("data") << "data:image/png;base64," + QString::fromLatin1(png(4, 4).toBase64());
    QTest::newRow("qrc") << "qrc:/icons/logo.png";
    QTest::newRow("ftp") << "ftp://127.0.0.1:%PORT%/x.png";
    QTest::newRow("javascript") << "javascript:alert(1)";
    QTest::newRow("scheme-relative") << "//127.0.0.1:%PORT%/x.png";
    QTest::newRow("no host") << "http:///x.png";
    QTest::newRow("asset leaving the assets folder") << "assets/../../../etc/passwd";
}

void TestImages::refusedAddressesMakeNoRequest() {
    QFETCH(QString, address);
    HttpFixture server;
    server.serve("/x.png", png(10, 10));
    address.replace("%PORT%", QString::number(server.port()));
    ImageLoader loader;
    loader.setAssetRoot(m_disk.path());
    loader.setDiskCacheDirectory(m_disk.filePath("refused"));
    int started = 0;
    connect(&loader, &ImageLoader::requestStarted, this, [&] { ++started; });
    auto v = view(&loader, address);
    v->setErrorView(ui::ErrorView::Grey);
    QTRY_COMPARE(v->state(), NetworkImage::State::Failed);
    QTest::qWait(50);
    QCOMPARE(server.totalRequests(), 0);
    QCOMPARE(started, 0);
    QCOMPARE(v->grab().toImage().pixelColor(50, 75), QColor(0x21, 0x21, 0x21));
}

void TestImages::failedAnswersShowTheErrorView_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("mode");
    QTest::newRow("404") << 404 << png(10, 10) << int(HttpFixture::Mode::Answer);
    QTest::newRow("500") << 500 << QByteArray("oops") << int(HttpFixture::Mode::Answer);
    QTest::newRow("not an image") << 200 << QByteArray("<html>no</html>") << int(HttpFixture::Mode::Answer);
    QTest::newRow("empty body") << 200 << QByteArray() << int(HttpFixture::Mode::Answer);
    QTest::newRow("cut mid-body") << 200 << png(300, 300) << int(HttpFixture::Mode::CutBody);
}

void TestImages::failedAnswersShowTheErrorView() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, mode);
    HttpFixture server;
    server.route("/bad.png", {status, "image/png", body, HttpFixture::Mode(mode)});
    ImageLoader loader;
    loader.setDiskCacheDirectory(m_disk.filePath(QStringLiteral("bad%1").arg(QTest::currentDataTag())));
    auto v = view(&loader, server.url("/bad.png").toString());
    v->setErrorView(ui::ErrorView::GreyWithIcon, "error_outline");
    QSignalSpy failed(v.get(), &NetworkImage::failed);
    QTRY_COMPARE(v->state(), NetworkImage::State::Failed);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(v->grab().toImage().pixelColor(2, 2), QColor(0x21, 0x21, 0x21));
    QCOMPARE(loader.memoryCache().count(), 0);
}

void TestImages::decodesAtTheShownSize_data() {
    QTest::addColumn<QSize>("original");
    QTest::addColumn<QSize>("shown");
    QTest::addColumn<int>("fit");
    QTest::addColumn<QSize>("decoded");
    QTest::newRow("cover, same shape") << QSize(1000, 1500) << QSize(100, 150) << int(ImageFit::Cover)
                                       << QSize(100, 150);
    QTest::newRow("cover, wider box keeps the shape") << QSize(1000, 1500) << QSize(200, 150)
                                                      << int(ImageFit::Cover) << QSize(200, 300);
    QTest::newRow("contain") << QSize(1000, 1500) << QSize(200, 150) << int(ImageFit::Contain)
                             << QSize(100, 150);
    QTest::newRow("small images are not blown up") << QSize(40, 60) << QSize(200, 300)
                                                   << int(ImageFit::Cover) << QSize(40, 60);
}

void TestImages::decodesAtTheShownSize() {
    QFETCH(QSize, original);
    QFETCH(QSize, shown);
    QFETCH(int, fit);
    QFETCH(QSize, decoded);
    HttpFixture server;
    server.serve("/big.png", png(original.width(), original.height()));
    ImageLoader loader;
    loader.setDiskCacheDirectory(m_disk.filePath(QStringLiteral("size%1").arg(QTest::currentDataTag())));
    auto v = std::make_unique<NetworkImage>();
    v->setLoader(&loader);
    v->setFit(ImageFit(fit));
    v->resize(shown);
    v->setUrl(server.url("/big.png").toString());
    v->show();
    QVERIFY(QTest::qWaitForWindowExposed(v.get()));
    v->repaint();
    QTRY_COMPARE(v->state(), NetworkImage::State::Loaded);
    QCOMPARE(v->image().size(), decoded);
    // A cover view is filled to its edges with the picture.
    if (ImageFit(fit) == ImageFit::Cover) {
        const QImage shot = v->grab().toImage();
        QCOMPARE(shot.pixelColor(shown.width() - 1, shown.height() - 1), QColor(200, 30, 30));
    }
}

void TestImages::cacheHitShowsWithoutWaiting() {
    HttpFixture server;
    server.serve("/hit.png", png(100, 150));
    ImageLoader loader;
    loader.setDiskCacheDirectory(m_disk.filePath("hit"));
    const QString url = server.url("/hit.png").toString();
    auto first = view(&loader, url);
    QTRY_COMPARE(first->state(), NetworkImage::State::Loaded);
    // The second view is ready within its first paint: no event loop turn,
    // so no worker decode and no request.
    auto second = view(&loader, url);
    QCOMPARE(second->state(), NetworkImage::State::Loaded);
    QCOMPARE(server.requests("/hit.png"), 1);
}

void TestImages::bundledAssetsLoad() {
    QTemporaryDir root;
    QDir(root.path()).mkpath("assets");
    QFile f(root.filePath("assets/logo.png"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(png(150, 150));
    f.close();
    ImageLoader loader;
    loader.setAssetRoot(root.path());
    auto v = view(&loader, "assets/logo.png", {75, 75});
    QTRY_COMPARE(v->state(), NetworkImage::State::Loaded);
    QCOMPARE(v->image().size(), QSize(75, 75));
    auto missing = view(&loader, "assets/none.png", {75, 75});
    QTRY_COMPARE(missing->state(), NetworkImage::State::Failed);
}

void TestImages::clipsToCornersAndCircle_data() {
    QTest::addColumn<qreal>("radius");
    QTest::addColumn<bool>("circle");
    QTest::addColumn<QPoint>("outside");
    QTest::addColumn<QPoint>("inside");
    QTest::newRow("square corners") << 0.0 << false << QPoint(-1, -1) << QPoint(1, 1);
    QTest::newRow("radius 20") << 20.0 << false << QPoint(2, 2) << QPoint(20, 2);
    QTest::newRow("circle") << 0.0 << true << QPoint(12, 12) << QPoint(50, 2);
}

void TestImages::clipsToCornersAndCircle() {
    QFETCH(qreal, radius);
    QFETCH(bool, circle);
    QFETCH(QPoint, outside);
    QFETCH(QPoint, inside);
    QTemporaryDir root;
    QDir(root.path()).mkpath("assets");
    QImage red(100, 100, QImage::Format_RGB32);
    red.fill(Qt::red);
    red.save(root.filePath("assets/red.png"));
    ImageLoader loader;
    loader.setAssetRoot(root.path());
    auto v = view(&loader, "assets/red.png", {100, 100});
    v->setRadius(radius);
    v->setCircle(circle);
    QTRY_COMPARE(v->state(), NetworkImage::State::Loaded);
    QImage shot(100, 100, QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::transparent);
    v->render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
    QCOMPARE(shot.pixelColor(inside), QColor(Qt::red));
    if (outside.x() >= 0) QCOMPARE(shot.pixelColor(outside).alpha(), 0);
}

void TestImages::placeholderClockRunsOnlyWhileShown() {
    auto& clock = ui::FrameClock::instance();
    QCOMPARE(clock.subscriberCount(), 0);
    QVERIFY(!clock.isRunning());
    auto* a = new ui::Shimmer(100, 20, 4);
    auto* b = new ui::Shimmer(100, 20, 4);
    a->show();
    b->show();
    QVERIFY(clock.isRunning());
    QCOMPARE(clock.subscriberCount(), 2);
    a->hide();
    QVERIFY(clock.isRunning());
    delete b;
    QTRY_VERIFY(!clock.isRunning());
    delete a;

    // A loading image with the shimmer view is a placeholder too, until it
    // has its picture.
    HttpFixture server;
    server.route("/slow.png", {200, "image/png", {}, HttpFixture::Mode::NeverAnswer});
    ImageLoader loader;
    loader.setDiskCacheDirectory(m_disk.filePath("slow"));
    auto v = view(&loader, server.url("/slow.png").toString());
    QCOMPARE(v->state(), NetworkImage::State::Loading);
    QVERIFY(clock.isRunning());
    v->hide();
    QVERIFY(!clock.isRunning());
}

void TestImages::shimmerHighlightSweeps() {
    QImage img(200, 20, QImage::Format_ARGB32_Premultiplied);
    auto paintAt = [&](double phase) {
        img.fill(Qt::transparent);
        QPainter p(&img);
        ui::paintShimmer(p, QRectF(0, 0, 200, 20), 0, phase);
    };
    auto brightness = [&](int x) { return img.pixelColor(x, 10).red(); };
    paintAt(0.5);
    QVERIFY(std::abs(brightness(100) - 0x42) <= 1);  // the highlight, mid-sweep
    QCOMPARE(img.pixelColor(2, 10), QColor(0x21, 0x21, 0x21));
    QCOMPARE(img.pixelColor(198, 10), QColor(0x21, 0x21, 0x21));
    // The highlight sits near x = (2 × phase − 0.5) × width: it moves left to right.
    paintAt(0.3);
    QVERIFY(brightness(20) > 0x21 + 16);
    QCOMPARE(brightness(140), 0x21);
    paintAt(0.6);
    QVERIFY(brightness(140) > 0x21 + 16);
    QCOMPARE(brightness(20), 0x21);
    QVERIFY(ui::shimmerPhase() >= 0.0 && ui::shimmerPhase() < 1.0);
}

REELVANE_TEST_MAIN(tst_ui_images, TestImages)
#include "tst_images.moc"
