#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "ui/accessibility.h"
#include "ui/modal.h"
#include "ui/navigator.h"
#include "ui/snack_bar.h"

class TestAccessibility : public QObject {
    Q_OBJECT
private slots:
    void roleAndName();
    void replacesAnInterfaceMadeBefore();
    void dialogIsNamedByItsTitle();
    void snackIsAnAlertNamedByItsText();
};

void TestAccessibility::roleAndName() {
    QWidget list;
    ui::setAccessibleRole(&list, QAccessible::List);
    list.setAccessibleName(QStringLiteral("Destacados"));
    auto* item = new QWidget(&list);
    ui::setAccessibleRole(item, QAccessible::ListItem);
    item->setAccessibleName(QStringLiteral("La Red"));
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&list);
    QCOMPARE(iface->role(), QAccessible::List);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Destacados"));
    QCOMPARE(iface->childCount(), 1);
    QCOMPARE(iface->child(0)->role(), QAccessible::ListItem);
    QCOMPARE(iface->child(0)->text(QAccessible::Name), QStringLiteral("La Red"));
    // A plain widget keeps Qt's own interface.
    QWidget plain;
    QCOMPARE(QAccessible::queryAccessibleInterface(&plain)->role(), QAccessible::Client);
}

void TestAccessibility::replacesAnInterfaceMadeBefore() {
    // A reader listening while the widget was built made the plain interface first.
    QWidget box;
    QCOMPARE(QAccessible::queryAccessibleInterface(&box)->role(), QAccessible::Client);
    ui::setAccessibleRole(&box, QAccessible::ListItem);
    QCOMPARE(QAccessible::queryAccessibleInterface(&box)->role(), QAccessible::ListItem);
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

void TestAccessibility::snackIsAnAlertNamedByItsText() {
    QWidget window;
    window.resize(800, 600);
    window.show();
    // Markup in a message is read and shown as the characters it is.
    const QString text = QStringLiteral("Error/Lentitud detectado. Cambiando a <b>Servidor HD</b>...");
    ui::SnackBar* bar = ui::showSnackBar(&window, text);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(bar);
    QCOMPARE(iface->role(), QAccessible::AlertMessage);
    QCOMPARE(iface->text(QAccessible::Name), text);
    QVERIFY(!iface->state().invisible);
    QLabel* label = bar->findChild<QLabel*>();
    QVERIFY(label);
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(label->text(), text);
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
