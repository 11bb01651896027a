// The catalogue's shared widgets: the focus wrapper, the tap target, the
// picker sheets, the Top 10 card and the poster cell's address and error
// rules.

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QKeyEvent>
#include <QStyleHints>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "app/config/app_config.h"
#include "app/widgets/genre_picker_sheet.h"
#include "app/widgets/poster_cell.h"
#include "app/widgets/shimmer_loader.h"
#include "app/widgets/tappable.h"
#include "app/widgets/top_10_card.h"
#include "app/widgets/tv_focusable.h"
#include "app/widgets/year_picker_sheet.h"
#include "app/screens/details_opener.h"
#include "tests/browse/browse_test_support.h"
#include "ui/image_loader.h"
#include "ui/modal.h"
#include "ui/pressable.h"
#include "ui/timing.h"

using namespace browsetest;

namespace {

// Records the keys and presses that reach it (those a child left unhandled).
class KeySink : public QWidget {
public:
    QList<int> keys;
    int presses = 0;

protected:
    void keyPressEvent(QKeyEvent* e) override { keys << e->key(); }
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

void sendKey(QWidget* to, QEvent::Type type, int key, bool autoRepeat = false) {
    QKeyEvent e(type, key, Qt::NoModifier, QString(), autoRepeat);
    QCoreApplication::sendEvent(to, &e);
}

}  // namespace

class TestBrowseWidgets : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        ui::timing::setScale(0.0);
        QVERIFY2(loadIcons(), "icon fonts missing from the bundle");
        AppConfig config;
        config.placeholderImageUrl = QStringLiteral("http://127.0.0.1:9/placeholder.png");
        AppConfig::setCurrent(config);
    }
    void cleanup() {
        details_opener::setOpener({});
        flushDeletes();
    }

    void selectRunsOncePerPress() {
        KeySink sink;
        auto* column = new QVBoxLayout(&sink);
        int taps = 0;
        auto* wrapper = new TVFocusable(new QWidget, [&] { ++taps; });
        column->addWidget(wrapper);
        sink.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sink));
        wrapper->setFocus(Qt::TabFocusReason);

        // Press, two auto-repeats and the release: one run.
        sendKey(wrapper, QEvent::KeyPress, Qt::Key_Select);
        sendKey(wrapper, QEvent::KeyPress, Qt::Key_Select, true);
        sendKey(wrapper, QEvent::KeyPress, Qt::Key_Select, true);
        sendKey(wrapper, QEvent::KeyRelease, Qt::Key_Select);
        QCOMPARE(taps, 1);
        sendKey(wrapper, QEvent::KeyPress, Qt::Key_Select);
        sendKey(wrapper, QEvent::KeyRelease, Qt::Key_Select);
        QCOMPARE(taps, 2);
        // X11's Select keysym, which Qt leaves without a key, is Select too.
        QKeyEvent x11Select(QEvent::KeyPress, 0, Qt::NoModifier, 0, 0xff60, 0);
        QCoreApplication::sendEvent(wrapper, &x11Select);
        QCOMPARE(taps, 3);
        QKeyEvent otherUnmapped(QEvent::KeyPress, 0, Qt::NoModifier, 0, 0xff61, 0);
        QCoreApplication::sendEvent(wrapper, &otherUnmapped);
        QCOMPARE(taps, 3);

        // Enter, Return and Space are not Select: they pass on to the screen.
        QTest::keyClick(wrapper, Qt::Key_Enter);
        QTest::keyClick(wrapper, Qt::Key_Return);
        QTest::keyClick(wrapper, Qt::Key_Space);
        QCOMPARE(taps, 3);
        // The other unmapped key passed on as it came.
        QCOMPARE(sink.keys, (QList<int>{0, Qt::Key_Enter, Qt::Key_Return, Qt::Key_Space}));
        QVERIFY(!sink.keys.contains(Qt::Key_Select));
    }

    void focusLookAndPointer() {
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        int taps = 0, holds = 0;
        auto* plain = new TVFocusable(new QWidget, [&] { ++taps; });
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
        QCOMPARE(plain->focusProgress(), 1.0);
        eight->setFocus(Qt::TabFocusReason);
        QVERIFY(!plain->isFocusedLook());
        QCOMPARE(plain->focusProgress(), 0.0);

        // The focused look: a red border at the card's edge, scaled from the top-left.
        const QImage shot = window.grab().toImage();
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
        QTest::qWait(QGuiApplication::styleHints()->mousePressAndHoldInterval() + 150);
        QTest::mouseRelease(eight, Qt::LeftButton);
        QCOMPARE(holds, 2);
        QCOMPARE(taps, 1);
    }

    // What a tap target makes of each input, with and without its long press.
    void tapTargetInputs_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("longPress");
        QTest::addColumn<int>("taps");
        QTest::addColumn<int>("holds");
        for (const bool on : {false, true}) {
            const char* mode = on ? " (long press on)" : "";
            const auto row = [&](const char* name) -> QTestData& {
                return QTest::newRow(qPrintable(QString::fromUtf8(name) + QString::fromUtf8(mode)));
            };
            row("click") << "click" << on << 1 << 0;
            row("press, let go outside") << "releaseOutside" << on << 0 << 0;
            row("Return, Enter, Space, Select, X11 Select") << "keys" << on << 5 << 0;
            row("auto-repeat") << "autoRepeat" << on << 1 << 0;
            row("right click") << "rightClick" << on << 0 << (on ? 1 : 0);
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
        ui::installPressableAccessibility();
        KeySink sink;
        auto* column = new QVBoxLayout(&sink);
        auto* target = new Tappable;
        target->setMinimumSize(120, 60);
        target->setAccessibleName(QStringLiteral("Cambiar perfil"));
        target->setLongPressEnabled(longPress);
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
        QCOMPARE(iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::showMenuAction()),
                 longPress);

        if (input == "click") QTest::mouseClick(target, Qt::LeftButton);
        if (input == "releaseOutside") {
            QTest::mousePress(target, Qt::LeftButton);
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
        QTest::keyClick(target, Qt::Key_A);
        QCOMPARE(sink.keys, QList<int>{Qt::Key_A});
    }

    // The focus ring, where a screen asks for one: red along the edge while focused.
    void tapTargetFocusRing() {
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* ringed = new Tappable;
        ringed->setFocusRing(12);
        auto* plain = new Tappable;
        for (Tappable* t : {ringed, plain}) {
            t->setMinimumSize(100, 60);
            column->addWidget(t);
        }
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QCOMPARE(ringed->cursor().shape(), Qt::PointingHandCursor);
        const auto edge = [&](Tappable* t) {
            return window.grab().toImage().pixelColor(t->mapTo(&window, QPoint(t->width() / 2, 1)));
        };
        const auto red = [](const QColor& c) { return c.red() > 180 && c.green() < 120; };
        ringed->setFocus(Qt::TabFocusReason);
        QVERIFY2(red(edge(ringed)), qPrintable(edge(ringed).name()));
        plain->setFocus(Qt::TabFocusReason);
        QVERIFY2(!red(edge(ringed)), qPrintable(edge(ringed).name()));
        QVERIFY2(!red(edge(plain)), qPrintable(edge(plain).name()));
    }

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
        bool openWhenCalled = false;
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
        if (trigger == "outside") QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(400, 10));
        flushDeletes();
        QCOMPARE(got, calls);
        if (!calls.isEmpty()) QVERIFY2(openWhenCalled, "the value is reported before the sheet closes");
        QVERIFY(sheet.isNull());
    }

    void sheetMarksAndShape() {
        Stage s;
        auto* years = new YearPickerSheet({"Todos", "2026", "2025", "2024", "2023", "2022", "2021", "2020", "2019",
                                           "2018", "2017", "2016", "2015", "2014", "2013", "2012"},
                                          "1999", {});
        years->open(s.page);
        QCoreApplication::processEvents();
        QCOMPARE(years->rowCount(), 6);
        // The last row holds one cell; cells are 2.2 wide for their height.
        const auto& cells = years->cells();
        QCOMPARE(cells.back()->y(), cells[15 - 15 % 3]->y());
        QVERIFY(cells[14]->y() < cells[15]->y());
        QVERIFY(qAbs(cells[0]->width() / double(cells[0]->height()) - 2.2) < 0.05);
        // "1999" is not an option: no cell shows the chosen look (red fill).
        const QImage shot = years->grab().toImage();
        for (QAbstractButton* c : cells) {
            const QColor inside = shot.pixelColor(c->geometry().topLeft() + QPoint(6, c->height() / 2));
            QVERIFY2(inside.red() < 60, qPrintable(c->text() + " " + inside.name()));
        }
    }

    void genreIcons() {
        const QStringList genres{"Todos",    "Acción",    "Aventura", "Animación", "Comedia", "Crimen", "Documental",
                                 "Drama",    "Familia",   "Fantasía", "Historia",  "Terror",  "Música", "Misterio",
                                 "Romance",  "Ciencia ficción", "Suspense", "Bélica", "Western"};
        QSet<QString> icons;
        for (const QString& g : genres) {
            const QString icon = GenrePickerSheet::iconForGenre(g);
            QVERIFY2(!ui::materialGlyph(icon).isEmpty(), qPrintable(g + " -> " + icon));
            icons.insert(icon);
        }
        QCOMPARE(icons.size(), 19);
        QVERIFY(!icons.contains("movie"));
        for (const char* other : {"acción", "Accion", "Ciencia Ficción", "Anime"})
            QCOMPARE(GenrePickerSheet::iconForGenre(QString::fromUtf8(other)), QStringLiteral("movie"));
    }

    void top10Card() {
        QString openedTag;
        MoviePtr opened;
        details_opener::setOpener([&](QWidget*, const MoviePtr& m, const QString& tag) {
            opened = m;
            openedTag = tag;
        });
        ui::ImageLoader loader;
        QSignalSpy requests(&loader, &ui::ImageLoader::requestStarted);
        const MoviePtr movie = title({"42", "Sin imagen"});
        QWidget row;
        auto* card = new Top10Card(movie, 3, &row);
        card->poster()->setLoader(&loader);
        row.resize(300, 250);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QCoreApplication::processEvents();
        QCOMPARE(card->heroTag(), QStringLiteral("top10_42_3"));
        // No address: the error look at once, without a request (the address is used unchanged).
        QCOMPARE(card->poster()->state(), ui::NetworkImage::State::Failed);
        QCOMPARE(requests.count(), 0);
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
        const MoviePtr some = title({"2", "b", "http://img.example/p.png"});
        QCOMPARE(poster::imageAddress(*none, highRes), AppConfig::current().placeholderImageUrl);
        QCOMPARE(poster::imageAddress(*none, unchanged), QString());
        QCOMPARE(poster::imageAddress(*some, unchanged), QStringLiteral("http://img.example/p.png"));
        QCOMPARE(poster::imageAddress(*some, highRes), QStringLiteral("http://img.example/p.png"));
        // The home rows ask for the width they show.
        const AppConfig saved = AppConfig::current();
        AppConfig hostConfig = saved;
        hostConfig.userContentImageHost = QStringLiteral("googleusercontent.com");
        AppConfig::setCurrent(hostConfig);
        PosterStyle row;
        row.highResWidth = 300;
        const QString hostedUrl = QStringLiteral("https://lh3.googleusercontent.com/p");
        const MoviePtr hosted = title({"3", "c", hostedUrl});
        QCOMPARE(poster::imageAddress(*hosted, row), hostedUrl + QStringLiteral("=s300"));
        QCOMPARE(poster::imageAddress(*hosted, highRes), hostedUrl + QStringLiteral("=s800"));
        AppConfig::setCurrent(saved);

        // The widget cell with an empty unchanged address fails at once, without a request.
        ui::ImageLoader loader;
        QSignalSpy requests(&loader, &ui::ImageLoader::requestStarted);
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
        const int movies = int(PosterStyle::Badges::NewRelease), series = int(PosterStyle::Badges::AiringOrNewRelease);
        QTest::newRow("movie, new") << movies << "" << 3 << "ESTRENO";
        QTest::newRow("movie, airing status counts for nothing") << movies << "En emision" << 30 << "";
        QTest::newRow("series airing and new: one badge") << series << "En emision" << 3 << "AL AIRE";
        QTest::newRow("series accented status, new") << series << "En emisión" << 3 << "ESTRENO";
        QTest::newRow("series accented status, old") << series << "En emisión" << 30 << "";
        QTest::newRow("series without creation time") << series << "" << -1 << "";
    }
    void cornerBadges() {
        QFETCH(int, badges);
        QFETCH(QString, status);
        QFETCH(int, ageDays);
        QFETCH(QString, badge);
        const QDateTime now = QDateTime::fromString(QStringLiteral("2026-05-01T10:00:00Z"), Qt::ISODate);
        PosterStyle style;
        style.badges = PosterStyle::Badges(badges);
        style.now = [now] { return now; };
        MovieFields f;
        f.id = QStringLiteral("1");
        if (!status.isEmpty()) f.status = status;
        if (ageDays >= 0) f.createdAt = Timestamp::fromDateTime(now.addDays(-ageDays));
        QCOMPARE(poster::cornerBadge(*Movie::create(std::move(f)), style), badge);
    }

    void placeholders() {
        MovieCardShimmer card;
        card.adjustSize();
        QCOMPARE(card.sizeHint().width(), MovieCardShimmer::kWidth + MovieCardShimmer::kRightMargin);
        QCOMPARE(card.sizeHint().height(), 180 + 8 + 14 + 4 + 12);
        CarouselShimmer carousel;
        QCOMPARE(carousel.maximumHeight(), CarouselShimmer::kHeight);
        QCOMPARE(carousel.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    }
};

QTEST_MAIN(TestBrowseWidgets)
#include "tst_browse_widgets.moc"
