/*
 * Exercises PlayerGestureOverlay in a small window with a button and a slider, backed by fake
 * volume and brightness services, by sending synthetic mouse events straight to widgets. Vertical
 * drags must set volume on the right half and brightness on the left, show a labelled level
 * display that hides after a delay, and cancel any press they began on. Clicks, horizontal slider
 * drags and double taps must pass through. Later cases put PlayerControls over a fake video player
 * to check that claimed drags leave seeking, playback and full screen untouched, and that the two
 * time labels carry spoken names.
 */
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QVBoxLayout>
#include <QtTest>

#include "app/widgets/player_controls.h"
#include "app/widgets/player_gesture_overlay.h"
#include "player_fakes.h"
#include "tests/backend/log_capture.h"

namespace {

// Mouse input as the window system delivers it: to the widget under the
// pointer, with the application's filters seeing it first.
void send(QWidget* target, QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons buttons) {
    // The global position is mapped from the local one so filters that read either see the same
    // point; sendEvent delivers synchronously, before this returns.
    QMouseEvent event(type, QPointF(local), QPointF(target->mapToGlobal(local)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// A press on `target` at `from`, moved in steps by `by`, and released.
void drag(QWidget* target, QPoint from, QPoint by, int steps = 5) {
    // Intermediate points use integer division. Moving by (0, -100) in 5 steps passes y offsets
    // -20, -40, -60, -80 and -100, so a filter sees gradual movement rather than a jump.
    send(target, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= steps; ++i)
        send(target, QEvent::MouseMove, from + by * i / steps, Qt::NoButton, Qt::LeftButton);
    send(target, QEvent::MouseButtonRelease, from + by, Qt::LeftButton, Qt::NoButton);
}

void click(QWidget* target, QPoint at) {
    send(target, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    send(target, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

void doubleClick(QWidget* target, QPoint at) {
    click(target, at);
    // Follows the window system's order of press, release, double-click, release; the second press
    // arrives as the double-click event.
    send(target, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
    send(target, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

struct Surface {
    fakes::Volume volume;
    fakes::Brightness brightness;
    QWidget window;
    QWidget* content = nullptr;
    QPushButton* button = nullptr;
    QSlider* slider = nullptr;
    PlayerGestureOverlay* overlay = nullptr;

    Surface(std::optional<double> volumeLevel, std::optional<double> brightnessLevel) {
        volume.level = volumeLevel;
        brightness.level = brightnessLevel;
        content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->addStretch();
        button = new QPushButton(QStringLiteral("Reproducir"), content);
        column->addWidget(button);
        slider = new QSlider(Qt::Horizontal, content);
        slider->setRange(0, 100);
        slider->setFixedWidth(400);
        column->addWidget(slider);
        // The overlay is given the content, both fake services and the window. It is sized to the
        // whole 800 by 400 window, so its midpoint is x = 400.
        overlay = new PlayerGestureOverlay(content, &volume, &brightness, &window);
        window.resize(800, 400);
        overlay->setGeometry(window.rect());
        window.show();
    }
};

}  // namespace

class TstGestureOverlay : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { testlog::install(); }
    void drags_data();
    void drags();
    void unreadSide();
    void displayHidesAfterLastChange();
    void clicksAndSliderPassThrough();
    void claimedDragCancelsThePress_data();
    void claimedDragCancelsThePress();
    void doubleTapIsInert();
    void clocksSayWhichTimeTheyShow();
};

void TstGestureOverlay::drags_data() {
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("dy");
    QTest::addColumn<QString>("label");
    QTest::addColumn<double>("level");
    // Volume starts at 0.3, brightness at 0.5; the overlay is 800 wide.
    QTest::newRow("up 100 on the right") << 600 << -100 << "Volumen" << 0.8;
    // The expected values imply a full range per 200 pixels of travel. 100 up takes volume from
    // 0.3 to 0.8, 40 up adds 0.2, 50 down takes brightness from 0.5 to 0.25, and results clamp to
    // 0 and 1.
    QTest::newRow("far up stops at 1") << 600 << -500 << "Volumen" << 1.0;
    QTest::newRow("far down stops at 0") << 600 << 300 << "Volumen" << 0.0;
    QTest::newRow("exactly the middle is volume") << 400 << -40 << "Volumen" << 0.5;
    QTest::newRow("left of the middle is brightness") << 399 << -40 << "Brillo" << 0.7;
    QTest::newRow("down 50 on the left") << 100 << 50 << "Brillo" << 0.25;
}

void TstGestureOverlay::drags() {
    QFETCH(int, x);
    QFETCH(int, dy);
    QFETCH(QString, label);
    QFETCH(double, level);
    Surface s(0.3, 0.5);
    // Every drag starts at mid-height, y = 200, on the content, which the overlay watches.
    drag(s.content, QPoint(x, 200), QPoint(0, dy));
    QVERIFY(s.overlay->overlayVisible());
    QCOMPARE(s.overlay->overlayLabel(), label);
    QVERIFY(qAbs(s.overlay->overlayValue() - level) < 1e-9);
    fakes::Volume& volume = s.volume;
    fakes::Brightness& brightness = s.brightness;
    // Only the dragged side may have been set, and its last value must equal the level shown.
    const QList<double>& sets = label == "Volumen" ? volume.sets : brightness.sets;
    QVERIFY(!sets.isEmpty());
    QVERIFY(qAbs(sets.last() - level) < 1e-9);
    QVERIFY((label == "Volumen" ? brightness.sets : volume.sets).isEmpty());
    // The drag must not leave the button looking pressed, even if it passed over it.
    QVERIFY(!s.button->isDown());
}

void TstGestureOverlay::unreadSide() {
    // The log is cleared before the surface is built, so the count sees only this construction's
    // failed read.
    testlog::clear();
    Surface s(std::nullopt, 0.5);
    QCOMPARE(testlog::messages(QtDebugMsg).count("Error initializing gesture values: no sound server"), 1);
    // A right-side drag does nothing while volume is unread: no display and no write.
    drag(s.content, QPoint(600, 200), QPoint(0, -100));
    QVERIFY(!s.overlay->overlayVisible());
    QVERIFY(s.volume.sets.isEmpty());
    // The side that was read still works.
    drag(s.content, QPoint(100, 200), QPoint(0, -100));
    QCOMPARE(s.overlay->overlayLabel(), QString("Brillo"));
    QCOMPARE(s.brightness.sets.last(), 1.0);
}

void TstGestureOverlay::displayHidesAfterLastChange() {
    Surface s(0.5, 0.5);
    // With a 400 ms delay, each new change restarts the countdown; the second drag at 300 ms moves
    // the hide to about 700 ms.
    s.overlay->setHideDelayMs(400);
    drag(s.content, QPoint(600, 200), QPoint(0, -20));
    QVERIFY(s.overlay->overlayVisible());
    QTest::qWait(300);
    drag(s.content, QPoint(600, 200), QPoint(0, -20));
    QTest::qWait(250);  // 550 ms after the first, 250 after the second
    QVERIFY(s.overlay->overlayVisible());
    // Polls until the display hides, allowing up to two seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!s.overlay->overlayVisible(), 2000);
}

void TstGestureOverlay::clicksAndSliderPassThrough() {
    Surface s(0.5, 0.5);
    QSignalSpy clicked(s.button, &QPushButton::clicked);
    const QPoint onButton = s.button->rect().center();
    click(s.button, onButton);
    QCOMPARE(clicked.count(), 1);

    // A vertical drag that starts on the button is the overlay's: no click.
    drag(s.button, onButton, QPoint(0, -60));
    QCOMPARE(clicked.count(), 1);
    QVERIFY(!s.button->isDown());
    QVERIFY(s.overlay->overlayVisible());

    // A horizontal drag on the slider is the slider's.
    s.overlay->setHideDelayMs(0);
    QTRY_VERIFY(!s.overlay->overlayVisible());
    const QList<double> volumeBefore = s.volume.sets;
    // At value 0 this aims 4 pixels in from the slider's left end, where the handle sits.
    const QPoint handle(s.slider->width() * s.slider->value() / 100 + 4, s.slider->height() / 2);
    // Mostly horizontal, 200 across and 8 down, so the slider keeps the drag; its value must pass
    // 30.
    drag(s.slider, handle, QPoint(200, 8));
    QVERIFY(s.slider->value() > 30);
    QCOMPARE(s.volume.sets, volumeBefore);
    QVERIFY(!s.overlay->overlayVisible());
}

void TstGestureOverlay::claimedDragCancelsThePress_data() {
    QTest::addColumn<QString>("widget");
    QTest::newRow("the seek slider's handle") << "handle";
    QTest::newRow("the seek slider's groove") << "groove";
    QTest::newRow("the play button") << "play";
    QTest::newRow("the full-screen button") << "fullscreen";
    QTest::newRow("the picture") << "picture";
}

// A vertical drag that starts on a control of the player is the overlay's:
// the control acts as if it had never been pressed. Paused at 0:04 of 1:40.
void TstGestureOverlay::claimedDragCancelsThePress() {
    QFETCH(QString, widget);
    Surface s(0.5, 0.5);
    fakes::VideoPlayerFactory players;
    auto* video = static_cast<fakes::VideoPlayer*>(players.create(s.content, {}));
    // A 100-second video at 4 seconds; the slider counts milliseconds, so it reads 4000.
    video->finishPreparing(100);
    video->playTo(4);
    PlayerControls::Options options;
    options.autoPlay = false;
    auto* controls = new PlayerControls(video, options, s.content);
    controls->setGeometry(s.content->rect());
    controls->show();
    QVERIFY(QTest::qWaitForWindowExposed(&s.window));
    auto* slider = controls->findChild<QSlider*>(QStringLiteral("seekSlider"));
    QVERIFY(slider);
    QCOMPARE(slider->value(), 4000);
    QPushButton* play = nullptr;
    QPushButton* fullScreen = nullptr;
    for (QPushButton* b : controls->findChildren<QPushButton*>()) {
        if (b->accessibleName() == QLatin1String("Reproducir")) play = b;
        if (b->accessibleName() == QLatin1String("Pantalla completa")) fullScreen = b;
    }
    QVERIFY(play && fullScreen);

    QWidget* target = controls;
    QPoint at(controls->width() / 2, controls->height() / 3);
    if (widget == QLatin1String("handle") || widget == QLatin1String("groove")) {
        target = slider;
        // The handle is 14 wide and its left edge runs from 0 to width - 14.
        const int handleX = int((slider->width() - 14) * 0.04) + 7;
        // The groove point, at three quarters of the width, is well clear of the handle at 4%.
        at = QPoint(widget == QLatin1String("handle") ? handleX : slider->width() * 3 / 4, slider->height() / 2);
    } else if (widget == QLatin1String("play")) {
        target = play;
        at = play->rect().center();
    } else if (widget == QLatin1String("fullscreen")) {
        target = fullScreen;
        at = fullScreen->rect().center();
    }
    QSignalSpy pressed(slider, &QSlider::sliderPressed);
    // Kept so the test can check that the drag neither showed nor hid the control bar.
    const bool barShown = controls->controlsVisible();

    drag(target, at, QPoint(0, -100));
    // Only a press on the handle itself reports sliderPressed; the drag must still undo its
    // effect.
    if (widget == QLatin1String("handle")) QCOMPARE(pressed.count(), 1);  // the press was the handle's

    QVERIFY2(s.overlay->overlayVisible(), "the overlay did not take the drag");
    QCOMPARE(video->seeks, QList<double>{});
    QCOMPARE(slider->value(), 4000);
    QVERIFY(!slider->isSliderDown());
    QVERIFY(video->isPaused());
    QVERIFY(!s.window.isFullScreen());
    QVERIFY(!play->isDown() && !fullScreen->isDown());
    QCOMPARE(controls->controlsVisible(), barShown);
    // The slider follows the video again.
    video->playTo(7);
    QCOMPARE(slider->value(), 7000);
}

void TstGestureOverlay::doubleTapIsInert() {
    Surface s(0.5, 0.5);
    fakes::VideoPlayerFactory players;
    auto* video = static_cast<fakes::VideoPlayer*>(players.create(s.content, {}));
    video->finishPreparing(100);
    PlayerControls::Options options;
    options.autoPlay = false;
    auto* controls = new PlayerControls(video, options, s.content);
    controls->setGeometry(s.content->rect());
    controls->show();
    const bool barShown = controls->controlsVisible();
    // A double click away from the bar's buttons must change nothing: bar, full screen, playback,
    // levels and the display.
    doubleClick(controls, QPoint(300, 100));
    QCOMPARE(controls->controlsVisible(), barShown);
    QVERIFY(!s.window.isFullScreen());
    QVERIFY(video->isPaused());
    QVERIFY(s.volume.sets.isEmpty());
    QVERIFY(s.brightness.sets.isEmpty());
    QVERIFY(!s.overlay->overlayVisible());
}

// The bar's two clocks read the same to the eye; a reader hears which is which.
void TstGestureOverlay::clocksSayWhichTimeTheyShow() {
    Surface s(0.5, 0.5);
    fakes::VideoPlayerFactory players;
    auto* video = static_cast<fakes::VideoPlayer*>(players.create(s.content, {}));
    PlayerControls::Options options;
    options.autoPlay = false;
    auto* controls = new PlayerControls(video, options, s.content);
    controls->setGeometry(s.content->rect());
    controls->show();
    // Preparing after the controls exist, so they receive prepared and positionChanged as they
    // happen.
    video->finishPreparing(100);
    video->playTo(6);
    // Collects the accessible names of labels whose text has a colon, which are the two clocks.
    const auto names = [controls] {
        QStringList out;
        for (QLabel* l : controls->findChildren<QLabel*>())
            if (l->text().contains(QLatin1Char(':'))) out << l->accessibleName();
        return out;
    };
    // Polls because the labels may update after the signals are handled.
    QTRY_COMPARE(names(), (QStringList{"Posición: 00:06", "Duración: 01:40"}));
}

// Runs every slot of the suite with the given arguments and returns QTest's result.
int runGestureOverlay(int argc, char** argv) {
    TstGestureOverlay test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_gesture_overlay.moc"
