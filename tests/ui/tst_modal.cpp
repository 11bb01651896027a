/*
 * Exercises the overlays that sit above a navigator's pages: dialogs, bottom sheets and snack
 * bars, together with plain-text tool tips. Almost every test builds a PageStage, an 800 × 600
 * window whose navigator holds one page. It then opens an overlay on that page and drives it with
 * real key and mouse events. init sets the timing scale to 0 and cleanup flushes deferred
 * deletions, so overlays close without waiting and QPointer guards become null only after
 * flushDeletes runs. Tests that need timed motion or timed dismissal raise the scale again
 * themselves.
 */
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>
#include <QTest>

#include "ui/label.h"
#include "ui/modal.h"
#include "ui/navigator.h"
#include "ui/snack_bar.h"
#include "ui/timing.h"
#include "tests/support/test_main.h"
#include "tests/ui/ui_test_support.h"

namespace {

using uitest::flushDeletes;

// A window with a navigator holding one page.
struct PageStage {
    QWidget window;
    ui::Navigator* nav;
    QWidget* page;
    PageStage() {
        window.resize(800, 600);
        nav = new ui::Navigator(&window);
        page = new QWidget;
        // Pushes one page so the navigator starts at depth 1, which several tests check is
        // unchanged after an overlay closes.
        nav->push(page);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
    }
};

// Content with a button whose presses are counted, and a given height.
QWidget* countingContent(int* presses, int height) {
    auto* w = new QWidget;
    auto* col = new QVBoxLayout(w);
    auto* b = new QPushButton("item", w);
    b->setObjectName("item");
    // The lambda keeps only the pointer, so the counter must outlive the widget; the tests declare
    // it before the stage.
    QObject::connect(b, &QPushButton::clicked, [presses] { ++*presses; });
    col->addWidget(b);
    col->addStretch(1);
    // The minimum height is what the sheet sizes itself from, as sheetHeight's 200 + 28 = 228
    // shows.
    w->setMinimumHeight(height);
    return w;
}

// Grabs the whole widget, children included, into an image and reads one pixel of it.
QColor pixelOf(QWidget* w, QPoint at) { return w->grab().toImage().pixelColor(at); }

}  // namespace

class TestModal : public QObject {
    Q_OBJECT
private slots:
    // Scale 0 makes every timed step take no time. snackDuration shows that the scale multiplies
    // durations, with 0.1 turning 1 s into 100 ms.
    void init() { ui::timing::setScale(0.0); }
    // Runs the deferred deletions of this test, so none of its overlays remain when the next test
    // starts.
    void cleanup() { flushDeletes(); }

    void dialogDismissal_data();
    void dialogDismissal();
    void dialogActions();
    void dialogTextIsPlain();
    void toolTipTextIsPlain_data();
    void toolTipTextIsPlain();
    void dialogKeepsTheFocus();
    void overlaysTakeAndGiveBackTheFocus_data();
    void overlaysTakeAndGiveBackTheFocus();
    void sheetDismissal_data();
    void sheetDismissal();
    void sheetHeight_data();
    void sheetHeight();
    void sheetSlidesUpAndDrags();
    void snackReplacesTheShownOne();
    void snackDuration_data();
    void snackDuration();
    void snackColours_data();
    void snackColours();
};

void TestModal::dialogDismissal_data() {
    QTest::addColumn<bool>("dismissable");
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<bool>("closes");

    // Each trigger is listed for both kinds. A dismissable dialog closes on Escape, an outside
    // click or the mouse back button, a forced one on none of these, and a click inside the box
    // closes neither.
    for (bool d : {true, false}) {
        const char* kind = d ? "dismissable" : "forced";
        QTest::addRow("%s, Escape", kind) << d << "escape" << d;
        QTest::addRow("%s, click outside", kind) << d << "outside" << d;
        QTest::addRow("%s, mouse back", kind) << d << "back" << d;
        QTest::addRow("%s, click inside", kind) << d << "inside" << false;
    }
}

void TestModal::dialogDismissal() {
    QFETCH(bool, dismissable);
    QFETCH(QString, trigger);
    QFETCH(bool, closes);
    // Before the stage: a layer still open when the stage goes reports its
    // closing here.
    int closedCount = 0;
    QVariant closedWith = "unset";
    PageStage s;
    ui::DialogOptions o;
    o.title = "Nueva Versión Disponible";
    o.message = "La versión 2.0 está lista";
    o.dismissable = dismissable;
    // QPointer tracks the dialog so its deletion can be seen after flushDeletes.
    QPointer<ui::Dialog> d = ui::showDialog(s.page, o);
    d->onClosed([&](const QVariant& v) {
        ++closedCount;
        closedWith = v;
    });
    QVERIFY(d->isVisible());
    QCOMPARE(s.nav->topModal(), d.data());
    // The box is the dialog's visible panel; the outside clicks at (5, 5) count on it not covering
    // that corner of the window.
    const QRect box = d->box()->geometry();
    QVERIFY(!box.isEmpty());
    QVERIFY(QRect(0, 0, 800, 600).contains(box));

    if (trigger == "escape") QTest::keyClick(d, Qt::Key_Escape);
    if (trigger == "back") QTest::mouseClick(d, Qt::BackButton, {}, QPoint(5, 5));
    if (trigger == "outside") QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(5, 5));
    if (trigger == "inside") QTest::mouseClick(d, Qt::LeftButton, {}, box.center());
    // The pointer only becomes null once deferred deletions run, so flushDeletes must come before
    // the check.
    flushDeletes();

    QCOMPARE(d.isNull(), closes);
    QCOMPARE(closedCount, closes ? 1 : 0);
    // Dismissal without an action reports an invalid QVariant, which differs from the "unset"
    // string the variable started as.
    if (closes) QVERIFY(!closedWith.isValid());
    // A layer still open when the window goes reports an empty result once.
    delete d.data();
    // Both paths end at 1. A dialog that closed is already null, and deleting nullptr does
    // nothing; a forced dialog still open reports its closing once when deleted.
    QCOMPARE(closedCount, 1);
    // The page beneath never goes.
    QCOMPARE(s.nav->depth(), 1);
}

void TestModal::dialogActions() {
    int updates = 0;
    QVariant result;
    PageStage s;
    ui::DialogOptions o;
    o.title = "Eliminar del historial";
    // Each action gives a label, a style, the value it closes with, a callback and whether it
    // closes. The first has a callback and stays open; the second has no callback and closes with
    // true.
    o.actions = {
        {"Actualizar", ui::ActionStyle::Danger, {}, [&] { ++updates; }, false},
        {"Eliminar", ui::ActionStyle::Danger, QVariant(true), {}, true},
    };
    QPointer<ui::Dialog> d = ui::showDialog(s.page, o);
    d->onClosed([&](const QVariant& v) { result = v; });
    // The buttons are taken in the order findChildren returns them, which must match the order of
    // the action list.
    const auto buttons = d->findChildren<QPushButton*>();
    QCOMPARE(buttons.size(), 2);
    // An action that does not close: pressed twice, it runs twice and the dialog stays.
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    QCOMPARE(updates, 2);
    QVERIFY(d);
    QTest::mouseClick(buttons[1], Qt::LeftButton);
    flushDeletes();
    QVERIFY(d.isNull());
    QCOMPARE(result, QVariant(true));
}

void TestModal::dialogTextIsPlain() {
    PageStage s;
    ui::DialogOptions o;
    o.title = "<b>titulo</b>";
    o.message = "<img src=x onerror=alert(1)>";
    ui::Dialog* d = ui::showDialog(s.page, o);
    // The labels are found by object name; both must use PlainText, and a ui::Label built directly
    // defaults to PlainText too.
    auto* title = d->findChild<QLabel*>("dialogTitle");
    auto* message = d->findChild<QLabel*>("dialogMessage");
    QVERIFY(title && message);
    QCOMPARE(title->textFormat(), Qt::PlainText);
    QCOMPARE(message->textFormat(), Qt::PlainText);
    QCOMPARE(title->text(), QStringLiteral("<b>titulo</b>"));
    ui::Label l("<b>x</b>");
    QCOMPARE(l.textFormat(), Qt::PlainText);
    d->close();
}

void TestModal::toolTipTextIsPlain_data() {
    QTest::addColumn<QString>("text");
    // Each row holds tags, entities or a line break. Plain text must show them exactly, so an
    // entity such as &lt; stays as four characters.
    QTest::addRow("tags") << QStringLiteral("<b>Ana</b> & <i>co</i>");
    QTest::addRow("image") << QStringLiteral("<img src=x onerror=alert(1)>");
    QTest::addRow("entities") << QStringLiteral("&lt;i&gt; &amp;");
    QTest::addRow("lines") << QStringLiteral("Enviando como: <u>Eva</u>\n(eva@reelvane.test)");
    QTest::addRow("no markup") << QStringLiteral("Crónicas del Valle");
}

// The tool tip Qt shows reads as the text that was given, whatever it holds.
void TestModal::toolTipTextIsPlain() {
    QFETCH(QString, text);
    PageStage s;
    ui::setPlainToolTip(s.page, text);
    // Shows the tool tip stored on the page, as hovering would, then finds Qt's own tip window by
    // its class name among the top-level widgets.
    QToolTip::showText(s.window.mapToGlobal(QPoint(20, 20)), s.page->toolTip(), s.page);
    QLabel* tip = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible()) tip = qobject_cast<QLabel*>(w);
    QVERIFY(tip);
    QString shown = QAccessible::queryAccessibleInterface(tip)->text(QAccessible::Name);
    // The shown text may use line separators and no-break spaces where the given text has newlines
    // and spaces; mapping them back lets the comparison be exact.
    shown.replace(QChar::LineSeparator, QLatin1Char('\n')).replace(QChar::Nbsp, QLatin1Char(' '));
    QCOMPARE(shown, text);
    QToolTip::hideText();
    // Readers describe the widget by its tool tip: the text, not markup.
    QCOMPARE(QAccessible::queryAccessibleInterface(s.page)->text(QAccessible::Description), text);

    // An empty text leaves no tool tip at all.
    ui::setPlainToolTip(s.page, QString());
    QVERIFY(s.page->toolTip().isEmpty());
}

void TestModal::dialogKeepsTheFocus() {
    PageStage s;
    auto* field = new QLineEdit(s.page);
    field->show();
    field->setFocus();
    ui::DialogOptions o;
    o.title = "t";
    auto* inside = new QLineEdit;
    o.content = inside;
    QPointer<ui::Dialog> d = ui::showDialog(s.page, o);
    s.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&s.window));
    inside->setFocus();
    QCOMPARE(QApplication::focusWidget(), inside);
    // The page's field cannot take the focus while the dialog is open.
    field->setFocus();
    // The focus may end on the dialog itself or on any widget inside it; either passes.
    QVERIFY(QApplication::focusWidget() == d || d->isAncestorOf(QApplication::focusWidget()));
    d->close();
    flushDeletes();
    // After closing and deletion, the page's field can take the focus again.
    field->setFocus();
    QCOMPARE(QApplication::focusWidget(), field);
}

// Content with two buttons, "first" and "second", and a label between them.
QWidget* twoControls() {
    auto* w = new QWidget;
    auto* col = new QVBoxLayout(w);
    auto* first = new QPushButton("first", w);
    first->setObjectName("first");
    col->addWidget(first);
    // A QLabel takes no focus, so Tab inside the layer moves only between the two buttons.
    col->addWidget(new QLabel("text", w));
    auto* second = new QPushButton("second", w);
    second->setObjectName("second");
    col->addWidget(second);
    return w;
}

void TestModal::overlaysTakeAndGiveBackTheFocus_data() {
    QTest::addColumn<bool>("sheet");
    QTest::addColumn<QString>("closeBy");
    QTest::newRow("dialog, Escape") << false << "escape";
    QTest::newRow("dialog, closed by code") << false << "close";
    QTest::newRow("sheet, Escape") << true << "escape";
    QTest::newRow("sheet, closed by code") << true << "close";
}

void TestModal::overlaysTakeAndGiveBackTheFocus() {
    QFETCH(bool, sheet);
    QFETCH(QString, closeBy);
    PageStage s;
    auto* col = new QVBoxLayout(s.page);
    auto* before = new QPushButton("before", s.page);
    auto* opener = new QPushButton("opener", s.page);
    auto* after = new QPushButton("after", s.page);
    for (QPushButton* b : {before, opener, after}) {
        col->addWidget(b);
        b->show();
    }
    s.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&s.window));
    opener->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), opener);

    // ModalLayer serves as the common type for both a dialog and a sheet, so the rest of the test
    // runs the same way for either.
    QPointer<ui::ModalLayer> layer;
    if (sheet) {
        ui::SheetOptions o;
        o.accessibleName = "Género";
        layer = ui::showBottomSheet(s.page, twoControls(), o);
        // A sheet gives screen readers the Dialog role and the name set in its options.
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(layer.data());
        QCOMPARE(iface->role(), QAccessible::Dialog);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Género"));
    } else {
        ui::DialogOptions o;
        o.title = "t";
        o.content = twoControls();
        layer = ui::showDialog(s.page, o);
    }
    auto* first = layer->findChild<QPushButton*>("first");
    auto* second = layer->findChild<QPushButton*>("second");
    // Opening gives the focus to the first control inside.
    QCOMPARE(QApplication::focusWidget(), first);
    // opener records the widget that had the focus when the layer opened.
    QCOMPARE(layer->opener(), opener);
    // Tab goes round the layer's controls, never to the page beneath.
    QList<QWidget*> seen;
    // Six Tabs over two buttons go round several times, so leaving the layer even once would be
    // caught.
    for (int i = 0; i < 6; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        seen << QApplication::focusWidget();
    }
    for (QWidget* w : seen) QVERIFY2(layer->isAncestorOf(w), qPrintable(w->objectName()));
    QVERIFY(seen.contains(second));
    QVERIFY(!seen.contains(before) && !seen.contains(opener) && !seen.contains(after));
    first->setFocus(Qt::TabFocusReason);
    // Backtab from the first control must wrap to another control in the layer instead of reaching
    // the page.
    QTest::keyClick(first, Qt::Key_Backtab);
    QVERIFY(layer->isAncestorOf(QApplication::focusWidget()));
    QVERIFY(QApplication::focusWidget() != first);

    if (closeBy == "escape")
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    else
        layer->close();
    // At timing scale 0 the layer may already be gone, so either a null pointer or a closing layer
    // passes.
    QVERIFY(!layer || layer->isClosing());
    // Closing gives the focus back to the control that opened the layer.
    QCOMPARE(QApplication::focusWidget(), opener);
    // The focus must stay on the opener after deletion, and must not move again when the layer is
    // destroyed.
    flushDeletes();
    QCOMPARE(QApplication::focusWidget(), opener);
}

void TestModal::sheetDismissal_data() {
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<int>("itemPresses");
    QTest::newRow("click outside closes, calls nothing") << "outside" << true << 0;
    QTest::newRow("Escape closes, calls nothing") << "escape" << true << 0;
    QTest::newRow("mouse back closes, calls nothing") << "back" << true << 0;
    QTest::newRow("click on the panel stays") << "panel" << false << 0;
    // Clicking the content's own button runs its handler once and leaves the sheet open, so inside
    // clicks are not treated as dismissal.
    QTest::newRow("the item is the content's own") << "item" << false << 1;
}

void TestModal::sheetDismissal() {
    QFETCH(QString, trigger);
    QFETCH(bool, closes);
    QFETCH(int, itemPresses);
    int presses = 0;
    QVariant result = "unset";
    PageStage s;
    QPointer<ui::BottomSheet> sheet = ui::showBottomSheet(s.page, countingContent(&presses, 200));
    sheet->onClosed([&](const QVariant& v) { result = v; });
    const QRect panel = sheet->panel()->geometry();
    // The panel's bottom is row 599, the last row of the 600 px window, and its top is below row
    // 0, so clicks at y = 20 land above the panel.
    QVERIFY(panel.top() > 0);
    QCOMPARE(panel.bottom(), 599);

    if (trigger == "outside") QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(400, 20));
    // Escape is sent to the content rather than the sheet, so the key has to reach the sheet from
    // a child.
    if (trigger == "escape") QTest::keyClick(sheet->content(), Qt::Key_Escape);
    if (trigger == "back") QTest::mouseClick(sheet, Qt::BackButton, {}, QPoint(400, 20));
    if (trigger == "panel")
        QTest::mouseClick(sheet->panel(), Qt::LeftButton, {}, QPoint(5, 5));
    if (trigger == "item")
        QTest::mouseClick(sheet->content()->findChild<QPushButton*>("item"), Qt::LeftButton);
    flushDeletes();

    QCOMPARE(sheet.isNull(), closes);
    QCOMPARE(presses, itemPresses);
    if (closes) QVERIFY(!result.isValid());
    QCOMPARE(s.nav->depth(), 1);
}

void TestModal::sheetHeight_data() {
    QTest::addColumn<int>("contentHeight");
    QTest::addColumn<double>("fraction");  // 0: none
    QTest::addColumn<int>("expectedHeight");
    QTest::addColumn<bool>("scrolls");
    // The handle adds 28 px above the content.
    QTest::newRow("short content takes its own height") << 200 << 0.0 << 228 << false;
    QTest::newRow("tall content is bounded by the window") << 3000 << 0.0 << 337 << true;
    // 0.75 of the 600 px window gives 450, whatever the content's height.
    QTest::newRow("a fixed share of the window") << 100 << 0.75 << 450 << false;
    QTest::newRow("a fixed share scrolls tall content") << 3000 << 0.75 << 450 << true;
}

void TestModal::sheetHeight() {
    QFETCH(int, contentHeight);
    QFETCH(double, fraction);
    QFETCH(int, expectedHeight);
    QFETCH(bool, scrolls);
    int presses = 0;
    PageStage s;
    ui::SheetOptions o;
    // A fraction of 0 leaves heightFraction at its default, which the first two rows use.
    if (fraction > 0) o.heightFraction = fraction;
    ui::BottomSheet* sheet = ui::showBottomSheet(s.page, countingContent(&presses, contentHeight), o);
    // One pass of the event loop lets the layout settle before the panel's size is read.
    QCoreApplication::processEvents();
    QCOMPARE(sheet->panel()->height(), expectedHeight);
    QCOMPARE(sheet->panel()->geometry().bottom(), 599);
    QCOMPARE(sheet->panel()->width(), 640);  // wide windows: at most 640, centred
    // The 640 px panel is centred in 800 px, so x = (800 − 640) / 2 = 80.
    QCOMPARE(sheet->panel()->x(), 80);
    // The scroll area's vertical range decides scrolling: 3000 px of content exceeds either bound,
    // while 100 or 200 px fit.
    QCOMPARE(sheet->scrollArea()->verticalScrollBar()->maximum() > 0, scrolls);
    sheet->close();
}

void TestModal::sheetSlidesUpAndDrags() {
    // This test needs real timing for the slide and the close, so it sets the scale back to 1.
    ui::timing::setScale(1.0);
    int presses = 0;
    PageStage s;
    ui::BottomSheet* sheet = ui::showBottomSheet(s.page, countingContent(&presses, 200));
    // 200 px of content plus the 28 px handle puts the open sheet's top at 600 − 228 = 372.
    const int openTop = 600 - 228;
    QVERIFY(sheet->panel()->y() > openTop + 100);  // starts below its place
    QTRY_COMPARE_WITH_TIMEOUT(sheet->panel()->y(), openTop, 2000);

    // A short drag springs back; a long one closes.
    sheet->dragBy(30);
    // dragBy moves the panel at once by the offset, 372 + 30 = 402. endDrag after a short drag
    // snaps it back to 372 with no wait.
    QCOMPARE(sheet->panel()->y(), openTop + 30);
    sheet->endDrag();
    QCOMPARE(sheet->panel()->y(), openTop);
    QPointer<ui::BottomSheet> guard(sheet);
    // A 150 px drag passes the closing point: the sheet starts closing, and the guard waits for
    // its deletion after the animation.
    sheet->dragBy(150);
    sheet->endDrag();
    QVERIFY(sheet->isClosing());
    QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 2000);
    // Dragging never presses the content's button.
    QCOMPARE(presses, 0);
}

void TestModal::snackReplacesTheShownOne() {
    ui::timing::setScale(1.0);  // 4 s: nothing leaves on its own here
    int presses = 0;
    PageStage s;
    QPointer<ui::SnackBar> first = ui::showSnackBar(s.page, "Descarga iniciada");
    QVERIFY(first && first->isVisible());
    // currentSnackBar returns the bar shown on that page. After the second call it names the
    // second bar, and the first has been deleted.
    QCOMPARE(ui::currentSnackBar(s.page), first.data());
    QPointer<ui::SnackBar> second =
        ui::showSnackBar(s.page, "Añadido a Mi Lista", ui::SnackKind::Default, ui::SnackDuration::Short);
    flushDeletes();
    QVERIFY(first.isNull());
    QCOMPARE(ui::currentSnackBar(s.page), second.data());
    QCOMPARE(second->text(), QStringLiteral("Añadido a Mi Lista"));
    // Only one bar exists under the navigator at a time.
    QCOMPARE(s.nav->findChildren<ui::SnackBar*>().size(), 1);
    // At the bottom, over the whole width, above the page.
    QCOMPARE(second->geometry().bottom(), 599);
    QCOMPARE(second->width(), 800);
    QWidget* over = s.nav->childAt(400, 595);
    // childAt near the bottom must hit the bar or one of its children, which shows the bar lies
    // above the page.
    QVERIFY(over == second || second->isAncestorOf(over));
    // It stays above a page pushed later, and above an open sheet.
    s.nav->push(new QWidget);
    ui::showBottomSheet(s.page, countingContent(&presses, 300));
    QWidget* at = s.nav->childAt(10, 595);
    // x = 10 is left of the centred 640 px sheet and y = 595 lies within the bar, so the bar must
    // stay on top after both the push and the sheet.
    QVERIFY(at == second || second->isAncestorOf(at));
}

void TestModal::snackDuration_data() {
    QTest::addColumn<int>("duration");
    QTest::addColumn<int>("nominalMs");
    QTest::newRow("1 s") << int(ui::SnackDuration::Short) << 1000;
    QTest::newRow("2 s") << int(ui::SnackDuration::Medium) << 2000;
    QTest::newRow("4 s") << int(ui::SnackDuration::Long) << 4000;
}

void TestModal::snackDuration() {
    QFETCH(int, duration);
    QFETCH(int, nominalMs);
    QCOMPARE(ui::snackDurationMs(ui::SnackDuration(duration)), nominalMs);
    ui::timing::setScale(0.1);  // 100, 200 and 400 ms
    PageStage s;
    QElapsedTimer clock;
    clock.start();
    QPointer<ui::SnackBar> bar =
        ui::showSnackBar(s.page, "x", ui::SnackKind::Default, ui::SnackDuration(duration));
    qint64 dismissedAt = -1;
    connect(bar, &ui::SnackBar::dismissed, this, [&] { dismissedAt = clock.elapsed(); });
    const int scaled = nominalMs / 10;
    QTest::qWait(scaled / 2);
    // Halfway through the scaled time the bar must still be visible.
    QVERIFY(bar && bar->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(bar.isNull(), scaled + 2000);
    // The wait allows 2 s beyond the scaled duration; the dismissal may then come at most 5 ms
    // early.
    QVERIFY2(dismissedAt >= scaled - 5, qPrintable(QString::number(dismissedAt)));
}

void TestModal::snackColours_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QColor>("background");
    QTest::newRow("default") << int(ui::SnackKind::Default) << QColor(Qt::white);
    QTest::newRow("red") << int(ui::SnackKind::Error) << QColor(0xF4, 0x43, 0x36);
    QTest::newRow("green") << int(ui::SnackKind::Success) << QColor(0x4C, 0xAF, 0x50);
}

void TestModal::snackColours() {
    QFETCH(int, kind);
    QFETCH(QColor, background);
    ui::timing::setScale(1.0);
    PageStage s;
    ui::SnackBar* bar = ui::showSnackBar(s.page, "m", ui::SnackKind(kind));
    // The pixel read lies 3 px in from the top and right edges and must equal the background
    // colour of the kind.
    QCOMPARE(pixelOf(bar, QPoint(bar->width() - 3, 3)), background);
}

REELVANE_TEST_MAIN(tst_ui_modal, TestModal)
#include "tst_modal.moc"
