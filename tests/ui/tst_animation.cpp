#include <QApplication>
#include <QPainter>
#include <QStyleHints>
#include <QSignalSpy>
#include <QTest>
#include <cmath>

#include "ui/animation.h"
#include "ui/timing.h"
#include "tests/support/test_main.h"
#include "tests/ui/ui_test_support.h"

namespace {

// An independent reading of a cubic Bézier easing: solve x(s) = t by
// bisection, then take y(s).
double bezierAt(double x1, double y1, double x2, double y2, double t) {
    auto coord = [](double a, double b, double s) {
        const double u = 1 - s;
        return 3 * u * u * s * a + 3 * u * s * s * b + s * s * s;
    };
    double lo = 0, hi = 1;
    for (int i = 0; i < 60; ++i) {
        const double mid = (lo + hi) / 2;
        (coord(x1, x2, mid) < t ? lo : hi) = mid;
    }
    return coord(y1, y2, (lo + hi) / 2);
}

// A plain widget painted in one colour.
class Block : public QWidget {
public:
    explicit Block(QColor c, QWidget* parent = nullptr) : QWidget(parent), m_c(c) { resize(40, 40); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_c); }

private:
    QColor m_c;
};

QImage shotOf(QWidget& holder) { return holder.grab().toImage(); }

}  // namespace

class TestAnimation : public QObject {
    Q_OBJECT
private slots:
    void init() { ui::timing::setScale(1.0); }

    void curves_data();
    void curves();
    void easeOutBackOvershoots();
    void fadeWaitsForItsDelayThenEnds();
    void effectsDrawTransformed_data();
    void effectsDrawTransformed();
    void effectsInsideAnEffectPaint_data();
    void effectsInsideAnEffectPaint();
    void endlessBackAndForth();
    void shakeSwingsAndComesToRest();
    void pressAndHold_data();
    void pressAndHold();
};

void TestAnimation::curves_data() {
    QTest::addColumn<QEasingCurve>("curve");
    QTest::addColumn<QList<double>>("points");
    QTest::newRow("standard") << ui::curves::standard() << QList<double>{0.4, 0.0, 0.2, 1.0};
    QTest::newRow("ease") << ui::curves::ease() << QList<double>{0.25, 0.1, 0.25, 1.0};
    QTest::newRow("easeIn") << ui::curves::easeIn() << QList<double>{0.42, 0.0, 1.0, 1.0};
    QTest::newRow("easeOut") << ui::curves::easeOut() << QList<double>{0.0, 0.0, 0.58, 1.0};
    QTest::newRow("easeInOut") << ui::curves::easeInOut() << QList<double>{0.42, 0.0, 0.58, 1.0};
    QTest::newRow("easeOutCubic") << ui::curves::easeOutCubic() << QList<double>{0.215, 0.61, 0.355, 1.0};
    QTest::newRow("easeInOutCubic") << ui::curves::easeInOutCubic()
                                    << QList<double>{0.645, 0.045, 0.355, 1.0};
    QTest::newRow("easeOutBack") << ui::curves::easeOutBack() << QList<double>{0.175, 0.885, 0.32, 1.275};
}

void TestAnimation::curves() {
    QFETCH(QEasingCurve, curve);
    QFETCH(QList<double>, points);
    QCOMPARE(curve.valueForProgress(0.0), 0.0);
    QCOMPARE(curve.valueForProgress(1.0), 1.0);
    for (double t : {0.1, 0.25, 0.5, 0.75, 0.9}) {
        const double expected = bezierAt(points[0], points[1], points[2], points[3], t);
        QVERIFY2(std::abs(curve.valueForProgress(t) - expected) < 0.01,
                 qPrintable(QStringLiteral("t=%1: %2 vs %3").arg(t).arg(curve.valueForProgress(t)).arg(expected)));
    }
}

void TestAnimation::easeOutBackOvershoots() {
    double peak = 0;
    for (int i = 0; i <= 100; ++i) peak = std::max(peak, ui::curves::easeOutBack().valueForProgress(i / 100.0));
    QVERIFY(peak > 1.05);
}

void TestAnimation::fadeWaitsForItsDelayThenEnds() {
    QWidget holder;
    holder.resize(100, 100);
    auto* w = new Block(Qt::white, &holder);
    holder.show();
    QVERIFY(QTest::qWaitForWindowExposed(&holder));
    ui::fadeIn(w, {.durationMs = 200, .delayMs = 200});
    auto* fx = qobject_cast<ui::TransformEffect*>(w->graphicsEffect());
    QVERIFY(fx);
    QCOMPARE(fx->opacity(), 0.0);  // hidden during the delay
    QTest::qWait(120);
    QCOMPARE(fx->opacity(), 0.0);
    // Once done, a fade to full opacity leaves nothing behind.
    QTRY_VERIFY_WITH_TIMEOUT(w->graphicsEffect() == nullptr, 2000);
    QCOMPARE(shotOf(holder).pixelColor(20, 20), QColor(Qt::white));
}

void TestAnimation::effectsDrawTransformed_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<double>("to");
    QTest::addColumn<QPoint>("probe");
    QTest::addColumn<QColor>("expected");
    // A white 40 × 40 block at (30, 30) on black.
    QTest::newRow("scaled down: its corner is empty") << int(ui::EffectKind::Scale) << 0.5 << QPoint(33, 33)
                                                      << QColor(Qt::black);
    QTest::newRow("scaled down: its centre stays") << int(ui::EffectKind::Scale) << 0.5 << QPoint(50, 50)
                                                   << QColor(Qt::white);
    QTest::newRow("scaled up: it covers more") << int(ui::EffectKind::Scale) << 1.5 << QPoint(24, 50)
                                               << QColor(Qt::white);
    QTest::newRow("rotated 45°: a corner is empty") << int(ui::EffectKind::Rotation) << 45.0
                                                    << QPoint(32, 32) << QColor(Qt::black);
    QTest::newRow("tinted red") << int(ui::EffectKind::Tint) << 1.0 << QPoint(50, 50) << QColor(Qt::red);
    QTest::newRow("faded out") << int(ui::EffectKind::Fade) << 0.0 << QPoint(50, 50) << QColor(Qt::black);
}

void TestAnimation::effectsDrawTransformed() {
    QFETCH(int, kind);
    QFETCH(double, to);
    QFETCH(QPoint, probe);
    QFETCH(QColor, expected);
    ui::timing::setScale(0.0);
    auto* holder = new Block(Qt::black);
    holder->resize(100, 100);
    auto* w = new Block(Qt::white, holder);
    w->move(30, 30);
    holder->show();
    QVERIFY(QTest::qWaitForWindowExposed(holder));
    const ui::EffectKind k = ui::EffectKind(kind);
    const double from = k == ui::EffectKind::Fade || k == ui::EffectKind::Scale ? 1.0 : 0.0;
    ui::animateEffect(w, k, from, to, {.durationMs = 100, .tint = Qt::red});
    QTRY_VERIFY(true);
    QCoreApplication::processEvents();
    QVERIFY(w->graphicsEffect() != nullptr);
    const QColor got = shotOf(*holder).pixelColor(probe);
    QVERIFY2(std::abs(got.red() - expected.red()) < 40 && std::abs(got.green() - expected.green()) < 40 &&
                 std::abs(got.blue() - expected.blue()) < 40,
             qPrintable(got.name()));
    delete holder;
}

void TestAnimation::effectsInsideAnEffectPaint_data() {
    QTest::addColumn<double>("opacity");
    QTest::newRow("at rest") << 1.0;
    QTest::newRow("half faded") << 0.5;
}

// A widget drawn through an effect paints the widgets inside it that have an
// effect of their own, also while its effect changes nothing.
void TestAnimation::effectsInsideAnEffectPaint() {
    QFETCH(double, opacity);
    Block holder(Qt::black);
    holder.resize(200, 200);
    auto* outer = new Block(Qt::white, &holder);
    outer->setGeometry(20, 20, 160, 160);
    auto* inner = new Block(Qt::red, outer);
    inner->move(30, 30);
    int drawn = 0, blank = 0;
    inner->setGraphicsEffect(new uitest::CountingEffect(&drawn, &blank, inner));
    ui::TransformEffect::of(outer)->setOpacity(opacity);
    uitest::PainterFaults faults;
    holder.show();
    QVERIFY(QTest::qWaitForWindowExposed(&holder));
    QTRY_VERIFY(drawn + blank > 0);
    outer->update();
    QTest::qWait(50);
    QVERIFY2(faults.seen().isEmpty(), qPrintable(faults.report()));
    QCOMPARE(blank, 0);
    QVERIFY(drawn > 0);
}

void TestAnimation::endlessBackAndForth() {
    QWidget w;
    w.resize(20, 20);
    w.show();
    QVariantAnimation* anim = ui::animateEffect(&w, ui::EffectKind::Scale, 1.0, 1.2,
                                                {.durationMs = 60, .repeatReverse = true});
    int rounds = 0;
    QList<QAbstractAnimation::Direction> directions;
    connect(anim, &QVariantAnimation::finished, this, [&] {
        ++rounds;
        directions << anim->direction();
    });
    QTRY_VERIFY_WITH_TIMEOUT(rounds >= 3, 3000);
    QCOMPARE(anim->state(), QAbstractAnimation::Running);
    // Each round turns round: forwards, backwards, forwards …
    QVERIFY(directions[0] != directions[1]);
    QVERIFY(directions[1] != directions[2]);
    auto* fx = qobject_cast<ui::TransformEffect*>(w.graphicsEffect());
    QVERIFY(fx && fx->scale() >= 0.999 && fx->scale() <= 1.201);
}

void TestAnimation::shakeSwingsAndComesToRest() {
    QWidget w;
    w.resize(20, 20);
    w.show();
    ui::shake(&w, {.durationMs = 300}, 8.0);
    auto* fx = qobject_cast<ui::TransformEffect*>(w.graphicsEffect());
    QVERIFY(fx);
    double widest = 0;
    QElapsedTimer t;
    t.start();
    while (w.graphicsEffect() && t.elapsed() < 2000) {
        widest = std::max(widest, std::abs(fx->offset().x()));
        QTest::qWait(5);
    }
    QVERIFY2(widest > 2.0, qPrintable(QString::number(widest)));
    QVERIFY(widest <= 8.0);
    QCOMPARE(w.graphicsEffect(), nullptr);  // at rest, no effect left
}

void TestAnimation::pressAndHold_data() {
    QTest::addColumn<int>("holdMs");
    QTest::addColumn<int>("moveBy");
    QTest::addColumn<int>("taps");
    QTest::addColumn<int>("holds");
    const int interval = QGuiApplication::styleHints()->mousePressAndHoldInterval();
    QTest::newRow("a click is a tap") << 0 << 0 << 1 << 0;
    QTest::newRow("holding is a long press, not a tap") << interval + 150 << 0 << 0 << 1;
    QTest::newRow("a drag is neither") << 0 << 60 << 0 << 0;
    QTest::newRow("a drag that holds is neither") << interval + 150 << 60 << 0 << 0;
}

void TestAnimation::pressAndHold() {
    QFETCH(int, holdMs);
    QFETCH(int, moveBy);
    QFETCH(int, taps);
    QFETCH(int, holds);
    QWidget w;
    w.resize(200, 100);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto* lp = new ui::PressAndHold(&w);
    QCOMPARE(lp->intervalMs(), QGuiApplication::styleHints()->mousePressAndHoldInterval());
    QSignalSpy tapped(lp, &ui::PressAndHold::tapped);
    QSignalSpy held(lp, &ui::PressAndHold::longPressed);
    QTest::mousePress(&w, Qt::LeftButton, {}, QPoint(20, 50));
    if (moveBy) QTest::mouseMove(&w, QPoint(20 + moveBy, 50));
    if (holdMs) QTest::qWait(holdMs);
    QTest::mouseRelease(&w, Qt::LeftButton, {}, QPoint(20 + moveBy, 50));
    QCOMPARE(tapped.size(), taps);
    QCOMPARE(held.size(), holds);
}

REELVANE_TEST_MAIN(tst_ui_animation, TestAnimation)
#include "tst_animation.moc"
