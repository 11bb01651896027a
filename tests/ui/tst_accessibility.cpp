#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QPushButton>
#include <QTest>

#include "ui/accessibility.h"
#include "ui/modal.h"
#include "ui/navigator.h"

class TestAccessibility : public QObject {
    Q_OBJECT
private slots:
    void controlRoleNameAndActions();
    void replacesAnInterfaceMadeBefore();
    void dialogIsNamedByItsTitle();
};

void TestAccessibility::controlRoleNameAndActions() {
    QWidget box;
    int presses = 0, menus = 0;
    bool menuOffered = false;
    ui::setAccessibleControl(&box, {QAccessible::Button, [&] { ++presses; }, [&] { ++menus; },
                                    [&] { return menuOffered; }});
    box.setAccessibleName(QStringLiteral("Ver ahora"));
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&box);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::Button);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Ver ahora"));
    QAccessibleActionInterface* actions = iface->actionInterface();
    QVERIFY(actions);
    QCOMPARE(actions->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    actions->doAction(QAccessibleActionInterface::pressAction());
    actions->doAction(QAccessibleActionInterface::showMenuAction());  // not offered: nothing
    QCOMPARE(presses, 1);
    QCOMPARE(menus, 0);
    menuOffered = true;
    QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
    actions->doAction(QAccessibleActionInterface::showMenuAction());
    QCOMPARE(menus, 1);

    // A role without actions (a list item) offers none.
    QWidget item;
    ui::setAccessibleControl(&item, {QAccessible::ListItem});
    QAccessibleInterface* itemIface = QAccessible::queryAccessibleInterface(&item);
    QCOMPARE(itemIface->role(), QAccessible::ListItem);
    QVERIFY(itemIface->actionInterface()->actionNames().isEmpty());
}

void TestAccessibility::replacesAnInterfaceMadeBefore() {
    // A reader listening while the widget was built made the plain interface first.
    QWidget box;
    QCOMPARE(QAccessible::queryAccessibleInterface(&box)->role(), QAccessible::Client);
    ui::setAccessibleControl(&box, {QAccessible::PageTab, [] {}});
    QCOMPARE(QAccessible::queryAccessibleInterface(&box)->role(), QAccessible::PageTab);
}

void TestAccessibility::dialogIsNamedByItsTitle() {
    QWidget window;
    window.resize(800, 600);
    window.show();
    ui::DialogOptions options;
    options.title = QStringLiteral("Nueva Versión Disponible");
    ui::DialogAction later;
    later.text = QStringLiteral("Más tarde");
    options.actions = {later};
    ui::Dialog* dialog = ui::showDialog(&window, options);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(dialog);
    QCOMPARE(iface->role(), QAccessible::Dialog);
    QCOMPARE(iface->text(QAccessible::Name), options.title);
    QPushButton* button = dialog->findChild<QPushButton*>();
    QVERIFY(button);
    QAccessibleInterface* buttonIface = QAccessible::queryAccessibleInterface(button);
    QCOMPARE(buttonIface->role(), QAccessible::Button);
    QCOMPARE(buttonIface->text(QAccessible::Name), QStringLiteral("Más tarde"));
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
