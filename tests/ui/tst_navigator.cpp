#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QElapsedTimer>
#include <QTest>
#include <QVBoxLayout>
#include <optional>

#include "ui/hero.h"
#include "ui/modal.h"
#include "ui/navigator.h"
#include "ui/timing.h"
#include "tests/support/test_main.h"
#include "tests/ui/ui_test_support.h"

using ui::Navigator;
using ui::Route;

namespace {

// A page that knows its name.
QWidget* page(const QString& name) {
    auto* w = new QWidget;
    w->setObjectName(name);
    return w;
}

QString nameOf(const Route& r) { return r.page() ? r.page()->objectName() : QStringLiteral("?"); }

QStringList stackOf(const Navigator& nav) {
    QStringList out;
    for (Route* r : nav.routes()) out << nameOf(*r);
    return out;
}

using uitest::flushDeletes;

// A shown 400 × 300 window filled by a navigator.
struct Stage {
    QWidget window;
    Navigator* nav;
    Stage() {
        window.resize(400, 300);
        nav = new Navigator(&window);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
    }
};

}  // namespace

class TestNavigator : public QObject {
    Q_OBJECT
private slots:
    void init() { ui::timing::setScale(0.0); }

    void semantics_data();
    void semantics();
    void transitionShowsBothPagesThenOnlyTheTop();
    void overlayStaysAboveLaterPages();
    void backKeys_data();
    void backKeys();
    void destroyedNavigatorCompletesRoutes();
    void uncoveredPageGetsItsFocusBack();
    void removedOverlayGivesTheFocusBack();
    void fadingPagePaintsTheEffectsInside_data();
    void fadingPagePaintsTheEffectsInside();
    void sharedElementFliesToThePushedPageAndBack();
    void noFlightWithoutASourceOnScreen_data();
    void noFlightWithoutASourceOnScreen();
};

namespace {

// A card of one colour, tagged as the shared element `tag`.
QWidget* card(QWidget* parent, const QRect& geometry, const QString& tag, const QColor& colour = Qt::red) {
    auto* w = new QWidget(parent);
    w->setGeometry(geometry);
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, colour);
    w->setPalette(pal);
    if (!tag.isEmpty()) w->setProperty(ui::kHeroTagProperty, tag);
    return w;
}

// A page whose element of `tag` is a 120 px header across its top, placed
// by a layout (so it has no size yet when the page is pushed).
QWidget* pageWithHeader(const QString& tag, QWidget** header) {
    QWidget* p = page(QStringLiteral("details"));
    auto* box = new QVBoxLayout(p);
    box->setContentsMargins(0, 0, 0, 0);
    *header = card(nullptr, {}, tag, Qt::blue);
    (*header)->setFixedHeight(120);
    box->addWidget(*header);
    box->addStretch();
    return p;
}

// Where a flight went, frame by frame, until it ended.
struct FlightLog {
    QList<QRectF> rects;
    QList<qreal> progress;
    QRectF end;
    void follow(ui::HeroFlight* flight) {
        QPointer<ui::HeroFlight> f(flight);
        QObject::connect(flight, &ui::HeroFlight::moved, flight, [this, flight] {
            rects << flight->currentRect();
            progress << flight->progress();
            end = flight->endRect();
        });
        QTRY_VERIFY_WITH_TIMEOUT(f.isNull(), 3000);
    }
};

}  // namespace

// The picture of the card beneath flies from the card's place to the pushed
// page's element of the same tag, which shows only once it has landed; on
// the way back it flies from that element to the card.
void TestNavigator::sharedElementFliesToThePushedPageAndBack() {
    ui::timing::setScale(1.0);
    Stage stage;
    Navigator* nav = stage.nav;
    QWidget* a = page("A");
    card(a, QRect(30, 150, 60, 90), QStringLiteral("row_7"));
    card(a, QRect(120, 150, 60, 90), QStringLiteral("row_8"), Qt::green);
    nav->push(a);
    nav->finishTransition();

    QWidget* header = nullptr;
    QPointer<QWidget> b = pageWithHeader(QStringLiteral("row_7"), &header);
    nav->push(b);
    ui::HeroFlight* flight = nav->heroFlight();
    QVERIFY(flight);
    QCOMPARE(flight->tag(), QStringLiteral("row_7"));
    QCOMPARE(nav->heroFlight(QStringLiteral("row_8")), nullptr);
    // It starts on the card, with the card's picture, above both pages.
    QCOMPARE(flight->startRect(), QRectF(30, 150, 60, 90));
    QCOMPARE(flight->geometry(), QRect(30, 150, 60, 90));
    const QImage picture = flight->picture().toImage();
    QCOMPARE(picture.pixelColor(picture.rect().center()), QColor(Qt::red));
    QVERIFY(flight->isVisible());
    // Stacked above both pages.
    QVERIFY(nav->children().indexOf(flight) > nav->children().indexOf(b.data()));
    // The real header waits for it.
    QVERIFY(header->graphicsEffect());

    FlightLog log;
    log.follow(flight);
    QVERIFY2(log.rects.size() >= 3, qPrintable(QString::number(log.rects.size())));
    QCOMPARE(log.end, QRectF(0, 0, 400, 120));
    QCOMPARE(log.progress.last(), 1.0);
    QCOMPARE(log.rects.last(), QRectF(0, 0, 400, 120));
    // On its way it grows from the card towards the header.
    const QRectF middle = log.rects[log.rects.size() / 2];
    QVERIFY2(middle.width() > 60 && middle.width() < 400, qPrintable(QString::number(middle.width())));
    QVERIFY(middle.top() < 150 && middle.top() > 0);
    QCOMPARE(nav->heroFlight(), nullptr);
    QVERIFY(!header->graphicsEffect());
    QVERIFY(header->isVisible());

    // Back: from the header to the card.
    QVERIFY(nav->pop());
    flight = nav->heroFlight();
    QVERIFY(flight);
    QCOMPARE(flight->startRect(), QRectF(0, 0, 400, 120));
    FlightLog back;
    back.follow(flight);
    QCOMPARE(back.end, QRectF(30, 150, 60, 90));
    QCOMPARE(back.rects.last(), QRectF(30, 150, 60, 90));
    QTRY_VERIFY_WITH_TIMEOUT(b.isNull(), 2000);

    // An area holding many (an item view's cells) answers for its own.
    auto* area = new QWidget(a);
    area->setGeometry(200, 20, 180, 200);
    area->show();
    new ui::HeroSource(area, [](const QString& tag) -> std::optional<ui::HeroSpot> {
        if (tag != QLatin1String("cell_3")) return std::nullopt;
        return ui::HeroSpot{QRect(40, 50, 50, 70), 8};
    });
    nav->push(pageWithHeader(QStringLiteral("cell_3"), &header));
    flight = nav->heroFlight(QStringLiteral("cell_3"));
    QVERIFY(flight);
    QCOMPARE(flight->startRect(), QRectF(240, 70, 50, 70));
    nav->finishTransition();
    QCOMPARE(nav->heroFlight(), nullptr);
    QVERIFY(!header->graphicsEffect());
}

void TestNavigator::noFlightWithoutASourceOnScreen_data() {
    QTest::addColumn<QString>("source");
    QTest::newRow("no element of the tag") << "other tag";
    QTest::newRow("below the page") << "below";
    QTest::newRow("hidden") << "hidden";
    QTest::newRow("scrolled out of its row") << "clipped";
    QTest::newRow("gone") << "deleted";
    QTest::newRow("no animation") << "instant";
}

void TestNavigator::noFlightWithoutASourceOnScreen() {
    QFETCH(QString, source);
    ui::timing::setScale(1.0);
    Stage stage;
    Navigator* nav = stage.nav;
    QWidget* a = page("A");
    auto* row = new QWidget(a);
    row->setGeometry(0, 100, 400, 100);
    QWidget* c = card(row, source == "below" ? QRect(30, 400, 60, 90) : QRect(30, 5, 60, 90),
                      source == "other tag" ? QStringLiteral("row_8") : QStringLiteral("row_7"));
    if (source == "clipped") c->move(-100, 5);
    if (source == "hidden") c->hide();
    nav->push(a);
    nav->finishTransition();
    if (source == "deleted") delete c;
    if (source == "instant") ui::timing::setScale(0.0);
    QWidget* header = nullptr;
    nav->push(pageWithHeader(QStringLiteral("row_7"), &header));
    QCOMPARE(nav->heroFlight(), nullptr);
    QCOMPARE(header->graphicsEffect(), nullptr);
    nav->finishTransition();
    // Nor back, when the element of the page leaving is scrolled away.
    if (source == "other tag") {
        card(a, QRect(30, 150, 60, 90), QStringLiteral("row_7"));
        header->move(0, -200);
        QVERIFY(nav->pop());
        QCOMPARE(nav->heroFlight(), nullptr);
    }
}

// The keyboard goes back to what had it when a page is uncovered (a grid's
// poster after its details page closes), not to the page as a whole.
void TestNavigator::uncoveredPageGetsItsFocusBack() {
    Stage stage;
    stage.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&stage.window));
    Navigator* nav = stage.nav;
    QWidget* a = page("A");
    auto* first = new QLineEdit(a);
    auto* second = new QLineEdit(a);
    second->move(0, 40);
    nav->push(a);
    nav->finishTransition();
    second->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), second);
    nav->push(page("B"));
    nav->finishTransition();
    QVERIFY(!a->isAncestorOf(QApplication::focusWidget()));
    nav->pop();
    nav->finishTransition();
    QCOMPARE(QApplication::focusWidget(), second);
    // A remembered widget that went away leaves the focus to the page.
    nav->push(page("C"));
    nav->finishTransition();
    delete second;
    nav->pop();
    nav->finishTransition();
    QVERIFY(QApplication::focusWidget() == a || QApplication::focusWidget() == first);
}

// An overlay entry that took the focus gives it back, when it goes, to the
// control that had it; one that never had the focus leaves it alone.
void TestNavigator::removedOverlayGivesTheFocusBack() {
    Stage stage;
    stage.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&stage.window));
    Navigator* nav = stage.nav;
    QWidget* a = page("A");
    auto* first = new QLineEdit(a);
    auto* opener = new QLineEdit(a);
    opener->move(0, 40);
    nav->push(a);
    nav->finishTransition();
    opener->setFocus(Qt::TabFocusReason);
    auto* overlay = new QWidget;
    overlay->setFocusPolicy(Qt::StrongFocus);
    nav->insertOverlay(overlay);
    overlay->setFocus(Qt::OtherFocusReason);
    QCOMPARE(QApplication::focusWidget(), overlay);
    nav->removeOverlay(overlay);
    QCOMPARE(QApplication::focusWidget(), opener);

    auto* quiet = new QWidget;
    nav->insertOverlay(quiet);
    first->setFocus(Qt::TabFocusReason);
    nav->removeOverlay(quiet);
    QCOMPARE(QApplication::focusWidget(), first);
    flushDeletes();
}

// Each row runs a script of operations on a navigator and checks the stack
// left, the results handed back (in the order they arrived) and that only
// the top page is shown.
//   push X | replace X R | pop R | popFail | until X K (K "*": remove all) |
//   popUntil K | delete X
void TestNavigator::fadingPagePaintsTheEffectsInside_data() {
    QTest::addColumn<bool>("leaving");
    QTest::newRow("arriving page") << false;
    QTest::newRow("leaving page") << true;
}

// Every frame of a fade paints the page whole, also the widgets inside it
// that have an effect of their own, from the first frame to the last.
void TestNavigator::fadingPagePaintsTheEffectsInside() {
    QFETCH(bool, leaving);
    ui::timing::setScale(1.0);
    Stage stage;
    Navigator* nav = stage.nav;
    nav->push(page("A"));
    QPointer<QWidget> b = page("B");
    b->setAutoFillBackground(true);
    auto* card = new QWidget(b);
    card->setGeometry(20, 20, 120, 80);
    card->setAutoFillBackground(true);
    int drawn = 0, blank = 0;
    card->setGraphicsEffect(new uitest::CountingEffect(&drawn, &blank, card));
    std::optional<uitest::PainterFaults> faults;
    if (leaving) {
        nav->push(b);
        nav->finishTransition();
        QTRY_VERIFY(drawn > 0);
        drawn = 0;
        faults.emplace();
        QVERIFY(nav->pop());
        QTRY_VERIFY_WITH_TIMEOUT(b.isNull(), 2000);
    } else {
        faults.emplace();
        nav->push(b);
        QTRY_VERIFY_WITH_TIMEOUT(b->graphicsEffect() == nullptr, 2000);
        QTest::qWait(50);
    }
    QVERIFY2(faults->seen().isEmpty(), qPrintable(faults->report()));
    QCOMPARE(blank, 0);
    QVERIFY(drawn > 0);
}

void TestNavigator::semantics_data() {
    QTest::addColumn<QStringList>("ops");
    QTest::addColumn<QStringList>("stack");
    QTest::addColumn<QStringList>("results");

    QTest::newRow("push then pop hands the result back")
        << QStringList{"push A", "push B", "pop ok"} << QStringList{"A"} << QStringList{"B:ok"};
    QTest::newRow("the first page is never popped")
        << QStringList{"push A", "popFail"} << QStringList{"A"} << QStringList{};
    QTest::newRow("replacement hands its result to the replaced route")
        << QStringList{"push A", "push B", "replace C done"} << QStringList{"A", "C"}
        << QStringList{"B:done"};
    QTest::newRow("replacing the first page")
        << QStringList{"push Splash", "replace Home -"} << QStringList{"Home"}
        << QStringList{"Splash:-"};
    QTest::newRow("remove until nothing, then push")
        << QStringList{"push A", "push B", "push C", "until D *"} << QStringList{"D"}
        << QStringList{"C:-", "B:-", "A:-"};
    QTest::newRow("remove until a kept page, then push")
        << QStringList{"push A", "push B", "push C", "until D A"} << QStringList{"A", "D"}
        << QStringList{"C:-", "B:-"};
    QTest::newRow("pop until a page")
        << QStringList{"push A", "push B", "push C", "popUntil A"} << QStringList{"A"}
        << QStringList{"C:-", "B:-"};
    QTest::newRow("a page deleted by its own code leaves the stack")
        << QStringList{"push A", "push B", "push C", "delete B"} << QStringList{"A", "C"}
        << QStringList{"B:-"};
    QTest::newRow("deleting the top page uncovers the one below")
        << QStringList{"push A", "push B", "delete B"} << QStringList{"A"} << QStringList{"B:-"};
    QTest::newRow("results go to the right pusher")
        << QStringList{"push A", "push B", "pop x", "push C", "push D", "pop y", "pop z"}
        << QStringList{"A"} << QStringList{"B:x", "D:y", "C:z"};
}

void TestNavigator::semantics() {
    QFETCH(QStringList, ops);
    QFETCH(QStringList, stack);
    QFETCH(QStringList, results);

    // Declared before the window: the routes left at the end complete when
    // the navigator goes, and report here.
    QStringList got;
    QHash<QString, QPointer<QWidget>> pages;
    Stage stage;
    Navigator* nav = stage.nav;

    auto track = [&](Route* r) {
        const QString name = nameOf(*r);
        pages.insert(name, r->page());
        r->onResult([&got, name](const QVariant& v) {
            got << name + ":" + (v.isValid() ? v.toString() : QStringLiteral("-"));
        });
    };
    for (const QString& op : ops) {
        const QStringList w = op.split(' ');
        if (w[0] == "push") {
            track(nav->push(page(w[1])));
        } else if (w[0] == "replace") {
            track(nav->pushReplacement(page(w[1]), w[2] == "-" ? QVariant() : QVariant(w[2])));
        } else if (w[0] == "pop") {
            QVERIFY(nav->pop(w[1]));
        } else if (w[0] == "popFail") {
            QVERIFY(!nav->pop(QStringLiteral("never")));
        } else if (w[0] == "until") {
            const QString keep = w[2];
            track(nav->pushAndRemoveUntil(
                page(w[1]), keep == "*" ? std::function<bool(const Route&)>()
                                        : [keep](const Route& r) { return nameOf(r) == keep; }));
        } else if (w[0] == "popUntil") {
            const QString keep = w[1];
            nav->popUntil([keep](const Route& r) { return nameOf(r) == keep; });
        } else if (w[0] == "delete") {
            delete pages.value(w[1]).data();
        }
    }
    flushDeletes();

    QCOMPARE(stackOf(*nav), stack);
    QCOMPARE(got, results);
    QCOMPARE(nav->depth(), stack.size());
    // Only the top page is shown; removed pages are gone.
    for (auto it = pages.begin(); it != pages.end(); ++it) {
        const bool inStack = stack.contains(it.key());
        if (!inStack) {
            QVERIFY2(it.value().isNull(), qPrintable(it.key() + " should be deleted"));
            continue;
        }
        QVERIFY(it.value());
        QCOMPARE(it.value()->isVisible(), it.key() == stack.last());
        if (it.key() == stack.last()) QCOMPARE(it.value()->geometry(), nav->rect());
    }
    QCOMPARE(nav->childAt(nav->rect().center()), pages.value(stack.last()).data());
    got.clear();
}

void TestNavigator::transitionShowsBothPagesThenOnlyTheTop() {
    ui::timing::setScale(1.0);
    Stage stage;
    Navigator* nav = stage.nav;
    QWidget* a = page("A");
    nav->push(a);
    QVERIFY(a->isVisible());

    QElapsedTimer clock;
    clock.start();
    QPointer<QWidget> b = page("B");
    nav->push(b);
    // Right after the push both pages are on screen and B fades in.
    QVERIFY(a->isVisible());
    QVERIFY(b->isVisible());
    QVERIFY(b->graphicsEffect() != nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(!a->isVisible(), 2000);
    const qint64 took = clock.elapsed();
    QVERIFY2(took >= 190, qPrintable(QString::number(took)));
    QVERIFY(b->isVisible());
    QCOMPARE(b->graphicsEffect(), nullptr);
    QCOMPARE(b->pos(), QPoint(0, 0));

    // Popping slides nothing in: A is shown at once under the leaving B,
    // which is deleted at the end.
    QVERIFY(nav->pop());
    QVERIFY(a->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(b.isNull(), 2000);
    QVERIFY(a->isVisible());

    // A sliding page comes in from the side without an effect, and leaves
    // the way it came.
    QPointer<QWidget> slid = page("S");
    nav->push(slid, ui::Transition::Slide);
    QVERIFY(slid->x() > 0);
    QCOMPARE(slid->graphicsEffect(), nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(!a->isVisible(), 2000);
    QCOMPARE(slid->pos(), QPoint(0, 0));
    QVERIFY(nav->pop());
    QTRY_VERIFY_WITH_TIMEOUT(slid && slid->x() > 0, 2000);
    QCOMPARE(slid->graphicsEffect(), nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(slid.isNull(), 2000);

    // A new operation during a transition ends it first.
    QWidget* c = page("C");
    nav->push(c, ui::Transition::Slide);
    QPointer<QWidget> d = page("D");
    nav->push(d);
    QVERIFY(!c->isVisible() || c->pos() == QPoint(0, 0));
    QTRY_VERIFY_WITH_TIMEOUT(!c->isVisible() && !a->isVisible(), 2000);
    QCOMPARE(stackOf(*nav), (QStringList{"A", "C", "D"}));
}

void TestNavigator::overlayStaysAboveLaterPages() {
    Stage stage;
    Navigator* nav = stage.nav;
    nav->push(page("A"));
    QPointer<QWidget> overlay = new QWidget;
    overlay->setObjectName("overlay");
    nav->insertOverlay(overlay);
    QCOMPARE(overlay->geometry(), nav->rect());

    nav->push(page("B"));
    nav->push(page("C"));
    QCOMPARE(nav->childAt(nav->rect().center()), overlay.data());
    nav->pushReplacement(page("D"));
    nav->pushAndRemoveUntil(page("E"), nullptr);
    flushDeletes();
    QCOMPARE(nav->childAt(nav->rect().center()), overlay.data());

    // Kept at window size.
    stage.window.resize(640, 480);
    nav->resize(640, 480);
    QCOMPARE(overlay->geometry(), QRect(0, 0, 640, 480));

    nav->removeOverlay(overlay);
    flushDeletes();
    QVERIFY(overlay.isNull());
    QCOMPARE(nav->childAt(nav->rect().center())->objectName(), QStringLiteral("E"));
}

void TestNavigator::backKeys_data() {
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<QString>("situation");
    QTest::addColumn<int>("depthAfter");
    QTest::addColumn<bool>("dialogOpenAfter");

    QTest::newRow("Escape pops") << "escape" << "" << 1 << false;
    QTest::newRow("Alt+Left pops") << "altleft" << "" << 1 << false;
    QTest::newRow("mouse back button pops") << "mouseback" << "" << 1 << false;
    QTest::newRow("Left alone does nothing") << "left" << "" << 2 << false;
    QTest::newRow("Ctrl+Escape does nothing") << "ctrlescape" << "" << 2 << false;
    QTest::newRow("a key from a text field pops") << "escape" << "field" << 1 << false;
    QTest::newRow("the page's guard refuses") << "escape" << "guard" << 2 << false;
    QTest::newRow("the first page stays") << "escape" << "root" << 1 << false;
    QTest::newRow("keys in the overlay are the overlay's") << "escape" << "overlay" << 2 << false;
    QTest::newRow("mouse back in the overlay is the overlay's") << "mouseback" << "overlay" << 2 << false;
    QTest::newRow("an open dialog closes first") << "escape" << "dialog" << 2 << false;
    QTest::newRow("mouse back closes the dialog") << "mouseback" << "dialog" << 2 << false;
    QTest::newRow("a forced dialog holds") << "escape" << "forced" << 2 << true;
    QTest::newRow("Alt+Left and a forced dialog") << "altleft" << "forced" << 2 << true;
}

void TestNavigator::backKeys() {
    QFETCH(QString, trigger);
    QFETCH(QString, situation);
    QFETCH(int, depthAfter);
    QFETCH(bool, dialogOpenAfter);

    Stage stage;
    Navigator* nav = stage.nav;
    nav->push(page("A"));
    QWidget* target = nav->top()->page();
    if (situation != "root") {
        QWidget* b = page("B");
        auto* field = new QLineEdit(b);
        Route* r = nav->push(b);
        target = situation == "field" ? static_cast<QWidget*>(field) : b;
        if (situation == "guard") r->setPopGuard([] { return false; });
    }
    QPointer<ui::Dialog> dialog;
    if (situation == "overlay") {
        auto* overlay = new QWidget;
        auto* inner = new QWidget(overlay);
        inner->resize(50, 50);
        nav->insertOverlay(overlay);
        target = inner;
    } else if (situation == "dialog" || situation == "forced") {
        ui::DialogOptions o;
        o.title = "t";
        o.dismissable = situation == "dialog";
        dialog = ui::showDialog(target, o);
        target = dialog;
    }

    if (trigger == "escape") QTest::keyClick(target, Qt::Key_Escape);
    if (trigger == "ctrlescape") QTest::keyClick(target, Qt::Key_Escape, Qt::ControlModifier);
    if (trigger == "altleft") QTest::keyClick(target, Qt::Key_Left, Qt::AltModifier);
    if (trigger == "left") QTest::keyClick(target, Qt::Key_Left);
    if (trigger == "mouseback") QTest::mouseClick(target, Qt::BackButton, {}, QPoint(5, 5));
    flushDeletes();

    QCOMPARE(nav->depth(), depthAfter);
    QCOMPARE(!dialog.isNull(), dialogOpenAfter);
}

void TestNavigator::destroyedNavigatorCompletesRoutes() {
    QStringList got;
    {
        QWidget window;
        auto* nav = new Navigator(&window);
        nav->push(page("A"))->onResult([&](const QVariant& v) { got << "A" + v.toString(); });
        nav->push(page("B"))->onResult([&](const QVariant& v) { got << "B" + v.toString(); });
        ui::navigatorKey = nav;
        QCOMPARE(Navigator::of(nullptr), nav);
    }
    QCOMPARE(got, (QStringList{"A", "B"}));
    QVERIFY(ui::navigatorKey.isNull());
}

REELVANE_TEST_MAIN(tst_ui_navigator, TestNavigator)
#include "tst_navigator.moc"
