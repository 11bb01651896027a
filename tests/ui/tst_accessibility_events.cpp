#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "tests/support/test_main.h"
#include "ui/accessibility.h"

// What the toolkit tells a listening reader, and in which order. Runs on a
// real display with Qt's bridge to the accessibility bus switched on (Qt
// tells nothing while no reader listens).
class TestAccessibilityEvents : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void tabTellsItsSelection();
    void announcementIsANotification();
    void fieldIsAnnouncedBeforeItsCaret();
};

namespace {

// What assistive technology is told, in order, while it listens.
struct EventLog {
    static inline QList<QPair<QObject*, QAccessible::Event>>* events = nullptr;
    QList<QPair<QObject*, QAccessible::Event>> list;
    QAccessible::UpdateHandler previous = nullptr;
    EventLog() {
        events = &list;
        previous = QAccessible::installUpdateHandler([](QAccessibleEvent* e) { events->append({e->object(), e->type()}); });
    }
    ~EventLog() {
        QAccessible::installUpdateHandler(previous);
        events = nullptr;
    }
    int indexOf(QObject* object, QAccessible::Event type) const {
        for (int i = 0; i < list.size(); ++i)
            if (list.at(i).first == object && list.at(i).second == type) return i;
        return -1;
    }
};

}  // namespace

void TestAccessibilityEvents::initTestCase() {
    ui::installFocusRules();
    // Qt's bridge switches on once the session's accessibility bus runs:
    // start it, as a reader's session does.
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    QVERIFY2(bus, "no session bus");
    bus->startService(QStringLiteral("org.a11y.Bus"));
    QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 10000);
}

void TestAccessibilityEvents::tabTellsItsSelection() {
    QWidget bar;
    auto* one = new QPushButton(QStringLiteral("Inicio"), &bar);
    auto* two = new QPushButton(QStringLiteral("Películas"), &bar);
    for (QPushButton* b : {one, two}) {
        b->setCheckable(true);
        ui::setChoiceRole(b, QAccessible::PageTab);
    }
    one->setChecked(true);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(two);
    EventLog log;
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QVERIFY(iface->state().selected);
    QVERIFY(log.indexOf(two, QAccessible::StateChanged) >= 0);
}

void TestAccessibilityEvents::announcementIsANotification() {
    QWidget window;
    auto* inner = new QWidget(&window);
    window.resize(200, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    EventLog log;
    ui::announce(inner, QStringLiteral("Red Bull TV, canal 002"));
    QCOMPARE(ui::lastAnnouncement(inner), QStringLiteral("Red Bull TV, canal 002"));
    QWidget* speck = nullptr;
    for (QWidget* w : window.findChildren<QWidget*>())
        if (w->accessibleName() == QStringLiteral("Red Bull TV, canal 002")) speck = w;
    QVERIFY(speck);
    QCOMPARE(QAccessible::queryAccessibleInterface(speck)->role(), QAccessible::Notification);
    QVERIFY(speck->isVisible());
    QCOMPARE(speck->focusPolicy(), Qt::NoFocus);
    QVERIFY(log.indexOf(speck, QAccessible::ObjectShow) >= 0);
    // The same text again is shown again (said again), by the same speck.
    log.list.clear();
    ui::announce(&window, QStringLiteral("Red Bull TV, canal 002"));
    QVERIFY(log.indexOf(speck, QAccessible::ObjectShow) >= 0);
    QCOMPARE(window.findChildren<QWidget*>().size(), 2);

    // Given in one turn of the event loop by two senders (a page shown and
    // what it starts to play), both texts are said, in their order; a
    // sender's new text replaces its own; in a later turn a text stands alone.
    QTest::qWait(1);
    ui::announce(inner, QStringLiteral("Telemundo Internacional, CH 001"));
    ui::announce(&window, QStringLiteral("TV en Vivo Nativa"));
    ui::announce(&window, QStringLiteral("TV en Vivo Nativa"));
    QCOMPARE(ui::lastAnnouncement(inner), QStringLiteral("Telemundo Internacional, CH 001. TV en Vivo Nativa"));
    ui::announce(inner, QStringLiteral("Red Bull TV, CH 002"));
    QCOMPARE(ui::lastAnnouncement(inner), QStringLiteral("TV en Vivo Nativa. Red Bull TV, CH 002"));
    QTest::qWait(1);
    ui::announce(inner, QStringLiteral("Red Bull TV, CH 002"));
    QCOMPARE(ui::lastAnnouncement(inner), QStringLiteral("Red Bull TV, CH 002"));
}

void TestAccessibilityEvents::fieldIsAnnouncedBeforeItsCaret() {
    ui::installFocusRules();
    QWidget window;
    auto* col = new QVBoxLayout(&window);
    auto* before = new QPushButton(QStringLiteral("Buscar"), &window);
    auto* field = new QLineEdit(QStringLiteral("faro"), &window);
    col->addWidget(before);
    col->addWidget(field);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    before->setFocus(Qt::TabFocusReason);
    EventLog log;
    // Tab selects the field's text, which moves its caret.
    QTest::keyClick(before, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), field);
    QTRY_VERIFY(field->hasSelectedText());
    QCOMPARE(field->selectedText(), QStringLiteral("faro"));
    const int focus = log.indexOf(field, QAccessible::Focus);
    const int caret = log.indexOf(field, QAccessible::TextCaretMoved);
    const int selection = log.indexOf(field, QAccessible::TextSelectionChanged);
    QVERIFY(focus >= 0);
    QVERIFY(caret >= 0 || selection >= 0);
    if (caret >= 0) QVERIFY2(focus < caret, "the caret is told before the focus");
    if (selection >= 0) QVERIFY2(focus < selection, "the selection is told before the focus");
    // Told once: a second focus would make a reader drop the first as a
    // duplicate and meet the selection first again.
    int focusEvents = 0;
    for (const auto& [object, type] : log.list) focusEvents += object == field && type == QAccessible::Focus;
    QCOMPARE(focusEvents, 1);
}

REELVANE_TEST_MAIN(tst_ui_accessibility_events, TestAccessibilityEvents)
#include "tst_accessibility_events.moc"
