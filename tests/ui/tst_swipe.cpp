// Sideways swipes over an area: mouse drags and sideways scrolls turn pages,
// without clicking what a drag started on, and leave alone what belongs to
// the area's controls (text fields, up-and-down drags, rows that scroll).

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include "ui/horizontal_strip.h"
#include "ui/swipe.h"
#include "tests/support/test_main.h"

namespace {

// A scroll as the window system hands it over: spontaneous, so that it goes
// on to the parents of a widget that does not take it (sendEvent would make
// it a synthesized one, which stays with its receiver).
bool scroll(QWidget* w, QPoint delta, QPoint at = QPoint(10, 10)) {
    QWheelEvent e(QPointF(at), w->mapToGlobal(QPointF(at)), QPoint(), delta, Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&e);
    qApp->notify(w, &e);
    return e.isAccepted();
}

void drag(QWidget* w, QPoint from, QPoint by) {
    QTest::mousePress(w, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 4; ++i) QTest::mouseMove(w, from + by * i / 4);
    QTest::mouseRelease(w, Qt::LeftButton, {}, from + by);
}

}  // namespace

class TestSwipe : public QObject {
    Q_OBJECT
    QWidget* area = nullptr;
    QPushButton* button = nullptr;
    QLineEdit* field = nullptr;
    QScrollArea* list = nullptr;
    QLabel* text = nullptr;
    QList<int> steps;
    int clicks = 0;

private slots:
    void init() {
        steps.clear();
        clicks = 0;
        area = new QWidget;
        area->resize(400, 400);
        auto* column = new QVBoxLayout(area);
        button = new QPushButton(QStringLiteral("Enviar"), area);
        button->setMinimumHeight(40);
        connect(button, &QPushButton::clicked, this, [this] { ++clicks; });
        column->addWidget(button);
        field = new QLineEdit(QStringLiteral("un texto para seleccionar"), area);
        column->addWidget(field);
        list = new QScrollArea(area);
        text = new QLabel(QStringLiteral("línea\n").repeated(80));
        list->setWidget(text);
        column->addWidget(list, 1);
        ui::addSwipe(area, [this](int step) { steps << step; });
        area->show();
        QVERIFY(QTest::qWaitForWindowExposed(area));
    }
    void cleanup() { delete area; }

    void dragsTurnPages() {
        // Left from the button: the next page, and the button is not clicked.
        drag(button, QPoint(150, 20), QPoint(-120, 4));
        QCOMPARE(steps, QList<int>{1});
        QCOMPARE(clicks, 0);
        QVERIFY(!button->isDown());
        // Right over the list: the previous page.
        drag(text, QPoint(20, 40), QPoint(150, -6));
        QCOMPARE(steps, (QList<int>{1, -1}));
        // Too short to turn a page (15 % of 400 is 60), and clicking nothing either.
        drag(button, QPoint(150, 20), QPoint(-40, 0));
        QCOMPARE(steps, (QList<int>{1, -1}));
        QCOMPARE(clicks, 0);
        // A plain click still clicks.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(150, 20));
        QCOMPARE(clicks, 1);
    }

    void dragsThatAreNotSwipes() {
        // Up and down.
        drag(text, QPoint(40, 100), QPoint(30, -90));
        // Inside a text field: a selection.
        drag(field, QPoint(5, 8), QPoint(150, 0));
        QVERIFY(field->hasSelectedText());
        QVERIFY(steps.isEmpty());
    }

    void sidewaysScrollsTurnPages() {
        // To the right (as a scroll bar reads it): the next page; the rest of
        // the same scroll turns nothing more.
        QVERIFY(scroll(text, QPoint(-60, 0)));
        QVERIFY(steps.isEmpty());
        QVERIFY(scroll(text, QPoint(-70, 5)));
        QCOMPARE(steps, QList<int>{1});
        for (int i = 0; i < 5; ++i) scroll(text, QPoint(-120, 0));
        QCOMPARE(steps, QList<int>{1});
        // After a pause, a scroll to the left: the previous page.
        QTest::qWait(400);
        scroll(text, QPoint(130, 0));
        QCOMPARE(steps, (QList<int>{1, -1}));
        // Up and down scrolls the list, not the pages.
        QTest::qWait(400);
        const int before = list->verticalScrollBar()->value();
        scroll(text, QPoint(0, -120));
        QVERIFY(list->verticalScrollBar()->value() > before);
        QCOMPARE(steps.size(), 2);
    }

    // A row inside the area that scrolls sideways keeps its scroll and its drags.
    void rowsThatScrollKeepTheirGestures() {
        auto* row = new ui::HorizontalStrip(area);
        for (int i = 0; i < 10; ++i) {
            auto* w = new QWidget;
            w->setFixedSize(100, 40);
            row->addWidget(w);
        }
        row->setGeometry(0, 300, 400, 60);
        row->show();
        QCoreApplication::processEvents();
        scroll(row->viewport(), QPoint(-120, 0));
        QVERIFY(row->horizontalScrollBar()->value() > 0);
        drag(row->viewport(), QPoint(300, 20), QPoint(-150, 0));
        QVERIFY(steps.isEmpty());
    }
};

REELVANE_TEST_MAIN(tst_ui_swipe, TestSwipe)
#include "tst_swipe.moc"
