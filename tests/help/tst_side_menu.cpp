// The side menu: its entries and header by sign-in state, the targets of the
// entries (each opened after the menu closed), the pulse ending with the
// menu, the pushed live TV page, and the menu buttons that open it.

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QtTest>

#include "app/screens/catalogue_grid_screen.h"
#include "app/screens/live_tv_screen.h"
#include "app/screens/profile_edit_screen.h"
#include "app/navigation/routes.h"
#include "app/utils/avatar_url.h"
#include "app/widgets/custom_drawer.h"
#include "app/widgets/tutorial_dialog.h"
#include "help_fixture.h"
#include "ui/image_loader.h"
#include "ui/label.h"
#include "ui/modal.h"
#include "ui/pressable.h"
#include "testbackend/build_paths.h"

using testbackend::Fault;

namespace {

const QString kProfilesPath = QStringLiteral("/catalogue/rest/v1/cuenta_perfiles");
const QString kLiveTv = QStringLiteral("TV en Vivo (512 Canales)");
const QString kSignIn = QStringLiteral("Iniciar Sesión / Registro");
const QString kSwitch = QStringLiteral("Cambiar Perfil / Cuenta");
const QString kConfigure = QStringLiteral("Configurar Perfil");

enum class State { SignedOut, NoProfile, WithProfile };

}  // namespace

class TestSideMenu : public QObject {
    Q_OBJECT
    accountstest::Fixture f;
    QWidget* host = nullptr;

    void enter(State state) {
        f.tearDown();
        if (state == State::SignedOut) {
            f.setUp();
        } else {
            if (state == State::NoProfile) f.backend().setFault(kProfilesPath, Fault::withStatus(500));
            auto store = f.signedInStore(QStringLiteral("ana@mail.com"));
            f.setUp(store);
            QVERIFY(f.auth().user());
            if (state == State::WithProfile) QTRY_VERIFY(f.auth().activeProfile().has_value());
        }
        helptest::fillHelpSettings();
        host = new QWidget;
        host->setObjectName(QStringLiteral("HostPage"));
        f.open<QWidget>(host);
    }
    CustomDrawer* openMenu() {
        DrawerLayer* layer = CustomDrawer::open(host);
        return layer->drawer();
    }
    // Taps `label` and waits until the menu is gone.
    void tap(CustomDrawer* menu, const QString& label) {
        QWidget* entry = menu->entryWidget(label);
        QVERIFY2(entry, qPrintable(label));
        accountstest::click(entry);
        f.settle();
        QTRY_VERIFY(!f.nav().findChild<DrawerLayer*>());
    }

private slots:
    void initTestCase() {
        QVERIFY(f.startOnce());
        ui::installPressableAccessibility();
        ui::ImageLoader::shared()->setAssetRoot(buildpaths::bundleDir() + QStringLiteral("/data"));
    }
    void cleanup() { f.tearDown(); }

    void entriesByState_data() {
        QTest::addColumn<int>("state");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QString>("accountIcon");
        QTest::addColumn<bool>("avatar");
        const QStringList head{kLiveTv, "Mi Cine Personal", "Mis Descargas", "Guía de Bienvenida", "Vídeo Tutoriales"};
        QTest::newRow("signed out") << int(State::SignedOut) << head + QStringList{kSignIn, "Soporte & Ayuda"}
                                    << "login" << false;
        QTest::newRow("signed in, no profile yet")
            << int(State::NoProfile) << head + QStringList{kSwitch, "Soporte & Ayuda"} << "switch_account" << false;
        QTest::newRow("signed in with a profile")
            << int(State::WithProfile) << head + QStringList{kSwitch, kConfigure, "Soporte & Ayuda"}
            << "switch_account" << true;
    }
    void entriesByState() {
        QFETCH(int, state);
        QFETCH(QStringList, labels);
        QFETCH(QString, accountIcon);
        QFETCH(bool, avatar);
        enter(State(state));
        CustomDrawer* menu = openMenu();
        QCOMPARE(menu->entryLabels(), labels);
        QCOMPARE(menu->entries().at(5).icon, accountIcon);
        QCOMPARE(menu->header()->showsAvatar() || menu->header()->showsPersonIcon(), avatar);
        QCOMPARE(bool(menu->header()->findChild<QWidget*>("drawerLogo")), !avatar);
        if (avatar) {
            // Shown whole once the menu is laid out at its width.
            QTRY_COMPARE(menu->header()->findChild<QLabel*>("drawerName")->text(),
                         f.auth().activeProfile()->value("nombre").toString());
            QTRY_COMPARE(menu->header()->findChild<QLabel*>("drawerEmail")->text(), QString("ana@mail.com"));
            QVERIFY(menu->header()->controller());
            QCOMPARE(menu->header()->controller()->state(), QAbstractAnimation::Running);
        }
        // The menu follows the store while open: signing out turns it into the signed-out menu.
        if (state != int(State::SignedOut)) {
            f.auth().logout();
            QTRY_VERIFY(!f.auth().user());
            QTRY_VERIFY(menu->entryLabels().contains(kSignIn));
            QVERIFY(!menu->entryLabels().contains(kConfigure));
        }
    }

    void accountEntryDecidesAtTheTap() {
        enter(State::WithProfile);
        CustomDrawer* menu = openMenu();
        QVERIFY(menu->entryLabels().contains(kSwitch));
        // Signed out after the last redraw: the tap opens the sign-in screen.
        disconnect(&f.auth(), nullptr, menu, nullptr);
        f.auth().logout();
        QTRY_VERIFY(!f.auth().user());
        QVERIFY(menu->entryLabels().contains(kSwitch));
        tap(menu, kSwitch);
        QTRY_COMPARE(f.topName(), QString("AuthScreen"));
    }

    void avatarVariants() {
        enter(State::WithProfile);
        const QString id = profileIdText(*f.auth().activeProfile());
        struct Case {
            QJsonValue value;
            bool icon;
            QString url;
        };
        const QString web = AppConfig::current().webBackendBaseUrl;
        const QList<Case> cases{{QJsonValue(QString()), false, web + "/avatars/red.png"},
                                {QJsonValue(QStringLiteral("/avatars/blue.png")), false, web + "/avatars/blue.png"},
                                {QJsonValue(QJsonValue::Null), true, {}},
                                {QJsonValue(QJsonValue::Undefined), true, {}}};
        for (const Case& c : cases) {
            QJsonObject profile = *f.auth().activeProfile();
            profile.remove("avatar_url");
            if (!c.value.isUndefined()) profile.insert("avatar_url", c.value);
            AnimatedDrawerHeader header(profile, "ana@mail.com");
            QCOMPARE(header.showsPersonIcon(), c.icon);
            QCOMPARE(header.avatarUrl(), c.url);
            // The picture or the icon is the button's looks, not an object beside it.
            QAccessibleInterface* avatar = QAccessible::queryAccessibleInterface(header.avatar());
            QCOMPARE(avatar->role(), QAccessible::Button);
            QCOMPARE(avatar->text(QAccessible::Name), QString("Editar perfil"));
            QCOMPARE(avatar->childCount(), 0);
        }
        // "Mi Perfil" stands for a missing name only; an empty one is shown empty.
        for (const auto& [nombre, shown] : {std::pair{QJsonValue(QJsonValue::Undefined), QString("Mi Perfil")},
                                            {QJsonValue(QJsonValue::Null), QString("Mi Perfil")},
                                            {QJsonValue(QString()), QString()},
                                            {QJsonValue(QString("Ana")), QString("Ana")}}) {
            QJsonObject unnamed{{"id", id}};
            if (!nombre.isUndefined()) unnamed.insert("nombre", nombre);
            AnimatedDrawerHeader header(unnamed, QString());
            QCOMPARE(header.findChild<QLabel*>("drawerName")->text(), shown);
        }
    }

    // Names and addresses too wide for the header end in "…" on one line,
    // again at each width; readers and the tool tip get them whole, as written.
    void longNamesAreElided_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::newRow("short") << "Ana" << "ana@mail.com";
        QTest::newRow("long without spaces") << QString("Wolfeschlegelsteinhausenbergerdorffvoralternwarengewissenhaf") << QString(40, QChar('m')) + "@mail.com";
        QTest::newRow("long with markup")
            << "<b>" + QString("Perfil con un nombre larguísimo ").repeated(2) + "</b>"
            << "<i>una.direccion.de.correo.muy.larga</i>@ejemplo.com";
        QTest::newRow("line break") << "Ana\nMaría de los Ángeles" << "ana@mail.com";
    }
    void longNamesAreElided() {
        QFETCH(QString, name);
        QFETCH(QString, email);
        AnimatedDrawerHeader header(QJsonObject{{"id", "p1"}, {"nombre", name}, {"avatar_url", QJsonValue::Null}}, email);
        for (int width : {CustomDrawer::kWidth, 200, 1400}) {
            header.resize(width, header.sizeHint().height());
            header.show();
            QVERIFY(QTest::qWaitForWindowExposed(&header));
            for (const auto& [object, full] : {std::pair{"drawerName", name}, std::pair{"drawerEmail", email}}) {
                const QString where = QString("%1 at %2").arg(object).arg(width);
                auto* label = header.findChild<QLabel*>(object);
                QVERIFY(label);
                const QString shown = label->text();
                // The whole width inside the header's margins of 16.
                QCOMPARE(label->width(), width - 32);
                const int room = label->contentsRect().width();
                QVERIFY2(label->fontMetrics().horizontalAdvance(shown) <= room, qPrintable(where));
                QVERIFY2(!shown.contains('\n'), qPrintable(where));
                const QString line = QString(full).replace('\n', ' ');
                if (label->fontMetrics().horizontalAdvance(line) <= room) {
                    QCOMPARE(shown, line);
                } else {
                    QVERIFY2(shown.endsWith(QStringLiteral("…")), qPrintable(where + ": " + shown));
                    QVERIFY2(shown.size() > 1 && line.startsWith(shown.chopped(1)), qPrintable(where + ": " + shown));
                }
                QCOMPARE(label->textFormat(), Qt::PlainText);
                QCOMPARE(QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name), full);
                QCOMPARE(label->toolTip(), ui::plainToolTip(full));
            }
        }
    }

    // A tap on the avatar: the menu closes first, then the editor of the active profile opens.
    void avatarTapClosesThenOpensTheEditor() {
        enter(State::WithProfile);
        DrawerLayer* layer = CustomDrawer::open(host);
        QStringList order;
        connect(layer, &ui::ModalLayer::closed, this, [&] { order << "closed"; });
        connect(&f.nav(), &ui::Navigator::topChanged, this, [&](ui::Route* r) {
            if (r && r->page()) order << r->page()->objectName();
        });
        QPointer<CustomDrawer> menu = layer->drawer();
        QPointer<QVariantAnimation> pulse = menu->header()->controller();
        QVERIFY(pulse);
        accountstest::click(menu->header()->avatar());
        f.settle();
        QCOMPARE(order.value(0), QString("closed"));
        QCOMPARE(order.value(1), QString("ProfileEditScreen"));
        auto* editor = qobject_cast<ProfileEditScreen*>(f.topPage());
        QVERIFY(editor);
        QVERIFY(!editor->isCreateMode());
        // Nothing of the menu keeps running.
        QTRY_VERIFY(!menu);
        QVERIFY(!pulse);
        QTRY_VERIFY(!f.nav().findChild<DrawerLayer*>());
    }

    void closingStopsThePulse() {
        enter(State::WithProfile);
        DrawerLayer* layer = CustomDrawer::open(host);
        QPointer<QVariantAnimation> pulse = layer->drawer()->header()->controller();
        QTest::qWait(300);
        QTest::keyClick(layer, Qt::Key_Escape);
        QTRY_VERIFY(!pulse);
        QTRY_VERIFY(!f.nav().findChild<DrawerLayer*>());
        QCOMPARE(f.topPage(), host);
        // Each opening builds a new header with its own pulse.
        layer = CustomDrawer::open(host);
        QVERIFY(layer->drawer()->header()->controller());
        QCOMPARE(layer->drawer()->header()->controller()->state(), QAbstractAnimation::Running);
        QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(layer->width() - 10, 10));
        QTRY_VERIFY(!f.nav().findChild<DrawerLayer*>());
    }

    // A double click on the menu button opens one menu, and an entry's tap
    // leaves none behind over the page it opens.
    void secondOpenKeepsTheOneMenu() {
        enter(State::SignedOut);
        DrawerLayer* first = CustomDrawer::open(host);
        QCOMPARE(CustomDrawer::open(host), first);
        QCOMPARE(f.nav().findChildren<DrawerLayer*>().size(), 1);
        tap(first->drawer(), "Soporte & Ayuda");
        QTRY_COMPARE(f.topName(), QString("HelpSupportScreen"));
        QVERIFY(!f.nav().topModal());
        // Once it has closed, the next press opens a new one.
        DrawerLayer* next = CustomDrawer::open(host);
        QVERIFY(next);
        QCOMPARE(f.nav().topModal(), next);
    }

    void entriesOpenTheirScreens_data() {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("page");
        QTest::newRow("live TV") << int(State::SignedOut) << kLiveTv << "LiveTvScreen";
        QTest::newRow("favourites") << int(State::SignedOut) << "Mi Cine Personal" << "FavoritesScreen";
        QTest::newRow("downloads") << int(State::SignedOut) << "Mis Descargas" << "DownloadsScreen";
        QTest::newRow("intro dialog") << int(State::SignedOut) << "Guía de Bienvenida" << "TutorialDialog";
        QTest::newRow("tutorials") << int(State::SignedOut) << "Vídeo Tutoriales" << "TutorialsScreen";
        QTest::newRow("sign-in") << int(State::SignedOut) << kSignIn << "AuthScreen";
        QTest::newRow("help") << int(State::SignedOut) << "Soporte & Ayuda" << "HelpSupportScreen";
        QTest::newRow("profile chooser") << int(State::WithProfile) << kSwitch << "ProfileSelectionScreen";
        QTest::newRow("profile editor") << int(State::WithProfile) << kConfigure << "ProfileEditScreen";
    }
    void entriesOpenTheirScreens() {
        QFETCH(int, state);
        QFETCH(QString, label);
        QFETCH(QString, page);
        enter(State(state));
        CustomDrawer* menu = openMenu();
        tap(menu, label);
        if (page == QLatin1String("TutorialDialog")) {
            QTRY_VERIFY(f.nav().topModal());
            QVERIFY(qobject_cast<TutorialDialog*>(static_cast<ui::Dialog*>(f.nav().topModal())->box()));
            QCOMPARE(f.topPage(), host);
            return;
        }
        QTRY_COMPARE(QString(f.topPage()->metaObject()->className()), page);
        // Above the page that held the menu.
        QCOMPARE(f.nav().routes().at(f.nav().depth() - 2)->page(), host);
        if (page == QLatin1String("ProfileEditScreen")) QVERIFY(qobject_cast<ProfileEditScreen*>(f.topPage())->isCreateMode());
        QVERIFY(!qobject_cast<DrawerLayer*>(f.nav().topModal()));
    }

    // The pushed live TV page works only while shown and is gone once closed.
    void liveTvPageIsSilentAfterClosing() {
        enter(State::SignedOut);
        tap(openMenu(), kLiveTv);
        QPointer<LiveTvScreen> live = qobject_cast<LiveTvScreen*>(f.topPage());
        QVERIFY(live);
        QTRY_VERIFY(live->hasStarted());
        QVERIFY(live->findChild<QPushButton*>() != nullptr);
        // Another page above it: it is not shown, so it is silent.
        f.open<QWidget>(new QWidget);
        QTRY_VERIFY(live->audioMutedByHost());
        f.nav().pop();
        f.settle();
        f.nav().pop();
        f.settle();
        QTRY_VERIFY(!live);
        QCOMPARE(f.topPage(), host);
    }

    void menuButtonsOpenTheMenu() {
        enter(State::SignedOut);
        QWidget* grid = routes::moviesGrid();
        f.open<QWidget>(grid);
        qobject_cast<CatalogueGridScreen*>(grid)->openMenu();
        QTRY_VERIFY(qobject_cast<DrawerLayer*>(f.nav().topModal()));
        tap(f.nav().findChild<DrawerLayer*>()->drawer(), "Soporte & Ayuda");
        QTRY_COMPARE(f.topName(), QString("HelpSupportScreen"));
        QCOMPARE(f.nav().routes().at(f.nav().depth() - 2)->page(), grid);

        // The home page's menu button, inside the tab shell.
        QWidget* shell = routes::homeShell();
        f.open<QWidget>(shell);
        auto* menuButton = shell->findChild<QPushButton*>(QStringLiteral("MenuButton"));
        QVERIFY(menuButton);
        accountstest::click(menuButton);
        QTRY_VERIFY(qobject_cast<DrawerLayer*>(f.nav().topModal()));
        tap(f.nav().findChild<DrawerLayer*>()->drawer(), "Vídeo Tutoriales");
        QTRY_COMPARE(f.topName(), QString("TutorialsScreen"));
        QCOMPARE(f.nav().routes().at(f.nav().depth() - 2)->page(), shell);
    }

    // At the program's own window sizes, signed in with a long profile name:
    // the header keeps its size (the name below the whole avatar, which stays
    // a full circle to tap) and the entries scroll under it when they do not fit.
    void headerKeepsItsSize_data() {
        QTest::addColumn<QSize>("window");
        QTest::newRow("800x600") << QSize(800, 600);
        QTest::newRow("1280x720") << QSize(1280, 720);
    }
    void headerKeepsItsSize() {
        QFETCH(QSize, window);
        enter(State::WithProfile);
        QJsonObject profile = *f.auth().activeProfile();
        profile.insert("nombre", QStringLiteral("Perfil con un nombre larguísimo de verdad"));
        testasync::wait(f.auth().selectProfile(profile));
        f.root->resize(window);
        CustomDrawer* menu = openMenu();
        QTest::qWait(700);
        f.settle();
        accountstest::saveShot(f.root.get(), QStringLiteral("side_menu_%1x%2").arg(window.width()).arg(window.height()));
        AnimatedDrawerHeader* header = menu->header();
        QCOMPARE(header->height(), header->sizeHint().height());
        QWidget* avatar = header->avatar();
        auto* name = header->findChild<QLabel*>("drawerName");
        QVERIFY(avatar && name);
        QCOMPARE(avatar->size(), avatar->minimumSize());
        QVERIFY(avatar->height() >= 72);
        QVERIFY2(name->mapTo(header, QPoint()).y() >= avatar->mapTo(header, QPoint()).y() + avatar->height(),
                 "the name is drawn over the avatar");
        // Every entry can be scrolled to, the last one too.
        QScrollArea* entries = menu->entriesArea();
        QWidget* last = menu->entryWidget(QStringLiteral("Soporte & Ayuda"));
        QVERIFY(entries && last);
        entries->ensureWidgetVisible(last, 0, 0);
        const QRect shown = entries->viewport()->rect();
        QVERIFY(shown.contains(QRect(last->mapTo(entries->viewport(), QPoint()), last->size())));
        if (window.height() == 600) QVERIFY(entries->verticalScrollBar()->maximum() > 0);
        entries->verticalScrollBar()->setValue(0);
    }

    void screenshots() {
        enter(State::WithProfile);
        f.root->resize(1100, 820);
        openMenu();
        QTest::qWait(700);
        accountstest::saveShot(f.root.get(), "side_menu_profile");
        f.tearDown();
        enter(State::SignedOut);
        f.root->resize(1100, 820);
        openMenu();
        QTest::qWait(500);
        accountstest::saveShot(f.root.get(), "side_menu_signed_out");
    }
};

int runSideMenu(int argc, char** argv) {
    TestSideMenu t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_side_menu.moc"
