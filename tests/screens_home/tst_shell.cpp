// The tab shell: the stop-audio hook when leaving live TV, pages that keep
// their state across tabs, and one shell after switching profiles.

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/screens/home_screen.h"
#include "app/navigation/routes.h"
#include "app/utils/stop_audio_hook.h"
#include "tests/screens_home/home_test_support.h"
#include "ui/timing.h"

class TestShell : public QObject {
    Q_OBJECT

    testbackend::TestBackend _backend{coretest::emptyBackend()};
    std::unique_ptr<hometest::Root> _root;

private slots:
    void initTestCase() {
        QVERIFY(hometest::startBackend(_backend));
        _root = std::make_unique<hometest::Root>();
    }
    void cleanupTestCase() {
        _root.reset();
        ui::timing::setScale(1.0);
    }

    // `from` → `to`, with the hook set or cleared: how often it runs.
    void hook_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<bool>("set");
        QTest::addColumn<int>("calls");
        QTest::newRow("4 to 0") << 4 << 0 << true << 1;
        QTest::newRow("4 to 4") << 4 << 4 << true << 0;
        QTest::newRow("2 to 4") << 2 << 4 << true << 0;
        QTest::newRow("0 to 6") << 0 << 6 << true << 0;
        QTest::newRow("4 to 6, hook cleared") << 4 << 6 << false << 0;
    }
    void hook() {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(bool, set);
        QFETCH(int, calls);
        HomeScreen shell;
        QCOMPARE(shell.currentIndex(), 0);
        shell.selectTab(from);
        int called = 0;
        int owner = 0;
        if (set) setStopAudioHook(&owner, [&called] { ++called; });
        shell.selectTab(to);
        QCOMPARE(called, calls);
        QCOMPARE(shell.currentIndex(), to);
        clearStopAudioHook(&owner);
    }

    // Only the first page is built with the shell. The hidden ones follow by
    // themselves, each built once; a tab selected before then is built at once.
    void hiddenPagesBuiltLater() {
        HomeScreen shell;
        shell.resize(1200, 800);
        shell.show();
        QVERIFY(shell.isPageBuilt(0));
        for (int i = 1; i < HomeScreen::kTabCount; ++i) QVERIFY2(!shell.isPageBuilt(i), qPrintable(QString::number(i)));
        shell.selectTab(5);
        QVERIFY(shell.isPageBuilt(5));
        QWidget* chat = shell.page(5);
        QVERIFY(chat->isVisible());
        QVERIFY(!shell.isPageBuilt(4));
        QTRY_VERIFY_WITH_TIMEOUT(shell.isPageBuilt(HomeScreen::kTabCount - 1), HomeScreen::kHiddenPagesAfterMs + 3000);
        for (int i = 0; i < HomeScreen::kTabCount; ++i) QVERIFY(shell.isPageBuilt(i));
        QCOMPARE(shell.page(5), chat);
        QVERIFY(chat->isVisible());
        QCOMPARE(shell.findChildren<QWidget*>(QStringLiteral("HomeTab")).size(), 1);
    }

    // Every page is there when asked for; a page keeps what was typed in it
    // while another tab shows; the bar items carry their labels.
    void pagesKeepState() {
        HomeScreen shell;
        shell.resize(1200, 800);
        shell.show();
        QList<QWidget*> pages;
        for (int i = 0; i < HomeScreen::kTabCount; ++i) {
            QVERIFY(shell.page(i));
            pages << shell.page(i);
        }
        QCOMPARE(pages[0]->objectName(), QStringLiteral("HomeTab"));
        auto* field = new QLineEdit(pages[6]);
        shell.selectTab(6);
        field->setText(QStringLiteral("matrix"));
        QVERIFY(pages[6]->isVisible());
        QVERIFY(!pages[0]->isVisible());
        shell.selectTab(1);
        QVERIFY(!pages[6]->isVisible());
        shell.selectTab(6);
        QCOMPARE(field->text(), QStringLiteral("matrix"));
        for (int i = 0; i < HomeScreen::kTabCount; ++i) QCOMPARE(shell.page(i), pages[i]);

        QStringList labels;
        // The bar's own items (the pages hold checkable chips of their own).
        for (QPushButton* b : shell.findChild<QWidget*>(QStringLiteral("BottomBar"))->findChildren<QPushButton*>())
            if (b->isCheckable()) labels << b->accessibleName();
        QCOMPARE(labels, (QStringList{"Inicio", "Películas", "Series", "Anime", "TV en Vivo", "Chat", "Buscar"}));
    }

    // The bar's items are page tabs that work by click and by the
    // accessibility press action (what a screen reader sends); a tab says
    // whether it is the selected one, and pressing the current tab keeps it.
    // The shell is named by the page it shows.
    void barItemsByClickAndToggle() {
        HomeScreen shell;
        shell.resize(1200, 800);
        shell.show();
        QList<QPushButton*> items;
        QWidget* bar = shell.findChild<QWidget*>(QStringLiteral("BottomBar"));
        for (QPushButton* b : bar->findChildren<QPushButton*>())
            if (b->isCheckable()) items << b;
        QCOMPARE(items.size(), int(HomeScreen::kTabCount));
        QCOMPARE(QAccessible::queryAccessibleInterface(bar)->role(), QAccessible::PageTabList);
        const auto press = [](QPushButton* b) {
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(b);
            QVERIFY(iface && iface->actionInterface());
            QCOMPARE(iface->role(), QAccessible::PageTab);
            iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        };
        const auto checked = [&items] {
            QList<int> on;
            for (int i = 0; i < items.size(); ++i)
                if (items[i]->isChecked()) on << i;
            return on;
        };
        const auto selected = [&items] {
            QList<int> on;
            for (int i = 0; i < items.size(); ++i) {
                const QAccessible::State st = QAccessible::queryAccessibleInterface(items[i])->state();
                if (st.selected) on << i;
                if (st.checked || st.checkable) on << -1;  // never read as a check box
            }
            return on;
        };
        QCOMPARE(selected(), QList<int>{0});
        QCOMPARE(shell.accessibleName(), QStringLiteral("Inicio"));
        press(items[1]);
        QCOMPARE(shell.currentIndex(), 1);
        QCOMPARE(checked(), QList<int>{1});
        QCOMPARE(selected(), QList<int>{1});
        QCOMPARE(shell.accessibleName(), QStringLiteral("Películas"));
        press(items[1]);
        QCOMPARE(shell.currentIndex(), 1);
        QCOMPARE(checked(), QList<int>{1});
        QTest::mouseClick(items[3], Qt::LeftButton);
        QCOMPARE(shell.currentIndex(), 3);
        QCOMPARE(checked(), QList<int>{3});
        QTest::mouseClick(items[3], Qt::LeftButton);
        QCOMPARE(shell.currentIndex(), 3);
        QCOMPARE(checked(), QList<int>{3});
    }

    // Two profile switches from pages above the shell leave one shell, on tab 0.
    void oneShellAfterSwitches() {
        ui::Navigator* nav = _root->navigator();
        routes::resetToHomeShell();
        nav->finishTransition();
        for (int round = 0; round < 2; ++round) {
            auto* shell = qobject_cast<HomeScreen*>(nav->top()->page());
            QVERIFY(shell);
            shell->selectTab(3);
            auto* chooser = new QWidget;
            chooser->setObjectName(QStringLiteral("ProfileChooser"));
            nav->push(chooser);
            nav->finishTransition();
            routes::resetToHomeShell();
            nav->finishTransition();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        QCOMPARE(hometest::routeNames(nav), QStringList{"HomeScreen"});
        QCOMPARE(_root->root->findChildren<HomeScreen*>().size(), 1);
        QCOMPARE(qobject_cast<HomeScreen*>(nav->top()->page())->currentIndex(), 0);
    }
};

static hometest::Register<TestShell> registeredTestShell;

#include "tst_shell.moc"
