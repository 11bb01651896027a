/*
 * Drives real widgets to check three pieces of layout behaviour: a flow layout that wraps
 * fixed-size items into rows, a horizontal strip that scrolls by wheel, by drag and by arrow keys,
 * and a lifecycle object that maps application and window states onto its own states. Each test
 * builds its widgets on the stack and shows them when events need a mapped window. Results are
 * read back through geometry, scroll-bar values, focus or emitted signals. The lifecycle tests
 * share one instance across tests, so they release what they attach and accept whatever state an
 * earlier test left behind.
 */
#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QTest>

#include "ui/flow_layout.h"
#include "ui/horizontal_strip.h"
#include "ui/lifecycle.h"
#include "tests/support/test_main.h"

namespace {

// Makes an unparented widget of one fixed size, so no layout can stretch it and the expected
// positions follow from its size alone.
QWidget* fixed(int w, int h) {
    auto* x = new QWidget;
    x->setFixedSize(w, h);
    return x;
}

}  // namespace

class TestLayout : public QObject {
    Q_OBJECT
private slots:
    void flowWraps_data();
    void flowWraps();
    void stripScrollsWithTheWheel();
    void stripPassesTheWheelOnWhenItCannotScroll();
    void stripInsideAScrollingPage();
    void stripDragScrollsWithoutClicking();
    void stripClickStillClicks();
    void stripArrowsMoveBetweenCards();
    void lifecycleStates_data();
    void lifecycleStates();
    void lifecycleMinimisedWindowPauses();
    void lifecycleFollowsTheApplication();
};

void TestLayout::flowWraps_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("centered");
    QTest::addColumn<QList<QPoint>>("positions");
    QTest::addColumn<int>("height");
    // Five 50 × 20 items, gaps 10 across and 6 down.
    QTest::newRow("wraps after three") << 180 << false
                                       << QList<QPoint>{{0, 0}, {60, 0}, {120, 0}, {0, 26}, {60, 26}} << 46;
    // Three items take 50 + 10 + 50 + 10 + 50 = 170 px. At 180 the fourth would end at 230, so it
    // wraps to y = 20 + 6 = 26, giving a height of 46. At exactly 170 the third item ends on the
    // edge and must stay on the first row.
    QTest::newRow("exact fit keeps the row") << 170 << false
                                             << QList<QPoint>{{0, 0}, {60, 0}, {120, 0}, {0, 26}, {60, 26}} << 46;
    // At 60 px only one item fits per row, so five rows stack: 5 × 20 + 4 × 6 = 124.
    QTest::newRow("one per row when narrow") << 60 << false
                                             << QList<QPoint>{{0, 0}, {0, 26}, {0, 52}, {0, 78}, {0, 104}} << 124;
    QTest::newRow("all in one row") << 400 << false
                                    << QList<QPoint>{{0, 0}, {60, 0}, {120, 0}, {180, 0}, {240, 0}} << 20;
    // Centring splits each row's spare width. The first row is 170 wide, leaving 10 and an offset
    // of 5; the second holds two items, 110 wide, leaving 70 and an offset of 35.
    QTest::newRow("centred rows") << 180 << true
                                  << QList<QPoint>{{5, 0}, {65, 0}, {125, 0}, {35, 26}, {95, 26}} << 46;
}

void TestLayout::flowWraps() {
    QFETCH(int, width);
    QFETCH(bool, centered);
    QFETCH(QList<QPoint>, positions);
    QFETCH(int, height);
    QWidget box;
    auto* flow = new ui::FlowLayout(&box, 10, 6);
    flow->setCentered(centered);
    QList<QWidget*> items;
    for (int i = 0; i < 5; ++i) {
        items << fixed(50, 20);
        flow->addWidget(items.last());
    }
    // The height is asked before any geometry is set, so heightForWidth must work out the wrapping
    // itself rather than read a previous layout pass; setGeometry then places the items for the
    // position checks.
    QCOMPARE(flow->heightForWidth(width), height);
    flow->setGeometry(QRect(0, 0, width, height));
    for (int i = 0; i < 5; ++i) QCOMPARE(items[i]->pos(), positions[i]);
}

void TestLayout::stripScrollsWithTheWheel() {
    ui::HorizontalStrip strip;
    strip.resize(300, 60);
    for (int i = 0; i < 20; ++i) strip.addWidget(fixed(100, 50));
    strip.show();
    QVERIFY(QTest::qWaitForWindowExposed(&strip));
    // Twenty 100 px items in a 300 px viewport leave well over 1000 px to scroll, so the wheel
    // steps below are never clamped at the end.
    QVERIFY(strip.horizontalScrollBar()->maximum() > 1000);
    // A plain vertical wheel notch scrolls sideways.
    QWheelEvent down(QPointF(150, 30), strip.mapToGlobal(QPointF(150, 30)), QPoint(), QPoint(0, -120),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // The event goes to the viewport, where a scroll area receives wheel input. A −120 vertical
    // delta, one notch down, moves the row 60 px to the right, and the matching +120 notch brings
    // it back to 0.
    QApplication::sendEvent(strip.viewport(), &down);
    QCOMPARE(strip.horizontalScrollBar()->value(), 60);
    QVERIFY(down.isAccepted());
    QWheelEvent up(QPointF(150, 30), strip.mapToGlobal(QPointF(150, 30)), QPoint(), QPoint(0, 120),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(strip.viewport(), &up);
    QCOMPARE(strip.horizontalScrollBar()->value(), 0);
}

// A single item fits in the viewport, so there is no horizontal range. The strip must leave the
// event unaccepted, which lets Qt pass it on to the parent widget.
void TestLayout::stripPassesTheWheelOnWhenItCannotScroll() {
    ui::HorizontalStrip strip;
    strip.resize(300, 60);
    strip.addWidget(fixed(100, 50));
    strip.show();
    QVERIFY(QTest::qWaitForWindowExposed(&strip));
    QWheelEvent down(QPointF(150, 30), strip.mapToGlobal(QPointF(150, 30)), QPoint(), QPoint(0, -120),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(strip.viewport(), &down);
    QVERIFY(!down.isAccepted());
}

// Inside a page that scrolls vertically the vertical wheel is the page's:
// the row passes it on, and scrolls with a horizontal wheel.
void TestLayout::stripInsideAScrollingPage() {
    QScrollArea page;
    page.resize(300, 200);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    auto* strip = new ui::HorizontalStrip;
    strip->setFixedHeight(60);
    for (int i = 0; i < 20; ++i) strip->addWidget(fixed(100, 50));
    column->addWidget(strip);
    column->addWidget(fixed(100, 1000));
    page.setWidget(body);
    page.setWidgetResizable(true);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(page.verticalScrollBar()->maximum() > 0);
    // Sends one wheel event with the given angle delta to the strip's viewport and reports whether
    // the strip accepted it.
    const auto wheel = [&](QPoint angle) {
        QWheelEvent e(QPointF(150, 30), strip->mapToGlobal(QPointF(150, 30)), QPoint(), angle, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(strip->viewport(), &e);
        return e.isAccepted();
    };
    // With the page able to scroll vertically, a vertical notch is refused and the row stays put.
    // A horizontal notch of −120 is taken and scrolls 60 px, the same step a vertical notch gives
    // a lone strip.
    QVERIFY(!wheel(QPoint(0, -120)));
    QCOMPARE(strip->horizontalScrollBar()->value(), 0);
    QVERIFY(wheel(QPoint(-120, 0)));
    QCOMPARE(strip->horizontalScrollBar()->value(), 60);
}

void TestLayout::stripDragScrollsWithoutClicking() {
    ui::HorizontalStrip strip;
    strip.resize(300, 60);
    int clicks = 0;
    QList<QPushButton*> buttons;
    for (int i = 0; i < 20; ++i) {
        auto* b = new QPushButton(QString::number(i));
        b->setFixedSize(100, 50);
        connect(b, &QPushButton::clicked, this, [&] { ++clicks; });
        strip.addWidget(b);
        buttons << b;
    }
    strip.show();
    QVERIFY(QTest::qWaitForWindowExposed(&strip));
    // The buttons are real click targets, so this checks that a press which turns into a drag
    // neither emits clicked nor leaves the button pressed.
    QPushButton* b = buttons[1];
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(50, 25));
    const QPointF origin = b->mapToGlobal(QPointF(50, 25));
    // Moves are sent to the pressed button, as a real mouse grab would; the
    // mouse goes 80 px left on the screen while the row moves under it.
    for (int dx = 10; dx <= 80; dx += 10) {
        // The local position is recomputed from the global one on each step because the button
        // moves with the row as it scrolls; a fixed local point would mean a different screen
        // position.
        const QPointF global = origin - QPointF(dx, 0);
        QMouseEvent move(QEvent::MouseMove, b->mapFromGlobal(global), global, Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(b, &move);
    }
    // The strip must report dragging before the release. An 80 px pointer movement ends at scroll
    // value 80, one pixel of scroll per pixel moved.
    QVERIFY(strip.isDragging());
    QTest::mouseRelease(b, Qt::LeftButton, {}, b->mapFromGlobal(origin - QPointF(80, 0)).toPoint());
    QCOMPARE(strip.horizontalScrollBar()->value(), 80);
    QCOMPARE(clicks, 0);
    // The button must not stay pressed after a drag, so the release cannot complete a click.
    QVERIFY(!b->isDown());
}

void TestLayout::stripClickStillClicks() {
    ui::HorizontalStrip strip;
    strip.resize(300, 60);
    int clicks = 0;
    auto* b = new QPushButton("x");
    b->setFixedSize(100, 50);
    connect(b, &QPushButton::clicked, this, [&] { ++clicks; });
    strip.addWidget(b);
    for (int i = 0; i < 5; ++i) strip.addWidget(fixed(100, 50));
    strip.show();
    QVERIFY(QTest::qWaitForWindowExposed(&strip));
    // A press and release at one spot with no move in between still reaches the button as one
    // click and does not scroll the row.
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(50, 25));
    QCOMPARE(clicks, 1);
    QCOMPARE(strip.horizontalScrollBar()->value(), 0);
}

void TestLayout::stripArrowsMoveBetweenCards() {
    ui::HorizontalStrip strip;
    strip.resize(250, 60);
    QList<QWidget*> cards;
    for (int i = 0; i < 6; ++i) {
        // A plain QWidget's default focus policy is NoFocus, so arrow navigation has to skip this
        // gap. The focusable widgets are children of wrappers, so the strip must find the focus
        // inside each item rather than on the item itself.
        if (i == 2) strip.addWidget(fixed(100, 50));  // a gap that takes no focus
        // A card whose focus lies in a wrapper, as the catalogue's cards do.
        auto* holder = fixed(100, 50);
        auto* b = new QWidget(holder);
        b->resize(100, 50);
        b->setFocusPolicy(Qt::StrongFocus);
        strip.addWidget(holder);
        cards << b;
    }
    strip.show();
    strip.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&strip));
    // The strip takes no focus of its own; the arrow keys are sent to the focused card, and the
    // strip is expected to move the focus.
    QCOMPARE(strip.focusPolicy(), Qt::NoFocus);
    cards.first()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(cards.first(), Qt::Key_Right);
    QCOMPARE(QApplication::focusWidget(), cards.at(1));
    QTest::keyClick(cards.at(1), Qt::Key_Right);
    // Two presses land on cards[2], even though the non-focusable gap sits between cards[1] and
    // cards[2] in the row.
    QCOMPARE(QApplication::focusWidget(), cards.at(2));
    // Five more presses from cards[2]: three reach cards[5], and the last two find nothing further
    // right.
    for (int i = 0; i < 5; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    // The last card keeps the focus, and the row shows it.
    QCOMPARE(QApplication::focusWidget(), cards.last());
    // Reaching the last card must have scrolled the 250 px viewport, and the card's centre, mapped
    // into strip coordinates, must lie inside the viewport's rectangle.
    QVERIFY(strip.horizontalScrollBar()->value() > 0);
    const QRect shown(strip.viewport()->mapTo(&strip, QPoint()), strip.viewport()->size());
    QVERIFY(shown.contains(cards.last()->mapTo(&strip, cards.last()->rect().center())));
    QTest::keyClick(cards.last(), Qt::Key_Left);
    QCOMPARE(QApplication::focusWidget(), cards.at(4));
}

void TestLayout::lifecycleStates_data() {
    QTest::addColumn<int>("appState");
    QTest::addColumn<int>("expected");
    // Hidden and suspended both map to Paused, so the lifecycle has fewer states than the
    // application has.
    QTest::newRow("active") << int(Qt::ApplicationActive) << int(ui::LifecycleState::Resumed);
    QTest::newRow("inactive") << int(Qt::ApplicationInactive) << int(ui::LifecycleState::Inactive);
    QTest::newRow("hidden") << int(Qt::ApplicationHidden) << int(ui::LifecycleState::Paused);
    QTest::newRow("suspended") << int(Qt::ApplicationSuspended) << int(ui::LifecycleState::Paused);
}

void TestLayout::lifecycleStates() {
    QFETCH(int, appState);
    QFETCH(int, expected);
    QCOMPARE(int(ui::AppLifecycle::fromApplicationState(Qt::ApplicationState(appState))), expected);
}

void TestLayout::lifecycleMinimisedWindowPauses() {
    // instance() returns one shared object, so the local window is unwatched with
    // watchWindow(nullptr) before it is destroyed at the end of the test.
    auto& life = ui::AppLifecycle::instance();
    QWidget window;
    window.show();
    life.watchWindow(&window);
    // Emitting the application's signal directly sets a known starting state without changing the
    // real application state.
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    QCOMPARE(life.state(), ui::LifecycleState::Resumed);
    // Minimising the watched window pauses the lifecycle, whatever the application state is.
    window.setWindowState(Qt::WindowMinimized);
    QCOMPARE(life.state(), ui::LifecycleState::Paused);
    // Focus changes while minimised do not resume it.
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    QCOMPARE(life.state(), ui::LifecycleState::Paused);
    window.setWindowState(Qt::WindowNoState);
    QCOMPARE(life.state(), ui::LifecycleState::Resumed);
    life.watchWindow(nullptr);
}

void TestLayout::lifecycleFollowsTheApplication() {
    auto& life = ui::AppLifecycle::instance();
    QList<ui::LifecycleState> seen;
    connect(&life, &ui::AppLifecycle::stateChanged, this, [&](ui::LifecycleState s) { seen << s; });
    // The application's own signal drives it; repeats of a state say nothing.
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    // The second Inactive repeats the current state and must add nothing to seen.
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    emit qApp->applicationStateChanged(Qt::ApplicationHidden);
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    QList<ui::LifecycleState> expected{ui::LifecycleState::Inactive, ui::LifecycleState::Paused,
                                       ui::LifecycleState::Resumed};
    // The first Active emit produces a Resumed signal only if an earlier test left the instance in
    // another state, so the expected list is extended to match either case.
    if (!seen.isEmpty() && seen.first() == ui::LifecycleState::Resumed) expected.prepend(ui::LifecycleState::Resumed);
    QCOMPARE(seen, expected);
    // aboutToQuit is a QCoreApplication signal. Invoking it by name emits it without quitting,
    // which must move the lifecycle to Detached.
    QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    QCOMPARE(seen.last(), ui::LifecycleState::Detached);
    // Once detached, later application states are ignored and the state stays Detached.
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    QCOMPARE(life.state(), ui::LifecycleState::Detached);
}

REELVANE_TEST_MAIN(tst_ui_layout, TestLayout)
#include "tst_layout.moc"
