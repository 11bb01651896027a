// The catalogue's shared widgets: the focus wrapper, the tap target, the
// picker sheets, the Top 10 card and the poster cell's address and error
// rules.

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QFontDatabase>
#include <QPainter>
#include <QKeyEvent>
#include <QScreen>
#include <QTcpServer>
#include <QTcpSocket>
#include <QScrollArea>
#include <QWheelEvent>
#include <QLineEdit>
#include <QStyleHints>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/config/app_config.h"
#include "app/widgets/genre_picker_sheet.h"
#include "app/widgets/poster_cell.h"
#include "app/widgets/shimmer_loader.h"
#include "app/widgets/tappable.h"
#include "app/widgets/top_10_card.h"
#include "app/widgets/tv_focusable.h"
#include "app/widgets/year_picker_sheet.h"
#include "app/navigation/details_opener.h"
#include "tests/browse/browse_test_support.h"
#include "testbackend/build_paths.h"
#include "ui/image_loader.h"
#include "ui/keys.h"
#include "ui/modal.h"
#include "ui/pressable.h"
#include "ui/shimmer.h"
#include "ui/theme.h"
#include "ui/timing.h"
#include "tests/support/test_main.h"

using namespace browsetest;

namespace {

// Records the keys and presses that reach it (those a child left unhandled).
class KeySink : public QWidget {
public:
    // Key codes of key presses that bubbled up to this widget because no child handled them.
    QList<int> keys;
    // Mouse presses that bubbled up to this widget.
    int presses = 0;

protected:
    void keyPressEvent(QKeyEvent* e) override { keys << e->key(); }
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

// Builds a key event with no text and the given auto-repeat flag, and delivers it straight to the
// widget without focus routing.
void sendKey(QWidget* to, QEvent::Type type, int key, bool autoRepeat = false) {
    QKeyEvent e(type, key, Qt::NoModifier, QString(), autoRepeat);
    QCoreApplication::sendEvent(to, &e);
}

}  // namespace

// Each test builds its own widgets; initTestCase sets the shared timing scale, icons and config,
// and cleanup clears the details opener and flushes deferred deletions after every test.
class TestBrowseWidgets : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        ui::timing::setScale(0.0);
        QVERIFY2(loadIcons(), "icon fonts missing from the bundle");
        AppConfig config;
        // A placeholder on the loopback address, so no image request in these tests leaves the
        // machine.
        config.placeholderImageUrl = QStringLiteral("http://127.0.0.1:9/placeholder.png");
        AppConfig::setCurrent(config);
    }
    void cleanup() {
        // Cleared after each test because top10Card installs an opener that refers to its local
        // variables.
        details_opener::setOpener({});
        flushDeletes();
    }

    // The toolkit's one activation rule, over every kind of control: Return,
    // Enter (the keypad's too), Space and Select act once, on the press; an
    // auto-repeat or a release alone does nothing; other keys, and the
    // activation keys with Control or Alt, pass on.
    void activationKeys_data() {
        // The control to build, the key code, its modifiers, an optional native keysym, the input
        // kind and the expected number of activations.
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<quint32>("keysym");
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("runs");
        struct Key {
            const char* name;
            int key;
            int modifiers;
            quint32 keysym;
            bool activates;
        };
        // Six activating keys and two that must pass on; the "X11 Select" row sends key 0 with a
        // native keysym.
        const Key keys[] = {
            {"Return", Qt::Key_Return, Qt::NoModifier, 0, true},
            {"Enter", Qt::Key_Enter, Qt::NoModifier, 0, true},
            {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, 0, true},
            {"Space", Qt::Key_Space, Qt::NoModifier, 0, true},
            {"Select", Qt::Key_Select, Qt::NoModifier, 0, true},
            {"X11 Select", 0, Qt::NoModifier, 0xff60, true},
            {"Control+Return", Qt::Key_Return, Qt::ControlModifier, 0, false},
            {"A", Qt::Key_A, Qt::NoModifier, 0, false},
        };
        // For each control every key gets a "press" row, and activating keys add "auto-repeat" and
        // "release" rows that expect 0; 7 controls times (6 × 3 + 2) gives 140 rows.
        for (const char* control :
             {"focus wrapper", "tap target", "poster grid", "sheet cell", "icon button", "back button", "tool button"}) {
            for (const Key& k : keys) {
                const auto row = [&](const char* input, int runs) {
                    QTest::newRow(qPrintable(QStringLiteral("%1, %2, %3").arg(control, k.name, input)))
                        << QString::fromUtf8(control) << k.key << k.modifiers << k.keysym << QString::fromUtf8(input)
                        << runs;
                };
                row("press", k.activates ? 1 : 0);
                if (k.activates) {
                    row("auto-repeat", 0);
                    row("release", 0);
                }
            }
        }
    }
    void activationKeys() {
        QFETCH(QString, control);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(quint32, keysym);
        QFETCH(QString, input);
        QFETCH(int, runs);
        // Installs the toolkit's activation key handling before any control is built.
        ui::installActivationKeys();
        auto* sink = new KeySink;
        Stage s(sink);
        auto* column = new QVBoxLayout(sink);
        int count = 0;
        QWidget* target = nullptr;
        if (control == "focus wrapper") {
            // The wrapper's tap action counts activations.
            target = new TVFocusable(new QWidget, [&] { ++count; });
        } else if (control == "tap target") {
            auto* t = new Tappable;
            connect(t, &Tappable::tapped, t, [&] { ++count; });
            target = t;
        } else if (control == "poster grid") {
            auto* grid = new PosterGridView(new PosterDelegate(PosterStyle{}), true);
            auto* model = new TitleListModel(grid);
            model->setTitles({title({"1", "Uno"}), title({"2", "Dos"})});
            grid->setModel(model);
            // Adds the activated row rather than one, so with row 1 current an activation adds 1;
            // row 0 would add nothing and hide an activation.
            connect(grid, &PosterGridView::titleActivated, grid, [&](const QModelIndex& i) { count += i.row(); });
            grid->setCurrentIndex(model->index(1, 0));
            target = grid;
        } else if (control == "icon button" || control == "tool button") {
            QAbstractButton* b = control == "icon button" ? static_cast<QAbstractButton*>(
                                                                 ui::makeIconButton(QStringLiteral("menu")))
                                                           : new QToolButton;
            connect(b, &QAbstractButton::clicked, b, [&] { ++count; });
            target = b;
        } else if (control == "back button") {
            // The back button is reached by object name inside a real app bar, which is placed in
            // the column here.
            auto* bar = new ui::AppBar(QStringLiteral("Favoritos"));
            bar->setBackVisible(true);
            connect(bar, &ui::AppBar::backPressed, bar, [&] { ++count; });
            column->addWidget(bar);
            target = bar->findChild<QPushButton*>(QStringLiteral("backButton"));
        }
        std::unique_ptr<GenrePickerSheet> keepSheet;
        if (control == "sheet cell") {
            // The sheet's callback counts only "Drama", the value of the third cell, which is the
            // target.
            auto* sheet = new GenrePickerSheet({"Todos", "Acción", "Drama"}, "Todos", [&](const QString& v) {
                if (v == QStringLiteral("Drama")) ++count;
            });
            sheet->open(s.page);
            QCoreApplication::processEvents();
            target = sheet->cells()[2];
        } else if (target->parent() == nullptr) {
            target->setMinimumSize(100, 60);
            column->addWidget(target);
        }
        QVERIFY(target);
        QCoreApplication::processEvents();
        target->setFocus(Qt::TabFocusReason);
        QVERIFY(target->hasFocus());

        const auto send = [&](QEvent::Type type, bool repeat) {
            // Carries the row's modifiers and native keysym, with scan code and native modifiers
            // zero.
            QKeyEvent e(type, key, Qt::KeyboardModifiers(modifiers), 0, keysym, 0, QString(), repeat);
            QCoreApplication::sendEvent(target, &e);
        };
        if (input == "press") {
            send(QEvent::KeyPress, false);
            // On the press, not on its release.
            QCOMPARE(count, runs);
            send(QEvent::KeyRelease, false);
        }
        if (input == "auto-repeat") {
            // Only repeated presses, with no first press before them: nothing may run.
            send(QEvent::KeyPress, true);
            send(QEvent::KeyPress, true);
        }
        if (input == "release") send(QEvent::KeyRelease, false);
        // Flushes deletions so a sheet closed by its cell is gone before the final count.
        flushDeletes();
        QCOMPARE(count, runs);
        // The control keeps the activation keys; the others reach the screen.
        if (control != "sheet cell" && input == "press") {
            const bool activation = runs > 0;
            QCOMPARE(sink->keys, activation ? QList<int>{} : QList<int>{key});
        }
    }

    // A grid without focus keeps none: given it anyway (a page switch hands
    // it over), it chooses no current cell and passes the focus on.
    void unfocusableGridPassesFocusOn() {
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* field = new QLineEdit;
        // The second argument false builds the grid that must not keep focus.
        auto* grid = new PosterGridView(new PosterDelegate(PosterStyle{}), false);
        auto* model = new TitleListModel(grid);
        model->setTitles({title({"1", "Uno"}), title({"2", "Dos"})});
        grid->setModel(model);
        column->addWidget(field);
        column->addWidget(grid);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        grid->setFocus(Qt::OtherFocusReason);
        // Polled, since the focus may move on only after further events; the field above is where
        // it ends.
        QTRY_COMPARE(QApplication::focusWidget(), field);
        QVERIFY(!grid->currentIndex().isValid());
    }

    // While posters are on their way the grid's placeholders move (the
    // frames shown differ over half a second); once none waits, the grid
    // leaves the frame clock and its frames stand still.
    void gridPlaceholdersMoveWhileWaiting() {
        // Holds the accepted sockets unanswered until answer is set, so the posters stay pending
        // for as long as the test needs.
        QTcpServer server;  // holds the poster requests until told to answer them
        QList<QTcpSocket*> held;
        bool answer = false;
        const auto notFound = [](QTcpSocket* socket) {
            // A minimal 404 with an empty body, and the connection closed, so the image load
            // fails.
            socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
        };
        connect(&server, &QTcpServer::newConnection, &server, [&] {
            // Drains every pending connection; once answer is set, late connections are refused
            // with the 404 at once.
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                held << socket;
                if (answer) notFound(socket);
            }
        });
        QVERIFY(server.listen(QHostAddress::LocalHost));
        const QString base = QStringLiteral("http://127.0.0.1:%1/poster/").arg(server.serverPort());
        QWidget window;
        window.resize(600, 400);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        PosterStyle style;
        // Unchanged address, so the grid requests the local server's URLs exactly as given.
        style.address = PosterStyle::Address::Unchanged;
        auto* grid = new PosterGridView(new PosterDelegate(style), false);
        auto* model = new TitleListModel(grid);
        model->setTitles({title({"1", "Uno", base + "1.png"}), title({"2", "Dos", base + "2.png"})});
        grid->setModel(model);
        grid->setColumns(3);
        column->addWidget(grid);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Grabs the window from the screen and crops it to the first cell's rect.
        const auto frame = [&] {
            QCoreApplication::processEvents();
            return window.screen()->grabWindow(window.winId()).toImage().copy(grid->visualRect(model->index(0, 0)));
        };
        // Both poster requests must be held before the first frame, so the placeholders are really
        // waiting.
        QTRY_COMPARE(held.size(), 2);
        const QImage first = frame();
        QTest::qWait(500);
        // Two frames 500 ms apart must differ while the requests are held, and the frame clock
        // must be running.
        QVERIFY2(frame() != first, "the placeholders stood still");
        QVERIFY(ui::FrameClock::instance().isRunning());

        // The posters fail: the error look, still.
        answer = true;
        // Answers the held requests; from here new connections are answered too.
        for (QTcpSocket* socket : held) notFound(socket);
        QTRY_VERIFY_WITH_TIMEOUT(!ui::FrameClock::instance().isRunning(), 5000);
        const QImage settled = frame();
        QTest::qWait(300);
        // Once the clock stops, two frames 300 ms apart must be identical.
        QCOMPARE(frame(), settled);
    }

    void focusLookAndPointer() {
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        int taps = 0, holds = 0;
        auto* plain = new TVFocusable(new QWidget, [&] { ++taps; });
        // The wrapper with a long-press action and extra arguments 1.05 and 8.0; the 8.0 shows up
        // as its border radius, and the one without them keeps 12.
        auto* eight = new TVFocusable(new QWidget, [&] { ++taps; }, [&] { ++holds; }, 1.05, 8.0);
        plain->setMinimumSize(100, 60);
        eight->setMinimumSize(100, 60);
        column->addWidget(plain);
        column->addWidget(eight);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        QCOMPARE(plain->borderRadius(), 12.0);
        QCOMPARE(eight->borderRadius(), 8.0);
        eight->setFocus(Qt::TabFocusReason);
        QVERIFY(!plain->isFocusedLook());
        plain->setFocus(Qt::TabFocusReason);
        QVERIFY(plain->isFocusedLook());
        // focusProgress is read straight after the focus change: 1.0 while focused, 0.0 once the
        // focus moves on.
        QCOMPARE(plain->focusProgress(), 1.0);
        eight->setFocus(Qt::TabFocusReason);
        QVERIFY(!plain->isFocusedLook());
        QCOMPARE(plain->focusProgress(), 0.0);

        // The focused look: a red border at the card's edge, scaled from the top-left.
        const QImage shot = window.grab().toImage();
        // Samples the middle of the top edge, one pixel down; "red" here means red above 180 and
        // green below 120.
        const QPoint corner = eight->mapTo(&window, QPoint(eight->width() / 2, 1));
        const QColor border = shot.pixelColor(corner);
        QVERIFY2(border.red() > 180 && border.green() < 120, qPrintable(border.name()));
        const QColor unfocused = shot.pixelColor(plain->mapTo(&window, QPoint(plain->width() / 2, 1)));
        QVERIFY2(!(unfocused.red() > 180 && unfocused.green() < 120), qPrintable(unfocused.name()));

        QTest::mouseClick(plain, Qt::LeftButton);
        QCOMPARE(taps, 1);
        // A right click is a long press; without a long-press action nothing runs.
        QTest::mouseClick(plain, Qt::RightButton);
        QCOMPARE(holds, 0);
        QTest::mouseClick(eight, Qt::RightButton);
        QCOMPARE(holds, 1);
        QCOMPARE(taps, 1);
        // Press and hold runs the long press only.
        QTest::mousePress(eight, Qt::LeftButton);
        // Waits 150 ms past the platform's press-and-hold interval so the press counts as held.
        QTest::qWait(QGuiApplication::styleHints()->mousePressAndHoldInterval() + 150);
        QTest::mouseRelease(eight, Qt::LeftButton);
        QCOMPARE(holds, 2);
        QCOMPARE(taps, 1);
        // Without a long-press action a held click is a tap, however long.
        QTest::mousePress(plain, Qt::LeftButton);
        QTest::qWait(QGuiApplication::styleHints()->mousePressAndHoldInterval() + 150);
        QTest::mouseRelease(plain, Qt::LeftButton);
        QCOMPARE(taps, 2);
        QCOMPARE(holds, 2);
        // A long-press action given later makes the hold a long press.
        plain->setOnLongPress([&] { holds += 10; });
        QTest::mousePress(plain, Qt::LeftButton);
        QTest::qWait(QGuiApplication::styleHints()->mousePressAndHoldInterval() + 150);
        QTest::mouseRelease(plain, Qt::LeftButton);
        QCOMPARE(taps, 2);
        QCOMPARE(holds, 12);
    }

    // What a tap target makes of each input, with and without its long press.
    void tapTargetInputs_data() {
        // The input kind, whether long press is enabled, and the expected tapped and longPressed
        // counts.
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("longPress");
        QTest::addColumn<int>("taps");
        QTest::addColumn<int>("holds");
        // Eight inputs in two modes give 16 rows.
        for (const bool on : {false, true}) {
            const char* mode = on ? " (long press on)" : "";
            const auto row = [&](const char* name) -> QTestData& {
                return QTest::newRow(qPrintable(QString::fromUtf8(name) + QString::fromUtf8(mode)));
            };
            row("click") << "click" << on << 1 << 0;
            row("press, let go outside") << "releaseOutside" << on << 0 << 0;
            // Four press-and-release pairs plus one native-keysym press: five taps in either mode.
            row("Return, Enter, Space, Select, X11 Select") << "keys" << on << 5 << 0;
            row("auto-repeat") << "autoRepeat" << on << 1 << 0;
            row("right click") << "rightClick" << on << 0 << (on ? 1 : 0);
            // A held press becomes a long press only when enabled; otherwise it is an ordinary
            // tap.
            row("press held, let go inside") << "hold" << on << (on ? 0 : 1) << (on ? 1 : 0);
            row("accessible press") << "accessiblePress" << on << 1 << 0;
            row("accessible menu") << "accessibleMenu" << on << 0 << (on ? 1 : 0);
        }
    }
    void tapTargetInputs() {
        QFETCH(QString, input);
        QFETCH(bool, longPress);
        QFETCH(int, taps);
        QFETCH(int, holds);
        // Installs the pressable accessibility support, which the accessibility checks and
        // accessible actions below go through.
        ui::installPressableAccessibility();
        KeySink sink;
        auto* column = new QVBoxLayout(&sink);
        auto* target = new Tappable;
        target->setMinimumSize(120, 60);
        target->setAccessibleName(QStringLiteral("Cambiar perfil"));
        target->setLongPressEnabled(longPress);
        // 200 ms long-press interval, so the 400 ms hold below clearly exceeds it.
        target->setLongPressIntervalMs(200);
        column->addWidget(target);
        sink.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sink));
        target->setFocus(Qt::TabFocusReason);
        QSignalSpy tapped(target, &Tappable::tapped);
        QSignalSpy held(target, &Tappable::longPressed);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(target);
        QCOMPARE(iface->role(), QAccessible::Button);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Cambiar perfil"));
        // The show-menu action is offered only when long press is enabled.
        QCOMPARE(iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::showMenuAction()),
                 longPress);

        if (input == "click") QTest::mouseClick(target, Qt::LeftButton);
        if (input == "releaseOutside") {
            QTest::mousePress(target, Qt::LeftButton);
            // Released at (-20, -20), outside the target: the press must not become a tap.
            QTest::mouseRelease(target, Qt::LeftButton, {}, QPoint(-20, -20));
        }
        if (input == "keys") {
            for (const int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space, Qt::Key_Select}) {
                sendKey(target, QEvent::KeyPress, key);
                sendKey(target, QEvent::KeyRelease, key);
            }
            QKeyEvent x11Select(QEvent::KeyPress, 0, Qt::NoModifier, 0, 0xff60, 0);
            QCoreApplication::sendEvent(target, &x11Select);
        }
        if (input == "autoRepeat") {
            sendKey(target, QEvent::KeyPress, Qt::Key_Space);
            sendKey(target, QEvent::KeyPress, Qt::Key_Space, true);
            sendKey(target, QEvent::KeyPress, Qt::Key_Space, true);
            sendKey(target, QEvent::KeyRelease, Qt::Key_Space);
        }
        if (input == "rightClick") {
            // A mouse context-menu event stands in for a right click.
            QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(10, 10), target->mapToGlobal(QPoint(10, 10)));
            QCoreApplication::sendEvent(target, &menu);
        }
        if (input == "hold") {
            QTest::mousePress(target, Qt::LeftButton);
            QTest::qWait(400);
            QTest::mouseRelease(target, Qt::LeftButton);
        }
        if (input == "accessiblePress") iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        if (input == "accessibleMenu") iface->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
        QCoreApplication::processEvents();

        QCOMPARE(tapped.count(), taps);
        QCOMPARE(held.count(), holds);
        // The target keeps its presses and activation keys: nothing beneath
        // acts on them as well (a pager would start a swipe).
        QCOMPARE(sink.presses, 0);
        QVERIFY2(sink.keys.isEmpty(), qPrintable(QString::number(sink.keys.value(0))));
        // Any other key goes on to the widget beneath: A reaches the sink.
        QTest::keyClick(target, Qt::Key_A);
        QCOMPARE(sink.keys, QList<int>{Qt::Key_A});
    }

    // The focus ring, where a screen asks for one: red along the edge while focused.
    void tapTargetFocusRing() {
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* ringed = new Tappable;
        // Asks for the ring on one target only; the other is the control case.
        ringed->setFocusRing(12);
        auto* plain = new Tappable;
        for (Tappable* t : {ringed, plain}) {
            t->setMinimumSize(100, 60);
            column->addWidget(t);
        }
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // The ringed target shows the pointing-hand cursor.
        QCOMPARE(ringed->cursor().shape(), Qt::PointingHandCursor);
        const auto edge = [&](Tappable* t) {
            return window.grab().toImage().pixelColor(t->mapTo(&window, QPoint(t->width() / 2, 1)));
        };
        const auto red = [](const QColor& c) { return c.red() > 180 && c.green() < 120; };
        ringed->setFocus(Qt::TabFocusReason);
        // Ringed and focused: the edge is red; after focus moves to plain, neither edge is red,
        // since plain never asked for a ring.
        QVERIFY2(red(edge(ringed)), qPrintable(edge(ringed).name()));
        plain->setFocus(Qt::TabFocusReason);
        QVERIFY2(!red(edge(ringed)), qPrintable(edge(ringed).name()));
        QVERIFY2(!red(edge(plain)), qPrintable(edge(plain).name()));
    }

    // Tapping a value reports it, even the one already chosen; Escape and a click outside close
    // the sheet without reporting.
    void sheetsReportThenClose_data() {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("tap a value") << "tap" << QStringList{"Drama"};
        QTest::newRow("tap the chosen value") << "tapChosen" << QStringList{"Acción"};
        QTest::newRow("Escape") << "escape" << QStringList{};
        QTest::newRow("outside") << "outside" << QStringList{};
    }
    void sheetsReportThenClose() {
        QFETCH(QString, trigger);
        QFETCH(QStringList, calls);
        Stage s;
        QStringList got;
        // Set from inside the callback: true only if the sheet still existed and wasn't closing at
        // that moment.
        bool openWhenCalled = false;
        // QPointer, so it becomes null once the sheet layer is deleted.
        QPointer<ui::BottomSheet> sheet;
        auto* content = new GenrePickerSheet({"Todos", "Acción", "Drama"}, "Acción", [&](const QString& v) {
            got << v;
            openWhenCalled = sheet && !sheet->isClosing();
        });
        sheet = content->open(s.page);
        QCoreApplication::processEvents();
        const auto& cells = content->cells();
        QCOMPARE(int(cells.size()), 3);
        if (trigger == "tap") QTest::mouseClick(cells[2], Qt::LeftButton);
        if (trigger == "tapChosen") QTest::mouseClick(cells[1], Qt::LeftButton);
        if (trigger == "escape") QTest::keyClick(cells[0], Qt::Key_Escape);
        // At (400, 10), above the panel: in the 800 × 600 stage the panel takes at most 337 px of
        // the bottom.
        if (trigger == "outside") QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(400, 10));
        flushDeletes();
        QCOMPARE(got, calls);
        if (!calls.isEmpty()) QVERIFY2(openWhenCalled, "the value is reported before the sheet closes");
        // After any of the four triggers the sheet is closed and deleted.
        QVERIFY(sheet.isNull());
    }

    // A sheet taller than the window shows: the handle and the title stay
    // put while the grid scrolls under them.
    void sheetGridScrollsUnderAFixedTitle() {
        Stage s;  // 800 × 600: at most 337 px of sheet
        QStringList genres{"Todos"};
        for (int i = 1; i < 19; ++i) genres << QStringLiteral("Género %1").arg(i);
        auto* sheet = new GenrePickerSheet(genres, "Todos", {});
        ui::BottomSheet* layer = sheet->open(s.page);
        QCoreApplication::processEvents();
        // The panel is shorter than the content would need at its width, so the grid has to
        // scroll.
        QVERIFY(layer->panel()->height() < sheet->heightForWidth(layer->panel()->width()));
        const QPoint sheetAt = sheet->mapTo(&s.window, QPoint());
        const QPoint handle = sheet->mapTo(&s.window, QPoint(sheet->width() / 2, PickerSheet::kVerticalPadding + 2));
        QAbstractButton* first = sheet->cells().front();
        QAbstractButton* last = sheet->cells().back();
        const int firstY = first->mapTo(&s.window, QPoint()).y();
        const auto handleLit = [&] {
            const QColor c = s.window.grab().toImage().pixelColor(handle);
            // The handle is lit when red exceeds 50 and red and blue are within 8 of each other.
            return c.red() > 50 && qAbs(c.red() - c.blue()) < 8;
        };
        QVERIFY(handleLit());
        // A wheel over the grid scrolls what holds it (the nearest scroll
        // area above the cell), down to the end.
        QAbstractScrollArea* holder = nullptr;
        // Walks up from the first cell to the nearest scroll area, which is what the wheel should
        // move.
        for (QWidget* w = first; w && !holder; w = w->parentWidget())
            holder = qobject_cast<QAbstractScrollArea*>(w);
        QVERIFY(holder);
        // Forty one-notch downward wheel steps, each sent over the first cell's current centre,
        // enough to reach the end.
        for (int i = 0; i < 40; ++i) {
            const QPointF at = first->mapTo(holder->viewport(), QPointF(first->width() / 2.0, first->height() / 2.0));
            QWheelEvent wheel(at, holder->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(holder->viewport(), &wheel);
        }
        QCoreApplication::processEvents();
        // The sheet's origin and handle stay where they were while the first cell has moved up.
        QCOMPARE(sheet->mapTo(&s.window, QPoint()), sheetAt);
        QVERIFY(handleLit());
        QVERIFY(first->mapTo(&s.window, QPoint()).y() < firstY);
        // The last row shows above the sheet's bottom padding.
        const QRect panel(layer->panel()->mapTo(&s.window, QPoint()), layer->panel()->size());
        // After scrolling to the end, the last cell's bottom ends no lower than one pixel under
        // the panel bottom less its padding.
        QVERIFY2(last->mapTo(&s.window, QPoint(0, last->height())).y() <= panel.bottom() - PickerSheet::kVerticalPadding + 1,
                 qPrintable(QString::number(last->mapTo(&s.window, QPoint(0, last->height())).y())));
        layer->close();
        flushDeletes();
    }

    void sheetMarksAndShape() {
        Stage s;
        // Sixteen options at three per row give six rows, and the chosen value "1999" is not among
        // them.
        auto* years = new YearPickerSheet({"Todos", "2026", "2025", "2024", "2023", "2022", "2021", "2020", "2019",
                                           "2018", "2017", "2016", "2015", "2014", "2013", "2012"},
                                          "1999", {});
        years->open(s.page);
        QCoreApplication::processEvents();
        QCOMPARE(years->rowCount(), 6);
        // The last row holds one cell; cells are 2.2 wide for their height.
        const auto& cells = years->cells();
        QCOMPARE(cells.back()->y(), cells[15 - 15 % 3]->y());
        // Cell 15, the last, starts a new row below cell 14.
        QVERIFY(cells[14]->y() < cells[15]->y());
        // Width over height within 0.05 of 2.2.
        QVERIFY(qAbs(cells[0]->width() / double(cells[0]->height()) - 2.2) < 0.05);
        // "1999" is not an option: no cell shows the chosen look (red fill).
        const QImage shot = years->grab().toImage();
        for (QAbstractButton* c : cells) {
            // Samples 6 px in from each cell's left at mid-height; red below 60 means no cell
            // shows the chosen fill.
            const QColor inside = shot.pixelColor(c->mapTo(years, QPoint(6, c->height() / 2)));
            QVERIFY2(inside.red() < 60, qPrintable(c->text() + " " + inside.name()));
        }
    }

    void genreIcons() {
        // Nineteen genre names, each of which must map to a glyph that exists.
        const QStringList genres{"Todos",    "Acción",    "Aventura", "Animación", "Comedia", "Crimen", "Documental",
                                 "Drama",    "Familia",   "Fantasía", "Historia",  "Terror",  "Música", "Misterio",
                                 "Romance",  "Ciencia ficción", "Suspense", "Bélica", "Western"};
        QSet<QString> icons;
        for (const QString& g : genres) {
            const QString icon = GenrePickerSheet::iconForGenre(g);
            QVERIFY2(!ui::materialGlyph(icon).isEmpty(), qPrintable(g + " -> " + icon));
            icons.insert(icon);
        }
        // All 19 icons differ and none is the "movie" fallback.
        QCOMPARE(icons.size(), 19);
        QVERIFY(!icons.contains("movie"));
        // Lookup is exact: a lowercase, unaccented or differently capitalised name, or an unknown
        // genre, falls back to "movie".
        for (const char* other : {"acción", "Accion", "Ciencia Ficción", "Anime"})
            QCOMPARE(GenrePickerSheet::iconForGenre(QString::fromUtf8(other)), QStringLiteral("movie"));
    }

    // The numeral is filled by the winding rule: where the font's contours
    // overlap (Outfit's "1": the flag over the stem) the black fill covers
    // them, so no white seam of the outline shows inside it.
    void top10NumeralHasNoSeams() {
        // Loads the numeral's font from the site fonts and makes it the application font; the old
        // font is restored before the checks.
        const int id = QFontDatabase::addApplicationFont(buildpaths::siteFontsDir() + "/Outfit_900Black.ttf");
        QVERIFY(id >= 0);
        const QFont savedFont = QApplication::font();
        QApplication::setFont(QFont(QFontDatabase::applicationFontFamilies(id).first()));
        QWidget window;
        window.setStyleSheet(QStringLiteral("background: black;"));
        window.resize(Top10Card::kWidth, Top10Card::kHeight);
        // Rank 1 on a black window, so any bright pixel inside the numeral is a seam.
        auto* card = new Top10Card(title({"1", "Uno"}), 1, &window);
        card->resize(Top10Card::kWidth, Top10Card::kHeight);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Focus is cleared so no focus border covers the numeral.
        card->focusable()->clearFocus();  // no focus border over the numeral
        const QImage shot = card->grab().toImage().convertToFormat(QImage::Format_RGB32);

        // Where the glyph is solid, away from its edges: text drawn by the
        // font engine at the numeral's place (left edge 25 px left of the
        // card, bottom 15 px below it).
        const QFont font = ui::textFont(110, QFont::Black);
        const QFontMetricsF fm(font);
        QImage glyph(shot.size(), QImage::Format_ARGB32);
        glyph.fill(Qt::transparent);
        {
            QPainter p(&glyph);
            p.setFont(font);
            p.setPen(Qt::black);
            // Draws a reference "1" with the same font where the card puts it: shifted left by the
            // glyph's left bearing, baseline at the card's height less the descent.
            p.drawText(QPointF(-fm.leftBearing(QLatin1Char('1')), card->height() - fm.descent()), QStringLiteral("1"));
        }
        // The poster's left edge inside the card; the scan stays 6 px left of it so only the
        // numeral is sampled.
        const int posterLeft = Top10Card::kNumeralOverhangLeft + Top10Card::kCardWidth - Top10Card::kPosterWidth;
        // Opaque in the reference glyph; the scan also requires the pixels 5 px away in all four
        // directions to be opaque, which keeps it well inside the glyph.
        const auto solid = [&](int x, int y) {
            return x >= 0 && y >= 0 && x < glyph.width() && y < glyph.height() && qAlpha(glyph.pixel(x, y)) == 255;
        };
        int inside = 0;
        QStringList seams;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < posterLeft - 6; ++x) {
                if (!(solid(x, y) && solid(x - 5, y) && solid(x + 5, y) && solid(x, y - 5) && solid(x, y + 5))) continue;
                ++inside;
                const QColor c = shot.pixelColor(x, y);
                // A channel above 60 inside the glyph counts as a seam; only the first five are
                // kept for the failure message.
                if (std::max({c.red(), c.green(), c.blue()}) > 60 && seams.size() < 5)
                    seams << QStringLiteral("(%1,%2) %3").arg(x).arg(y).arg(c.name());
            }
        }
        // Restored before the QVERIFY2 calls, since a failing check returns from the test and
        // would leave the font changed for later tests.
        QApplication::setFont(savedFont);
        // More than 300 interior pixels must be sampled, so an empty scan can't pass.
        QVERIFY2(inside > 300, qPrintable(QString::number(inside)));
        QVERIFY2(seams.isEmpty(), qPrintable(seams.join(", ")));
    }

    void top10Card() {
        QString openedTag;
        MoviePtr opened;
        details_opener::setOpener([&](QWidget*, const MoviePtr& m, const QString& tag) {
            opened = m;
            openedTag = tag;
        });
        ui::ImageLoader loader;
        // A loader of its own with a spy, so requests made for this card alone are counted.
        QSignalSpy requests(&loader, &ui::ImageLoader::requestStarted);
        const MoviePtr movie = title({"42", "Sin imagen"});
        QWidget row;
        auto* card = new Top10Card(movie, 3, &row);
        card->poster()->setLoader(&loader);
        row.resize(300, 250);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QCoreApplication::processEvents();
        // The hero tag is "top10_", the id and the rank: id 42 at rank 3 gives "top10_42_3".
        QCOMPARE(card->heroTag(), QStringLiteral("top10_42_3"));
        // No address: the error look at once, without a request (the address is used unchanged).
        QCOMPARE(card->poster()->state(), ui::NetworkImage::State::Failed);
        QCOMPARE(requests.count(), 0);
        // A click on the focusable wrapper opens the title with the card's hero tag.
        QTest::mouseClick(card->focusable(), Qt::LeftButton);
        QCOMPARE(opened, movie);
        QCOMPARE(openedTag, QStringLiteral("top10_42_3"));
        // Select on the focused card opens it too.
        card->focusable()->setFocus(Qt::TabFocusReason);
        sendKey(card->focusable(), QEvent::KeyPress, Qt::Key_Select);
        sendKey(card->focusable(), QEvent::KeyRelease, Qt::Key_Select);
        QCOMPARE(openedTag, QStringLiteral("top10_42_3"));

    }

    void posterAddresses() {
        PosterStyle highRes;
        PosterStyle unchanged;
        unchanged.address = PosterStyle::Address::Unchanged;
        const MoviePtr none = title({"1", "a"});
        // One title without a poster address and one with one.
        const MoviePtr some = title({"2", "b", "http://img.example/p.png"});
        // The default style turns a missing address into the configured placeholder; the unchanged
        // style leaves it empty and passes a given address on as it is.
        QCOMPARE(poster::imageAddress(*none, highRes), AppConfig::current().placeholderImageUrl);
        QCOMPARE(poster::imageAddress(*none, unchanged), QString());
        QCOMPARE(poster::imageAddress(*some, unchanged), QStringLiteral("http://img.example/p.png"));
        QCOMPARE(poster::imageAddress(*some, highRes), QStringLiteral("http://img.example/p.png"));
        // The home rows ask for the width they show.
        const AppConfig saved = AppConfig::current();
        AppConfig hostConfig = saved;
        // Addresses on the configured user-content host get a size suffix.
        hostConfig.userContentImageHost = QStringLiteral("googleusercontent.com");
        AppConfig::setCurrent(hostConfig);
        PosterStyle row;
        row.highResWidth = 300;
        const QString hostedUrl = QStringLiteral("https://lh3.googleusercontent.com/p");
        const MoviePtr hosted = title({"3", "c", hostedUrl});
        // A row style with highResWidth 300 adds "=s300"; the default style adds "=s800".
        QCOMPARE(poster::imageAddress(*hosted, row), hostedUrl + QStringLiteral("=s300"));
        QCOMPARE(poster::imageAddress(*hosted, highRes), hostedUrl + QStringLiteral("=s800"));
        // The original config is put back before the cell check.
        AppConfig::setCurrent(saved);

        // The widget cell with an empty unchanged address fails at once, without a request.
        ui::ImageLoader loader;
        QSignalSpy requests(&loader, &ui::ImageLoader::requestStarted);
        // The default style would fall back to the placeholder address, so the unchanged style is
        // what makes the address empty here.
        PosterCell cell(none, unchanged);
        cell.image()->setLoader(&loader);
        cell.resize(100, 160);
        cell.show();
        QVERIFY(QTest::qWaitForWindowExposed(&cell));
        QCoreApplication::processEvents();
        QCOMPARE(cell.image()->state(), ui::NetworkImage::State::Failed);
        QCOMPARE(requests.count(), 0);
    }

    void cornerBadges_data() {
        QTest::addColumn<int>("badges");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("ageDays");  // -1: no creation time
        QTest::addColumn<QString>("badge");
        // Movies show only the new-release badge; series also show the airing one.
        const int movies = int(PosterStyle::Badges::NewRelease), series = int(PosterStyle::Badges::AiringOrNewRelease);
        QTest::newRow("movie, new") << movies << "" << 3 << "ESTRENO";
        QTest::newRow("movie, airing status counts for nothing") << movies << "En emision" << 30 << "";
        // Airing and new at once: the series gets one badge, the airing one.
        QTest::newRow("series airing and new: one badge") << series << "En emision" << 3 << "AL AIRE";
        // The accented status doesn't count as airing, so a 3-day-old title shows ESTRENO and a
        // 30-day-old one nothing.
        QTest::newRow("series accented status, new") << series << "En emisión" << 3 << "ESTRENO";
        QTest::newRow("series accented status, old") << series << "En emisión" << 30 << "";
        QTest::newRow("series without creation time") << series << "" << -1 << "";
    }
    void cornerBadges() {
        QFETCH(int, badges);
        QFETCH(QString, status);
        QFETCH(int, ageDays);
        QFETCH(QString, badge);
        // A fixed clock injected through the style, so the ages don't depend on when the test
        // runs.
        const QDateTime now = QDateTime::fromString(QStringLiteral("2026-05-01T10:00:00Z"), Qt::ISODate);
        PosterStyle style;
        style.badges = PosterStyle::Badges(badges);
        style.now = [now] { return now; };
        MovieFields f;
        f.id = QStringLiteral("1");
        if (!status.isEmpty()) f.status = status;
        // A negative age leaves the creation time unset, which gives no badge.
        if (ageDays >= 0) f.createdAt = Timestamp::fromDateTime(now.addDays(-ageDays));
        QCOMPARE(poster::cornerBadge(*Movie::create(std::move(f)), style), badge);
    }

    void placeholders() {
        MovieCardShimmer card;
        card.adjustSize();
        QCOMPARE(card.sizeHint().width(), MovieCardShimmer::kWidth + MovieCardShimmer::kRightMargin);
        // 180 + 8 + 14 + 4 + 12 = 218 px tall.
        QCOMPARE(card.sizeHint().height(), 180 + 8 + 14 + 4 + 12);
        CarouselShimmer carousel;
        QCOMPARE(carousel.maximumHeight(), CarouselShimmer::kHeight);
        // The carousel shimmer stops at its fixed height and stretches across the width.
        QCOMPARE(carousel.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    }
};

REELVANE_TEST_MAIN(browse_widgets, TestBrowseWidgets)
#include "tst_browse_widgets.moc"
