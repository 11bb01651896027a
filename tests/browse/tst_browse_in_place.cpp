// The catalogue grids, the search results and the favourites grid keep the
// user's place when their store notifies: the scroll position, the current
// title, the keyboard focus with its look and the typed query survive; only
// the cells of titles that changed show something new.

#include <QApplication>
#include <algorithm>
#include <QLineEdit>
#include <QScrollArea>
#include <QSignalSpy>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include "app/providers/favorites_provider.h"
#include "app/providers/movies_provider.h"
#include "app/screens/anime_screen.h"
#include "app/screens/catalogue_grid_screen.h"
#include "app/screens/favorites_screen.h"
#include "app/screens/movies_screen.h"
#include "app/screens/search_screen.h"
#include "app/screens/section_screen.h"
#include "app/services/preferences.h"
#include "app/widgets/poster_cell.h"
#include "tests/backend/async_support.h"
#include "tests/browse/browse_test_support.h"
#include "tests/support/test_main.h"
#include "ui/theme.h"
#include "ui/timing.h"

using namespace browsetest;

namespace {

// `count` titles of `type`, ids from 1, views falling so that every grid
// order keeps the list's order; every title's name holds "t".
QList<MoviePtr> titles(int count, const QString& type) {
    QList<MoviePtr> out;
    for (int i = 1; i <= count; ++i) {
        MovieFields f;
        f.id = QString::number(i);
        f.titulo = QStringLiteral("Título %1").arg(i);
        f.vistas = 1000 - i;
        f.anio = 2020;
        f.type = type;
        out << Movie::create(std::move(f));
    }
    return out;
}

MoviePtr renamed(const MoviePtr& m, const QString& name) {
    MovieFields f = m->fields();
    f.titulo = name;
    return Movie::create(std::move(f));
}

MoviePtr withViews(const MoviePtr& m, qint64 views) {
    MovieFields f = m->fields();
    f.vistas = views;
    return Movie::create(std::move(f));
}

// What a notification brings, against the list shown (the current title is
// at row `current`).
enum class Change {
    SameList,
    SameTitlesAnew,
    AddedBefore,
    RemovedBefore,
    CurrentRemoved,
    CurrentChanged,
    CurrentChangedAlone,  // the other titles are the objects shown
    MovedBefore,
};

QList<MoviePtr> changed(const QList<MoviePtr>& shown, Change change, int current) {
    QList<MoviePtr> out;
    for (const MoviePtr& m : shown) out << Movie::create(m->fields());  // a fetch brings new objects
    switch (change) {
    case Change::SameList: return shown;
    case Change::SameTitlesAnew: break;
    case Change::AddedBefore: {
        MovieFields f = shown.first()->fields();
        f.id = QStringLiteral("500");
        f.titulo = QStringLiteral("Título nuevo");
        f.vistas = shown[2]->vistas();  // stays at row 3 in every order
        out.insert(3, Movie::create(std::move(f)));
        break;
    }
    case Change::RemovedBefore: out.removeAt(3); break;
    case Change::CurrentRemoved: out.removeAt(current); break;
    case Change::CurrentChanged: out[current] = renamed(out[current], QStringLiteral("Título cambiado")); break;
    case Change::CurrentChangedAlone:
        out = shown;
        out[current] = renamed(out[current], QStringLiteral("Título cambiado"));
        break;
    case Change::MovedBefore: out[current + 6] = withViews(out[current + 6], 5000); break;
    }
    return out;
}

QString idAt(const TitleListModel* model, int row) {
    const MoviePtr m = model->titleAt(row);
    return m && m->id() ? *m->id() : QString();
}

}  // namespace

class TestBrowseInPlace : public QObject {
    Q_OBJECT
    QTemporaryDir _dir;

    // The changes of the table, and what the current cell shows after them
    // (the 15th title is current before).
    struct Row {
        const char* name;
        Change change;
        const char* currentAfter;
        const char* textAfter;
    };
    static QList<Row> changeRows() {
        return {{"same list", Change::SameList, "15", "Título 15"},
                {"same titles, new objects", Change::SameTitlesAnew, "15", "Título 15"},
                {"one added before", Change::AddedBefore, "15", "Título 15"},
                {"one removed before", Change::RemovedBefore, "15", "Título 15"},
                {"current removed: its neighbour", Change::CurrentRemoved, "16", "Título 16"},
                {"current changed", Change::CurrentChanged, "15", "Título cambiado"},
                {"current changed alone", Change::CurrentChangedAlone, "15", "Título cambiado"}};
    }
    static void changeColumns() {
        QTest::addColumn<Change>("change");
        QTest::addColumn<QString>("currentAfter");  // the id of the current title after it
        QTest::addColumn<QString>("textAfter");     // what the current cell shows after it
    }

private slots:
    void initTestCase() {
        ui::timing::setScale(0.0);
        ui::applyTheme(*qApp);
        QVERIFY(loadIcons());
        Preferences::setStorePath(_dir.filePath("prefs.ini"));
        Preferences::resetInstance();
    }
    void cleanup() { flushDeletes(); }

    // A catalogue grid scrolled and moved through by keyboard, then the store notifies.
    void gridKeepsItsPlace_data() {
        QTest::addColumn<bool>("anime");
        changeColumns();
        for (bool anime : {false, true})
            for (const Row& r : changeRows())
                QTest::newRow(qPrintable(QString::fromLatin1(anime ? "anime: " : "movies: ") + QLatin1String(r.name)))
                    << anime << r.change << QString::fromLatin1(r.currentAfter) << QString::fromUtf8(r.textAfter);
        QTest::newRow("anime: a title moves up past the current one")
            << true << Change::MovedBefore << QStringLiteral("15") << QStringLiteral("Título 15");
    }
    void gridKeepsItsPlace() {
        QFETCH(bool, anime);
        QFETCH(Change, change);
        QFETCH(QString, currentAfter);
        QFETCH(QString, textAfter);
        const QString type = anime ? QStringLiteral("anime") : QStringLiteral("movie");
        MoviesProvider store(MoviesProvider::StartFetch::No);
        (anime ? store.animeList : store.movieList) = titles(80, type);
        QWidget* screen = anime ? static_cast<QWidget*>(new AnimeScreen(store)) : new MoviesScreen(store);
        Stage s(screen, {1000, 700});
        auto* grid = screen->findChild<PosterGridView*>(QStringLiteral("grid"));
        QVERIFY(grid);
        QCOMPARE(grid->columns(), 4);
        auto* model = qobject_cast<TitleListModel*>(grid->model());

        // Two cells right and three rows down: the 15th title.
        grid->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        for (Qt::Key key : {Qt::Key_Right, Qt::Key_Right, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down})
            QTest::keyClick(grid, key);
        QCOMPARE(grid->currentIndex().row(), 14);
        QCOMPARE(idAt(model, 14), QStringLiteral("15"));
        grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->value() + 120);
        QCoreApplication::processEvents();
        const int scroll = grid->verticalScrollBar()->value();
        QVERIFY(scroll > 0);
        QCOMPARE(grid->focusProgress(), 1.0);

        QList<MoviePtr>& list = anime ? store.animeList : store.movieList;
        list = changed(list, change, 14);
        emit store.changed();
        QCoreApplication::processEvents();

        QCOMPARE(idAt(model, grid->currentIndex().row()), currentAfter);
        QCOMPARE(grid->currentIndex().data(Qt::AccessibleTextRole).toString(), textAfter);
        QCOMPARE(grid->verticalScrollBar()->value(), scroll);
        QCOMPARE(QApplication::focusWidget(), grid);
        QCOMPARE(grid->focusProgress(), 1.0);
        QCOMPARE(model->rowCount(), int(list.size()));
        const QList<MoviePtr> shown = static_cast<CatalogueGridScreen*>(screen)->_getFilteredMovies();
        for (int i = 0; i < shown.size(); ++i) QCOMPARE(model->titleAt(i)->titulo(), shown[i]->titulo());
        // The next arrow goes on from the current title, not from the first.
        const int row = grid->currentIndex().row();
        QTest::keyClick(grid, Qt::Key_Right);
        QCOMPARE(grid->currentIndex().row(), row + 1);
    }

    // A query typed into the field, the results scrolled, then the store notifies.
    void searchKeepsItsPlace_data() {
        changeColumns();
        for (const Row& r : changeRows())
            QTest::newRow(r.name) << r.change << QString::fromLatin1(r.currentAfter) << QString::fromUtf8(r.textAfter);
    }
    void searchKeepsItsPlace() {
        QFETCH(Change, change);
        QFETCH(QString, currentAfter);
        QFETCH(QString, textAfter);
        MoviesProvider store(MoviesProvider::StartFetch::No);
        store.movieList = titles(80, QStringLiteral("movie"));
        store.trending = store.movieList.mid(10, 10);
        auto* screen = new SearchScreen(store);
        Stage s(screen, {800, 700});
        // The trending row of the empty query, scrolled sideways.
        auto* trending = screen->findChild<QScrollArea*>(QStringLiteral("trendingRow"));
        QCoreApplication::processEvents();
        trending->horizontalScrollBar()->setValue(200);
        QCOMPARE(trending->horizontalScrollBar()->value(), 200);
        QHash<QString, QWidget*> cards;
        for (QWidget* card : screen->trendingCards())
            cards.insert(*static_cast<PosterCell*>(card)->movie()->id(), card);
        QCOMPARE(cards.size(), 10);
        screen->searchField()->setFocus();
        QTest::keyClicks(screen->searchField(), QStringLiteral("tit"));
        screen->searchField()->setCursorPosition(1);
        TitleListModel* results = screen->results();
        QCOMPARE(results->rowCount(), 80);
        PosterGridView* grid = screen->resultsGrid();
        QCoreApplication::processEvents();
        grid->verticalScrollBar()->setValue(400);
        QCoreApplication::processEvents();
        const int scroll = grid->verticalScrollBar()->value();
        QVERIFY(scroll > 0);

        const QList<MoviePtr> before = store.movieList;
        store.movieList = changed(store.movieList, change, 14);
        store.trending = store.movieList.mid(10, 10);
        emit store.changed();
        QCoreApplication::processEvents();

        // The cards of titles that show the same are the cards that were there.
        QCOMPARE(trending->horizontalScrollBar()->value(), 200);
        for (QWidget* card : screen->trendingCards()) {
            const MoviePtr m = static_cast<PosterCell*>(card)->movie();
            const bool same = std::any_of(before.begin() + 10, before.begin() + 20, [&](const MoviePtr& b) {
                return *b->id() == *m->id() && b->titulo() == m->titulo();
            });
            QCOMPARE(cards.value(*m->id()) == card, same);
        }
        QCOMPARE(screen->trendingCards().size(), 10);
        QCOMPARE(QApplication::focusWidget(), screen->searchField());
        QCOMPARE(screen->searchField()->text(), QStringLiteral("tit"));
        QCOMPARE(screen->searchField()->cursorPosition(), 1);
        QCOMPARE(grid->verticalScrollBar()->value(), scroll);
        QCOMPARE(results->rowCount(), int(store.movieList.size()));
        int row = -1;
        for (int i = 0; i < results->rowCount(); ++i)
            if (idAt(results, i) == currentAfter) row = i;
        QCOMPARE(results->index(row).data(Qt::AccessibleTextRole).toString(), textAfter);
        // A new query starts at the top.
        QTest::keyClick(screen->searchField(), Qt::Key_U);
        QCOMPARE(grid->verticalScrollBar()->value(), 0);
    }

    // The favourites grid follows its store in place; a section grid shows
    // the row it was opened with whatever the catalogue store does.
    void favouritesAndSectionKeepTheirPlace_data() {
        QTest::addColumn<int>("change");  // 0 none, 1 one added, -1 one removed
        QTest::newRow("same favourites") << 0;
        QTest::newRow("one added") << 1;
        QTest::newRow("one removed") << -1;
    }
    void favouritesAndSectionKeepTheirPlace() {
        QFETCH(int, change);
        Preferences::setStorePath(_dir.filePath(QStringLiteral("prefs-%1.ini").arg(QTest::currentDataTag())));
        Preferences::resetInstance();
        FavoritesProvider favorites;
        testasync::wait(favorites.loadFavorites());
        const QList<MoviePtr> base = titles(60, QStringLiteral("movie"));
        for (const MoviePtr& m : base.mid(0, 45)) QVERIFY(testasync::wait(favorites.toggleFavorite(m)));
        auto* screen = new FavoritesScreen(favorites);
        Stage s(screen, {800, 700});
        auto* grid = screen->findChild<PosterGridView*>(QStringLiteral("grid"));
        QCoreApplication::processEvents();
        grid->verticalScrollBar()->setValue(500);
        QCoreApplication::processEvents();
        const int scroll = grid->verticalScrollBar()->value();
        QVERIFY(scroll > 0);
        QSignalSpy resets(screen->model(), &QAbstractItemModel::modelReset);
        QSignalSpy inserted(screen->model(), &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(screen->model(), &QAbstractItemModel::rowsRemoved);
        if (change > 0) QVERIFY(testasync::wait(favorites.toggleFavorite(base[50])));
        if (change < 0) QVERIFY(testasync::wait(favorites.toggleFavorite(base[2])));
        if (change == 0) testasync::wait(favorites.loadFavorites());
        QCoreApplication::processEvents();
        QCOMPARE(grid->verticalScrollBar()->value(), scroll);
        QCOMPARE(screen->model()->titles(), favorites.favoriteItems());
        // Only the row of the title that came or went.
        QCOMPARE(resets.size(), 0);
        QCOMPARE(inserted.size(), change > 0 ? 1 : 0);
        QCOMPARE(removed.size(), change < 0 ? 1 : 0);

        MoviesProvider store(MoviesProvider::StartFetch::No);
        store.movieList = base;
        auto* section = new SectionScreen(QStringLiteral("Tendencias"), base);
        s.nav->push(section, ui::Transition::None);
        s.nav->finishTransition();
        QCoreApplication::processEvents();
        section->grid()->verticalScrollBar()->setValue(600);
        const int sectionScroll = section->grid()->verticalScrollBar()->value();
        store.movieList = changed(base, Change::CurrentRemoved, 3);
        emit store.changed();
        QCoreApplication::processEvents();
        QCOMPARE(section->grid()->verticalScrollBar()->value(), sectionScroll);
        QCOMPARE(section->model()->rowCount(), 60);
    }
};

REELVANE_TEST_MAIN(browse_in_place, TestBrowseInPlace)
#include "tst_browse_in_place.moc"
