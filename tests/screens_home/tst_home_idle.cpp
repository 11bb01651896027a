// The home page at rest, with the real animation durations: while nothing
// happens but the carousel's advance, only the carousel repaints, and its
// slides do not paint the pages' layers again for every frame, nor draw
// again what only moves; hidden behind
// another tab, the carousel moves on without drawing or building anything;
// once its content has painted, the video player's libraries are loaded ahead.

#include <QElapsedTimer>
#include <QHash>
#include <QScreen>
#include <QPaintEvent>
#include <QPointer>
#include <QTest>

#include "app/providers/movies_provider.h"
#include "app/screens/home_screen.h"
#include "app/services/platform_services.h"
#include "engine/service_registry.h"
#include "engine/services/video_player.h"
#include "tests/screens_home/home_test_support.h"
#include "ui/timing.h"

namespace {

// The paint events of every widget, by widget (what is known of it when it
// paints: it may be gone by the end).
class PaintLog : public QObject {
public:
    explicit PaintLog(QWidget* carousel) : _carousel(carousel) { qApp->installEventFilter(this); }
    ~PaintLog() override { qApp->removeEventFilter(this); }
    struct Entry {
        int paints = 0;
        QString name;
        bool carousel = false;      // the carousel itself
        bool inCarousel = false;    // the carousel or a widget inside it
        bool dots = false;
    };
    QHash<const QWidget*, Entry> widgets;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || !watched->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(watched);
        Entry& e = widgets[w];
        if (e.paints++ == 0) {
            for (QObject* o = w; o; o = o->parent())
                e.name += QString::fromLatin1(o->metaObject()->className()) + QLatin1Char('#') + o->objectName() +
                          QLatin1Char(' ');
            e.carousel = w == _carousel;
            e.inCarousel = e.carousel || _carousel->isAncestorOf(w);
            e.dots = w->objectName() == QLatin1String("CarouselDots");
        }
        return false;
    }

private:
    QWidget* _carousel;
};

// The regions one widget's paint events draw.
class PaintRegions : public QObject {
public:
    explicit PaintRegions(QWidget* widget) : _widget(widget) { widget->installEventFilter(this); }
    QList<QRegion> regions;
    bool paused = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == _widget && event->type() == QEvent::Paint && !paused)
            regions << static_cast<QPaintEvent*>(event)->region();
        return false;
    }

private:
    QWidget* _widget;
};

// Counts what is asked of the video players; makes none.
class CountingPlayers : public engine::VideoPlayerFactory {
    Q_OBJECT
public:
    engine::VideoPlayerWidget* create(QWidget*, const engine::VideoPlayerOptions&) override {
        ++made;
        return nullptr;
    }
    void preload() override { ++preloads; }
    int made = 0;
    int preloads = 0;
};

}  // namespace

class TestHomeIdle : public QObject {
    Q_OBJECT

    testbackend::TestBackend _backend;  // with the sample catalogue
    std::unique_ptr<hometest::Root> _root;

    // The tab shell on top with real animation durations, the carousel
    // advancing every `advanceMs`, once the catalogue has loaded.
    bool showShell(int advanceMs, HomeScreen*& shell, DynamicCarousel*& carousel) {
        ui::timing::setScale(1.0);
        DynamicCarousel::setAdvanceMs(advanceMs);
        shell = new HomeScreen;
        _root->navigator()->push(shell, ui::Transition::None);
        _root->root->resize(1280, 720);
        _root->root->show();
        MoviesProvider& m = _root->root->moviesProvider();
        if (!QTest::qWaitFor([&] { return !m.isLoading && !m.movieList.isEmpty(); }, 20000)) return false;
        carousel = _root->root->findChild<DynamicCarousel*>();
        return carousel != nullptr;
    }

private slots:
    void initTestCase() {
        QVERIFY(hometest::startBackend(_backend));
        _root = std::make_unique<hometest::Root>();
    }
    void cleanupTestCase() {
        _root.reset();
        ui::timing::setScale(0.0);
        DynamicCarousel::setAdvanceMs(-1);
    }

    // Not while the page is still loading; once, some time after its content
    // has painted.
    void videoLibraryLoadedAheadOnceContentPainted() {
        engine::ServiceRegistry services;
        auto* players = new CountingPlayers;
        services.provide<engine::VideoPlayerFactory>(players);
        platform::setServices(&services);
        _backend.setFault(QStringLiteral("/catalogue/rest/v1/premium_movies"), testbackend::Fault::delay(1500));
        auto* tab = new HomeTab;
        _root->navigator()->push(tab, ui::Transition::None);
        _root->root->resize(1280, 720);
        _root->root->show();
        QTest::qWait(1000);
        QCOMPARE(tab->bodyState(), HomeTab::BodyState::Skeleton);
        QCOMPARE(players->preloads, 0);
        QTRY_COMPARE_WITH_TIMEOUT(tab->bodyState(), HomeTab::BodyState::Content, 10000);
        QCOMPARE(players->preloads, 0);
        QTRY_COMPARE_WITH_TIMEOUT(players->preloads, 1, HomeTab::kVideoPreloadAfterMs + 5000);
        QTest::qWait(500);
        QCOMPARE(players->preloads, 1);
        QCOMPARE(players->made, 0);
        _backend.clearFaults();
        _root->navigator()->pop();
        _root->navigator()->finishTransition();
        platform::setServices(nullptr);
    }

    void onlyTheCarouselRepaintsAtRest() {
        HomeScreen* shell = nullptr;
        DynamicCarousel* carousel = nullptr;
        QVERIFY(showShell(1500, shell, carousel));
        // The hidden pages built, the posters and backdrops in, a slide over.
        QTest::qWait(3000);
        const int ticks = carousel->ticks();
        PaintLog log(carousel);
        QTest::qWait(3200);
        QCOMPARE(carousel->ticks(), ticks + 2);
        QVERIFY2(log.widgets.value(carousel).paints > 20, "the carousel did not slide");
        for (const PaintLog::Entry& e : std::as_const(log.widgets)) {
            QVERIFY2(e.inCarousel, qPrintable(QStringLiteral("repainted: ") + e.name));
            if (e.carousel || e.dots) continue;
            // A page is pictured as its slide begins and painted once at rest.
            QVERIFY2(e.paints <= 2 * 3, qPrintable(QStringLiteral("%1 paints: ").arg(e.paints) + e.name));
        }
        _root->navigator()->pop();
        _root->navigator()->finishTransition();
    }

    // A slide frame moves what shows and draws only the strip the pages
    // uncover, and the dots' rows; what shows is, at every moment, what
    // drawing the whole pager gives.
    void slideMovesWhatShows() {
        HomeScreen* shell = nullptr;
        DynamicCarousel* carousel = nullptr;
        QVERIFY(showShell(600000, shell, carousel));
        QTest::qWait(3000);  // the hidden pages built, the posters and backdrops in
        QWidget* window = carousel->window();
        const QPoint at = carousel->mapTo(window, QPoint(0, 0));
        const QSize size = carousel->size();
        QVERIFY(QRect(QPoint(0, 0), window->size()).contains(QRect(at, size)));

        PaintRegions painted(carousel);
        carousel->tick();
        int compared = 0;
        QElapsedTimer clock;
        clock.start();
        // While it slides (at rest, the page itself shows, and a picture of
        // it may differ in the last bit of a blended colour).
        while (clock.elapsed() < DynamicCarousel::kAnimationMs - 150) {
            QTest::qWait(90);
            // What waits to be drawn is drawn (no slide frame runs meanwhile).
            QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
            const QImage shown = window->screen()
                                     ->grabWindow(window->winId(), at.x(), at.y(), size.width(), size.height())
                                     .toImage()
                                     .convertToFormat(QImage::Format_RGB32);
            painted.paused = true;
            const QImage drawn = carousel->grab().toImage().convertToFormat(QImage::Format_RGB32);
            painted.paused = false;
            QCOMPARE(shown.size(), drawn.size());
            QVERIFY2(shown == drawn, qPrintable(QStringLiteral("at %1 ms").arg(clock.elapsed())));
            ++compared;
        }
        QVERIFY(compared >= 8);
        QTest::qWait(500);
        QVERIFY2(painted.regions.size() > 15, "the carousel did not slide");
        const qint64 whole = qint64(size.width()) * size.height();
        int large = 0;
        for (const QRegion& r : std::as_const(painted.regions)) {
            qint64 area = 0;
            for (const QRect& rect : r) area += qint64(rect.width()) * rect.height();
            if (area > whole / 4) ++large;
        }
        // The first frame, the one that pictures the page coming in, the
        // page at rest.
        QVERIFY2(large <= 3, qPrintable(QStringLiteral("%1 of %2 frames drew a quarter of the pager or more")
                                            .arg(large)
                                            .arg(painted.regions.size())));
        _root->navigator()->pop();
        _root->navigator()->finishTransition();
    }

    // Behind another tab the pager keeps its count (it is not paused) but
    // slides nothing and builds no page; shown again, it shows the page it
    // counted to.
    void hiddenCarouselMovesOnWithoutWork() {
        HomeScreen* shell = nullptr;
        DynamicCarousel* carousel = nullptr;
        QVERIFY(showShell(400, shell, carousel));
        QTest::qWait(2000);
        shell->selectTab(1);
        QTest::qWait(100);
        const qint64 page = carousel->currentPage();
        PaintLog log(carousel);
        QTest::qWait(1300);
        QVERIFY(carousel->currentPage() >= page + 2);
        for (const PaintLog::Entry& e : std::as_const(log.widgets))
            QVERIFY2(!e.inCarousel, qPrintable(QStringLiteral("painted while hidden: ") + e.name));
        QVERIFY(!carousel->pageWidget(carousel->currentPage()));
        shell->selectTab(0);
        QWidget* hero = carousel->pageWidget(carousel->currentPage());
        QVERIFY(hero && hero->isVisible());
        QCOMPARE(hero->geometry(), carousel->rect());
        _root->navigator()->pop();
        _root->navigator()->finishTransition();
    }
};

static hometest::Register<TestHomeIdle> registeredTestHomeIdle;

#include "tst_home_idle.moc"
