// Tab bars as assistive technology reads them: page tabs named by their
// text, the current one selected, a press action that selects, and the
// focus on the current tab when the bar takes it.

#include <QAccessible>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include "ui/tab_accessibility.h"
#include "tests/support/test_main.h"

namespace {

// What a reader is told, from the moment a test begins listening.
QList<QPair<QAccessible::Event, QAccessibleInterface*>>& heard() {
    static QList<QPair<QAccessible::Event, QAccessibleInterface*>> events;
    return events;
}
void listen(QAccessibleEvent* event) { heard().append({event->type(), event->accessibleInterface()}); }

}  // namespace

class TestTabAccessibility : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        ui::installTabBarAccessibility();
        // Qt tells a reader nothing until its bridge to the session's
        // accessibility bus is on: start the bus, as a reader's session does.
        QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
        QVERIFY2(bus, "no session bus");
        bus->startService(QStringLiteral("org.a11y.Bus"));
        QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 10000);
        QAccessible::installUpdateHandler(listen);
    }

    void tabsAreSelectablePageTabs() {
        QTabWidget tabs;
        for (const char* name : {"Contacto", "Docs", "R&edes"}) tabs.addTab(new QWidget, QString::fromUtf8(name));
        tabs.tabBar()->setTabToolTip(0, QStringLiteral("Contacto"));
        tabs.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tabs));
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(tabs.tabBar());
        QVERIFY(list);
        QCOMPARE(list->role(), QAccessible::PageTabList);
        QCOMPARE(list->childCount(), 3);
        QCOMPARE(list->text(QAccessible::Name), QString());  // never a tab's name
        QStringList names;
        for (int i = 0; i < 3; ++i) {
            QAccessibleInterface* tab = list->child(i);
            QVERIFY(tab && tab->isValid());
            QCOMPARE(tab->role(), QAccessible::PageTab);
            QCOMPARE(tab->parent(), list);
            QCOMPARE(list->indexOfChild(tab), i);
            QCOMPARE(list->child(i), tab);  // the same object each time
            QVERIFY(tab->state().selectable);
            QCOMPARE(bool(tab->state().selected), i == 0);
            QCOMPARE(tab->rect().center(), tabs.tabBar()->mapToGlobal(tabs.tabBar()->tabRect(i).center()));
            QCOMPARE(list->childAt(tab->rect().center().x(), tab->rect().center().y()), tab);
            names << tab->text(QAccessible::Name);
        }
        QCOMPARE(names, (QStringList{"Contacto", "Docs", "Redes"}));
        QCOMPARE(list->child(0)->text(QAccessible::Description), QString());
        QVERIFY(!list->child(3));

        // Pressing a tab selects it; the reader hears the selection move.
        heard().clear();
        QAccessibleActionInterface* press = list->child(2)->actionInterface();
        QVERIFY(press);
        press->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(tabs.currentIndex(), 2);
        QVERIFY(list->child(2)->state().selected);
        QVERIFY(!list->child(0)->state().selected);
        QList<QAccessibleInterface*> changed;
        for (const auto& [type, iface] : heard())
            if (type == QAccessible::StateChanged) changed << iface;
        QVERIFY(changed.contains(list->child(0)));
        QVERIFY(changed.contains(list->child(2)));

        // The bar taking the focus in the active window: the focus is the
        // current tab's. The window is made the application's active window
        // itself: on an X server other test programs share, any of them may
        // take the server's input focus at any time, before or after this
        // window had it.
        QApplication::setActiveWindow(&tabs);
        QVERIFY(tabs.isActiveWindow());
        tabs.tabBar()->clearFocus();
        QVERIFY(!list->child(2)->state().focused);
        QCOMPARE(list->focusChild(), nullptr);
        heard().clear();
        tabs.tabBar()->setFocus();
        QCOMPARE(QApplication::focusWidget(), tabs.tabBar());
        QVERIFY(tabs.tabBar()->hasFocus());
        QVERIFY(list->child(2)->state().focused);
        QCOMPARE(list->focusChild(), list->child(2));
        bool tabFocused = false;
        for (const auto& [type, iface] : heard())
            if (type == QAccessible::Focus && iface == list->child(2)) tabFocused = true;
        QVERIFY(tabFocused);
    }

    // A tab removed while a reader holds on to it is no longer valid.
    void removedTabsGoInvalid() {
        QTabWidget tabs;
        tabs.addTab(new QWidget, QStringLiteral("Uno"));
        tabs.addTab(new QWidget, QStringLiteral("Dos"));
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(tabs.tabBar());
        const QAccessible::Id second = QAccessible::uniqueId(list->child(1));
        tabs.removeTab(1);
        QAccessibleInterface* tab = QAccessible::accessibleInterface(second);
        QVERIFY(tab);
        QVERIFY(!tab->isValid());
        QVERIFY(tab->state().invalid);
        QCOMPARE(list->childCount(), 1);
    }
};

REELVANE_TEST_MAIN(tst_ui_tab_accessibility, TestTabAccessibility)
#include "tst_tab_accessibility.moc"
