// Tappable widgets that are not buttons are buttons to assistive technology:
// their press and menu actions do what a tap and a long press do.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QTest>

#include "ui/pressable.h"
#include "tests/support/test_main.h"

namespace {

class Card : public QWidget, public ui::Pressable {
public:
    int taps = 0;
    int holds = 0;
    bool withMenu = false;
    void accessiblePress() override { ++taps; }
    bool hasAccessibleMenu() const override { return withMenu; }
    void accessibleMenu() override { ++holds; }
};

}  // namespace

class TestPressable : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { ui::installPressableAccessibility(); }

    void pressAndMenuActions() {
        for (const bool withMenu : {false, true}) {
            Card card;
            card.withMenu = withMenu;
            card.setAccessibleName(QStringLiteral("Top 1: La Red"));
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&card);
            QVERIFY(iface);
            QCOMPARE(iface->role(), QAccessible::Button);
            QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Top 1: La Red"));
            QAccessibleActionInterface* actions = iface->actionInterface();
            QVERIFY(actions);
            QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
            QCOMPARE(actions->actionNames().contains(QAccessibleActionInterface::showMenuAction()), withMenu);
            actions->doAction(QAccessibleActionInterface::pressAction());
            actions->doAction(QAccessibleActionInterface::showMenuAction());
            // From the event loop: the tap may delete the page holding the card.
            QCOMPARE(card.taps, 0);
            QCoreApplication::processEvents();
            QCOMPARE(card.taps, 1);
            QCOMPARE(card.holds, withMenu ? 1 : 0);
        }
        // A card deleted before its queued tap runs is left alone.
        auto* gone = new Card;
        QAccessible::queryAccessibleInterface(gone)->actionInterface()->doAction(
            QAccessibleActionInterface::pressAction());
        delete gone;
        QCoreApplication::processEvents();
        // A plain widget keeps Qt's own interface.
        QWidget plain;
        QCOMPARE(QAccessible::queryAccessibleInterface(&plain)->role(), QAccessible::Client);
    }
};

REELVANE_TEST_MAIN(tst_ui_pressable, TestPressable)
#include "tst_pressable.moc"
