// Catalogue browsing on 10,000 titles: re-filtering a grid after a genre or
// year change and one search keystroke, each as the pure functions and as
// the whole step on the real screen (filter, model update, layout and the
// repaint, until the X server has it); and scrolling a poster grid with a
// warm image cache against the same grid painting placeholders only.
//
// Run with --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
// for medians.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <random>
#include <xcb/xcb.h>

#include "app/providers/movies_provider.h"
#include "app/screens/search_screen.h"
#include "app/screens/series_screen.h"

#include "app/utils/catalogue_rules.h"
#include "app/utils/catalogue_search.h"
#include "app/widgets/poster_cell.h"
#include "ui/image_loader.h"

namespace {

constexpr int kTitles = 10000;

// Poster addresses on a host that refuses at once (port 9 of this machine):
// a poster the screens ask for costs no name lookup or transfer beside a step.
QString imageHost() { return QStringLiteral("http://127.0.0.1:9"); }

const QStringList kGenres{QStringLiteral("Acción"),  QStringLiteral("Comedia"),  QStringLiteral("Drama"),
                          QStringLiteral("Terror"),  QStringLiteral("Romance"),  QStringLiteral("Animación"),
                          QStringLiteral("Misterio"), QStringLiteral("Fantasía"), QStringLiteral("Western")};

QList<MoviePtr> makeTitles(int count, int firstId, int addresses) {
    std::mt19937 random(11);
    const QDateTime base = QDateTime::currentDateTimeUtc();
    QList<MoviePtr> out;
    for (int i = 0; i < count; ++i) {
        MovieFields f;
        f.id = QString::number(firstId + i);
        f.titulo = (i % 97 == 0 ? QStringLiteral("Bleach parte %1") : QStringLiteral("Título de la acción %1")).arg(i);
        f.imagenUrl = QStringLiteral("%1/p/%2.png").arg(imageHost()).arg(i % addresses);
        f.vistas = std::uniform_int_distribution<int>(0, 5000)(random);
        f.anio = 2011 + std::uniform_int_distribution<int>(0, 15)(random);
        f.generos = QStringList{kGenres[i % kGenres.size()], kGenres[(i / 3) % kGenres.size()]};
        if (i % 4) f.status = i % 7 ? QStringLiteral("Finalizado") : QStringLiteral("En emision");
        if (i % 10) f.createdAt = Timestamp::fromDateTime(base.addSecs(-std::uniform_int_distribution<int>(0, 1 << 24)(random)));
        out << Movie::create(std::move(f));
    }
    return out;
}

const QList<MoviePtr>& titles() {
    static const QList<MoviePtr> list = makeTitles(kTitles, 1, 30);
    return list;
}

// The series grid after a genre or year change: filter, then the series order.
void GridRefilter(benchmark::State& state) {
    const QList<MoviePtr>& list = titles();
    int turn = 0;
    for (auto _ : state) {
        const QString genre = turn % 2 ? kGenres[turn % kGenres.size()] : catalogue::kAll;
        const QString year = turn % 3 ? QString::number(2012 + turn % 14) : catalogue::kAll;
        QList<MoviePtr> shown = catalogue::filterForGrid(list, genre, year);
        catalogue::sortForSeriesGrid(shown);
        benchmark::DoNotOptimize(shown.size());
        ++turn;
    }
}
BENCHMARK(GridRefilter)->Unit(benchmark::kMillisecond);

// The anime grid's order is the costlier one (priority titles).
void GridRefilterAnime(benchmark::State& state) {
    const QList<MoviePtr>& list = titles();
    for (auto _ : state) {
        QList<MoviePtr> shown = catalogue::filterForGrid(list, catalogue::kAll, catalogue::kAll);
        catalogue::sortForAnimeGrid(shown);
        benchmark::DoNotOptimize(shown.size());
    }
}
BENCHMARK(GridRefilterAnime)->Unit(benchmark::kMillisecond);

CatalogueSearch::Lists searchLists() {
    // 6,000 movies, 2,500 series (ids overlapping the movies') and 1,500 anime.
    CatalogueSearch::Lists lists;
    const QList<MoviePtr>& all = titles();
    lists.movieList = all.mid(0, 6000);
    lists.seriesList = makeTitles(2500, 1, 30);
    lists.animeList = all.mid(6000, 1500);
    lists.featuredMovies = all.mid(0, 5);
    return lists;
}

// A keystroke on the kept index: fold the query, filter, order.
void SearchKeystroke(benchmark::State& state) {
    CatalogueSearch index;
    index.rebuild(searchLists());
    const QStringList queries{QStringLiteral("a"), QStringLiteral("ac"), QStringLiteral("acc"),
                              QStringLiteral("acci"), QStringLiteral("Acción"), QStringLiteral("drama")};
    int turn = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(index.search(queries[turn++ % queries.size()]).size());
    }
}
BENCHMARK(SearchKeystroke)->Unit(benchmark::kMillisecond);

// A keystroke worked out from scratch: merge, fold every title, filter, order.
void SearchFromScratch(benchmark::State& state) {
    const CatalogueSearch::Lists lists = searchLists();
    for (auto _ : state) benchmark::DoNotOptimize(searchCatalogue(lists, QStringLiteral("acci")).size());
}
BENCHMARK(SearchFromScratch)->Unit(benchmark::kMillisecond);

// Scrolling a six-column grid of 10,000 titles, one repaint per frame.
void scrollGrid(benchmark::State& state, bool placeholdersOnly) {
    PosterStyle style;
    style.badges = PosterStyle::Badges::AiringOrNewRelease;
    style.viewsBadge = true;
    style.missingTitle = QStringLiteral("Sin Título");
    auto* delegate = new PosterDelegate(style);
    delegate->setPlaceholdersOnly(placeholdersOnly);
    PosterGridView view(delegate, true);
    TitleListModel model;
    model.setTitles(titles());
    view.setModel(&model);
    view.setColumns(6);
    view.resize(1280, 800);
    view.show();
    QCoreApplication::processEvents();

    // A warm cache: every poster address decoded at the cell's size.
    const QSize cell = view.cellSize();
    const qreal dpr = view.devicePixelRatioF();
    const QSize device(int(std::ceil(cell.width() * dpr)), int(std::ceil((cell.height() - poster::textHeight(style)) * dpr)));
    ui::ImageMemoryCache& memory = ui::ImageLoader::shared()->memoryCache();
    for (int i = 0; i < 30; ++i) {
        QImage img(device, QImage::Format_ARGB32_Premultiplied);
        img.fill(QColor::fromHsv(i * 12, 200, 200));
        memory.insert(ui::ImageLoader::cacheKey(QStringLiteral("%1/p/%2.png").arg(imageHost()).arg(i), device,
                                                ui::ImageFit::Cover),
                      img);
    }
    view.viewport()->repaint();

    QScrollBar* bar = view.verticalScrollBar();
    int value = 0;
    for (auto _ : state) {
        value += 37;
        if (value > bar->maximum()) value = 0;
        bar->setValue(value);
        view.viewport()->repaint();
    }
}

void ScrollWarmPosters(benchmark::State& state) { scrollGrid(state, false); }
void ScrollPlaceholdersOnly(benchmark::State& state) { scrollGrid(state, true); }
BENCHMARK(ScrollWarmPosters)->Unit(benchmark::kMillisecond);
BENCHMARK(ScrollPlaceholdersOnly)->Unit(benchmark::kMillisecond);

// ---- whole steps on the real screens ---------------------------------------

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// Until `counter` has seen a paint and a pass of the event loop brings no
// further one; then until the X server has taken what was drawn.
void waitPaintedAndFlushed(const PaintCounter& counter, int before) {
    QElapsedTimer clock;
    clock.start();
    int seen = before;
    while (clock.elapsed() < 5000) {
        QCoreApplication::processEvents();
        if (counter.paints > before && counter.paints == seen) break;
        seen = counter.paints;
    }
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
        xcb_connection_t* connection = x11->connection();
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }
}

// The store the screens read, with 10,000 series and the search's lists.
struct ScreenFixture {
    QTemporaryDir dir;
    MoviesProvider store{MoviesProvider::StartFetch::No};
    QWidget window;

    ScreenFixture() {
        ui::ImageLoader::shared()->setDiskCacheDirectory(dir.filePath(QStringLiteral("images")));
        const CatalogueSearch::Lists lists = searchLists();
        store.movieList = lists.movieList;
        store.animeList = lists.animeList;
        store.featuredMovies = lists.featuredMovies;
        store.seriesList = titles();
        MoviesProvider::sortSeries(store.seriesList);
        store.isLoading = false;
        window.resize(1280, 720);
    }
    void show(QWidget* screen) {
        screen->setParent(&window);
        screen->resize(window.size());
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        QTest::qWait(200);
    }
};

// A genre or year change on the series grid: the pickers' choice to the
// repainted grid on the screen.
void GridRefilterWholeStep(benchmark::State& state) {
    ScreenFixture f;
    auto* screen = new SeriesScreen(f.store);
    f.show(screen);
    PaintCounter counter(screen->grid()->viewport());
    int turn = 0;
    for (auto _ : state) {
        const QString genre = turn % 2 ? kGenres[turn % kGenres.size()] : catalogue::kAll;
        const QString year = turn % 3 ? QString::number(2012 + turn % 14) : catalogue::kAll;
        ++turn;
        const int before = counter.paints;
        QElapsedTimer clock;
        clock.start();
        screen->setSelectedYear(year);
        screen->setSelectedGenre(genre);
        waitPaintedAndFlushed(counter, before);
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
}
BENCHMARK(GridRefilterWholeStep)->Unit(benchmark::kMillisecond)->UseManualTime();

// One key typed into the search field to the repainted results on the screen.
void SearchKeystrokeWholeStep(benchmark::State& state) {
    ScreenFixture f;
    auto* screen = new SearchScreen(f.store);
    f.show(screen);
    emit f.store.changed();
    QTest::qWait(100);
    screen->searchField()->setFocus();
    const QString word = QStringLiteral("acci");
    int turn = 0;
    for (auto _ : state) {
        // "a", "ac", "acc", "acci", then the same keys again from an empty field.
        if (turn % word.size() == 0) {
            screen->searchField()->clear();
            QTest::qWait(50);
        }
        const QChar key = word.at(turn % word.size());
        ++turn;
        PaintCounter counter(screen->resultsGrid()->viewport());
        QElapsedTimer clock;
        clock.start();
        QTest::keyClick(screen->searchField(), key.toLatin1());
        waitPaintedAndFlushed(counter, 0);
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
}
BENCHMARK(SearchKeystrokeWholeStep)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
