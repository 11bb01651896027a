// The catalogue grids, the search, the section and the favourites screens
// against the local test backend's sample catalogue (real HTTP for the lists
// and the posters, a real SQLite cache, real preference files).

#include <QDir>
#include <QLabel>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app/config/app_config.h"
#include "app/providers/favorites_provider.h"
#include "app/providers/movies_provider.h"
#include "app/screens/anime_screen.h"
#include "app/navigation/details_opener.h"
#include "app/screens/favorites_screen.h"
#include "app/screens/movies_screen.h"
#include "app/screens/search_screen.h"
#include "app/screens/section_screen.h"
#include "app/screens/series_screen.h"
#include "app/services/database_worker.h"
#include "app/services/preferences.h"
#include "app/utils/catalogue_rules.h"
#include "app/widgets/genre_picker_sheet.h"
#include "app/widgets/poster_cell.h"
#include "app/widgets/shimmer_loader.h"
#include "app/widgets/year_picker_sheet.h"
#include "testbackend/test_backend.h"
#include "tests/backend/async_support.h"
#include "tests/browse/browse_test_support.h"
#include "tests/core_catalogue/core_test_support.h"
#include "ui/image_loader.h"
#include "ui/modal.h"
#include "ui/theme.h"
#include "ui/timing.h"
#include "testbackend/build_paths.h"
#include "tests/support/test_main.h"

using namespace browsetest;

namespace {

// Records what the details opener installed in initTestCase last received, so a test can check
// which title a click or key opened and with which tag; init resets it to defaults before each
// test, so count starts at zero.
struct Opened {
    MoviePtr movie;
    QString tag;
    // Counts every opener call since init; tests check it rises by exactly one per input to prove
    // a press opens a title once.
    int count = 0;
};

// Takes the top-left of the row's visual rect and adds half of cellSize() in each direction, so a
// click lands in the middle of that poster cell.
QPoint cellCenter(PosterGridView* grid, int row) {
    return grid->visualRect(grid->model()->index(row, 0)).topLeft() +
           QPoint(grid->cellSize().width() / 2, grid->cellSize().height() / 2);
}

// Processes pending events first, so a sheet opened by a click has been created and parented, then
// returns the first child of type Sheet under the window, or null if none, which callers check
// with QVERIFY.
template <typename Sheet>
Sheet* openSheet(QWidget* window) {
    QCoreApplication::processEvents();
    return window->findChild<Sheet*>();
}

// The backend's request log keeps growing until clearRequestLog, so this count is cumulative;
// callers subtract an earlier count to get the requests made in between. List requests are ignored
// and only paths under /site/posters/ count.
int posterRequests(const testbackend::TestBackend& backend) {
    int n = 0;
    for (const auto& r : backend.requestLog())
        if (r.path.startsWith(QStringLiteral("/site/posters/"))) ++n;
    return n;
}

}  // namespace

// One backend, one temporary directory and one MoviesProvider serve every test here; tests that
// change the provider's lists save and restore them, so later tests still see the sample
// catalogue.
class TestBrowseScreens : public QObject {
    Q_OBJECT

    testbackend::TestBackend _backend;
    // Holds the database, prefs.ini and the image disk cache; QTemporaryDir removes it when the
    // fixture is destroyed.
    QTemporaryDir _dir;
    // Built with StartFetch::No so the first fetch is started and awaited explicitly in
    // initTestCase.
    std::unique_ptr<MoviesProvider> _store;
    Opened _opened;

    // Called before reading pixels or counting poster requests: a short pause lets grids start
    // their downloads, the shared loader is then polled until none is in flight (at most 5 s), and
    // a further pause plus a synchronous repaint follows.
    void waitForPosters(QWidget* w) {
        // Until no poster download is left (or 5 s).
        QTest::qWait(50);
        QTRY_COMPARE_WITH_TIMEOUT(ui::ImageLoader::shared()->downloadsInFlight(), 0, 5000);
        QTest::qWait(100);
        w->repaint();
    }

    // Saves a grab of the whole window as <binary dir>/screenshots/<name>.png after the posters
    // have settled; a failed QVERIFY here returns only from this helper and marks the test failed.
    void shoot(QWidget* w, const QString& name) {
        waitForPosters(w);
        const QString dir = buildpaths::binaryDir() + QStringLiteral("/screenshots");
        QDir().mkpath(dir);
        QVERIFY(w->window()->grab().save(dir + "/" + name + ".png"));
    }

private slots:
    // Order matters: the backend must be running before its URL goes into the config, and the
    // config, database worker, preference path and image cache are all in place before the
    // provider is built and the first fetch runs.
    void initTestCase() {
        ui::timing::setScale(0.0);
        ui::applyTheme(*qApp);
        QVERIFY(loadIcons());
        QString error;
        QVERIFY2(_backend.start(&error), qPrintable(error));
        coretest::useBackend(_backend);
        AppConfig config = AppConfig::current();
        // Points the placeholder image at the local backend, so titles without a poster are also
        // served over real HTTP from the test backend.
        config.placeholderImageUrl = _backend.siteUrl().toString() + "/placeholder/300x450.png";
        AppConfig::setCurrent(config);
        setDatabaseWorker(std::make_unique<DatabaseWorker>(_dir.path()));
        Preferences::setStorePath(_dir.filePath("prefs.ini"));
        // Reset after setting the store path so the preferences singleton is rebuilt over the
        // temporary file.
        Preferences::resetInstance();
        ui::ImageLoader::shared()->setDiskCacheDirectory(_dir.filePath("images"));

        _store = std::make_unique<MoviesProvider>(MoviesProvider::StartFetch::No);
        // Every later test relies on this fetch: all three lists must hold titles and no error may
        // be set.
        testasync::wait(_store->fetchMovies());
        QVERIFY(!_store->movieList.isEmpty());
        QVERIFY(!_store->seriesList.isEmpty());
        QVERIFY(!_store->animeList.isEmpty());
        QVERIFY(!_store->errorMessage);

        // Replaces navigation with a recorder; the lambda captures this, so it is cleared in
        // cleanupTestCase before the fixture goes away.
        details_opener::setOpener([this](QWidget*, const MoviePtr& m, const QString& tag) {
            _opened.movie = m;
            _opened.tag = tag;
            ++_opened.count;
        });
    }
    // The opener is cleared first because it refers to this fixture; the provider is destroyed
    // before the database worker it may still use is removed.
    void cleanupTestCase() {
        details_opener::setOpener({});
        _store.reset();
        setDatabaseWorker(nullptr);
    }
    void init() { _opened = {}; }
    void cleanup() { flushDeletes(); }

    // Each pair pins both sides of a breakpoint: 800 px gives 2 columns, 801 gives 4, 1200 still
    // 4, 1201 gives 6.
    void columnsFollowTheWindow_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("800") << 800 << 2;
        QTest::newRow("801") << 801 << 4;
        QTest::newRow("1200") << 1200 << 4;
        QTest::newRow("1201") << 1201 << 6;
    }
    void columnsFollowTheWindow() {
        QFETCH(int, width);
        QFETCH(int, columns);
        auto* screen = new MoviesScreen(*_store);
        Stage s(screen, {width, 700});
        QCOMPARE(screen->columnCount(), columns);
        // The cells fill the row: `columns` slots side by side.
        PosterGridView* grid = screen->grid();
        // The first `columns` cells share the top row's y, and the cell at index `columns` sits
        // lower, so the row holds exactly that many.
        QCOMPARE(grid->visualRect(grid->model()->index(columns - 1, 0)).y(),
                 grid->visualRect(grid->model()->index(0, 0)).y());
        QVERIFY(grid->visualRect(grid->model()->index(columns, 0)).y() >
                grid->visualRect(grid->model()->index(0, 0)).y());
        // Resizing the window changes the columns.
        s.window.resize(width > 1000 ? 700 : 1300, 700);
        QCoreApplication::processEvents();
        QCOMPARE(screen->columnCount(), width > 1000 ? 2 : 6);
    }

    void loadingGrid() {
        auto* screen = new SeriesScreen(*_store);
        Stage s(screen, {1400, 900});
        // The flag is set on the provider directly, and changed() is emitted so the screen
        // re-reads it.
        _store->isLoading = true;
        emit _store->changed();
        QCOMPARE(screen->view(), CatalogueGridScreen::View::Loading);
        const auto shimmers = screen->findChildren<MovieCardShimmer*>();
        // Six shimmer cards at exactly two distinct x positions: the loading view lays them out in
        // two columns, even at 1400 px wide.
        QCOMPARE(shimmers.size(), 6);
        QSet<int> xs;
        for (auto* sh : shimmers) xs.insert(sh->mapTo(screen, QPoint()).x());
        QCOMPARE(xs.size(), 2);
        QVERIFY(!screen->findChild<QWidget*>("genreChip")->isVisible());
        _store->isLoading = false;
        emit _store->changed();
        QCOMPARE(screen->view(), CatalogueGridScreen::View::Grid);
    }

    void filtersThroughTheSheets() {
        auto* screen = new MoviesScreen(*_store);
        Stage s(screen, {1000, 800});
        const int all = _store->movieList.size();
        // Before any filter the count label and the model both hold the whole movie list.
        QCOMPARE(screen->countText(), QString::number(all) + " títulos");
        QCOMPARE(screen->model()->rowCount(), all);

        QTest::mouseClick(screen->findChild<QWidget*>("genreChip"), Qt::LeftButton);
        auto* genres = openSheet<GenrePickerSheet>(&s.window);
        QVERIFY(genres);
        QCOMPARE(genres->options(), _store->genreOptions);
        QCOMPARE(genres->selected(), QStringLiteral("Todos"));
        QAbstractButton* drama = nullptr;
        for (auto* c : genres->cells())
            if (c->text() == "Drama") drama = c;
        QVERIFY(drama);
        QTest::mouseClick(drama, Qt::LeftButton);
        // The picked cell closes the sheet; deferred deletions are flushed so findChild no longer
        // finds it.
        flushDeletes();
        QVERIFY(!s.window.findChild<GenrePickerSheet*>());
        QCOMPARE(screen->selectedGenre(), QStringLiteral("Drama"));
        const auto dramas = catalogue::filterForGrid(_store->movieList, "Drama", "Todos");
        QVERIFY(!dramas.isEmpty() && dramas.size() < all);
        QCOMPARE(screen->countText(), QString::number(dramas.size()) + " títulos");
        QCOMPARE(screen->model()->titles(), dramas);
        QCOMPARE(screen->findChild<QWidget*>("genreChip")->accessibleName(), QStringLiteral("Género: Drama"));

        QTest::mouseClick(screen->findChild<QWidget*>("yearChip"), Qt::LeftButton);
        auto* years = openSheet<YearPickerSheet>(&s.window);
        QVERIFY(years);
        QCOMPARE(years->options(), catalogue::yearOptions(QDate::currentDate()));
        // A year nobody has: the empty text, the bar and a count of 0 stay.
        QTest::mouseClick(years->cells().back(), Qt::LeftButton);
        flushDeletes();
        const QString year = catalogue::yearOptions(QDate::currentDate()).last();
        QCOMPARE(screen->selectedYear(), year);
        QCOMPARE(screen->findChild<QWidget*>("yearChip")->accessibleName(), "Año: " + year);
        const auto both = catalogue::filterForGrid(_store->movieList, "Drama", year);
        QCOMPARE(screen->model()->titles(), both);
        // The empty-state checks run only when the sample catalogue has no drama in that year;
        // otherwise only the rows are compared.
        if (both.isEmpty()) {
            QCOMPARE(screen->view(), CatalogueGridScreen::View::Empty);
            QCOMPARE(screen->findChild<QLabel*>("emptyText")->text(), QStringLiteral("No hay películas disponibles"));
            QCOMPARE(screen->countText(), QStringLiteral("0 títulos"));
        }
    }

    void tapAndSelectOpenDetails() {
        auto* screen = new AnimeScreen(*_store);
        Stage s(screen, {1000, 800});
        PosterGridView* grid = screen->grid();
        // The anime grid shows the anime list in sortForAnimeGrid order, computed here on a copy.
        QCOMPARE(screen->model()->titles(), [&] {
            QList<MoviePtr> l = _store->animeList;
            catalogue::sortForAnimeGrid(l);
            return l;
        }());
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellCenter(grid, 1));
        QCOMPARE(_opened.count, 1);
        QCOMPARE(_opened.movie, screen->model()->titleAt(1));
        // Grid opens carry the tag "anime_" followed by the title's id.
        QCOMPARE(_opened.tag, "anime_" + *screen->model()->titleAt(1)->id());

        grid->setFocus(Qt::TabFocusReason);
        grid->setCurrentIndex(grid->model()->index(2, 0));
        // Press, auto-repeated press and release go straight to the grid; the count rises by one
        // only, so only the first press opens a title.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Select, Qt::NoModifier);
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Select, Qt::NoModifier, QString(), true);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Select, Qt::NoModifier);
        QCoreApplication::sendEvent(grid, &press);
        QCoreApplication::sendEvent(grid, &repeat);
        QCoreApplication::sendEvent(grid, &release);
        QCOMPARE(_opened.count, 2);
        QCOMPARE(_opened.movie, screen->model()->titleAt(2));
        // Return and the space bar open the current title as Select does.
        grid->setCurrentIndex(grid->model()->index(3, 0));
        QTest::keyClick(grid, Qt::Key_Return);
        QCOMPARE(_opened.count, 3);
        QCOMPARE(_opened.movie, screen->model()->titleAt(3));
        // Space reopens the current title (row 3), which only the count shows here.
        QTest::keyClick(grid, Qt::Key_Space);
        QCOMPARE(_opened.count, 4);
    }

    void seriesErrorView() {
        // A movies screen is pushed above the series screen, so both exist while the error is set.
        auto* series = new SeriesScreen(*_store);
        auto* movies = new MoviesScreen(*_store);
        Stage s(series, {1000, 800});
        s.nav->push(movies, ui::Transition::None);
        // The offline fall-back with cached series: the error view with
        // "Reintentar" replaces them, and replaces an empty grid alike.
        _store->errorMessage = QStringLiteral("Modo Offline: Verificando conexión...");
        // First pass keeps the cached series, second clears them; both must end in the error view
        // with the message prefixed by "Error: ".
        for (const bool cached : {true, false}) {
            if (!cached) _store->seriesList.clear();
            emit _store->changed();
            QCOMPARE(_store->seriesList.isEmpty(), !cached);
            QCOMPARE(series->view(), CatalogueGridScreen::View::Error);
            QCOMPARE(series->findChild<QLabel*>("errorText")->text(),
                     QStringLiteral("Error: Modo Offline: Verificando conexión..."));
            QVERIFY(series->findChild<QPushButton*>("retryButton")->isVisibleTo(series));
        }
        // The other grids show no error view.
        QCOMPARE(movies->view(), CatalogueGridScreen::View::Grid);
        QVERIFY(!movies->findChild<QWidget*>("errorView"));

        // "Reintentar" loads the catalogue again, which clears the error.
        _backend.clearRequestLog();
        // The series screen is brought back on top, with its transition finished, before its retry
        // button is clicked.
        s.nav->pop();
        s.nav->finishTransition();
        QTest::mouseClick(series->findChild<QPushButton*>("retryButton"), Qt::LeftButton);
        // Real HTTP, so the reload gets up to 10 s to clear both the loading flag and the error.
        QTRY_VERIFY_WITH_TIMEOUT(!_store->isLoading && !_store->errorMessage, 10000);
        QVERIFY(!_backend.requestLog().isEmpty());
        QCOMPARE(series->view(), CatalogueGridScreen::View::Grid);
        QVERIFY(!_store->seriesList.isEmpty());
    }

    void bigGridIsLazy() {
        QList<MoviePtr> saved = _store->movieList;
        QList<MoviePtr> big;
        // Ten thousand titles, each with its own poster path "big<i>.png", so every request names
        // the row that asked for it.
        for (int i = 0; i < 10000; ++i)
            big << title({QString::number(i), QStringLiteral("Título %1").arg(i),
                          _backend.siteUrl().toString() + QStringLiteral("/posters/movie/big%1.png").arg(i), 2020, i});
        _store->movieList = big;
        _backend.clearRequestLog();
        auto* screen = new MoviesScreen(*_store);
        Stage s(screen, {1300, 900});
        emit _store->changed();
        QCoreApplication::processEvents();
        PosterGridView* grid = screen->grid();
        QCOMPARE(grid->model()->rowCount(), 10000);
        // Fewer than 80 child widgets for 10000 rows: the grid doesn't build one widget per title.
        QVERIFY2(screen->findChildren<QWidget*>().size() < 80,
                 qPrintable(QString::number(screen->findChildren<QWidget*>().size())));
        waitForPosters(screen);
        const int cols = screen->columnCount();
        // Estimate of rows on screen; for example an 840 px viewport with 264 px cells gives 840 /
        // 280 = 3, plus 2, so 5 rows, and with 6 columns at most 30 requests.
        const int visibleRows = grid->viewport()->height() / (grid->cellSize().height() + 16) + 2;
        const int first = posterRequests(_backend);
        QVERIFY2(first > 0 && first <= cols * visibleRows,
                 qPrintable(QStringLiteral("%1 requests for %2 x %3").arg(first).arg(cols).arg(visibleRows)));
        // Scrolling far down asks only for the cells shown there.
        grid->scrollTo(grid->model()->index(5000, 0), QAbstractItemView::PositionAtTop);
        grid->viewport()->repaint();
        waitForPosters(screen);
        const int second = posterRequests(_backend) - first;
        QVERIFY2(second > 0 && second <= cols * (visibleRows + 1), qPrintable(QString::number(second)));
        for (const auto& r : _backend.requestLog()) {
            if (!r.path.startsWith("/site/posters/movie/big")) continue;
            // Strips the path prefix and the 4-character ".png" to read the row; "…/big5003.png"
            // gives 5003.
            const int id = r.path.mid(QStringLiteral("/site/posters/movie/big").size()).chopped(4).toInt();
            // Each poster asked for lies in the first screenful or in the band from one row above
            // 5000 to one row past the visible rows below it.
            QVERIFY2(id < cols * visibleRows || (id >= 5000 - cols && id < 5000 + cols * (visibleRows + 1)),
                     qPrintable(r.path));
        }
        // The original list is restored and announced so later tests see the sample catalogue
        // again.
        _store->movieList = saved;
        emit _store->changed();
    }

    void searchScreen() {
        auto* screen = new SearchScreen(*_store);
        Stage s(screen, {900, 800});
        QCOMPARE(screen->view(), SearchScreen::View::Popular);
        // Up to ten trending cards, in the provider's trending order.
        QCOMPARE(screen->trendingCards().size(), qMin<qsizetype>(10, _store->trending.size()));
        for (int i = 0; i < screen->trendingCards().size(); ++i)
            QCOMPARE(static_cast<PosterCell*>(screen->trendingCards()[i])->movie(), _store->trending[i]);
        // One pill fewer than there are genre options.
        QCOMPARE(screen->genrePills().size(), _store->genreOptions.size() - 1);
        QVERIFY(!screen->clearButton()->isVisible());

        QPushButton* terror = nullptr;
        for (auto* p : screen->genrePills())
            if (p->text() == "Terror") terror = p;
        QVERIFY(terror);
        // The window is made active and the field focused first, so the focus checks after the
        // pill click mean something.
        s.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&s.window));
        screen->searchField()->setFocus(Qt::TabFocusReason);
        QTest::mouseClick(terror, Qt::LeftButton);
        QCOMPARE(screen->searchField()->text(), QStringLiteral("Terror"));
        // The query is the folded form of the field text: "Terror" becomes "terror".
        QCOMPARE(screen->query(), QStringLiteral("terror"));
        QVERIFY(screen->clearButton()->isVisible());
        QVERIFY(screen->view() != SearchScreen::View::Popular);
        // The field keeps the focus: the results take none and show no
        // focus look, and typing goes on in the field.
        QCOMPARE(QApplication::focusWidget(), screen->searchField());
        QVERIFY(!screen->resultsGrid()->hasFocus());
        QVERIFY(!screen->resultsGrid()->currentIndex().isValid());
        // The key goes to whatever has focus; the field losing its last letter shows typing still
        // reaches it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
        QCOMPARE(screen->searchField()->text(), QStringLiteral("Terro"));

        // Accents and case fold on both sides.
        screen->searchField()->setText("Acción");
        const auto accented = screen->results()->titles();
        screen->searchField()->setText("accion");
        QCOMPARE(screen->results()->titles(), accented);
        QVERIFY(!accented.isEmpty());

        // A store notification filters again.
        screen->searchField()->setText("zzqx");
        QCOMPARE(screen->view(), SearchScreen::View::NoResults);
        QCOMPARE(screen->findChild<QLabel*>("noResults")->text(), QStringLiteral("No se encontraron resultados"));
        // A title matched only through its name "Zzqx nueva" is added to the series and changed()
        // emitted; the results refilter to just it.
        const MoviePtr extra = title({"zz-1", "Zzqx nueva"});
        _store->seriesList << extra;
        emit _store->changed();
        QCOMPARE(screen->results()->titles(), QList<MoviePtr>{extra});
        PosterGridView* grid = screen->resultsGrid();
        // Tab reaches the results; a click opens one without focusing them.
        QCOMPARE(grid->focusPolicy(), Qt::TabFocus);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellCenter(grid, 0));
        QCOMPARE(_opened.movie, extra);
        QVERIFY(!grid->hasFocus());
        // Search results open with an empty tag.
        QCOMPARE(_opened.tag, QString());
        // Removes the added title and announces it so later tests see the sample series.
        _store->seriesList.removeLast();
        emit _store->changed();

        QTest::mouseClick(screen->clearButton(), Qt::LeftButton);
        QCOMPARE(screen->query(), QString());
        QCOMPARE(screen->view(), SearchScreen::View::Popular);
        QVERIFY(!screen->clearButton()->isVisible());
    }

    void sectionScreen() {
        // The second title has no name and no year; its accessible text falls back to "Sin
        // Título".
        QList<MoviePtr> items{title({"1", "Con año", "", 2021}), title({"2", "", "", std::nullopt})};
        auto* screen = new SectionScreen("Populares", items);
        Stage s(new QWidget, {800, 700});
        s.nav->push(screen, ui::Transition::None);
        s.nav->finishTransition();
        QCOMPARE(screen->model()->data(screen->model()->index(1, 0), Qt::AccessibleTextRole).toString(),
                 QStringLiteral("Sin Título"));
        items.clear();  // the screen keeps its own snapshot
        // Clearing the caller's list leaves both rows in the model.
        QCOMPARE(screen->model()->rowCount(), 2);
        QTest::mouseClick(screen->grid()->viewport(), Qt::LeftButton, {}, cellCenter(screen->grid(), 1));
        QCOMPARE(*_opened.movie->id(), QStringLiteral("2"));
        QCOMPARE(_opened.tag, QString());

        // An empty section shows the section's empty text instead of a grid.
        auto* empty = new SectionScreen("Cargando...", {});
        s.nav->push(empty, ui::Transition::None);
        QVERIFY(empty->isEmptyView());
        QCOMPARE(empty->findChild<QLabel*>("emptyText")->text(),
                 QStringLiteral("No hay contenido disponible en esta sección"));
    }

    void favoritesFollowTheStore() {
        // A fresh provider that starts with no favorites after loading.
        FavoritesProvider favorites;
        testasync::wait(favorites.loadFavorites());
        QVERIFY(favorites.favoriteItems().isEmpty());
        auto* below = new QWidget;
        Stage s(below, {800, 700});
        auto* screen = new FavoritesScreen(favorites);
        s.nav->push(screen, ui::Transition::None);
        s.nav->finishTransition();
        QVERIFY(screen->isEmptyView());

        const MoviePtr movie = _store->movieList.first();
        // Toggling adds the title and the screen shows the provider's list; toggling again removes
        // it and the empty view returns.
        testasync::wait(favorites.toggleFavorite(movie));
        QVERIFY(!screen->isEmptyView());
        QCOMPARE(screen->model()->titles(), favorites.favoriteItems());
        testasync::wait(favorites.toggleFavorite(movie));
        QVERIFY(screen->isEmptyView());

        // The explore button leaves the favorites screen: after the transition only the page below
        // remains.
        QTest::mouseClick(screen->findChild<QPushButton*>("exploreButton"), Qt::LeftButton);
        s.nav->finishTransition();
        QCOMPARE(s.nav->depth(), 1);
        QCOMPARE(s.nav->top()->page(), below);
    }

    // Each block has its own scope, so its Stage and screen are destroyed before the next one is
    // built.
    void screenshots() {
        {
            auto* screen = new MoviesScreen(*_store);
            Stage s(screen, {1280, 800});
            shoot(screen, "movies_screen");
            screen->findChild<QWidget*>("genreChip")->setFocus(Qt::TabFocusReason);
            QTest::mouseClick(screen->findChild<QWidget*>("genreChip"), Qt::LeftButton);
            QCoreApplication::processEvents();
            shoot(screen, "genre_picker_sheet");
        }
        {
            auto* screen = new SeriesScreen(*_store);
            Stage s(screen, {1000, 800});
            screen->grid()->setFocus(Qt::TabFocusReason);
            shoot(screen, "series_screen");
            QTest::mouseClick(screen->findChild<QWidget*>("yearChip"), Qt::LeftButton);
            QCoreApplication::processEvents();
            shoot(screen, "year_picker_sheet");
        }
        {
            // The badges, with the sample titles made new and airing.
            QList<MoviePtr> saved = _store->seriesList;
            QList<MoviePtr> badged;
            for (int i = 0; i < saved.size(); ++i) {
                MovieFields f = saved[i]->fields();
                // Creation times cycle through 0, 7 and 14 days ago, and every fourth series gets
                // the airing status, so several badge kinds show at once.
                f.createdAt = Timestamp::fromDateTime(QDateTime::currentDateTime().addDays(-(i % 3) * 7));
                if (i % 4 == 0) f.status = QStringLiteral("En emision");
                badged << Movie::create(std::move(f));
            }
            _store->seriesList = badged;
            auto* screen = new SeriesScreen(*_store);
            Stage s(screen, {1000, 800});
            shoot(screen, "series_badges");
            // Restored once the screenshot is taken.
            _store->seriesList = saved;
        }
        {
            auto* screen = new AnimeScreen(*_store);
            Stage s(screen, {800, 800});
            shoot(screen, "anime_screen");
        }
        {
            auto* screen = new SearchScreen(*_store);
            Stage s(screen, {800, 800});
            shoot(screen, "search_popular");
            // A one-letter query, so the results grid is well filled for the shot.
            screen->searchField()->setText("a");
            shoot(screen, "search_results");
        }
        {
            QList<MoviePtr> row = _store->trending;
            Stage s(new QWidget, {800, 800});
            auto* screen = new SectionScreen("Tendencias", row);
            s.nav->push(screen, ui::Transition::None);
            s.nav->finishTransition();
            shoot(screen, "section_screen");
        }
        {
            FavoritesProvider favorites;
            testasync::wait(favorites.loadFavorites());
            // Four catalogue movies plus one title without a poster, so the favorites shot
            // includes a failed image.
            for (int i = 0; i < 4; ++i) testasync::wait(favorites.toggleFavorite(_store->movieList[i]));
            testasync::wait(favorites.toggleFavorite(title({"sin-imagen", "Sin imagen"})));
            Stage s(new QWidget, {800, 800});
            auto* screen = new FavoritesScreen(favorites);
            s.nav->push(screen, ui::Transition::None);
            s.nav->finishTransition();
            shoot(screen, "favorites_screen");
        }
    }
};

REELVANE_TEST_MAIN(browse_screens, TestBrowseScreens)
#include "tst_browse_screens.moc"
