// Tappable widgets that are not buttons are buttons to assistive technology:
// their press and menu actions do what a tap and a long press do.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "ui/accessibility.h"
#include "ui/network_image.h"
#include "ui/pressable.h"
#include "tests/support/test_main.h"

namespace {

class Card : public QWidget, public ui::Pressable {
public:
    explicit Card(QWidget* parent = nullptr) : QWidget(parent) {}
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

    // Inside a tap target, parts that show nothing of their own are not
    // objects of their own; controls, named parts and their holders are.
    // Outside one, every child is listed as Qt lists it.
    void decorativePartsAreNotObjects() {
        QPixmap dot(8, 8);
        dot.fill(Qt::red);
        struct Case {
            const char* what;
            std::function<QWidget*(QWidget*)> build;
            bool listed;
        };
        const QList<Case> cases{
            {"picture", [](QWidget* p) { return new ui::NetworkImage(p); }, false},
            {"ring", [](QWidget* p) { return new QWidget(p); }, false},
            {"icon glyph", [](QWidget* p) { return new QLabel(QString(QChar(0xE7FD)), p); }, false},
            {"pixmap", [&](QWidget* p) {
                 auto* l = new QLabel(p);
                 l->setPixmap(dot);
                 return l;
             }, false},
            {"holder of decoration", [](QWidget* p) {
                 auto* box = new QWidget(p);
                 new ui::NetworkImage(new QWidget(box));
                 new QLabel(QString(QChar(0xE5CC)), box);
                 return box;
             }, false},
            {"label", [](QWidget* p) { return new QLabel(QStringLiteral("La Red"), p); }, true},
            {"named picture", [](QWidget* p) {
                 auto* image = new ui::NetworkImage(p);
                 image->setAccessibleName(QStringLiteral("Póster"));
                 return image;
             }, true},
            {"holder of a label", [](QWidget* p) {
                 auto* box = new QWidget(p);
                 new QWidget(box);
                 new QLabel(QStringLiteral("2024"), new QWidget(box));
                 return box;
             }, true},
            {"unnamed button", [](QWidget* p) { return new QPushButton(p); }, true},
            {"field", [](QWidget* p) { return new QLineEdit(p); }, true},
            {"progress", [](QWidget* p) { return new QProgressBar(p); }, true},
            {"inner tap target", [](QWidget* p) { return new Card(p); }, true},
            {"divider", [](QWidget* p) { return new QFrame(p); }, false},
            {"frame holding a label", [](QWidget* p) {
                 auto* box = new QFrame(p);
                 new QLabel(QStringLiteral("2024"), box);
                 return box;
             }, true},
            // A tap target wrapped by another as its look, named as it: one
            // control to a reader, whatever it shows inside.
            {"wrapped tap target", [](QWidget* p) {
                 auto* inner = new Card(p);
                 inner->setAccessibleName(QStringLiteral("Top 1: La Red"));
                 new QLabel(QStringLiteral("Top 1"), inner);
                 new QProgressBar(inner);
                 return inner;
             }, false},
        };
        for (const Case& c : cases) {
            Card card;
            card.setAccessibleName(QStringLiteral("Top 1: La Red"));
            new QWidget(&card);  // a ring beside the part
            QWidget* part = c.build(&card);
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&card);
            QAccessibleInterface* partIface = QAccessible::queryAccessibleInterface(part);
            QCOMPARE(iface->childCount(), c.listed ? 1 : 0);
            QCOMPARE(iface->indexOfChild(partIface), c.listed ? 0 : -1);
            QCOMPARE(iface->child(0), c.listed ? partIface : nullptr);
            QCOMPARE(iface->child(1), nullptr);
            if (c.listed && QByteArray(c.what) == "holder of a label") {
                // The holder lists the label's holder, not the empty widget beside it.
                QCOMPARE(partIface->childCount(), 1);
                QCOMPARE(partIface->child(0)->child(0)->text(QAccessible::Name), QStringLiteral("2024"));
            }
            // The same parts in a plain widget are all there.
            QWidget plain;
            new QWidget(&plain);
            QWidget* outside = c.build(&plain);
            QAccessibleInterface* plainIface = QAccessible::queryAccessibleInterface(&plain);
            QCOMPARE(plainIface->childCount(), 2);
            QCOMPARE(plainIface->indexOfChild(QAccessible::queryAccessibleInterface(outside)), 1);
        }
        // A plain frame is a holder, or with nothing inside a divider; not
        // an unnamed "frame".
        QFrame divider;
        QCOMPARE(QAccessible::queryAccessibleInterface(&divider)->role(), QAccessible::Separator);
        new QLabel(QStringLiteral("o continúa con"), &divider);
        QCOMPARE(QAccessible::queryAccessibleInterface(&divider)->role(), QAccessible::Client);
        // A part with a role of its own keeps it.
        Card card;
        auto* item = new QWidget(&card);
        ui::setAccessibleRole(item, QAccessible::ListItem);
        item->setAccessibleName(QStringLiteral("Episodio 1"));
        QCOMPARE(QAccessible::queryAccessibleInterface(&card)->childCount(), 1);
        QCOMPARE(QAccessible::queryAccessibleInterface(item)->role(), QAccessible::ListItem);
    }
};

REELVANE_TEST_MAIN(tst_ui_pressable, TestPressable)
#include "tst_pressable.moc"
