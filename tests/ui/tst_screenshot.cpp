#include <QApplication>
#include <QBoxLayout>
#include <QDir>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include "ui/fonts.h"
#include "ui/label.h"
#include "ui/navigator.h"
#include "ui/network_image.h"
#include "ui/palette.h"
#include "ui/shimmer.h"
#include "ui/snack_bar.h"
#include "ui/theme.h"
#include "ui/timing.h"
#include "testbackend/build_paths.h"
#include "tests/support/test_main.h"

// A sample page in the themed window, photographed from the X server, must
// show the theme: a black page, red accents, white text, grey placeholders.
class TestScreenshot : public QObject {
    Q_OBJECT
private slots:
    void samplePageShowsTheTheme();
};

namespace {

bool near(QColor a, QColor b, int tolerance = 24) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

}  // namespace

void TestScreenshot::samplePageShowsTheTheme() {
    ui::timing::setScale(0.0);
    ui::applyTheme(*qApp);
    QVERIFY(ui::loadBundledIconFonts(buildpaths::bundleDir() + QStringLiteral("/data/assets")));

    // A poster among the bundle's assets of this test.
    QTemporaryDir root;
    QDir(root.path()).mkpath("assets");
    QImage poster(220, 360, QImage::Format_RGB32);
    poster.fill(QColor(0x44, 0x8A, 0xFF));
    poster.save(root.filePath("assets/poster.png"));
    ui::ImageLoader::shared()->setAssetRoot(root.path());

    QWidget window;
    window.setWindowTitle("Reel Vane Desktop");
    window.resize(800, 600);
    auto* nav = new ui::Navigator(&window);
    auto* pageWidget = new QWidget;
    auto* column = new QVBoxLayout(pageWidget);
    column->setContentsMargins(0, 0, 0, 0);
    auto* bar = new ui::AppBar("Mis Descargas");
    bar->setBackVisible(true);
    bar->addAction(ui::makeIconButton("search"));
    column->addWidget(bar);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(20, 8, 20, 20);
    body->setSpacing(12);
    body->addWidget(ui::label("Tu cine en casa <b>no html</b>", pageWidget, 28, QFont::Bold));
    body->addWidget(ui::label("Texto secundario", pageWidget, 16, QFont::Normal,
                              ui::palette::white(ui::palette::kWhite70)));
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* image = new ui::NetworkImage;
    image->setFixedSize(110, 180);
    image->setRadius(8);
    image->setUrl("assets/poster.png");
    row->addWidget(image);
    row->addWidget(new ui::Shimmer(110, 180, 12));
    auto* broken = new ui::NetworkImage;
    broken->setFixedSize(110, 180);
    broken->setRadius(8);
    broken->setErrorView(ui::ErrorView::GreyWithIcon, "movie");
    broken->setUrl("file:///etc/hostname");
    row->addWidget(broken);
    row->addStretch(1);
    body->addLayout(row);
    body->addWidget(ui::makeButton("Enviar a Soporte", ui::ButtonStyle::Primary), 0, Qt::AlignLeft);
    body->addStretch(1);
    column->addLayout(body);
    nav->push(pageWidget);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ui::timing::setScale(1.0);  // the snack bar stays its 4 s
    ui::showSnackBar(pageWidget, "Error al enviar: sin conexión", ui::SnackKind::Error);
    QTRY_COMPARE(image->state(), ui::NetworkImage::State::Loaded);
    QTest::qWait(200);
    QCoreApplication::processEvents();

    QScreen* screen = window.screen();
    QVERIFY(screen);
    const QImage shot = screen->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    QVERIFY(!shot.isNull());
    const QString out = buildpaths::binaryDir() + QStringLiteral("/tests/ui-sample-page.png");
    QDir().mkpath(QFileInfo(out).absolutePath());
    shot.save(out);
    QCOMPARE(shot.size(), QSize(800, 600) * screen->devicePixelRatio());

    int black = 0, red = 0, white = 0, grey = 0, blue = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (near(c, Qt::black, 6)) ++black;
            else if (near(c, QColor(0xF4, 0x43, 0x36))) ++red;
            else if (near(c, Qt::white, 30)) ++white;
            else if (near(c, QColor(0x21, 0x21, 0x21), 4)) ++grey;
            else if (near(c, QColor(0x44, 0x8A, 0xFF), 6)) ++blue;
        }
    }
    const int total = shot.width() * shot.height();
    const QString counts = QStringLiteral("black %1 red %2 white %3 grey %4 blue %5 of %6 (%7)")
                               .arg(black).arg(red).arg(white).arg(grey).arg(blue).arg(total).arg(out);
    QVERIFY2(black > total / 2, qPrintable(counts));    // black page
    QVERIFY2(red > 20 * 800, qPrintable(counts));       // the red snack bar and button
    QVERIFY2(white > 500, qPrintable(counts));          // text
    QVERIFY2(grey > 5000, qPrintable(counts));          // placeholders and the error view
    QVERIFY2(blue > 100 * 170, qPrintable(counts));     // the poster, clipped to its corners
}

REELVANE_TEST_MAIN(tst_ui_screenshot, TestScreenshot)
#include "tst_screenshot.moc"
