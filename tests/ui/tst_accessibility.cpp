/*
 * Exercises the toolkit's accessibility layer through Qt's QAccessible interfaces: the roles and
 * names widgets report, which children a reader is shown, how emoji and icon glyphs are dropped
 * from spoken names, and how tabs, choices and list items offer a press action. initTestCase
 * installs the scroll-area interface once, before every case. Other cases call the installers they
 * depend on before building their widgets. Each case builds its widgets on the stack or under an
 * owner, so they are torn down when the case ends.
 */
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStringListModel>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include "tests/support/test_main.h"
#include "ui/accessibility.h"
#include "ui/fonts.h"
#include "ui/item_accessibility.h"
#include "ui/modal.h"
#include "ui/navigator.h"
#include "ui/snack_bar.h"

// Each slot is a Qt Test case; a _data slot supplies rows to the slot with the same name, which
// reads each row through QFETCH.
class TestAccessibility : public QObject {
    Q_OBJECT
private slots:
    // Runs once before all cases, so the scroll-area interface is in place for every later query.
    void initTestCase() { ui::installScrollAreaAccessibility(); }
    void roleAndName();
    void replacesAnInterfaceMadeBefore();
    void dialogIsNamedByItsTitle();
    void snackIsAnAlertNamedByItsText();
    void scrollAreaChildrenAfterAScrollBarHides();
    void fieldIcons_data();
    void fieldIcons();
    void decorationsAreLeftOut_data();
    void decorationsAreLeftOut();
    void spokenText_data();
    void spokenText();
    void tabsAndChoices_data();
    void tabsAndChoices();
    void containersTakeNoFocus();
    void decoratedTextsAreNamedByTheirWords();
    void itemsThatATapOpensArePressable();
};



void TestAccessibility::roleAndName() {
    QWidget list;
    ui::setAccessibleRole(&list, QAccessible::List);
    list.setAccessibleName(QStringLiteral("Destacados"));
    auto* item = new QWidget(&list);
    ui::setAccessibleRole(item, QAccessible::ListItem);
    item->setAccessibleName(QStringLiteral("La Red"));
    // The list's interface counts the item as its only child and reports its role, so the role set
    // on a child widget is seen through the parent as well.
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
    // This query makes Qt build its default Client interface for the widget, and the second query
    // must still see the new role, so setAccessibleRole cannot depend on being called before any
    // query.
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
    // The dialog's interface takes its name from options.title, and the one action is looked up
    // below as a push button named by its text.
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
    // Not invisible, because the alert is on screen as soon as showSnackBar returns.
    QVERIFY(!iface->state().invisible);
    QLabel* label = bar->findChild<QLabel*>();
    QVERIFY(label);
    // Plain-text format keeps the <b> tags as characters, so the label text and the accessible
    // name both equal the input string exactly.
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(label->text(), text);
}

void TestAccessibility::scrollAreaChildrenAfterAScrollBarHides() {
    QWidget window;
    window.resize(300, 200);
    auto* page = new QWidget(&window);
    page->setGeometry(window.rect());
    auto* area = new QScrollArea(page);
    area->setGeometry(page->rect());
    auto* content = new QWidget;
    // Content 2000 px tall in a 200 px window forces a vertical scroll bar, which gives the area a
    // second accessible child.
    content->setMinimumSize(100, 2000);
    area->setWidget(content);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(area);
    QCOMPARE(iface->role(), QAccessible::Client);
    QCOMPARE(iface->childCount(), 2);
    QCOMPARE(iface->child(0)->object(), area->viewport());
    QAccessibleInterface* bar = iface->child(1);
    // The second child is the scroll bar's parent widget rather than the bar itself, and its
    // parent interface leads back to the area.
    QCOMPARE(bar->object(), area->verticalScrollBar()->parentWidget());
    QCOMPARE(iface->indexOfChild(bar), 1);
    QCOMPARE(bar->parent()->object(), area);

    // A reader counted two children; then the page was covered, which hides
    // its scroll bars, and it asks for the second one.
    page->hide();
    // With the page hidden only the viewport is left as a child, so every other index must yield
    // null rather than a stale child.
    QCOMPARE(iface->childCount(), 1);
    QCOMPARE(iface->child(0)->object(), area->viewport());
    // 1 << 24 and -1 probe far outside the range, and QVERIFY2 prints the index that failed.
    for (const int index : {1, 2, 1 << 24, -1}) QVERIFY2(!iface->child(index), qPrintable(QString::number(index)));
    page->show();
    // Showing the page again brings back the scroll bar child.
    QCOMPARE(iface->childCount(), 2);
}

void TestAccessibility::fieldIcons_data() {
    QTest::addColumn<bool>("picture");
    QTest::addColumn<QString>("text");
    // The magnifier of a search field does nothing when pressed.
    QTest::newRow("picture") << true << QString();
    // An icon that acts is a button named by its action's text.
    QTest::newRow("button") << false << QStringLiteral("Mostrar contraseña");
}

void TestAccessibility::fieldIcons() {
    QFETCH(bool, picture);
    QFETCH(QString, text);
    QLineEdit edit;
    edit.resize(320, 44);
    QPixmap pixmap(20, 20);
    pixmap.fill(Qt::red);
    // The picture goes through the toolkit's addFieldIcon at the leading edge, while the button is
    // a plain Qt action at the trailing edge.
    QAction* action = picture ? ui::addFieldIcon(&edit, QIcon(pixmap), QLineEdit::LeadingPosition)
                              : edit.addAction(QIcon(pixmap), QLineEdit::TrailingPosition);
    action->setText(text);
    int triggered = 0;
    connect(action, &QAction::triggered, this, [&triggered] { ++triggered; });
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    QToolButton* button = nullptr;
    // QLineEdit shows each action as a QToolButton whose defaultAction is that action; the loop
    // picks out the one for this action.
    for (QToolButton* b : edit.findChildren<QToolButton*>())
        if (b->defaultAction() == action) button = b;
    QVERIFY(button);
    QVERIFY(button->isVisible());

    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(button);
    QCOMPARE(iface->role(), picture ? QAccessible::Graphic : QAccessible::Button);
    QCOMPARE(iface->text(QAccessible::Name), text);
    QAccessibleActionInterface* actions = iface->actionInterface();
    // Pressable means the interface offers Qt's press action, which only the button row should do.
    const bool pressable = actions && actions->actionNames().contains(QAccessibleActionInterface::pressAction());
    QCOMPARE(pressable, !picture);

    // A click on the icon, through the window as the pointer gives it: the
    // picture lets it through to the field.
    int fieldPresses = 0;
    // Local event filter that counts mouse presses reaching the edit and lets every event through.
    struct Counter : QObject {
        int* count;
        explicit Counter(int* c) : count(c) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::MouseButtonPress) ++*count;
            return false;
        }
    } counter(&fieldPresses);
    edit.installEventFilter(&counter);
    const QPoint at = button->geometry().center();
    // The edit is a top-level window, so the button's geometry is already in window coordinates,
    // and the click is routed the way a real pointer event would be.
    QTest::mouseClick(edit.windowHandle(), Qt::LeftButton, {}, at);
    // In the picture row the press reaches the field and nothing fires; in the button row the tool
    // button takes the press and triggers the action once.
    QCOMPARE(fieldPresses, picture ? 1 : 0);
    QCOMPARE(triggered, picture ? 0 : 1);
}

void TestAccessibility::decorationsAreLeftOut_data() {
    QTest::addColumn<QString>("holder");
    // Icons lie in plain widgets, in frames and in buttons.
    QTest::newRow("widget") << "QWidget";
    QTest::newRow("frame") << "QFrame";
    QTest::newRow("button") << "QPushButton";
}

void TestAccessibility::decorationsAreLeftOut() {
    QFETCH(QString, holder);
    ui::installPressableAccessibility();
    // Maps the row's class name to a new holder; the unique_ptr owns it, so its labels and divider
    // are freed with it.
    QWidget* box = holder == "QFrame" ? new QFrame : holder == "QPushButton" ? new QPushButton : new QWidget;
    std::unique_ptr<QWidget> owner(box);
    // The icon is never hidden explicitly here, so the isHiddenFromAccessibility check below shows
    // that iconLabel marks it hidden itself.
    QLabel* icon = ui::iconLabel(QStringLiteral("trending_up"), 24, Qt::red, box);
    icon->setText(QString(QChar(0xe8e5)));  // the glyph, whether or not the font is loaded
    auto* text = new QLabel(QStringLiteral("Top 10 en Reelvane hoy"), box);
    auto* divider = new QFrame(box);
    divider->setFrameShape(QFrame::HLine);
    ui::hideFromAccessibility(divider);
    QVERIFY(ui::isHiddenFromAccessibility(icon));
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(box);
    // Of the three children only the text label remains, so it is child 0 and indexOfChild agrees.
    QCOMPARE(iface->childCount(), 1);
    QCOMPARE(iface->child(0)->object(), text);
    QCOMPARE(iface->indexOfChild(QAccessible::queryAccessibleInterface(text)), 0);
}

// Each row pairs a shown text with its spoken form: emoji, variation selectors and icon glyphs go,
// together with the spaces around them, while letters, accents and signs such as & and • stay.
void TestAccessibility::spokenText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("spoken");
    QTest::newRow("plain") << "Recientes" << "Recientes";
    QTest::newRow("fire") << "Tendencias 🔥" << "Tendencias";
    QTest::newRow("star with variation") << "Para Ti ⭐️" << "Para Ti";
    QTest::newRow("clock") << "Todas 🕒" << "Todas";
    QTest::newRow("popcorn") << "Estrenos Recientes 🍿" << "Estrenos Recientes";
    QTest::newRow("leading") << "🎬 Película" << "Película";
    QTest::newRow("icon glyph") << QString(QChar(0xe8e5)) + " Top 10" << "Top 10";
    QTest::newRow("inside") << "Luz 📺 y sombra" << "Luz y sombra";
    QTest::newRow("accents and signs") << "Niño & Compañía, S.A. • 2011" << "Niño & Compañía, S.A. • 2011";
    // A text made only of emoji speaks as an empty string.
    QTest::newRow("only emoji") << "🔥🔥" << "";
}

void TestAccessibility::spokenText() {
    QFETCH(QString, text);
    QFETCH(QString, spoken);
    QCOMPARE(ui::spokenText(text), spoken);
}

void TestAccessibility::tabsAndChoices_data() {
    QTest::addColumn<int>("role");
    // The role is carried as an int column and cast back to QAccessible::Role when it is used.
    QTest::newRow("page tab") << int(QAccessible::PageTab);
    QTest::newRow("radio button") << int(QAccessible::RadioButton);
}

void TestAccessibility::tabsAndChoices() {
    QFETCH(int, role);
    QWidget bar;
    auto* one = new QPushButton(QStringLiteral("Inicio"), &bar);
    auto* two = new QPushButton(QStringLiteral("Películas"), &bar);
    for (QPushButton* b : {one, two}) {
        b->setCheckable(true);
        ui::setChoiceRole(b, QAccessible::Role(role));
    }
    one->setChecked(true);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(two);
    QCOMPARE(int(iface->role()), role);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Películas"));
    const bool tab = role == QAccessible::PageTab;
    // Tabs report being chosen through selected and radio buttons through checked; the lambda
    // reads whichever applies to this row.
    auto chosen = [tab](QAccessibleInterface* i) { return tab ? bool(i->state().selected) : bool(i->state().checked); };
    QCOMPARE(chosen(QAccessible::queryAccessibleInterface(one)), true);
    QCOMPARE(chosen(iface), false);
    // A tab is never read as checked, a choice never as selected.
    QVERIFY(!(tab ? iface->state().checkable : iface->state().selected));

    QVERIFY(iface->actionInterface());
    // Press is the only action offered.
    QCOMPARE(iface->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    // Pressing the unchecked second button through its accessible action checks it, and the chosen
    // state follows.
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QVERIFY(two->isChecked());
    QCOMPARE(chosen(iface), true);
}

void TestAccessibility::containersTakeNoFocus() {
    // The rules are installed before any widget exists; the focus policies checked below come from
    // them.
    ui::installFocusRules();
    QWidget window;
    auto* col = new QVBoxLayout(&window);
    auto* before = new QPushButton(QStringLiteral("antes"), &window);
    auto* area = new QScrollArea(&window);
    auto* content = new QWidget;
    auto* inside = new QPushButton(QStringLiteral("dentro"), content);
    inside->move(0, 0);
    content->setMinimumSize(100, 100);
    area->setWidget(content);
    auto* stack = new QStackedWidget(&window);
    stack->addWidget(new QLabel(QStringLiteral("página")));
    auto* list = new QListView(&window);
    col->addWidget(before);
    col->addWidget(area);
    col->addWidget(stack);
    col->addWidget(list);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The scroll area gets NoFocus as a mere holder, so Tab from "antes" passes over it to the
    // button inside its content.
    QCOMPARE(area->focusPolicy(), Qt::NoFocus);
    // An item view is not a mere holder: it keeps its focus.
    QVERIFY(list->focusPolicy() & Qt::TabFocus);
    // The stacked widget keeps Qt's plain Client role.
    QCOMPARE(QAccessible::queryAccessibleInterface(stack)->role(), QAccessible::Client);
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    before->setFocus(Qt::TabFocusReason);
    QTest::keyClick(before, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), inside);
}

void TestAccessibility::decoratedTextsAreNamedByTheirWords() {
    ui::installFocusRules();
    QWidget window;
    auto* col = new QVBoxLayout(&window);
    auto* pill = new QPushButton(QStringLiteral("⚠️ Queja"), &window);
    auto* named = new QPushButton(QStringLiteral("💡 Sugerencia"), &window);
    // An explicit accessible name must win over the button's text.
    named->setAccessibleName(QStringLiteral("Sugerencia de mejora"));
    auto* label = new QLabel(QStringLiteral("Estrenos Recientes 🍿"), &window);
    label->setTextFormat(Qt::PlainText);
    auto* plain = new QLabel(QStringLiteral("Recientes"), &window);
    for (QWidget* w : {static_cast<QWidget*>(pill), static_cast<QWidget*>(named), static_cast<QWidget*>(label),
                       static_cast<QWidget*>(plain)})
        col->addWidget(w);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The pill loses its leading emoji, the explicit name stays as set, the plain-text label loses
    // its trailing emoji and the plain label is unchanged.
    QCOMPARE(QAccessible::queryAccessibleInterface(pill)->text(QAccessible::Name), QStringLiteral("Queja"));
    QCOMPARE(QAccessible::queryAccessibleInterface(named)->text(QAccessible::Name), QStringLiteral("Sugerencia de mejora"));
    QCOMPARE(QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name), QStringLiteral("Estrenos Recientes"));
    QCOMPARE(QAccessible::queryAccessibleInterface(plain)->text(QAccessible::Name), QStringLiteral("Recientes"));
    QCOMPARE(pill->text(), QStringLiteral("⚠️ Queja"));  // what shows is unchanged
}

void TestAccessibility::itemsThatATapOpensArePressable() {
    QWidget window;
    auto* col = new QVBoxLayout(&window);
    auto* list = new QListView(&window);
    // Three rows give three ListItem children, with "La Red" at index 1.
    auto* model = new QStringListModel(QStringList{"Viento del Norte", "La Red", "Mar de Fondo"}, list);
    list->setModel(model);
    col->addWidget(list);
    QList<int> opened;
    // The callback records the row that each activation opens.
    ui::setItemActivation(list, [&opened](const QModelIndex& i) { opened << i.row(); });
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(list);
    QCOMPARE(iface->role(), QAccessible::List);
    QCOMPARE(iface->childCount(), 3);
    QAccessibleInterface* second = iface->child(1);
    QVERIFY(second && second->isValid());
    QCOMPARE(second->role(), QAccessible::ListItem);
    QCOMPARE(second->text(QAccessible::Name), QStringLiteral("La Red"));
    QCOMPARE(second->parent()->object(), list);
    QCOMPARE(iface->indexOfChild(second), 1);
    // child(1) hands back the identical pointer, so item interfaces are kept per row rather than
    // rebuilt on each call.
    QCOMPARE(iface->child(1), second);  // the same object each time
    // The item's rect is in screen coordinates, so it is compared with the list's area mapped to
    // global.
    QVERIFY(second->rect().intersects(QRect(list->mapToGlobal(QPoint()), list->size())));
    // childAt also takes screen coordinates, and the item's own centre must hit that same item.
    QCOMPARE(iface->childAt(second->rect().center().x(), second->rect().center().y()), second);

    // Its press opens, as a tap does (from the event loop).
    QAccessibleActionInterface* actions = second->actionInterface();
    QVERIFY(actions);
    QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    actions->doAction(QAccessibleActionInterface::pressAction());
    // Activation is deferred: right after doAction nothing has opened yet, and QTRY_COMPARE spins
    // the event loop until row 1 arrives.
    QVERIFY(opened.isEmpty());
    QTRY_COMPARE(opened, QList<int>{1});

    // Focus follows the current item of the focused view.
    list->setFocus(Qt::TabFocusReason);
    // Making row 2 current in the focused list moves the focused state to its item and away from
    // row 1.
    list->setCurrentIndex(model->index(2, 0));
    QVERIFY(iface->child(2)->state().focused);
    QVERIFY(!second->state().focused);
    QCOMPARE(iface->focusChild(), iface->child(2));

    // Rows that change make new items; the old ones are no more.
    const QAccessible::Id old = QAccessible::uniqueId(second);
    model->removeRows(0, 1);
    // Removing row 0 must unregister the old item, so its id resolves to nothing; the remaining
    // rows shift up, which puts "La Red" at index 0.
    QVERIFY(!QAccessible::accessibleInterface(old));
    QCOMPARE(iface->childCount(), 2);
    QCOMPARE(iface->child(0)->text(QAccessible::Name), QStringLiteral("La Red"));
    // A row gone by the time it is read is no longer valid.
    QAccessibleInterface* last = iface->child(1);
    const QAccessible::Id lastId = QAccessible::uniqueId(last);
    // Clearing the list drops the last item as well and leaves no children.
    model->setStringList({});
    QVERIFY(!QAccessible::accessibleInterface(lastId));
    QCOMPARE(iface->childCount(), 0);
}

REELVANE_TEST_MAIN(tst_ui_accessibility, TestAccessibility)
#include "tst_accessibility.moc"
