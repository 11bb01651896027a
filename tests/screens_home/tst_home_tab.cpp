// The home page over the sample catalogue of the local test backend: the
// sections shown without favourites, the Top 10 marks on the poster rows, the
// carousel's pages and timer, and a screenshot of the whole shell.

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QTest>
#include <qcoro/qcorotask.h>

#include "app/providers/favorites_provider.h"
#include "app/providers/movies_provider.h"
#include "app/providers/watch_history_provider.h"
#include "app/navigation/details_opener.h"
#include "app/screens/home_screen.h"
#include "tests/screens_home/home_test_support.h"
#include "app/widgets/top_10_card.h"
#include "app/widgets/tv_focusable.h"
#include "ui/hero.h"
#include "ui/horizontal_strip.h"
#include "ui/label.h"
#include "ui/accessibility.h"
#include "ui/pressable.h"
#include "ui/timing.h"
#include "testbackend/build_paths.h"

namespace {

// The first shown interface under `root` with `role` and `name`, as a
// reader of the accessibility tree finds it.
QAccessibleInterface* findAccessible(QAccessibleInterface* root, QAccessible::Role role, const QString& name) {
    if (!root || root->state().invisible) return nullptr;
    if (root->role() == role && root->text(QAccessible::Name) == name) return root;
    for (int i = 0; i < root->childCount(); ++i)
        if (QAccessibleInterface* found = findAccessible(root->child(i), role, name)) return found;
    return nullptr;
}

bool press(QAccessibleInterface* iface, const QString& action = QAccessibleActionInterface::pressAction()) {
    if (!iface || !iface->actionInterface() || !iface->actionInterface()->actionNames().contains(action)) return false;
    iface->actionInterface()->doAction(action);
    return true;
}

}  // namespace

class TestHomeTab : public QObject {
    Q_OBJECT

    testbackend::TestBackend _backend;  // with the sample catalogue
    std::unique_ptr<hometest::Root> _root;

    bool catalogueLoaded() {
        MoviesProvider& m = _root->root->moviesProvider();
        return QTest::qWaitFor([&] { return !m.isLoading && !m.movieList.isEmpty(); }, 20000);
    }

    // `field` shown in a window of its own, active, with the keyboard.
    static bool takeKeyboard(QLineEdit& field) {
        field.show();
        field.activateWindow();
        if (!QTest::qWaitForWindowActive(&field)) return false;
        field.setFocus(Qt::OtherFocusReason);
        return field.hasFocus();
    }

    // `tab` pushed and shown with its content, in the active window.
    bool showActive(HomeTab* tab) {
        _root->navigator()->push(tab, ui::Transition::None);
        _root->root->resize(1280, 800);
        _root->root->show();
        _root->root->activateWindow();
        return QTest::qWaitForWindowActive(_root->root.get()) && catalogueLoaded() &&
               QTest::qWaitFor([&] { return tab->bodyState() == HomeTab::BodyState::Content; }, 5000);
    }

private slots:
    void initTestCase() {
        QVERIFY(hometest::startBackend(_backend));
        _root = std::make_unique<hometest::Root>();
    }
    void cleanupTestCase() {
        _root.reset();
        ui::timing::setScale(1.0);
    }

    // Without favourites there is no "Para Ti ⭐"; the three themed headers
    // always show, "Populares" carrying the whole trending list.
    void sectionsWithoutFavourites() {
        auto* tab = new HomeTab;
        _root->navigator()->push(tab, ui::Transition::None);
        QVERIFY(catalogueLoaded());
        QVERIFY(QTest::qWaitFor([&] { return tab->bodyState() == HomeTab::BodyState::Content; }, 5000));
        QVERIFY(_root->root->favoritesProvider().favoriteItems().isEmpty());
        QCOMPARE(tab->sectionTitles(), (QStringList{"Tendencias 🔥", "Recientes", "Populares"}));
        _root->navigator()->pop();
        _root->navigator()->finishTransition();
    }

    // Every poster row marks the Top 10 titles it shows, and only those.
    void top10Marks() {
        auto* tab = new HomeTab;
        tab->resize(1280, 800);
        _root->navigator()->push(tab, ui::Transition::None);
        _root->root->show();
        QVERIFY(catalogueLoaded());
        MoviesProvider& catalogue = _root->root->moviesProvider();
        QStringList topTitles;
        for (const MoviePtr& m : catalogue.top10Global()) topTitles << m->titulo().value_or(QString());
        QVERIFY(!topTitles.isEmpty());
        int marked = 0, plain = 0;
        for (const QString& key : {QStringLiteral("tendencias"), QStringLiteral("recientes")}) {
            auto* view = tab->findChild<QListView*>(QStringLiteral("row:") + key);
            QVERIFY2(view, qPrintable(key));
            view->resize(1248, 220);
            const QImage shot = view->grab().toImage();
            for (int i = 0; i < view->model()->rowCount(); ++i) {
                const QRect r = view->visualRect(view->model()->index(i, 0));
                if (r.right() >= shot.width()) break;
                const QColor corner = shot.pixelColor(r.left() + 4 + 3, r.top() + 4 + 3);
                const bool red = corner.red() > 200 && corner.green() < 100;
                const bool top = topTitles.contains(view->model()->index(i, 0).data().toString());
                QCOMPARE(red, top);
                (top ? marked : plain) += 1;
            }
        }
        QVERIFY(marked > 0);
        _root->navigator()->pop();
        _root->navigator()->finishTransition();
    }

    // A poster of a row opens once per click (a double click too) and once
    // per press of each activation key, never on its auto-repeat or release.
    void posterRowOpensOnce() {
        QList<QString> opened;
        details_opener::setOpener(
            [&](QWidget*, const MoviePtr& m, const QString& tag) { opened << m->titulo().value_or(QString()) + '|' + tag; });
        auto* tab = new HomeTab;
        _root->navigator()->push(tab, ui::Transition::None);
        _root->root->show();
        QVERIFY(catalogueLoaded());
        QVERIFY(QTest::qWaitFor([&] { return tab->bodyState() == HomeTab::BodyState::Content; }, 5000));
        auto* view = tab->findChild<QListView*>(QStringLiteral("row:tendencias"));
        QVERIFY(view);
        const QList<MoviePtr>& trending = _root->root->moviesProvider().trending;
        QVERIFY(trending.size() >= 3);
        const auto entry = [&](int i) {
            return trending.at(i)->titulo().value_or(QString()) + QStringLiteral("|tendencias_") + *trending.at(i)->id();
        };
        const auto centre = [&](int i) { return view->visualRect(view->model()->index(i, 0)).center(); };
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre(0));
        QCOMPARE(opened, QList<QString>{entry(0)});
        opened.clear();
        // A double click as the window system delivers it: press, release,
        // press, double click, release.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre(1));
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, centre(1));
        QMouseEvent twice(QEvent::MouseButtonDblClick, centre(1), view->viewport()->mapToGlobal(centre(1)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view->viewport(), &twice);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, centre(1));
        QCOMPARE(opened, QList<QString>{entry(1)});

        view->setFocus(Qt::TabFocusReason);
        view->setCurrentIndex(view->model()->index(2, 0));
        struct Key {
            int key;
            Qt::KeyboardModifiers modifiers;
            quint32 keysym;
        };
        for (const Key k : {Key{Qt::Key_Return, Qt::NoModifier, 0}, Key{Qt::Key_Enter, Qt::KeypadModifier, 0},
                            Key{Qt::Key_Space, Qt::NoModifier, 0}, Key{Qt::Key_Select, Qt::NoModifier, 0},
                            Key{0, Qt::NoModifier, 0xff60}}) {
            opened.clear();
            for (const auto& [type, repeat] : {std::pair{QEvent::KeyPress, false}, {QEvent::KeyPress, true},
                                               {QEvent::KeyRelease, false}}) {
                QKeyEvent e(type, k.key, k.modifiers, 0, k.keysym, 0, QString(), repeat);
                QCoreApplication::sendEvent(view, &e);
            }
            QVERIFY2(opened == QList<QString>{entry(2)}, qPrintable(QString::number(k.key, 16) + ": " + opened.join(',')));
        }
        details_opener::setOpener({});
        _root->navigator()->pop();
        _root->navigator()->finishTransition();
    }

    // The tapped poster flies into the details page it opens, from the Top 10
    // row (180 px high), a poster row and the carousel, under the tag it
    // opens the page with.
    void tappedPostersFly() {
        ui::timing::setScale(1.0);
        const auto instantAgain = qScopeGuard([] { ui::timing::setScale(0.0); });
        const QSize saved = _root->root->size();
        _root->root->resize(1280, 1600);
        auto* tab = new HomeTab;
        _root->navigator()->push(tab, ui::Transition::None);
        _root->root->show();
        QVERIFY(catalogueLoaded());
        QVERIFY(QTest::qWaitFor([&] { return tab->bodyState() == HomeTab::BodyState::Content; }, 5000));
        ui::Navigator* nav = _root->navigator();
        const auto opensWithFlight = [&](const std::function<void()>& tap, const QString& tag) {
            tap();
            ui::HeroFlight* flight = nav->heroFlight();
            const QString flew = flight ? flight->tag() : QString();
            const bool details = nav->top()->page()->inherits("DetailsScreen");
            nav->finishTransition();
            if (details) nav->pop();
            nav->finishTransition();
            if (!details || flew != tag) qWarning() << "opened details:" << details << "flew:" << flew << "for" << tag;
            return details && flew == tag;
        };

        auto* top10 = tab->findChild<QWidget*>(QStringLiteral("Top10"));
        QVERIFY(top10);
        QCOMPARE(top10->findChild<ui::HorizontalStrip*>()->height(), 180);
        Top10Card* card = top10->findChildren<Top10Card*>().value(0);
        QVERIFY(card);
        // Once laid out, the card is on screen.
        QTRY_VERIFY(ui::findHero(tab, card->heroTag()));
        QVERIFY(opensWithFlight([&] { QTest::mouseClick(card->focusable(), Qt::LeftButton); }, card->heroTag()));

        auto* view = tab->findChild<QListView*>(QStringLiteral("row:tendencias"));
        QVERIFY(view);
        const MoviePtr first = _root->root->moviesProvider().trending.value(0);
        QVERIFY(opensWithFlight(
            [&] {
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                                  view->visualRect(view->model()->index(0, 0)).center());
            },
            QStringLiteral("tendencias_") + *first->id()));

        QWidget* watch = nullptr;
        for (QWidget* w : tab->findChildren<QWidget*>())
            if (w->accessibleName().startsWith(QLatin1String("Ver ahora: ")) && w->isVisibleTo(tab)) watch = w;
        QVERIFY(watch);
        auto* carousel = tab->findChild<DynamicCarousel*>();
        QVERIFY(carousel);
        const MoviePtr featured = carousel->items().value(carousel->currentItemIndex());
        QVERIFY(featured);
        QVERIFY(opensWithFlight([&] { QTest::mouseClick(watch, Qt::LeftButton, {}, watch->rect().center()); },
                                QStringLiteral("featured_") + *featured->id()));
        nav->pop();
        nav->finishTransition();
        _root->root->resize(saved);
    }

    // The home page scrolled, a poster row scrolled sideways with the
    // keyboard on its fifth card, the Top 10 strip scrolled and the carousel
    // on its third page; then the catalogue store notifies. The page keeps
    // all of it; only what changed looks new.
    void notificationsKeepThePlace_data() {
        QTest::addColumn<QString>("change");
        for (const char* c : {"same lists", "same titles anew", "one added first", "one removed before",
                              "current renamed", "carousel page renamed"})
            QTest::newRow(c) << QString::fromLatin1(c);
    }
    void notificationsKeepThePlace() {
        QFETCH(QString, change);
        MoviesProvider& store = _root->root->moviesProvider();
        auto* tab = new HomeTab;
        _root->navigator()->push(tab, ui::Transition::None);
        _root->root->resize(1280, 800);
        _root->root->show();
        QVERIFY(catalogueLoaded());
        const auto saved = std::tuple{store.movieList, store.seriesList, store.animeList, store.trending,
                                      store.recentlyAdded, store.carouselMix};
        // Forty movies, most viewed first, the newest last.
        QList<MoviePtr> movies;
        const QDateTime base = QDateTime::currentDateTimeUtc().addDays(-100);
        for (int i = 1; i <= 40; ++i)
            movies << Movie::create({.id = QStringLiteral("p%1").arg(i), .titulo = QStringLiteral("P%1").arg(i),
                                     .vistas = 1000 - 10 * i, .type = QStringLiteral("movie"),
                                     .createdAt = Timestamp::fromDateTime(base.addDays(i))});
        const auto apply = [&](const QList<MoviePtr>& list, const QList<MoviePtr>& carousel) {
            store.movieList = list;
            store.seriesList.clear();
            store.animeList.clear();
            store.trending = list;  // most viewed first
            store.recentlyAdded = QList<MoviePtr>(list.rbegin(), list.rend());
            store.carouselMix = carousel;
            emit store.changed();
        };
        apply(movies, movies.mid(0, 3));
        QCoreApplication::processEvents();

        auto* row = tab->findChild<QListView*>(QStringLiteral("row:tendencias"));
        auto* top10 = tab->findChild<QScrollArea*>(QStringLiteral("Top10Strip"));
        auto* page = tab->findChild<QScrollArea*>();
        DynamicCarousel* carousel = tab->carousel();
        QVERIFY(row && top10 && page && carousel);
        const auto titleAt = [](QListView* v, const QModelIndex& i) { return v->model()->data(i).toString(); };
        row->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < 4; ++i) QTest::keyClick(row, Qt::Key_Right);
        QCOMPARE(titleAt(row, row->currentIndex()), QStringLiteral("P5"));
        row->horizontalScrollBar()->setValue(300);
        top10->horizontalScrollBar()->setValue(100);
        page->verticalScrollBar()->setValue(200);
        carousel->tick();
        carousel->tick();
        QCoreApplication::processEvents();
        QCOMPARE(carousel->currentPage(), 2);
        const QString firstShown = titleAt(row, row->indexAt(QPoint(1, 1)));
        QCOMPARE(firstShown, QStringLiteral("P3"));
        const int rowScroll = row->horizontalScrollBar()->value();
        const int pageScroll = page->verticalScrollBar()->value();
        QPointer<QWidget> hero = carousel->pageWidget(2);
        // The cards shown (those replaced are hidden until they are deleted).
        const auto shownCards = [tab] {
            QList<Top10Card*> out;
            for (Top10Card* c : tab->findChildren<Top10Card*>())
                if (!c->isHidden()) out << c;
            return out;
        };
        QHash<QString, QPointer<QWidget>> cards;  // by id and rank
        for (Top10Card* c : shownCards())
            cards.insert(*c->movie()->id() + QLatin1Char('#') + QString::number(c->rank()), c);
        QCOMPARE(cards.size(), 10);

        QList<MoviePtr> next;
        for (const MoviePtr& m : movies) next << (change == QLatin1String("same lists") ? m : Movie::create(m->fields()));
        QList<MoviePtr> carouselNext = next.mid(0, 3);
        QString currentAfter = QStringLiteral("P5");
        QString renamedId;
        if (change == QLatin1String("one added first"))
            next.prepend(Movie::create({.id = QStringLiteral("p0"), .titulo = QStringLiteral("P0"), .vistas = 5000,
                                        .type = QStringLiteral("movie"), .createdAt = Timestamp::fromDateTime(base)}));
        if (change == QLatin1String("one removed before")) next.removeAt(1);
        const auto rename = [&](QList<MoviePtr>& list, int at, const QString& name) {
            MovieFields f = list[at]->fields();
            f.titulo = name;
            list[at] = Movie::create(std::move(f));
            renamedId = *list[at]->id();
        };
        if (change == QLatin1String("current renamed")) {
            rename(next, 4, QStringLiteral("P5 cambiado"));
            currentAfter = QStringLiteral("P5 cambiado");
        }
        if (change == QLatin1String("carousel page renamed")) {
            rename(next, 2, QStringLiteral("P3 cambiado"));
            carouselNext[2] = next[2];
        }
        if (change == QLatin1String("same lists"))
            emit store.changed();
        else
            apply(next, carouselNext);
        QCoreApplication::processEvents();

        QCOMPARE(_root->root->focusWidget(), row);
        QCOMPARE(titleAt(row, row->currentIndex()), currentAfter);
        QCOMPARE(titleAt(row, row->indexAt(QPoint(1, 1))), renamedId == QLatin1String("p3") ? QStringLiteral("P3 cambiado") : firstShown);
        if (!change.startsWith(QLatin1String("one "))) QCOMPARE(row->horizontalScrollBar()->value(), rowScroll);
        QCOMPARE(page->verticalScrollBar()->value(), pageScroll);
        QCOMPARE(top10->horizontalScrollBar()->value(), 100);
        // A Top 10 card stays while its title keeps its rank and its look.
        QCOMPARE(shownCards().size(), 10);
        for (Top10Card* c : shownCards()) {
            const QString key = *c->movie()->id() + QLatin1Char('#') + QString::number(c->rank());
            QCOMPARE(cards.value(key).data() == c, cards.contains(key) && *c->movie()->id() != renamedId);
        }
        // The carousel keeps its page; the page is built anew only when its title changed.
        QCOMPARE(carousel->currentPage(), 2);
        QCOMPARE(carousel->pageWidget(2) == hero.data() && hero, change != QLatin1String("carousel page renamed"));
        QCOMPARE(carousel->pageWidget(2)->findChild<QWidget*>(QStringLiteral("VerAhora"))->accessibleName(),
                 QStringLiteral("Ver ahora: ") + carouselNext[2]->titulo().value_or(QString()));

        std::tie(store.movieList, store.seriesList, store.animeList, store.trending, store.recentlyAdded,
                 store.carouselMix) = saved;
        emit store.changed();
        _root->navigator()->pop();
        _root->navigator()->finishTransition();
    }

    // Three items: after four ticks page 4 shows the second item and the
    // second dot is lit; a new list of two keeps the page (item 0); no tick runs once the carousel is gone.
    void carouselPages() {
        QList<MoviePtr> items;
        for (int i = 0; i < 3; ++i) items << Movie::create({.id = QString::number(i), .titulo = QStringLiteral("F%1").arg(i)});
        auto* carousel = new DynamicCarousel(items);
        carousel->tick();  // not shown yet: nothing moves
        QCOMPARE(carousel->currentPage(), 0);
        carousel->resize(1000, DynamicCarousel::kHeight);
        carousel->show();
        // The title's lines are 1.1 × its 36 px apart: one line, 40 px high.
        const auto titles = carousel->findChildren<ui::Label*>(QStringLiteral("heroTitle"));
        QVERIFY(!titles.isEmpty());
        for (ui::Label* t : titles) {
            QCOMPARE(t->lineHeight(), 1.1);
            if (t->isVisibleTo(carousel)) QCOMPARE(t->height(), 40);
        }
        QVERIFY(QTest::qWaitForWindowExposed(carousel));
        // The lit dot, drawn 20 px from the right and 30 px from the bottom:
        // n dots of 8 px with 4 px on either side.
        const auto litDots = [&] {
            const QImage shot = carousel->grab().toImage();
            const int n = int(carousel->items().size());
            QString lit;
            for (int i = 0; i < n; ++i) {
                const QPoint centre(1000 - 20 - n * 16 + i * 16 + 8, DynamicCarousel::kHeight - 30 - 4);
                const QColor c = shot.pixelColor(centre);
                const bool red = c.red() > 180 && c.green() < 100;
                const bool dim = !red && c.red() > 40 && qAbs(c.red() - c.green()) < 10;
                lit += red ? QLatin1Char('*') : dim ? QLatin1Char('o') : QLatin1Char('?');
            }
            return lit;
        };
        QCOMPARE(litDots(), QStringLiteral("*oo"));
        // A window of its own, it may take the keyboard onto its button,
        // which holds the page: the keyboard is elsewhere here.
        QLineEdit elsewhere;
        QVERIFY(takeKeyboard(elsewhere));
        for (int i = 0; i < 4; ++i) carousel->tick();
        QCOMPARE(carousel->currentPage(), 4);
        QCOMPARE(carousel->currentItemIndex(), 1);
        QCOMPARE(litDots(), QStringLiteral("o*o"));
        carousel->setItems(items.mid(0, 2));
        QCOMPARE(carousel->currentPage(), 4);
        QCOMPARE(carousel->currentItemIndex(), 0);
        QCOMPARE(litDots(), QStringLiteral("*o"));

        DynamicCarousel::setAdvanceMs(20);
        auto* timed = new DynamicCarousel(items);
        timed->resize(800, DynamicCarousel::kHeight);
        timed->show();
        QVERIFY(QTest::qWaitFor([&] { return timed->ticks() >= 2; }, 3000));
        QPointer<DynamicCarousel> gone(timed);
        delete timed;
        QTest::qWait(100);  // a timer left running would tick a dead carousel here
        QVERIFY(!gone);
        DynamicCarousel::setAdvanceMs(-1);
        delete carousel;
    }

    // A page that leaves the view is kept for its title: when the title
    // comes round again it shows on the same page (built, laid out and its
    // backdrop decoded once), unless the store has since changed how the
    // title looks or dropped it; never more pages are kept than titles.
    void carouselKeepsPagesByTitle_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("samePage");
        QTest::newRow("none") << QString() << true;
        QTest::newRow("same titles anew") << QStringLiteral("anew") << true;
        QTest::newRow("first renamed") << QStringLiteral("renamed") << false;
        QTest::newRow("first dropped") << QStringLiteral("dropped") << false;
    }
    void carouselKeepsPagesByTitle() {
        QFETCH(QString, change);
        QFETCH(bool, samePage);
        QList<MoviePtr> items;
        for (int i = 0; i < 3; ++i) items << Movie::create({.id = QString::number(i), .titulo = QStringLiteral("F%1").arg(i)});
        DynamicCarousel carousel(items);
        carousel.resize(1000, DynamicCarousel::kHeight);
        carousel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&carousel));
        // The keyboard elsewhere (on the carousel's button, it would hold the page).
        QLineEdit elsewhere;
        QVERIFY(takeKeyboard(elsewhere));
        QPointer<QWidget> first = carousel.pageWidget(0);
        QVERIFY(first);
        carousel.tick();
        QCOMPARE(carousel.currentPage(), 1);
        QVERIFY(carousel.keptPages().contains(first.data()));
        QVERIFY(first->isHidden());

        QList<MoviePtr> next = items;
        if (change == QLatin1String("anew"))
            for (MoviePtr& m : next) m = Movie::create(m->fields());
        if (change == QLatin1String("renamed")) {
            MovieFields f = items[0]->fields();
            f.titulo = QStringLiteral("F0 cambiado");
            next[0] = Movie::create(std::move(f));
        }
        if (change == QLatin1String("dropped")) next.removeFirst();
        if (!change.isEmpty()) carousel.setItems(next);
        // On to page 3, which shows the first item again (the second of two
        // once the first is dropped).
        carousel.tick();
        carousel.tick();
        QWidget* shown = carousel.pageWidget(3);
        QVERIFY(shown && shown->isVisible());
        QCOMPARE(shown == first.data(), samePage);
        if (!samePage) QTRY_VERIFY(!first);
        const MoviePtr& title = next.at(DynamicCarousel::itemIndexFor(3, int(next.size())));
        QCOMPARE(shown->findChild<QWidget*>(QStringLiteral("VerAhora"))->accessibleName(),
                 QStringLiteral("Ver ahora: ") + *title->titulo());
        QVERIFY(carousel.keptPages().size() <= next.size());
        for (QWidget* kept : carousel.keptPages()) QVERIFY(kept->isHidden());
    }

    // What a walk through the accessibility tree finds and presses: the
    // carousel's item and "Ver ahora", a poster, a Top 10 card, the app bar,
    // the bar's tabs, a continue-watching card and its delete dialog.
    void accessibleTree() {
        ui::installPressableAccessibility();  // as the toolkit's start does
        QVERIFY(QCoro::waitFor([this]() -> QCoro::Task<bool> {
            WatchProgress p;
            p.movieId = QStringLiteral("a11y-1");
            p.title = QStringLiteral("Guardado A");
            p.type = QStringLiteral("movie");
            p.position = 60;
            p.duration = 600;
            p.videoUrl = QStringLiteral("http://127.0.0.1:9/v.mp4");
            co_await _root->history->saveProgress(p);
            co_return true;
        }()));
        auto* shell = new HomeScreen;
        _root->navigator()->push(shell, ui::Transition::None);
        _root->root->resize(1280, 800);
        _root->root->show();
        QVERIFY(catalogueLoaded());
        MoviesProvider& catalogue = _root->root->moviesProvider();
        QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(shell);
        const QString featuredTitle = catalogue.carouselMix.first()->titulo().value_or(QString());
        QVERIFY(QTest::qWaitFor([&] { return findAccessible(tree, QAccessible::Button, QStringLiteral("Ver ahora: ") + featuredTitle); }, 5000));

        const QString featured = catalogue.carouselMix.first()->titulo().value_or(QString());
        // The carousel is a group that tells the title it shows; its button says what it opens.
        QAccessibleInterface* carousel = findAccessible(tree, QAccessible::Grouping, QStringLiteral("Destacados"));
        QVERIFY(carousel);
        QCOMPARE(carousel->text(QAccessible::Description), featured);
        QVERIFY(findAccessible(carousel, QAccessible::Button, QStringLiteral("Ver ahora: ") + featured));
        QVERIFY2(findAccessible(tree, QAccessible::ListItem, catalogue.trending.first()->titulo().value_or(QString())),
                 "a poster of the trending row");
        QVERIFY(findAccessible(tree, QAccessible::Button,
                               QStringLiteral("Top 1: ") + catalogue.top10Global().first()->titulo().value_or(QString())));
        for (const char* name : {"Menú", "Buscar", "Estrenos Recientes", "Mi Lista", "Cambiar perfil"})
            QVERIFY2(findAccessible(tree, QAccessible::Button, QString::fromUtf8(name)), name);

        const int depth = _root->navigator()->depth();
        // "Ver ahora" opens the featured title, the avatar the profile chooser.
        for (const auto& [name, page] :
             {std::pair{"Ver ahora: ", "DetailsScreen"}, {"Cambiar perfil", "ProfileSelectionScreen"}}) {
            const QString button = QString::fromUtf8(name) + (QString::fromUtf8(page) == QLatin1String("DetailsScreen") ? featuredTitle : QString());
            QVERIFY2(press(findAccessible(tree, QAccessible::Button, button)), name);
            QTRY_COMPARE(_root->navigator()->depth(), depth + 1);
            QCOMPARE(_root->navigator()->top()->page()->objectName(), QString::fromUtf8(page));
            _root->navigator()->pop();
            _root->navigator()->finishTransition();
        }

        // A poster row is named as its header reads, without the emoji; its
        // posters open by their press action, as a tap does.
        QAccessibleInterface* trendingRow = findAccessible(tree, QAccessible::List, QStringLiteral("Tendencias"));
        QVERIFY(trendingRow);
        QAccessibleInterface* poster = trendingRow->child(0);
        QCOMPARE(poster->text(QAccessible::Name), catalogue.trending.first()->titulo().value_or(QString()));
        QVERIFY(press(poster));
        QTRY_COMPARE(_root->navigator()->depth(), depth + 1);
        QCOMPARE(_root->navigator()->top()->page()->objectName(), QStringLiteral("DetailsScreen"));
        _root->navigator()->pop();
        _root->navigator()->finishTransition();

        // Tab follows the page's reading order: the app bar, the carousel's
        // button, the Top 10 row, then the rows.
        QStringList order;
        for (QWidget* w : ui::readingOrder(shell->page(0))) order << w->accessibleName();
        const QStringList start{"Menú", "Buscar", "Estrenos Recientes", "Mi Lista", "Cambiar perfil",
                                QStringLiteral("Ver ahora: ") + featured};
        QCOMPARE(order.mid(0, start.size()), start);
        QVERIFY(order.indexOf(QStringLiteral("Top 1: ") + catalogue.top10Global().first()->titulo().value_or(QString())) >
                order.indexOf(QStringLiteral("Ver ahora: ") + featured));
        QVERIFY(order.indexOf(QStringLiteral("Tendencias")) > order.indexOf(QStringLiteral("Top 1: ") + catalogue.top10Global().first()->titulo().value_or(QString())));

        // The bar's tabs are page tabs; pressing one chooses it.
        QVERIFY(press(findAccessible(tree, QAccessible::PageTab, QStringLiteral("Películas"))));
        QTRY_COMPARE(shell->currentIndex(), 1);
        QVERIFY(press(findAccessible(tree, QAccessible::PageTab, QStringLiteral("Inicio"))));
        QTRY_COMPARE(shell->currentIndex(), 0);

        // The card's menu action is its long press: the delete dialog.
        QAccessibleInterface* card = findAccessible(tree, QAccessible::Button, QStringLiteral("Guardado A"));
        QVERIFY(card);
        QVERIFY(card->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        QVERIFY(press(card, QAccessibleActionInterface::showMenuAction()));
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(_root->root.get());
        QAccessibleInterface* dialog = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (dialog = findAccessible(window, QAccessible::Dialog, QStringLiteral("Eliminar del historial"))); }, 3000));
        QVERIFY(press(findAccessible(dialog, QAccessible::Button, QStringLiteral("Eliminar"))));
        QTRY_VERIFY(_root->history->history().isEmpty());
        _root->navigator()->pop();
        _root->navigator()->finishTransition();
    }

    // The carousel does not move on while the keyboard is on its button (a
    // reader said that page's title), nor while it is away on something over
    // the home page; once the keyboard is elsewhere on the home page, it does.
    void carouselStaysWhileItHasTheKeyboard() {
        auto* tab = new HomeTab;
        QVERIFY(showActive(tab));
        DynamicCarousel* carousel = tab->carousel();
        QVERIFY(carousel && carousel->items().size() > 1);
        const qint64 page = carousel->currentPage();
        QWidget* watch = carousel->pageWidget(page)->findChild<QWidget*>(QStringLiteral("VerAhora"));
        QVERIFY(watch);
        watch->setFocus(Qt::TabFocusReason);
        QVERIFY(watch->hasFocus());
        carousel->tick();
        QCoreApplication::processEvents();
        QCOMPARE(carousel->currentPage(), page);
        QCOMPARE(QApplication::focusWidget(), watch);
        // The keyboard on something over the home page (a page pushed on
        // it) comes back to the button: the page still stays.
        auto* over = new QLineEdit(_root->root.get());
        over->show();
        over->setFocus(Qt::OtherFocusReason);
        QVERIFY(over->hasFocus());
        carousel->tick();
        QCoreApplication::processEvents();
        QCOMPARE(carousel->currentPage(), page);
        delete over;
        auto* header = tab->findChild<TVFocusable*>(QStringLiteral("section:Tendencias 🔥"));
        QVERIFY(header);
        header->setFocus(Qt::TabFocusReason);
        carousel->tick();
        QCoreApplication::processEvents();
        QCOMPARE(carousel->currentPage(), page + 1);
    }

    // The section headers and the continue-watching cards wear the focus
    // wrapper's look; the releases sheet keeps its title row while its list
    // scrolls, and its kind chips are as large as their text.
    void focusLooksAndReleasesSheet() {
        QVERIFY(QCoro::waitFor([this]() -> QCoro::Task<bool> {
            WatchProgress p;
            p.movieId = QStringLiteral("look-1");
            p.title = QStringLiteral("Guardado B");
            p.type = QStringLiteral("movie");
            p.position = 120;
            p.duration = 600;
            co_await _root->history->saveProgress(p);
            co_return true;
        }()));
        auto* tab = new HomeTab;
        QVERIFY(showActive(tab));
        auto* header = tab->findChild<TVFocusable*>(QStringLiteral("section:Tendencias 🔥"));
        QVERIFY(header);
        header->setFocus(Qt::TabFocusReason);
        QVERIFY(header->isFocusedLook());
        QCOMPARE(header->scale(), 1.05);
        auto* row = tab->findChild<ContinueWatchingRow*>();
        QVERIFY(row && row->cardCount() > 0);
        auto* card = qobject_cast<TVFocusable*>(row->card(0));
        QVERIFY(card);
        QCOMPARE(card->accessibleName(), QStringLiteral("Guardado B"));
        card->setFocus(Qt::TabFocusReason);
        QVERIFY(card->isFocusedLook());
        QVERIFY(!header->isFocusedLook());

        QPushButton* releases = nullptr;
        for (QPushButton* b : tab->findChildren<QPushButton*>())
            if (b->accessibleName() == QStringLiteral("Estrenos Recientes")) releases = b;
        QVERIFY(releases);
        releases->click();
        QWidget* sheet = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (sheet = _root->root->findChild<QWidget*>("ReleasesSheet")); }, 3000));
        QTest::qWait(400);
        auto* list = sheet->findChild<QScrollArea*>("ReleasesList");
        QVERIFY(list);
        const auto chips = sheet->findChildren<QLabel*>("ReleaseKind");
        QVERIFY(!chips.isEmpty());
        for (QLabel* chip : chips) {
            QCOMPARE(chip->size(), chip->sizeHint());
            QVERIFY2(chip->height() < 24, qPrintable(QString::number(chip->height())));
        }
        QLabel* title = nullptr;
        for (QLabel* l : sheet->findChildren<QLabel*>())
            if (l->text() == QStringLiteral("Estrenos Recientes 🍿")) title = l;
        QVERIFY(title);
        const QPoint titleAt = title->mapTo(_root->root.get(), QPoint());
        QDir().mkpath(buildpaths::binaryDir() + QStringLiteral("/screenshots"));
        _root->root->grab().save(buildpaths::binaryDir() + QStringLiteral("/screenshots/home_releases_sheet.png"));
        QVERIFY(list->verticalScrollBar()->maximum() > 0);
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        QCOMPARE(title->mapTo(_root->root.get(), QPoint()), titleAt);
        QTest::keyClick(list, Qt::Key_Escape);
        QTRY_VERIFY(!_root->root->findChild<QWidget*>("ReleasesSheet"));
        _root->navigator()->pop();
        _root->navigator()->finishTransition();
    }

    // The shell with the sample catalogue, posters painted.
    void screenshot() {
        ui::timing::setScale(1.0);
        auto* shell = new HomeScreen;
        _root->navigator()->push(shell, ui::Transition::None);
        _root->root->resize(1280, 800);
        _root->root->show();
        QVERIFY(catalogueLoaded());
        QTest::qWait(2500);
        const QImage shot = _root->root->grab().toImage();
        QDir().mkpath(buildpaths::binaryDir() + QStringLiteral("/screenshots"));
        QVERIFY(shot.save(buildpaths::binaryDir() + QStringLiteral("/screenshots/home.png")));
        // Below the carousel: the continue-watching row, the Top 10 and the rows.
        for (QScrollArea* area : shell->findChildren<QScrollArea*>())
            if (area->isVisible() && area->verticalScrollBar()->maximum() > 500) area->verticalScrollBar()->setValue(560);
        QTest::qWait(1500);
        QVERIFY(_root->root->grab().save(buildpaths::binaryDir() + QStringLiteral("/screenshots/home_rows.png")));
        ui::timing::setScale(0.0);
    }
};

static hometest::Register<TestHomeTab> registeredTestHomeTab;

#include "tst_home_tab.moc"
