#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QTemporaryDir>
#include <QTcpServer>
#include <QSignalSpy>
#include <QTest>

#include "http_fixture.h"
#include "ui/fonts.h"
#include "ui/timing.h"
#include "testbackend/build_paths.h"
#include "tests/support/test_main.h"

namespace {

const char* const kServedFont = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs a load and waits for its outcome; -1 when none came.
int loadAndWait(ui::FontLoader& loader, const QUrl& url, const QString& cacheDir, int timeoutMs = 5000) {
    QSignalSpy done(&loader, &ui::FontLoader::finished);
    loader.load(url, cacheDir);
    if (!done.wait(timeoutMs) && done.isEmpty()) return -1;
    return done.size() == 1 ? int(done.first().first().toBool()) : -2;
}

}  // namespace

// The failing cases run first: a font that loaded changes the application
// font for the rest of the process.
class TestFonts : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(m_cache.isValid());
        m_systemFamily = QApplication::font().family();
    }

    void fallbackWhenTheAddressDoesNotAnswer();
    void fallbackWhenNothingListens();
    void fallbackOnBadAnswers_data();
    void fallbackOnBadAnswers();
    void servedFontLoadsAndIsCached();
    void corruptCacheIsFetchedAgain();
    void bundledIconFonts();

private:
    QTemporaryDir m_cache;
    QString m_systemFamily;
};

void TestFonts::fallbackWhenTheAddressDoesNotAnswer() {
    ui::timing::setScale(0.02);  // the 10 s time-out becomes 200 ms
    HttpFixture server;
    server.route("/fonts/outfit.ttf", {200, "font/ttf", {}, HttpFixture::Mode::NeverAnswer});
    ui::FontLoader loader;
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(loadAndWait(loader, server.url("/fonts/outfit.ttf"), m_cache.path()), 0);
    QVERIFY(clock.elapsed() < 3000);
    QCOMPARE(server.requests("/fonts/outfit.ttf"), 1);
    QCOMPARE(QApplication::font().family(), m_systemFamily);
    QVERIFY(ui::loadedTextFamily().isEmpty());
    // Text still renders in the system sans font.
    QLabel l("Reelvane");
    l.setFont(ui::textFont(20, QFont::Bold));
    QCOMPARE(QFontInfo(l.font()).family(), QFontInfo(QApplication::font()).family());
    QCOMPARE(l.font().pixelSize(), 20);
    QVERIFY(!QFile::exists(ui::FontLoader::cachePath(server.url("/fonts/outfit.ttf"), m_cache.path())));
    ui::timing::setScale(1.0);
}

void TestFonts::fallbackWhenNothingListens() {
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    ui::FontLoader loader;
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/fonts/outfit.ttf").arg(port));
    QCOMPARE(loadAndWait(loader, url, m_cache.path()), 0);
    QCOMPARE(QApplication::font().family(), m_systemFamily);
}

void TestFonts::fallbackOnBadAnswers_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("address");
    QTest::newRow("404") << 404 << fileBytes(kServedFont) << "";
    QTest::newRow("not a font") << 200 << QByteArray("<html>captive portal</html>") << "";
    QTest::newRow("empty") << 200 << QByteArray() << "";
    QTest::newRow("not http") << 200 << QByteArray() << QUrl::fromLocalFile(kServedFont).toString();
}

void TestFonts::fallbackOnBadAnswers() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, address);
    HttpFixture server;
    server.route("/f.ttf", {status, "font/ttf", body, HttpFixture::Mode::Answer});
    ui::FontLoader loader;
    const QUrl url = address.isEmpty() ? server.url("/f.ttf") : QUrl(address);
    QCOMPARE(loadAndWait(loader, url, m_cache.path()), 0);
    QCOMPARE(QApplication::font().family(), m_systemFamily);
    QVERIFY(!QFile::exists(ui::FontLoader::cachePath(url, m_cache.path())));
}

void TestFonts::servedFontLoadsAndIsCached() {
    const QByteArray font = fileBytes(kServedFont);
    QVERIFY(!font.isEmpty());
    HttpFixture server;
    server.serve("/site/fonts/outfit.ttf", font, "font/ttf");
    const QUrl url = server.url("/site/fonts/outfit.ttf");
    {
        ui::FontLoader loader;
        QCOMPARE(loadAndWait(loader, url, m_cache.path()), 1);
        QCOMPARE(loader.family(), QStringLiteral("DejaVu Serif"));
    }
    QCOMPARE(server.requests("/site/fonts/outfit.ttf"), 1);
    QCOMPARE(ui::loadedTextFamily(), QStringLiteral("DejaVu Serif"));
    // Application-wide: the family heads the application font, and a widget
    // given a toolkit text font resolves to it.
    QCOMPARE(QApplication::font().families().value(0), QStringLiteral("DejaVu Serif"));
    QLabel l("Tu cine en casa");
    l.setFont(ui::textFont(16));
    QCOMPARE(QFontInfo(l.font()).family(), QStringLiteral("DejaVu Serif"));
    const QString cached = ui::FontLoader::cachePath(url, m_cache.path());
    QCOMPARE(fileBytes(cached), font);

    // The next start reads the cached copy and asks nobody.
    ui::FontLoader again;
    QCOMPARE(loadAndWait(again, url, m_cache.path()), 1);
    QCOMPARE(server.requests("/site/fonts/outfit.ttf"), 1);
}

void TestFonts::corruptCacheIsFetchedAgain() {
    HttpFixture server;
    server.serve("/fonts/b.ttf", fileBytes(kServedFont), "font/ttf");
    const QUrl url = server.url("/fonts/b.ttf");
    const QString cached = ui::FontLoader::cachePath(url, m_cache.path());
    QDir().mkpath(QFileInfo(cached).absolutePath());
    QFile f(cached);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("truncated");
    f.close();
    ui::FontLoader loader;
    QCOMPARE(loadAndWait(loader, url, m_cache.path()), 1);
    QCOMPARE(server.requests("/fonts/b.ttf"), 1);
    QCOMPARE(fileBytes(cached), fileBytes(kServedFont));
}

void TestFonts::bundledIconFonts() {
    const QString assets = buildpaths::bundleDir() + QStringLiteral("/data/assets");
    QVERIFY2(ui::loadBundledIconFonts(assets), "run scripts/deps and build: icon fonts missing");
    QCOMPARE(ui::materialGlyph("home"), QString(QChar(0xe88a)));
    QCOMPARE(ui::materialGlyph("arrow_back"), QString(QChar(0xe5c4)));
    QVERIFY(ui::materialGlyph("no_such_icon").isEmpty());
    QVERIFY(QFontMetrics(ui::materialFont(24)).inFont(QChar(0xe88a)));
    for (ui::Brand b : {ui::Brand::ShortVideo, ui::Brand::WhatsApp, ui::Brand::Telegram,
                        ui::Brand::Discord, ui::Brand::Instagram, ui::Brand::Globe}) {
        const QString glyph = ui::brandGlyph(b);
        const QFont font = ui::brandFont(b, 28);
        QVERIFY2(QFontMetrics(font).inFontUcs4(glyph.toUcs4().value(0)),
                 qPrintable(QStringLiteral("brand %1 missing in %2").arg(int(b)).arg(QFontInfo(font).family())));
        const QImage img = ui::brandIconPixmap(b, 28, Qt::white).toImage();
        int lit = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) lit += qAlpha(img.pixel(x, y)) > 128;
        QVERIFY(lit > 40);
    }
    // Emoji in texts need a colour emoji font at run time.
    QVERIFY(QFontDatabase::families().contains(QStringLiteral("Noto Color Emoji")));
}

REELVANE_TEST_MAIN(tst_ui_fonts, TestFonts)
#include "tst_fonts.moc"
