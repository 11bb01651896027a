// The live TV screen's logic above fake web views and a fake keep-awake:
// when its work starts, full screen and its keys, the page's texts, the
// silence of a screen that is not shown, its player paused while hidden, and
// the stop hook's owner rule.

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtTest>

#include "app/config/app_config.h"
#include "app/screens/live_tv_screen.h"
#include "app/utils/stop_audio_hook.h"
#include "app/screens/live_tv_overlay.h"
#include "app/widgets/live_tv_widgets.h"
#include "testbackend/test_backend.h"
#include "tests/livetv/fakes.h"
#include "ui/accessibility.h"
#include "ui/navigator.h"
#include "ui/shimmer.h"
#include "ui/timing.h"
#include "testbackend/build_paths.h"

using testbackend::Fault;

namespace {

void flush() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// A window with a navigator whose first page is a two-tab shell: tab 0 a
// plain page, tab 1 the live TV screen.
struct Shell {
    QWidget window;
    ui::Navigator* nav = nullptr;
    QStackedWidget* tabs = nullptr;
    Shell() {
        window.resize(1000, 700);
        nav = new ui::Navigator(&window);
        ui::navigatorKey = nav;
        tabs = new QStackedWidget;
        tabs->addWidget(new QWidget);
        nav->push(tabs, ui::Transition::None);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
    }
    ~Shell() {
        delete nav;
        nav = nullptr;
    }
};

// Counts the paint events of a widget and its children.
struct PaintCounter : QObject {
    int count = 0;
    explicit PaintCounter(QWidget* root) {
        root->installEventFilter(this);
        for (QWidget* w : root->findChildren<QWidget*>()) w->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++count;
        return false;
    }
};

void key(QWidget* target, int k, bool autoRepeat = false, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text, autoRepeat);
    QApplication::sendEvent(target, &press);
}

}  // namespace

class TestLiveTvScreen : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        ui::timing::setScale(0.0);
        QString error;
        QVERIFY2(m_backend.start(&error), qPrintable(error));
        const auto config = AppConfig::load(buildpaths::sourceDir() + QStringLiteral("/config/config.json"), &error);
        QVERIFY2(config, qPrintable(error));
        m_config = *config;
    }
    void init() {
        m_backend.clearFaults();
        m_backend.clearRequestLog();
        clearStopAudioHook(stopAudioHookOwner());
    }

    // Building the screen does nothing; showing its tab starts it all.
    void nothingUntilShown() {
        FakeWebViewFactory views;
        FakeKeepAwake awake;
        Shell shell;
        auto* screen = new LiveTvScreen(options(views, awake));
        shell.tabs->addWidget(screen);
        QTest::qWait(300);
        QVERIFY(!screen->hasStarted());
        QVERIFY(views.created.isEmpty());
        QVERIFY(!awake.isActive());
        QVERIFY(shell.nav->overlays().empty());
        QVERIFY(!stopAudioHook());
        QCOMPARE(channelRequests(), 0);

        shell.tabs->setCurrentWidget(screen);
        QVERIFY(screen->hasStarted());
        QCOMPARE(stopAudioHookOwner(), screen);
        QVERIFY(awake.isHeldBy(screen));
        QTRY_VERIFY(screen->isFullscreen());
        QCOMPARE(screen->currentChannel()->id, QStringLiteral("telemundo-internacional"));
        QCOMPARE(shell.nav->overlays().size(), std::size_t(1));
        QCOMPARE(views.created.size(), 1);
        QTRY_VERIFY(!screen->isTuning());
        QCOMPARE(views.created[0]->htmls.size(), 1);
        QVERIFY(!views.created[0]->isAudioMuted());
        QCOMPARE(channelRequests(), 1);
    }

    // A list that arrives while the tab is hidden tunes at the next showing.
    void loadEndingWhileHidden() {
        FakeWebViewFactory views;
        FakeKeepAwake awake;
        Shell shell;
        auto* screen = new LiveTvScreen(options(views, awake));
        shell.tabs->addWidget(screen);
        m_backend.setFault(QStringLiteral("/site/api/channels"), Fault::delay(400));
        shell.tabs->setCurrentWidget(screen);
        QVERIFY(screen->loadingChannels());
        shell.tabs->setCurrentIndex(0);
        QTRY_VERIFY(!screen->loadingChannels());
        QTest::qWait(100);
        QCOMPARE(screen->channels().size(), 11);
        QVERIFY(!screen->currentChannel());
        QVERIFY(!screen->isFullscreen());
        QVERIFY(shell.nav->overlays().empty());
        QVERIFY(views.created.isEmpty());

        shell.tabs->setCurrentWidget(screen);
        QVERIFY(screen->isFullscreen());
        QCOMPARE(screen->currentChannel()->id, screen->channels().first().id);
    }

    // Hidden: muted. Shown: audible unless the sound pill mutes it. Tuning
    // and every key press clear the pill.
    void silentWhenNotShown() {
        FakeWebViewFactory views;
        FakeKeepAwake awake;
        Shell shell;
        auto* screen = new LiveTvScreen(options(views, awake));
        shell.tabs->addWidget(screen);
        shell.tabs->setCurrentWidget(screen);
        QTRY_VERIFY(!views.created.isEmpty());
        FakeWebView* view = views.created[0];
        QVERIFY(!view->isAudioMuted());

        shell.tabs->setCurrentIndex(0);  // another tab
        QVERIFY(view->isAudioMuted());
        QVERIFY(screen->isFullscreen() == true);
        shell.tabs->setCurrentWidget(screen);
        QVERIFY(!view->isAudioMuted());

        auto* page = new QWidget;
        shell.nav->push(page, ui::Transition::None);  // a page over the shell
        QVERIFY(view->isAudioMuted());
        shell.nav->pop();
        flush();
        QVERIFY(!view->isAudioMuted());

        screen->toggleAudioMute();
        QVERIFY(screen->isMuted());
        QVERIFY(view->isAudioMuted());
        QCOMPARE(screen->fullscreenOverlay()->soundPill()->text(), QStringLiteral("SILENCIADO"));
        shell.tabs->setCurrentIndex(0);
        shell.tabs->setCurrentWidget(screen);
        QVERIFY2(view->isAudioMuted(), "showing again does not undo the pill");
        key(screen->fullscreenOverlay(), Qt::Key_A, false, QStringLiteral("a"));
        QVERIFY(!screen->isMuted());
        QVERIFY(!view->isAudioMuted());
        QCOMPARE(screen->fullscreenOverlay()->soundPill()->text(), QStringLiteral("SONIDO"));
        screen->toggleAudioMute();
        screen->nextChannel();
        QVERIFY(!screen->isMuted());
        QVERIFY(!view->isAudioMuted());

        // The lifecycle releases keep-awake and does not touch the sound.
        screen->didChangeAppLifecycleState(ui::LifecycleState::Inactive);
        QVERIFY(!awake.isActive());
        QVERIFY(!view->isAudioMuted());
    }

    // A live TV page pushed from the side menu and closed again. With the
    // shell on another tab: nothing stays audible and the hook is cleared.
    // With the shell on the live TV tab: back on it, the tab holds the hook
    // again, so leaving the tab releases its keep-awake lock.
    void sideMenuPageClosed_data() {
        QTest::addColumn<bool>("onLiveTab");
        QTest::newRow("the shell on another tab") << false;
        QTest::newRow("the shell on the live TV tab") << true;
    }
    void sideMenuPageClosed() {
        QFETCH(bool, onLiveTab);
        FakeWebViewFactory views;
        FakeKeepAwake awake;
        Shell shell;
        auto* tab = new LiveTvScreen(options(views, awake));
        shell.tabs->addWidget(tab);
        shell.tabs->setCurrentWidget(tab);
        QTRY_VERIFY(views.created.size() == 1);
        tab->exitFullscreen();
        QVERIFY(awake.isHeldBy(tab));
        if (!onLiveTab) {
            shell.tabs->setCurrentIndex(0);
            if (const StopAudioCallback& hook = stopAudioHook()) hook();  // what the shell does when leaving the tab
            QVERIFY(!awake.isHeldBy(tab));
        }

        LiveTvOptions pageOptions = options(views, awake);
        pageOptions.asPage = true;
        auto* page = new LiveTvScreen(pageOptions);
        shell.nav->push(page, ui::Transition::None);
        QTRY_VERIFY(views.created.size() == 2);
        QCOMPARE(stopAudioHookOwner(), page);
        QVERIFY(!views.created[1]->isAudioMuted());
        QVERIFY(page->findChild<QPushButton*>(QStringLiteral("backButton")));
        QVERIFY(!tab->findChild<QPushButton*>(QStringLiteral("backButton")));

        page->exitFullscreen();
        key(page, Qt::Key_Escape);  // Escape closes the pushed page
        flush();
        QTRY_COMPARE(shell.nav->depth(), 1);
        flush();
        QVERIFY(views.created[1].isNull());  // its web view went with it
        if (!onLiveTab) {
            QVERIFY(!stopAudioHook());
            for (const auto& v : views.created)
                if (v) QVERIFY2(v->isAudioMuted(), "a stream stays audible");
            QVERIFY(!awake.isActive());
            return;
        }
        QCOMPARE(stopAudioHookOwner(), tab);
        if (const StopAudioCallback& hook = stopAudioHook()) hook();  // leaving the tab
        QVERIFY(!awake.isHeldBy(tab));
    }

    // The inline video is 16:9 across the page; only a window too short to
    // show the channel list below as well gets a lower one.
    void videoAreaAcrossTheWidth_data() {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<bool>("capped");
        QTest::newRow("square: room for both") << QSize(1000, 1000) << false;
        QTest::newRow("tall") << QSize(600, 1000) << false;
        QTest::newRow("720p: the list keeps two rows") << QSize(1280, 720) << true;
        QTest::newRow("1080p") << QSize(1920, 1080) << true;
    }
    void videoAreaAcrossTheWidth() {
        QFETCH(QSize, window);
        QFETCH(bool, capped);
        FakeWebViewFactory views;
        FakeKeepAwake awake;
        LiveTvOptions o = options(views, awake);
        o.endpoints.clear();
        auto screen = std::make_unique<LiveTvScreen>(o);
        screen->resize(window);
        screen->show();
        QTRY_VERIFY(screen->currentChannel() && !screen->isTuning());
        screen->exitFullscreen();
        flush();
        auto* video = screen->findChild<QWidget*>(QStringLiteral("videoArea"));
        auto* list = screen->findChild<QWidget*>(QStringLiteral("channelListScroll"));
        QVERIFY(video && list);
        QVERIFY(screen->findChild<QWidget*>(QStringLiteral("zapBar"))->isVisible());
        if (!capped) {
            QCOMPARE(video->height(), window.width() * 9 / 16);
            QVERIFY(list->height() >= LiveTvScreen::kMinListHeight);
        } else {
            QVERIFY(video->height() < window.width() * 9 / 16);
            QCOMPARE(list->height(), LiveTvScreen::kMinListHeight);
        }
    }
    void videoAreaRule_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("room");
        QTest::addColumn<int>("height");
        QTest::newRow("16:9 fits with the list") << 1000 << 800 << 562;
        QTest::newRow("exactly enough") << 1280 << 720 + LiveTvScreen::kMinListHeight << 720;
        QTest::newRow("too short: the list keeps its rows") << 1280 << 430 << 430 - LiveTvScreen::kMinListHeight;
        QTest::newRow("far too short: a strip of picture") << 1280 << 200 << LiveTvScreen::kMinVideoHeight;
        QTest::newRow("narrow and short: 16:9 below the strip") << 160 << 100 << 90;
    }
    void videoAreaRule() {
        QFETCH(int, width);
        QFETCH(int, room);
        QFETCH(int, height);
        QCOMPARE(LiveTvScreen::videoAreaHeight(width, room), height);
    }

    // The hook names the screen started last; a screen clears it only while
    // it holds its own callback.
    void hookOwnerRule_data() {
        QTest::addColumn<bool>("removeLastFirst");
        QTest::newRow("the later one goes first: cleared") << true;
        QTest::newRow("the earlier one goes first: the later one keeps it") << false;
    }
    void hookOwnerRule() {
        QFETCH(bool, removeLastFirst);
        FakeWebViewFactory views;
        FakeKeepAwake awake;
        LiveTvOptions o = options(views, awake);
        o.endpoints.clear();  // the built-in channels at once
        auto* first = new LiveTvScreen(o);
        auto* second = new LiveTvScreen(o);
        first->resize(800, 600);
        second->resize(800, 600);
        first->show();
        QCOMPARE(stopAudioHookOwner(), first);
        second->show();
        QCOMPARE(stopAudioHookOwner(), second);
        QTRY_VERIFY(views.created.size() == 2);
        if (removeLastFirst) {
            delete second;
            QVERIFY(!stopAudioHook());
            delete first;
            QVERIFY(!stopAudioHook());
        } else {
            delete first;
            QCOMPARE(stopAudioHookOwner(), second);
            if (const StopAudioCallback& hook = stopAudioHook()) hook();
            QVERIFY(!awake.isHeldBy(second));
            delete second;
            QVERIFY(!stopAudioHook());
        }
        flush();
    }

    void fullscreenStateMachine() {
        FakeWebViewFactory views;
        FakeKeepAwake awake;
        Shell shell;
        LiveTvOptions o = options(views, awake);
        o.hideDelayMs = 400;
        auto* screen = new LiveTvScreen(o);
        shell.tabs->addWidget(screen);
        shell.tabs->setCurrentWidget(screen);
        QTRY_VERIFY(screen->isFullscreen());
        QTRY_VERIFY(!screen->isTuning());
        LiveTvOverlay* overlay = screen->fullscreenOverlay();
        QVERIFY(overlay);
        QVERIFY(screen->webView()->parentWidget() == overlay->pictureHolder());
        QCOMPARE(overlay->numberText(), QStringLiteral("CH 001 • EN VIVO"));
        QCOMPARE(overlay->nameText(), QStringLiteral("Telemundo Internacional"));
        QCOMPARE(overlay->panelCountText(), QStringLiteral("11 Canales"));

        screen->enterFullscreen();  // a second entry does nothing
        QCOMPARE(shell.nav->overlays().size(), std::size_t(1));
        QCOMPARE(screen->fullscreenOverlay(), overlay);

        // Bars: the timer hides them; an open panel stays.
        QVERIFY(screen->showFsControls() && !screen->showChannelPanel() && screen->fsHideTimerActive());
        screen->setShowChannelPanel(true);
        QTRY_VERIFY(!screen->showFsControls());
        QVERIFY(screen->showChannelPanel());
        QVERIFY(!overlay->controlsShown());
        QVERIFY(overlay->panelOpen());

        // Tap on the picture: bars back with the timer; again: bars and panel go.
        QTest::mouseClick(overlay->tapLayer(), Qt::LeftButton, {}, QPoint(50, 300));
        QVERIFY(screen->showFsControls() && screen->showChannelPanel() && screen->fsHideTimerActive());
        QTest::mouseClick(overlay->tapLayer(), Qt::LeftButton, {}, QPoint(50, 300));
        QVERIFY(!screen->showFsControls() && !screen->showChannelPanel() && !screen->fsHideTimerActive());

        // Keys: every key-down shows the bars; repeats and releases do nothing.
        struct KeyRow {
            int key;
            bool repeat;
            const char* channel;  // after the key
            bool panel;
            bool handled;
        } rows[] = {
            {Qt::Key_Right, false, "red-bull-tv", false, true},
            {Qt::Key_Right, true, "red-bull-tv", false, false},
            {Qt::Key_Down, false, "deportes-max", false, true},
            {Qt::Key_MediaNext, false, nullptr, false, true},
            {Qt::Key_Left, false, "deportes-max", false, true},
            {Qt::Key_Up, false, "red-bull-tv", false, true},
            {Qt::Key_ChannelDown, false, "telemundo-internacional", false, true},
            {Qt::Key_MediaPrevious, false, nullptr, false, true},
            {Qt::Key_ChannelUp, false, "telemundo-internacional", false, true},
            {Qt::Key_Return, false, "telemundo-internacional", true, true},
            {Qt::Key_Space, false, "telemundo-internacional", false, true},
            {Qt::Key_Select, false, "telemundo-internacional", true, true},
            {Qt::Key_Enter, false, "telemundo-internacional", false, true},
            {Qt::Key_B, false, "telemundo-internacional", false, false},
        };
        for (const KeyRow& r : rows) {
            // Clean (or Panel only) before each key.
            if (screen->showFsControls()) screen->toggleFsControls();
            QVERIFY(!screen->showFsControls());
            const bool flips = !r.repeat && (r.key == Qt::Key_Return || r.key == Qt::Key_Enter ||
                                             r.key == Qt::Key_Space || r.key == Qt::Key_Select);
            screen->setShowChannelPanel(flips ? !r.panel : r.panel);
            QKeyEvent press(QEvent::KeyPress, r.key, Qt::NoModifier, QString(), r.repeat);
            const bool handled = screen->handleFullscreenKey(&press);
            QCOMPARE(handled, r.handled);
            QCOMPARE(screen->showFsControls(), !r.repeat);
            if (r.channel) QCOMPARE(screen->currentChannel()->id, QString::fromLatin1(r.channel));
            if (!r.repeat) QCOMPARE(screen->showChannelPanel(), r.panel);
        }
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
        QVERIFY(!screen->handleFullscreenKey(&release));

        // A chip in the panel leaves the timer alone; one in the top bar restarts it and opens the panel.
        screen->setShowChannelPanel(false);
        screen->resetFsHideTimer();
        QTest::qWait(250);
        overlay->panelChips()->chip(QStringLiteral("Deportes"))->click();
        QCOMPARE(screen->selectedCategory(), QStringLiteral("Deportes"));
        QVERIFY(screen->fsHideTimerActive());
        QVERIFY(!screen->showChannelPanel());
        QTRY_VERIFY(!screen->showFsControls());
        screen->toggleFsControls();
        QTest::qWait(250);
        overlay->topChips()->chip(QStringLiteral("Noticias"))->click();
        QCOMPARE(screen->selectedCategory(), QStringLiteral("Noticias"));
        QVERIFY(screen->showChannelPanel());
        QTest::qWait(250);
        QVERIFY2(screen->showFsControls(), "the top bar chip restarted the timer");

        // The current channel filtered out: "---" and no tinted row.
        QCOMPARE(overlay->numberText(), QStringLiteral("CH --- • EN VIVO"));
        QCOMPARE(overlay->panelCountText(), QStringLiteral("2 Canales"));
        for (QWidget* row : overlay->panelRows()) QVERIFY(!static_cast<ChannelRow*>(row)->isCurrent());

        // Typing in the top bar's field opens the panel; nothing matches: "Sin resultados".
        screen->setShowChannelPanel(false);
        overlay->topSearch()->setFocus();
        QTest::keyClicks(overlay->topSearch(), QStringLiteral("zzz"));
        QCOMPARE(screen->searchQuery(), QStringLiteral("zzz"));
        QVERIFY(screen->showChannelPanel());
        QCOMPARE(overlay->panelEmptyText(), QStringLiteral("Sin resultados"));
        QCOMPARE(overlay->panelSearch()->text(), QStringLiteral("zzz"));
        // Keys the field edits with stay with it.
        const QString before = screen->currentChannel()->id;
        QTest::keyClick(overlay->topSearch(), Qt::Key_Up);
        QTest::keyClick(overlay->topSearch(), Qt::Key_Return);
        QTest::keyClick(overlay->topSearch(), Qt::Key_Space);
        QCOMPARE(screen->currentChannel()->id, before);
        QVERIFY(screen->showChannelPanel());
        QCOMPARE(screen->searchQuery(), QStringLiteral("zzz "));
        // The field's cross only clears it: the panel stays closed and the
        // hide timer is not started again.
        screen->setShowChannelPanel(false);
        QTRY_VERIFY(!screen->fsHideTimerActive());
        QAction* cross = nullptr;
        for (QAction* a : overlay->topSearch()->actions())
            if (a->text() == QLatin1String("Borrar")) cross = a;
        QVERIFY(cross && cross->isVisible());
        cross->trigger();
        QCOMPARE(screen->searchQuery(), QString());
        QCOMPARE(overlay->topSearch()->text(), QString());
        QCOMPARE(overlay->panelSearch()->text(), QString());
        QVERIFY(!screen->showChannelPanel());
        QVERIFY(!screen->fsHideTimerActive());

        // Escape leaves full screen; entering again shows the bars, panel closed.
        screen->toggleFsControls();
        const bool controlsBefore = screen->showFsControls();
        key(overlay, Qt::Key_Escape);
        flush();
        QVERIFY(!screen->isFullscreen());
        QVERIFY(shell.nav->overlays().empty());
        QVERIFY(screen->showFsControls() || !controlsBefore);
        QVERIFY(!screen->showChannelPanel());
        QVERIFY(!screen->fsHideTimerActive());
        QVERIFY2(screen->webView() && screen->webView()->parentWidget() != nullptr, "the web view stays with the page");
        QCOMPARE(shell.nav->depth(), 1);
        screen->enterFullscreen();
        QVERIFY(screen->showFsControls() && !screen->showChannelPanel());
        QTRY_VERIFY(QApplication::focusWidget() == screen->fullscreenOverlay());
        screen->exitFullscreen();
    }

    // What a reader hears, and where the keyboard is: each tuning is told as
    // the top bar shows it, the panel when it opens; the page inside the
    // web view never keeps the focus; leaving full screen gives the focus
    // back to the control that brought the player (the bar's tab).
    void readerHearsTuningsAndTheKeysStayWithThePlayer() {
        FakeWebViewFactory views;
        FakeKeepAwake awake;
        QWidget window;
        window.resize(1000, 700);
        auto* nav = new ui::Navigator(&window);
        ui::navigatorKey = nav;
        auto* shell = new QWidget;
        auto* column = new QVBoxLayout(shell);
        auto* tabs = new QStackedWidget(shell);
        tabs->addWidget(new QWidget);
        auto* tab = new QPushButton(QStringLiteral("TV en Vivo"), shell);
        column->addWidget(tabs, 1);
        column->addWidget(tab);
        nav->push(shell, ui::Transition::None);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto* screen = new LiveTvScreen(options(views, awake));
        tabs->addWidget(screen);
        tab->setFocus(Qt::TabFocusReason);
        tabs->setCurrentWidget(screen);
        QTRY_VERIFY(screen->isFullscreen());
        LiveTvOverlay* overlay = screen->fullscreenOverlay();
        QTRY_COMPARE(ui::lastAnnouncement(screen), QStringLiteral("Telemundo Internacional, CH 001"));
        QTRY_VERIFY(QApplication::focusWidget() == overlay);

        // Keys typed come in turns of their own (what one turn announces is
        // said together).
        key(overlay, Qt::Key_Right);
        QCOMPARE(ui::lastAnnouncement(screen), QStringLiteral("Red Bull TV, CH 002"));
        QTest::qWait(1);
        key(overlay, Qt::Key_Return);
        QVERIFY(screen->showChannelPanel());
        QCOMPARE(ui::lastAnnouncement(screen), QStringLiteral("11 Canales"));
        QTest::qWait(1);
        key(overlay, Qt::Key_Left);
        QCOMPARE(ui::lastAnnouncement(screen), QStringLiteral("Telemundo Internacional, CH 001"));

        // The web engine focuses its page by itself: the player takes the focus back.
        auto* page = new QWidget(screen->webView());
        page->show();
        page->setFocus(Qt::OtherFocusReason);
        QCOMPARE(QApplication::focusWidget(), overlay);
        // The window given back (no window manager hands it on): the player has the keys.
        tab->setFocus(Qt::OtherFocusReason);
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(overlay, &activate);
        QTRY_COMPARE(QApplication::focusWidget(), overlay);

        key(overlay, Qt::Key_Escape);
        flush();
        QVERIFY(!screen->isFullscreen());
        QCOMPARE(QApplication::focusWidget(), tab);
        delete nav;
    }

    // The highlighted "Canales" pill glows red around it, the others do not;
    // the panel's channel list draws the panel's dark surface itself.
    void fullscreenLooks() {
        FakeWebViewFactory views;
        FakeKeepAwake awake;
        Shell shell;
        auto* screen = new LiveTvScreen(options(views, awake));
        shell.tabs->addWidget(screen);
        shell.tabs->setCurrentWidget(screen);
        QTRY_VERIFY(screen->isFullscreen() && !screen->isTuning());
        LiveTvOverlay* overlay = screen->fullscreenOverlay();
        flush();
        FsButton* channels = overlay->channelsButton();
        FsButton* previous = nullptr;
        for (FsButton* b : channels->parentWidget()->findChildren<FsButton*>())
            if (b->accessibleName() == QLatin1String("Anterior")) previous = b;
        QVERIFY(previous);
        const QImage bar = channels->parentWidget()->grab().toImage();
        const auto redness = [&](FsButton* b) {
            // Just above the pill's middle, where a glow spreads.
            const QColor c = bar.pixelColor(b->geometry().center().x(), b->geometry().top() - 4);
            return c.red() - std::max(c.green(), c.blue());
        };
        QVERIFY2(redness(channels) > 25, qPrintable(QString::number(redness(channels))));
        QVERIFY2(redness(previous) < 10, qPrintable(QString::number(redness(previous))));

        screen->setSearchQuery(QStringLiteral("nada de nada"));
        screen->setShowChannelPanel(true);
        flush();
        auto* list = overlay->channelPanel()->findChild<QScrollArea*>(QStringLiteral("panelChannelList"));
        QVERIFY(list);
        QImage alone(list->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        alone.fill(Qt::transparent);
        list->viewport()->render(&alone, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
        const QColor surface = alone.pixelColor(4, alone.height() - 4);
        QVERIFY2(surface.alpha() >= 0xF0 && surface.red() < 0x20,
                 qPrintable(QStringLiteral("%1 alpha %2").arg(surface.name()).arg(surface.alpha())));
    }

    // The page: counts, the channel badge's number, the empty list.
    void pageTexts() {
        FakeWebViewFactory views;
        FakeKeepAwake awake;
        Shell shell;
        auto* screen = new LiveTvScreen(options(views, awake));
        shell.tabs->addWidget(screen);
        shell.tabs->setCurrentWidget(screen);
        QTRY_VERIFY(!screen->isTuning() && screen->currentChannel());
        screen->exitFullscreen();
        screen->setSelectedCategory(QStringLiteral("Deportes"));
        screen->tuneChannel(screen->filteredChannels().first());  // a sports channel, full screen again
        screen->exitFullscreen();
        QTRY_VERIFY(!screen->isTuning());
        auto* badge = screen->findChild<QLabel*>(QStringLiteral("countBadge"));
        auto* number = screen->findChild<QLabel*>(QStringLiteral("badgeNumber"));
        QCOMPARE(number->text(), QStringLiteral("CH 001"));
        QVERIFY(screen->findChild<QWidget*>(QStringLiteral("channelBadge"))->isVisible());

        screen->setSelectedCategory(QStringLiteral("Noticias"));
        flush();
        QCOMPARE(badge->text(), QStringLiteral("11 Canales"));
        QCOMPARE(number->text(), QStringLiteral("CH 000"));
        const auto rows = screen->findChildren<ChannelRow*>();
        int shown = 0;
        for (ChannelRow* r : rows)
            if (screen->isAncestorOf(r)) {
                ++shown;
                QVERIFY(!r->isCurrent());
                QVERIFY(!r->findChild<QLabel*>(QStringLiteral("playingTag"))->isVisibleTo(r));
            }
        QCOMPARE(shown, 2);

        screen->setSearchQuery(QStringLiteral("nada de nada"));
        auto* empty = screen->findChild<QLabel*>(QStringLiteral("emptyList"));
        QVERIFY(empty->isVisible());
        QCOMPARE(empty->text(), QStringLiteral("No se encontraron canales"));
        QVERIFY(screen->findChild<QWidget*>(QStringLiteral("zapBar"))->isVisible());
        QVERIFY(screen->findChild<QWidget*>(QStringLiteral("channelBadge"))->isVisible());
        QCOMPARE(badge->text(), QStringLiteral("11 Canales"));

        // A row tap tunes and enters full screen.
        screen->setSearchQuery(QString());
        screen->setSelectedCategory(QStringLiteral("Todos"));
        flush();
        ChannelRow* sky = nullptr;
        for (ChannelRow* r : screen->findChildren<ChannelRow*>())
            if (r->channel().id == QLatin1String("sky-news")) sky = r;
        QVERIFY(sky);
        emit sky->tapped(sky->channel());
        QVERIFY(screen->isFullscreen());
        QCOMPARE(screen->currentChannel()->id, QStringLiteral("sky-news"));

        // A zap moves the playing mark in place, on the page and in the
        // panel: no row is made again while the new stream loads.
        const auto pageRows = [screen] {
            QList<ChannelRow*> out;
            for (ChannelRow* r : screen->findChildren<ChannelRow*>())
                if (screen->isAncestorOf(r)) out << r;
            return out;
        };
        const QList<ChannelRow*> before = pageRows();
        const QList<QWidget*> panelBefore = screen->fullscreenOverlay()->panelRows();
        screen->nextChannel();
        flush();
        QVERIFY(screen->currentChannel()->id != QLatin1String("sky-news"));
        QCOMPARE(pageRows(), before);
        QCOMPARE(screen->fullscreenOverlay()->panelRows(), panelBefore);
        int current = 0;
        for (ChannelRow* r : before) {
            const bool playing = r->channel().id == screen->currentChannel()->id;
            current += playing;
            QCOMPARE(r->isCurrent(), playing);
            QCOMPARE(r->findChild<QLabel*>(QStringLiteral("playingTag"))->isVisibleTo(r), playing);
        }
        QCOMPARE(current, 1);
        for (QWidget* row : panelBefore) {
            auto* r = static_cast<ChannelRow*>(row);
            QCOMPARE(r->isCurrent(), r->channel().id == screen->currentChannel()->id);
        }
    }

    // The capital ending plays through the generated page too; a failed
    // set-up ends the tuning, logs, and is tried again at the next tuning.
    void tuningRoutes() {
        FakeWebViewFactory views;
        FakeKeepAwake awake;
        Shell shell;
        LiveTvOptions o = options(views, awake);
        o.webViews = nullptr;
        auto* screen = new LiveTvScreen(o);
        shell.tabs->addWidget(screen);
        shell.tabs->setCurrentWidget(screen);
        QTRY_VERIFY(screen->currentChannel());
        QVERIFY(!screen->isTuning());
        QVERIFY(!screen->playerReady());
        delete screen;
        flush();

        screen = new LiveTvScreen(options(views, awake));
        shell.tabs->addWidget(screen);
        shell.tabs->setCurrentWidget(screen);
        QTRY_VERIFY(!screen->isTuning() && screen->playerReady());
        TvChannel upper;
        for (const TvChannel& c : screen->channels())
            if (c.id == QLatin1String("canal-mayusculas")) upper = c;
        QVERIFY(upper.streamUrl.endsWith(QLatin1String("INDEX.M3U8")));
        screen->tuneChannel(upper);
        FakeWebView* view = views.created.last();
        QCOMPARE(views.created.size(), 1);
        QVERIFY(view->htmls.last().contains(QLatin1String("INDEX.M3U8")));
        QVERIFY(view->loads.isEmpty());

        // Two quick tunings: the cover stays until the last load ends.
        flush();  // the load above ends first
        view->holdLoads = true;
        screen->nextChannel();
        screen->nextChannel();
        QVERIFY(screen->isTuning());
        QVERIFY(screen->fullscreenOverlay()->tuningCoverShown());
        // Nothing on the cover moves while the page loads beneath it: every
        // repaint over the web view composes the whole window again.
        auto* cover = screen->fullscreenOverlay()->findChild<TuningCover*>();
        QVERIFY(cover->findChild<ui::Spinner*>()->isVisible());
        auto* logo = cover->findChild<ChannelLogo*>();
        QTRY_VERIFY(logo->state() == ChannelLogo::State::Loaded);  // its one repaint
        flush();
        PaintCounter paints(cover);
        QTest::qWait(400);
        QCOMPARE(paints.count, 0);
        // The first of the two ends late: the cover stays for the second.
        view->finishLoad(true, quint64(view->loadsIssued - 1));
        QVERIFY(screen->isTuning());
        QVERIFY(screen->fullscreenOverlay()->tuningCoverShown());
        view->finishLoad(true);
        QVERIFY(!screen->isTuning());
        QVERIFY(!screen->fullscreenOverlay()->tuningCoverShown());
    }

    // Hidden outside full screen, the player's page is frozen at once and
    // its view let go after discardAfterMs; shown again, the current channel is tuned
    // anew behind the page's tuning cover, out of full screen and with the
    // sound pill as it was. In full screen the picture still shows over the
    // other tab, and nothing changes.
    void hiddenPlayerFrozenThenLetGo() {
        using Lifecycle = engine::WebViewWidget::Lifecycle;
        FakeWebViewFactory views;
        FakeKeepAwake awake;
        Shell shell;
        LiveTvOptions o = options(views, awake);
        o.discardAfterMs = 300;
        auto* screen = new LiveTvScreen(o);
        shell.tabs->addWidget(screen);
        shell.tabs->setCurrentWidget(screen);
        QTRY_VERIFY(!views.created.isEmpty() && !screen->isTuning());
        FakeWebView* view = views.created[0];
        const TvChannel channel = *screen->currentChannel();
        const QString page = view->htmls.last();
        auto* cover = screen->findChild<QWidget*>(QStringLiteral("tuningCover"));

        QVERIFY(screen->isFullscreen());
        shell.tabs->setCurrentIndex(0);
        QTest::qWait(400);
        shell.tabs->setCurrentWidget(screen);
        QVERIFY(view->lifecycles.isEmpty());
        QCOMPARE(view->htmls.size(), 1);

        screen->exitFullscreen();
        shell.tabs->setCurrentIndex(0);
        QCOMPARE(view->lifecycles, QList<Lifecycle>{Lifecycle::Frozen});
        view->holdLoads = true;
        shell.tabs->setCurrentWidget(screen);
        QCOMPARE(view->htmls.size(), 2);
        QCOMPARE(view->htmls.last(), page);
        QCOMPARE(view->state, Lifecycle::Active);
        QCOMPARE(screen->currentChannel()->id, channel.id);
        QVERIFY(screen->isTuning());
        QVERIFY(cover->isVisible());
        QVERIFY(!screen->isFullscreen());
        QVERIFY(shell.nav->overlays().empty());
        QVERIFY(awake.isHeldBy(screen));
        view->finishLoad();
        QVERIFY(!screen->isTuning());
        QVERIFY(!cover->isVisible());
        QTest::qWait(400);
        QCOMPARE(view->lifecycles.size(), 1);  // shown, never let go

        // Let go, the view goes as a whole; shown again, a new one tunes the
        // same channel, muted as the user left it.
        screen->toggleAudioMute();
        shell.tabs->setCurrentIndex(0);
        QCOMPARE(view->lifecycles, (QList<Lifecycle>{Lifecycle::Frozen, Lifecycle::Frozen}));
        QTRY_VERIFY(!views.created[0]);
        QVERIFY(!screen->playerReady());
        QCOMPARE(views.created.size(), 1);
        views.holdLoads = true;
        shell.tabs->setCurrentWidget(screen);
        QCOMPARE(views.created.size(), 2);
        FakeWebView* again = views.created[1];
        QCOMPARE(again->htmls, QStringList{page});
        QCOMPARE(again->state, Lifecycle::Active);
        QVERIFY(again->isVisible());
        QCOMPARE(screen->currentChannel()->id, channel.id);
        QVERIFY(screen->isTuning());
        QVERIFY(cover->isVisible());
        QVERIFY(screen->isMuted());
        QVERIFY(again->isAudioMuted());
        again->finishLoad();
        QVERIFY(!screen->isTuning());
        QVERIFY(!cover->isVisible());
    }

private:
    LiveTvOptions options(FakeWebViewFactory& views, FakeKeepAwake& awake) {
        LiveTvOptions o;
        o.endpoints = {m_backend.siteUrl().toString() + QStringLiteral("/api/channels"), QString()};
        o.fallbackAddresses = m_config.fallbackChannelAddresses;
        o.hlsScriptUrl = m_config.hlsScriptUrl;
        o.hlsScriptIntegrity = m_config.hlsScriptIntegrity;
        o.webViews = &views;
        o.keepAwake = &awake;
        o.focusDelayMs = 10;
        return o;
    }
    int channelRequests() const {
        int n = 0;
        for (const auto& r : m_backend.requestLog())
            if (r.path == QLatin1String("/site/api/channels")) ++n;
        return n;
    }

    testbackend::TestBackend m_backend;
    AppConfig m_config;
};

int runLiveTvScreen(int argc, char** argv) {
    TestLiveTvScreen t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_livetv_screen.moc"
